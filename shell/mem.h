// Movable memory blocks.  Nearly all engine data lives in blocks named by a
// 32-bit MemHandle, locked around each use.  The handle stays the same across
// resizes; the address may change whenever the block is not locked, so code
// keeps handles in its records and pointers only between a lock and its
// unlock.  A locked block never moves: growing it works only in place.
#pragma once
#include <cstdint>

using MemHandle = uint32_t;

// Allocation flags (low 16 bits of a flags word).
constexpr uint32_t MEM_MOVEABLE = 0x02;
constexpr uint32_t MEM_ZEROINIT = 0x40;

// Bounded resize ceiling and append ceiling.
constexpr int32_t MEM_MAX_BOUNDED = 0xFFE0;   // 65504
constexpr int32_t MEM_MAX_APPEND = 0xFFFF;    // 65535
// Size of the display-object message parameter block.
constexpr int32_t MEM_MSG_BLOCK_SIZE = 190;

// Bytes of memory the object store may keep loaded (physical memory less
// 3 MB); set by mem_init_budget, adjusted by the store's users.
extern int32_t mem_budget;
void mem_init_budget();

MemHandle mem_alloc(int32_t size, uint32_t flags);
MemHandle mem_alloc_copy(const void* src, int32_t length);
void* mem_alloc_lock(int32_t size, uint32_t flags);
void* mem_alloc_copy_lock(const void* src, int32_t length);

int mem_realloc16(MemHandle block, int32_t size, uint32_t flags);
MemHandle mem_realloc(MemHandle block, int32_t size, uint32_t flags);
MemHandle mem_resize_or_replace(MemHandle block, int32_t size, uint32_t flags);
int mem_append16(MemHandle block, const void* src, int32_t length, int32_t offset);
MemHandle mem_write_at(MemHandle block, const void* src, int32_t length, int32_t offset);

MemHandle mem_free(MemHandle block);
void mem_free_ptr(void* data);
MemHandle mem_duplicate(MemHandle block);
int32_t mem_get_size(MemHandle block);

int mem_set_discardable(MemHandle block, int on);
int mem_is_discarded(MemHandle block);

int32_t mem_get_available();
int32_t mem_get_available(int32_t ignored);

int mem_compare(MemHandle a, MemHandle b);
MemHandle mem_alloc_up_to(int32_t minimum, int32_t maximum);
void* mem_clear_msg_block(void* address);

// Locking: each lock returns the data address (null for a null, unknown or
// discarded block) and must be paired with an unlock.  Locks nest.
void* mem_lock(MemHandle block);
void mem_unlock(MemHandle block);
int mem_lock_count(MemHandle block);
// The data address for one access that calls nothing before it ends, so
// nothing can move or free the block meanwhile: no lock is taken.  Null
// as mem_lock gives it.
void* mem_peek(MemHandle block);

// Read-only access, which remembers what it learns until the block is next
// open to writing: a lock, a peek, a resize, a write or a discard.  Code
// that reads a block's text on every call (a loop over the lines of one
// long text) then measures it once.
//
// The text at the block's start, for one access as mem_peek gives it,
// with the offset of its first NUL in *length (-1 when the block holds
// none).  Null for a null, unknown or discarded block.
const char* mem_peek_text(MemHandle block, int32_t* length);
// The content stamp of the block whose storage starts at `data`: nonzero,
// and the same for as long as nothing has had write access to the block.
// No stamp is given twice, so two reads under one stamp saw the same
// bytes.  0 when `data` is not a block's start or the block is locked
// (its holder may be writing).
uint64_t mem_stamp_at(const void* data);

// Little-endian field access for stored layouts kept in blocks.
inline uint16_t mem_get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t mem_get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void mem_put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void mem_put_u32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The system's side of memory management, for tests and diagnostics.
// A failure hook is asked before every request for new storage (allocation
// or growth); answering nonzero makes that request fail as out of memory.
using MemFailHook = int (*)(int32_t size, void* data);
void mem_set_fail_hook(MemFailHook hook, void* data);
// Drop the contents of a discardable, unlocked block as the system would
// when memory is short; 1 when it was discarded.
int mem_discard(MemHandle block);
// Discard every discardable unlocked block; returns how many.
int mem_discard_all();
// Number of live blocks (for leak checks).
int32_t mem_live_blocks();
