// Error numbers as text: the program's own codes and the Windows error
// codes that the file layer passes on unchanged share one lookup.  The
// buffers hold 256 bytes, so the longest text of the table (error 1118,
// 124 characters) is never cut.
#pragma once
#include <cstdint>

// The text of a program error code ("unknown error (<code>)" for codes
// without one).  A static buffer that the next call overwrites.
const char* oserr_get_program_text(int32_t code);
// The text of a code that may be a Windows error code, else the program
// text.  Its own static buffer.
const char* oserr_get_text(int32_t code);
