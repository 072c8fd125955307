// Internal errors and the diagnostic log.
//
// An internal error is a state the program cannot go on from.  It is
// reported with the module's tag and a line ("%s, %d"), shown in an
// "Internal Error" box, appended to the log when logging is on, and then
// control goes back to the recovery point of the program's entry: a C++
// exception that the entry catches with syserr_recover.  The exception never
// crosses a C callback: code called from one (SDL, zlib, FreeType, plug-ins)
// must not report internal errors directly.
//
// Logging is on when the settings key "ShowErrors" of section "Debug" begins
// with Y, T or 1 (any case); entries go to "L6W.LOG" in the Windows folder.
#pragma once
#include <cstdint>

#include "shell/lmpr.h"

// What the jump to the recovery point throws.  Only syserr_recover catches it.
struct SyserrJump {
    int value;
};

[[noreturn]] void syserr_vinternal_error(const char* format, const LmprArg* args, int count);

template <class... A>
[[noreturn]] void syserr_internal_error(const char* format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        syserr_vinternal_error(format, nullptr, 0);
    } else {
        const LmprArg list[] = {LmprArg(args)...};
        syserr_vinternal_error(format, list, static_cast<int>(sizeof...(A)));
    }
}

// Runs body(); returns 0 when it came back normally, or the jump's value
// (1) when an internal error abandoned it.  The program's entry wraps its
// whole run in this.
template <class F>
int syserr_recover(F&& body) {
    try {
        body();
        return 0;
    } catch (const SyserrJump& jump) {
        return jump.value;
    }
}

// Appends an entry to the log when logging is on: 1 when written (or while
// an entry is already being written), 0 when logging is off.  The title
// "trace" (any case) writes the text alone; any other title writes
// "+++ <title>: <text>" and the context lines.
int syserr_log(const char* title, const char* text);

// What the context lines say about the run, supplied by the modules that
// know it (null or empty texts leave their line out; the version text is
// written after the program's path).
struct SyserrContext {
    const char* version;    // the program's version text
    const char* course;     // display name of the running piece
    const char* records;    // full path of the open user record file
};
using SyserrContextFn = void (*)(SyserrContext* out);
void syserr_set_context_fn(SyserrContextFn fn);
