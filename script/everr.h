// Texts of expression error codes: code n has string 8720 + n, whose "%s"
// takes the offending text.  Codes below 0 or above 64 are shown as code 18
// ("An internal error %s occurred.") with the number.
#pragma once

#include "shell/mem.h"

constexpr int EV_ERROR_TEXTS = 8720;
constexpr int EV_LAST_ERROR = 64;
constexpr int EV_ERR_INTERNAL = 18;

// A new text block holding the message (empty for code 0 and codes without
// a text); the offending text is at most `length` characters (and 409
// bytes) of `source` from `offset`, when length is above 0.  0 when out
// of memory.
MemHandle ev_error_text(int code, const char* source, int offset, int length);
