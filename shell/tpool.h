// String pool: NUL-terminated texts back to back in one block, each named
// by its byte offset (always 8 or more).  The block is also a stored format:
//   0 u32 0   4 u32 used size (8 + text bytes)   8 texts ...
// with spare room beyond the used size.  A pool restored from a file is
// never trusted: a used size beyond the block makes the pool unusable.
#pragma once
#include <cstdint>

#include "shell/mem.h"

constexpr uint32_t TPOOL_HEADER = 8;
constexpr uint32_t TPOOL_SPARE = 2048;

struct StringPool {
    MemHandle block = 0;
    uint8_t* base = nullptr;  // while locked
    int16_t lock_count = 0;
};

int tpool_create(StringPool* pool, MemHandle source);
void tpool_free(StringPool* pool);
int tpool_is_valid(const StringPool* pool);
void tpool_attach(StringPool* pool, MemHandle block);
MemHandle tpool_detach(StringPool* pool);
uint32_t tpool_get_used(const StringPool* pool);
uint8_t* tpool_lock(StringPool* pool);
void tpool_unlock(StringPool* pool);
// Locks and gives the whole block and its used size (whole != 0), or the
// text area after the header and its length.  Ends with tpool_unlock.
uint32_t tpool_lock_data(StringPool* pool, int whole, uint8_t** address_out);
int tpool_resize(StringPool* pool, uint32_t size);
uint32_t tpool_insert(StringPool* pool, uint32_t offset, uint32_t replaced, uint32_t added);
uint32_t tpool_add_string(StringPool* pool, const char* text);
void tpool_get_text(StringPool* pool, uint32_t offset, char* dest, uint32_t size);
