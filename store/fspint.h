// Helpers shared by the file-spec modules (not part of the interface).
#pragma once
#include <string>

#include "store/fspec.h"

// Copies text into a caller's buffer cut to size - 1 characters (never
// splitting a double-byte character) and NUL-terminated; nothing when the
// buffer is null or has no room.
void fsp_copy_out(const std::string& text, char* buffer, int size);
// True for '\' and '/'.
inline bool fsp_is_sep(char c) { return c == '\\' || c == '/'; }
// Byte offset of the last separator, or -1; steps by character so that a
// trail byte is never taken for one.
int fsp_last_sep(const std::string& text);
// Byte offset of the first separator at or after `from`, or -1.
int fsp_next_sep(const std::string& text, int from);
// Byte offset of the last occurrence of the byte c (a single-byte
// character), or -1.
int fsp_last_char(const std::string& text, char c);
// ASCII case-insensitive equality (the platform's lstrcmpi for names).
bool fsp_equal_nocase(const std::string& a, const std::string& b);
// Upper-cases ASCII letters.
std::string fsp_upper(const std::string& text);
