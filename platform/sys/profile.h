// The Windows settings ("win.ini"): sections such as "intl" (regional
// formats) and "windows" (default printer), read from a configurable file.
// Every read looks at the file again, so a changed setting is seen at the
// next read.  Without a file, or without the key, the caller's default
// applies.
#pragma once
#include <cstdint>
#include <string>

#include "platform/sys/handle.h"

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

// Private settings files ("L65W.INI") by Windows path, with the same
// reading rules.  A write sets the key's line in place (or adds the section
// and key at the end), keeping every other line as it was; a null value
// removes the key, a null key the whole section.  The file is created when
// missing (its folder must exist).  FALSE with the last error on failure.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* buf,
                                  uint32_t size, const char* file);
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);

}  // namespace pf
