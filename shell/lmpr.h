// The player's own printf-style formatter.
//
// It never writes past the given size, prints bad texts as "<null>" or
// "<invalid>" instead of failing, and has a kilobyte directive (%k), a
// two-word directive (%p), a plug-in value directive (%v) and argument
// positions ("%1$d", with the whole format starting "%$") so that translated
// texts can reorder their arguments.
//
// Arguments are typed: each is a 32-bit number, a text or a plug-in value.
// A directive that finds no argument, or one of another kind, prints as a
// null argument would: 0 for a number, "<null>" for a text or value (a
// number given for a text prints "<invalid>" unless it is 0).
#pragma once
#include <cstdint>

struct LmprArg {
    enum Kind { kNumber, kText, kValue };
    Kind kind;
    uint32_t word;
    const void* ptr;

    LmprArg(int32_t v) : kind(kNumber), word(static_cast<uint32_t>(v)), ptr(nullptr) {}
    LmprArg(uint32_t v) : kind(kNumber), word(v), ptr(nullptr) {}
    LmprArg(int16_t v) : LmprArg(static_cast<int32_t>(v)) {}
    LmprArg(uint16_t v) : LmprArg(static_cast<uint32_t>(v)) {}
    LmprArg(char v) : LmprArg(static_cast<int32_t>(static_cast<unsigned char>(v))) {}
    LmprArg(const char* s) : kind(kText), word(0), ptr(s) {}
    LmprArg(char* s) : LmprArg(static_cast<const char*>(s)) {}

    // A plug-in value, printed by the formatter set with
    // lmpr_set_value_formatter.
    static LmprArg value(const void* v) {
        LmprArg a(0);
        a.kind = kValue;
        a.ptr = v;
        return a;
    }
};

// Writes the text of a plug-in value into out (at most size - 1 bytes and a
// NUL); installed by the plug-in host.  It may call lmpr_format itself.
using LmprValueFormatter = void (*)(const void* value, char* out, int size);
void lmpr_set_value_formatter(LmprValueFormatter f);

// Formats into buffer: at most size - 1 characters and a NUL; returns the
// characters stored.  A size below 1 writes nothing and returns 0.
int lmpr_vformat(char* buffer, int size, const char* format, const LmprArg* args, int count);

template <class... A>
int lmpr_format(char* buffer, int size, const char* format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return lmpr_vformat(buffer, size, format, nullptr, 0);
    } else {
        const LmprArg list[] = {LmprArg(args)...};
        return lmpr_vformat(buffer, size, format, list, static_cast<int>(sizeof...(A)));
    }
}
