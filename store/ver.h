// Version headers: the 16 bytes before every store that name the kind of
// file, prove that this program's family wrote it, and give the format
// level.  The object store calls ver_store_header as its header callback.
#pragma once
#include <cstdint>

#include "store/fs.h"
#include "store/fspec.h"

// A four-character type code, the first character in the lowest byte.
constexpr uint32_t ver_code(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}
constexpr uint32_t VER_ANY = ver_code("    ");
constexpr uint32_t VER_USER_RECORDS = ver_code("WSTU");
constexpr int VER_HEADER_SIZE = 16;
constexpr int32_t VER_LEVEL = -10;
constexpr int32_t VER_LEVEL_USER_RECORDS = -8;

constexpr int VER_READ = 0;
constexpr int VER_REWRITE = 1;
constexpr int VER_APPEND = 2;

// The check word of a type code (the same for writing and reading).
uint32_t ver_check_word(uint32_t type_code);
int ver_store_header(int operation, FsHandle file, int32_t* base, uint32_t type_code, int32_t* level);
// The length of an executable prefix: the u32 at byte 32 when the first 64
// bytes could all be read and begin with "MZ", else 0.  Without a handle
// the spec's file is opened for reading and closed again.
uint32_t ver_get_exe_piece_offset(FileSpec* spec, FsHandle file);
uint32_t ver_get_runtime_version();
// What the last successful read found: type code, level and version.
void ver_last_read(uint32_t* type_code, int32_t* level, uint32_t* version);
