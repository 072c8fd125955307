// Messages of expression error codes.
#include "script/everr.h"

#include <cstdio>
#include <cstring>

#include "shell/lmpr.h"
#include "shell/str.h"

namespace {

constexpr int kMaxText = 410;   // 409 characters and the NUL

// `length` characters of source from `offset` (in characters), within the
// source and at most 409 bytes.
void offending_text(const char* source, int offset, int length, char* out) {
    // Terminated first, so each early return below leaves an empty string for the message's "%s".
    out[0] = 0;
    if (!source || length <= 0 || offset < 0) return;
    int bytes = static_cast<int>(std::strlen(source));
    int from = str_chars_to_bytes(source, bytes, offset);
    if (from < 0 || from > bytes) return;
    int to = str_chars_to_bytes(source + from, bytes - from, length);
    // A length that runs past the end takes what is left: in "a + b", offset 4 with length 10
    // gives "b".
    if (to < 0 || to > bytes - from) to = bytes - from;
    if (to > kMaxText - 1) to = str_fit_length(source + from, kMaxText - 1);
    std::memcpy(out, source + from, static_cast<size_t>(to));
    out[to] = 0;
}

}  // namespace

MemHandle ev_error_text(int code, const char* source, int offset, int length) {
    char inserted[kMaxText];
    if (code < 0 || code > EV_LAST_ERROR) {
        // The number is printed before code is overwritten: 70 becomes the text "70" in message
        // 18, and source is not looked at.
        std::snprintf(inserted, sizeof inserted, "%d", code);
        code = EV_ERR_INTERNAL;
    } else {
        offending_text(source, offset, length, inserted);
    }
    char message[kMaxText] = "";
    char format[kMaxText];
    // For code 0 or a text that does not load, message stays "" and the block returned holds just
    // the NUL.
    if (code != 0 && str_load(format, sizeof format, EV_ERROR_TEXTS, code) > 0) {
        lmpr_format(message, sizeof message, format, static_cast<const char*>(inserted));
    }
    return mem_alloc_copy(message, static_cast<int32_t>(std::strlen(message) + 1));
}
