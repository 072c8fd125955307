// Version headers {type code, check word, program version, format level}.
#include "store/ver.h"

#include <cstring>

#include "shell/mem.h"
#include "store/rmint.h"

namespace {

// This build's version number, written into every header.
constexpr uint32_t kRuntimeVersion = 22;

uint32_t g_read_type = 0;
int32_t g_read_level = 0;
uint32_t g_read_version = 0;

uint32_t swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// Stored level against expected: 0, 5001 (older) or 5009 (newer).
int level_test(int32_t stored, int32_t expected) {
    if (stored >= 0 || stored > expected) return 5001;
    if (stored < expected) return 5009;
    return 0;
}

int read_header(FsHandle file, int32_t p, uint32_t requested, int32_t expected, int32_t* level) {
    uint8_t b[VER_HEADER_SIZE];
    if (rmio_read(file, p, b, VER_HEADER_SIZE) != 0) return 5000;
    uint32_t type = mem_get_u32(b), check = mem_get_u32(b + 4);
    uint32_t version = mem_get_u32(b + 8);
    int32_t stored = static_cast<int32_t>(mem_get_u32(b + 12));
    if (check != ver_check_word(type)) return std::memcmp(b, "Copyrigh", 8) == 0 ? 5013 : 5000;
    if (requested != VER_ANY) {
        if (type != requested) return 5004;
        int rc = level_test(stored, expected);
        if (rc == 5009) {
            // Perhaps written in the other byte order: try the reversed words.
            int again = level_test(static_cast<int32_t>(swap32(static_cast<uint32_t>(stored))), expected);
            if (again == 0) {
                stored = static_cast<int32_t>(swap32(static_cast<uint32_t>(stored)));
                version = swap32(version);
            }
            rc = again == 0 ? 0 : again == 5001 ? 5001 : 5009;
        }
        if (rc != 0) return rc;
    }
    g_read_type = type;
    g_read_level = stored;
    g_read_version = version;
    *level = stored;
    return 0;
}

}  // namespace

// The check word mixes the type code with a fixed constant: multiply by the
// 32-bit golden ratio, rotate left by 13, and xor with "L6ck".  Nothing
// that changes while the program runs enters it, so a header written in
// one mode is accepted in every other.
uint32_t ver_check_word(uint32_t type_code) {
    uint32_t x = type_code * 0x9E3779B1u;
    x = (x << 13) | (x >> 19);
    return x ^ ver_code("L6ck");
}

uint32_t ver_get_runtime_version() { return kRuntimeVersion; }

uint32_t ver_get_exe_piece_offset(FileSpec* spec, FsHandle file) {
    bool opened = false;
    if (!file) {
        if (!spec) return 0;
        file = fs_open(spec, FS_MODE_READ_FLAG);
        if (!file) return 0;
        opened = true;
    }
    uint8_t b[64];
    int32_t got = fs_read_at(file, b, 64, 0, 0);
    if (opened) fs_close(file);
    if (got == 64 && b[0] == 'M' && b[1] == 'Z') return mem_get_u32(b + 32);
    return 0;
}

int ver_store_header(int operation, FsHandle file, int32_t* base, uint32_t type_code, int32_t* level) {
    const int32_t expected = type_code == VER_USER_RECORDS ? VER_LEVEL_USER_RECORDS : VER_LEVEL;
    if (level) *level = expected;
    if (!file) {
        *base = 32;
        return 0;
    }
    int64_t p;
    if (operation == VER_APPEND) {
        p = fs_get_open_size(file);
        if (p < 0) return fs_take_last_error();
    } else {
        p = ver_get_exe_piece_offset(nullptr, file);
    }
    if (p > 0x7FFFFFFF - 32 - 74) return 5000;
    *base = static_cast<int32_t>(p) + 32;
    if (operation == VER_READ) {
        int32_t got = expected;
        int rc = read_header(file, static_cast<int32_t>(p), type_code, expected, &got);
        if (rc == 0 && level) *level = got;
        return rc;
    }
    if (type_code == VER_ANY) return 0;
    uint8_t b[VER_HEADER_SIZE];
    mem_put_u32(b, type_code);
    mem_put_u32(b + 4, ver_check_word(type_code));
    mem_put_u32(b + 8, ver_get_runtime_version());
    mem_put_u32(b + 12, static_cast<uint32_t>(expected));
    return rmio_write(file, p, b, VER_HEADER_SIZE) == 0 ? 0 : 112;
}

void ver_last_read(uint32_t* type_code, int32_t* level, uint32_t* version) {
    if (type_code) *type_code = g_read_type;
    if (level) *level = g_read_level;
    if (version) *version = g_read_version;
}
