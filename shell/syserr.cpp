/*
 * Appends diagnostic entries to a log file and turns an unrecoverable error into a log entry, a
 * message box and a thrown SyserrJump. The setting is read again for each entry, and the file is
 * opened, extended and closed for that entry alone, so no handle stays open in between. The
 * context lines draw on a callback stored here, which may be unset. A flag shared by nested calls
 * keeps an error raised during logging from starting a second entry.
 */
#include "shell/syserr.h"

#include <cstring>
#include <ctime>

#include "platform/sys/file.h"
#include "platform/sys/folders.h"
#include "platform/backend/vkeys.h"
#include "platform/sys/proc.h"
#include "platform/ui/msgbox.h"
#include "platform/win/win.h"
#include "shell/ini.h"
#include "shell/str.h"
#include "shell/util.h"

namespace {

bool g_logging = false;   // re-entry guard while an entry is written
SyserrContextFn g_context_fn = nullptr;

constexpr int SM_DEBUG = 22;

// Only the first character decides, so "Yes", "true" and "1" turn logging on while "on" does not.
bool logging_on() {
    char value[16];
    ini_read_by_id(value, sizeof value, 6892, 6, 7, "");
    char c = value[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || c == '1';
}

// "<windows folder>\L6W.LOG"; false when the folder is not known.
bool log_path(char* path, int size) {
    char name[32];
    str_load(name, sizeof name, 48, 1);
    if (pf::GetWindowsDirectoryA(path, static_cast<pf::UINT>(size)) == 0) return false;
    int n = static_cast<int>(std::strlen(path));
    // The folder may already end in a separator: "C:\" is used as it stands, "C:\WINDOWS" gets one
    // added.
    const char* last = n ? str_prev_char(path, path + n, 0) : nullptr;
    if (!last || *last != '\\') str_append(path, "\\", size);
    str_append(path, name, size);
    return true;
}

void put(pf::HANDLE h, const char* text) {
    pf::DWORD written = 0;
    pf::WriteFile(h, text, static_cast<pf::DWORD>(std::strlen(text)), &written, nullptr);
}

void put_context(pf::HANDLE h) {
    char line[600];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[16], clock[16];
    std::strftime(date, sizeof date, "%m/%d/%y", &tm);
    std::strftime(clock, sizeof clock, "%H:%M:%S", &tm);
    lmpr_format(line, sizeof line, "%s %s\r\n", date, clock);
    put(h, line);

    // Starts out all null, so with no callback set the optional lines are simply left out.
    SyserrContext ctx{nullptr, nullptr, nullptr};
    if (g_context_fn) g_context_fn(&ctx);
    char program[261] = {};
    pf::GetModuleFileNameA(0, program, sizeof program);
    put(h, program);
    lmpr_format(line, sizeof line, " %s\r\n", ctx.version ? ctx.version : "");
    put(h, line);

    const OsVersion* os = util_get_os_version();
    lmpr_format(line, sizeof line, "%sWindows %d.%d\r\n", pf::GetSystemMetrics(SM_DEBUG) ? "Debug " : "",
                os->major, os->minor);
    put(h, line);
    if (ctx.course && *ctx.course) {
        lmpr_format(line, sizeof line, "Course: %s\r\n", ctx.course);
        put(h, line);
    }
    if (ctx.records && *ctx.records) {
        lmpr_format(line, sizeof line, "Records: %s\r\n", ctx.records);
        put(h, line);
    }
    put(h, "\r\n");
}

void write_entry(const char* title, const char* text) {
    char path[300];
    if (!log_path(path, sizeof path)) return;
    pf::HANDLE h = pf::CreateFileA(path, pf::GENERIC_READ | pf::GENERIC_WRITE, pf::FILE_SHARE_READ, nullptr,
                                   pf::OPEN_ALWAYS, pf::FILE_ATTRIBUTE_NORMAL, 0);
    if (h == pf::INVALID_HANDLE_VALUE) return;   // no log: the box still shows
    // OPEN_ALWAYS keeps an existing file but leaves the position at its start; without this seek
    // the new entry would overwrite the oldest ones.
    pf::SetFilePointer(h, 0, nullptr, pf::FILE_END);
    bool trace = str_compare_nocase(title, "trace") == 0;
    if (!trace) {
        // At most 20 characters of the title.
        char cut[21];
        // With the title cut to 20 characters the heading takes at most 26, which fits the 40-byte
        // buffer.
        str_copy(cut, title, sizeof cut);
        char head[40];
        lmpr_format(head, sizeof head, "+++ %s: ", cut);
        put(h, head);
    }
    // Written straight from the caller's string, so no line buffer limits its length.
    put(h, text);
    put(h, "\r\n");
    if (!trace) put_context(h);
    pf::CloseHandle(h);
}

}  // namespace

int syserr_log(const char* title, const char* text) {
    if (g_logging) return 1;
    // Set before the settings are read, so that a nested call from there is stopped as well.
    g_logging = true;
    if (!logging_on()) {
        g_logging = false;
        return 0;
    }
    // Keeps the system from showing its own critical-error box if the drive fails; the caller's
    // mode is put back afterwards.
    pf::UINT old = pf::SetErrorMode(pf::SEM_FAILCRITICALERRORS);
    write_entry(title ? title : "", text ? text : "");
    pf::SetErrorMode(old);
    g_logging = false;
    return 1;
}

void syserr_set_context_fn(SyserrContextFn fn) { g_context_fn = fn; }

void syserr_vinternal_error(const char* format, const LmprArg* args, int count) {
    char text[256];
    lmpr_vformat(text, sizeof text, format, args, count);
    // Logged before the box opens, so the entry is on file even if the box is never answered.
    syserr_log("Internal Error", text);
    pf::MessageBox(0, text, "Internal Error", pf::MB_TASKMODAL | pf::MB_ICONERROR);
    // A debugger break kills a run that has no debugger, so it is asked
    // for only when one is attached.
    if ((pf::GetKeyState(pf::VK_CONTROL) & 0x8000) && (pf::GetKeyState(pf::VK_MENU) & 0x8000) &&
        pf::IsDebuggerPresent())
        pf::DebugBreak();
    // The value must not be 0, which syserr_recover returns for a normal run.
    throw SyserrJump{1};
}
