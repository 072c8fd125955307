// Slot pool over one movable block.
#include "script/spool.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kGrowth = 128;

uint32_t record_size(const SlotPool* pool) { return 8 + pool->data_size; }

uint8_t* record_at(const SlotPool* pool, int32_t record) {
    if (record < 1 || record > pool->records || !pool->base) return nullptr;
    return pool->base + static_cast<size_t>(record - 1) * record_size(pool);
}

int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(mem_get_u32(p)); }
void put_i32(uint8_t* p, int32_t v) { mem_put_u32(p, static_cast<uint32_t>(v)); }

void set_link(SlotPool* pool, int32_t record, int field, int32_t value) {
    if (uint8_t* r = record_at(pool, record)) put_i32(r + field, value);
}

int32_t get_link(const SlotPool* pool, int32_t record, int field) {
    const uint8_t* r = record_at(pool, record);
    return r ? get_i32(r + field) : 0;
}

// The data of a record in use, or null.
uint8_t* used_data(const SlotPool* pool, int32_t record) {
    uint8_t* r = record_at(pool, record);
    return r && mem_get_u16(r + 8) != 0 ? r + 8 : nullptr;
}

// Tries to resize the block to hold `now` records.  The block is unlocked
// only while it is resized, since a locked block cannot move to larger
// storage.
bool resize(SlotPool* pool, int32_t now) {
    auto bytes = static_cast<int32_t>(static_cast<uint32_t>(now) * record_size(pool));
    mem_unlock(pool->block);
    bool resized = mem_realloc(pool->block, bytes, MEM_ZEROINIT) != 0;
    pool->base = static_cast<uint8_t*>(mem_lock(pool->block));
    return resized && pool->base;
}

// Adds free records at the end, chained in order before the old free
// chain.  The pool doubles (at least kGrowth records) so that filling it
// copies each record a few times, not once per step; when memory will not
// take the doubling, a single step is tried.  Records are numbered the
// same whatever the step, since they are taken in order.
bool grow(SlotPool* pool) {
    int32_t old = pool->records;
    if (old >= SPOOL_MAX_RECORDS) return false;
    int32_t step = std::min(SPOOL_MAX_RECORDS - old, kGrowth);
    int32_t now = std::min(SPOOL_MAX_RECORDS, old + std::max(kGrowth, old));
    if (!resize(pool, now)) {
        if (now == old + step || !pool->base || !resize(pool, old + step)) return false;
        now = old + step;
    }
    std::memset(pool->base + static_cast<size_t>(old) * record_size(pool), 0,
                static_cast<size_t>(now - old) * record_size(pool));
    for (int32_t r = old + 1; r <= now; ++r)
        put_i32(pool->base + static_cast<size_t>(r - 1) * record_size(pool), r < now ? r + 1 : pool->free_head);
    pool->free_head = old + 1;
    pool->records = now;
    return true;
}

}  // namespace

int spool_create(SlotPool* pool, uint32_t data_size) {
    *pool = SlotPool{};
    pool->data_size = data_size;
    pool->block = mem_alloc(0, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!pool->block) return 0;
    pool->base = static_cast<uint8_t*>(mem_lock(pool->block));
    if (!pool->base) {
        mem_free(pool->block);
        *pool = SlotPool{};
        return 0;
    }
    return 1;
}

void spool_free(SlotPool* pool) {
    if (pool->block) {
        if (pool->base) mem_unlock(pool->block);
        mem_free(pool->block);
    }
    *pool = SlotPool{};
}

int32_t spool_take(SlotPool* pool, int32_t predecessor, const void* data) {
    if (!pool->block) return 0;
    if (!pool->free_head && !grow(pool)) return 0;
    int32_t record = pool->free_head;
    uint8_t* r = record_at(pool, record);
    if (!r) return 0;
    pool->free_head = get_i32(r);
    int32_t after = spool_is_used(pool, predecessor) ? predecessor : 0;
    int32_t next = after ? get_link(pool, after, 0) : 0;
    put_i32(r, next);
    put_i32(r + 4, after);
    std::memcpy(r + 8, data, pool->data_size);
    if (after) set_link(pool, after, 0, record);
    if (next) set_link(pool, next, 4, record);
    return record;
}

namespace {

// Unlinks a record in use, clears it and frees it; gives its neighbours.
void unlink_record(SlotPool* pool, int32_t record, int32_t* next, int32_t* prev) {
    uint8_t* r = record_at(pool, record);
    *next = get_i32(r);
    *prev = get_i32(r + 4);
    std::memset(r, 0, record_size(pool));
    put_i32(r, pool->free_head);
    pool->free_head = record;
    if (*prev) set_link(pool, *prev, 0, *next);
    if (*next) set_link(pool, *next, 4, *prev);
}

}  // namespace

int32_t spool_release_in(SlotPool* pool, int32_t first, int32_t record) {
    if (!spool_is_used(pool, record)) return first;
    int32_t next = 0, prev = 0;
    unlink_record(pool, record, &next, &prev);
    return record == first ? next : first;
}

int32_t spool_release(SlotPool* pool, int32_t record) {
    if (!spool_is_used(pool, record)) return 0;
    int32_t next = 0, prev = 0;
    unlink_record(pool, record, &next, &prev);
    int32_t first = prev ? prev : next;
    // Walk back to the head; the chain never loops, and the pool's size
    // bounds the walk all the same.
    for (int32_t steps = 0; first && steps < pool->records; ++steps) {
        int32_t p = get_link(pool, first, 4);
        if (!p) break;
        first = p;
    }
    return first;
}

int spool_is_used(const SlotPool* pool, int32_t record) { return used_data(pool, record) ? 1 : 0; }

int spool_read(const SlotPool* pool, int32_t record, void* data) {
    const uint8_t* d = used_data(pool, record);
    if (!d) return 0;
    std::memcpy(data, d, pool->data_size);
    return 1;
}

int spool_write(SlotPool* pool, int32_t record, const void* data) {
    uint8_t* d = used_data(pool, record);
    if (!d) return 0;
    std::memcpy(d, data, pool->data_size);
    return 1;
}

uint8_t* spool_data(SlotPool* pool, int32_t record) { return used_data(pool, record); }

int32_t spool_next(const SlotPool* pool, int32_t record) {
    return spool_is_used(pool, record) ? get_link(pool, record, 0) : 0;
}
