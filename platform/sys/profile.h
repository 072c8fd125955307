// The Windows settings ("win.ini"): sections such as "intl" (regional
// formats) and "windows" (default printer), read from a configurable file.
// Every read looks at the file again, so a changed setting is seen at the
// next read.  Without a file, or without the key, the caller's default
// applies.
#pragma once
#include <cstdint>
#include <string>

namespace pf {

// The settings file; empty means none.  Until set, the file named by the
// environment variable L6_WIN_INI is used when there is one.
void profile_set_file(const std::string& path);
std::string profile_get_file();

// Copies the value (or the default) into buf, cut to size - 1 bytes and
// NUL-terminated; returns the bytes copied.  Surrounding quotes of a value
// are removed.
uint32_t GetProfileStringA(const char* section, const char* key, const char* def, char* buf,
                           uint32_t size);

// The value as a decimal integer (leading sign and digits; 0 when the value
// holds none), or the default when the key is missing.
uint32_t GetProfileIntA(const char* section, const char* key, int def);

}  // namespace pf
