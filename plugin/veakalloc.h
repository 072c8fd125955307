// The allocator that every Vea object takes its memory from: small
// requests are carved from pool blocks, large ones go to the system.
//
// Chunks carry an i32 header in an 8-byte slot, so the memory handed out is
// 8-byte aligned: positive = a free chunk of that many bytes, negative = a
// chunk in use, 0 = a request served straight from the system.  Freeing
// only flips the sign; neighbouring free chunks are merged by the next
// allocation that walks over them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "plugin/include/vea.h"

constexpr int32_t VEAK_BLOCK_SIZE = 65536;
constexpr int32_t VEAK_DIRECT_THRESHOLD = 4096;

// A new allocator with one reference (0 for a size takes the default); an
// outer allocator gets a reference and serves every request.  Null when
// memory is short.
VeaAllocator* veak_alloc_new(int32_t block_size, int32_t direct_threshold, VeaAllocator* outer,
                             uint32_t context);
// True when the address lies inside one of the allocator's pool blocks.
bool veak_alloc_owns(const VeaAllocator* a, const void* address);
// A copy of a C string in allocator memory; null for null or on failure.
char* veak_strdup(VeaAllocator* a, const char* text);
bool veak_guid_equal(const VeaGuid* a, const VeaGuid* b);

// Shorthands for the table's Alloc and Free.
inline void* veak_alloc(VeaAllocator* a, size_t size) {
    return size > 0x7FFFFFF0u ? nullptr : a->vt->Alloc(a, static_cast<uint32_t>(size));
}
inline void veak_free(VeaAllocator* a, void* p) {
    if (p) a->vt->Free(a, p);
}

// System memory (zeroed), for the allocator's blocks and for the buffers
// of file streams.
void* veak_sys_take(size_t size);
void veak_sys_give(void* p);

// Tests: the system refuses requests of `from` bytes or more and fewer
// than `to` (SIZE_MAX, SIZE_MAX: refuses none).
void veak_alloc_refuse_system(size_t from, size_t to);
