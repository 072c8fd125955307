// Slot pool over one movable block.
#include "script/spool.h"

#include <cstring>

namespace {

constexpr int32_t kGrowth = 128;

uint32_t record_size(const SlotPool* pool) { return 8 + pool->data_size; }

uint8_t* lock_record(const SlotPool* pool, int32_t record) {
    if (record < 1 || record > pool->records) return nullptr;
    auto* base = static_cast<uint8_t*>(mem_lock(pool->block));
    return base ? base + static_cast<size_t>(record - 1) * record_size(pool) : nullptr;
}

int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(mem_get_u32(p)); }
void put_i32(uint8_t* p, int32_t v) { mem_put_u32(p, static_cast<uint32_t>(v)); }

void set_link(SlotPool* pool, int32_t record, int field, int32_t value) {
    if (uint8_t* r = lock_record(pool, record)) {
        put_i32(r + field, value);
        mem_unlock(pool->block);
    }
}

int32_t get_link(const SlotPool* pool, int32_t record, int field) {
    uint8_t* r = lock_record(pool, record);
    if (!r) return 0;
    int32_t v = get_i32(r + field);
    mem_unlock(pool->block);
    return v;
}

// Adds kGrowth free records at the end, chained in order before the old
// free chain.
bool grow(SlotPool* pool) {
    int32_t old = pool->records;
    int32_t now = old + kGrowth > SPOOL_MAX_RECORDS ? SPOOL_MAX_RECORDS : old + kGrowth;
    if (now <= old) return false;
    auto bytes = static_cast<int32_t>(static_cast<uint32_t>(now) * record_size(pool));
    if (!mem_realloc(pool->block, bytes, MEM_ZEROINIT)) return false;
    auto* base = static_cast<uint8_t*>(mem_lock(pool->block));
    if (!base) return false;
    std::memset(base + static_cast<size_t>(old) * record_size(pool), 0,
                static_cast<size_t>(now - old) * record_size(pool));
    for (int32_t r = old + 1; r <= now; ++r)
        put_i32(base + static_cast<size_t>(r - 1) * record_size(pool), r < now ? r + 1 : pool->free_head);
    mem_unlock(pool->block);
    pool->free_head = old + 1;
    pool->records = now;
    return true;
}

}  // namespace

int spool_create(SlotPool* pool, uint32_t data_size) {
    *pool = SlotPool{};
    pool->data_size = data_size;
    pool->block = mem_alloc(0, MEM_MOVEABLE | MEM_ZEROINIT);
    return pool->block ? 1 : 0;
}

void spool_free(SlotPool* pool) {
    if (pool->block) mem_free(pool->block);
    *pool = SlotPool{};
}

int32_t spool_take(SlotPool* pool, int32_t predecessor, const void* data) {
    if (!pool->block) return 0;
    if (!pool->free_head && !grow(pool)) return 0;
    int32_t record = pool->free_head;
    uint8_t* r = lock_record(pool, record);
    if (!r) return 0;
    pool->free_head = get_i32(r);
    int32_t after = spool_is_used(pool, predecessor) ? predecessor : 0;
    int32_t next = after ? get_link(pool, after, 0) : 0;
    put_i32(r, next);
    put_i32(r + 4, after);
    std::memcpy(r + 8, data, pool->data_size);
    mem_unlock(pool->block);
    if (after) set_link(pool, after, 0, record);
    if (next) set_link(pool, next, 4, record);
    return record;
}

int32_t spool_release(SlotPool* pool, int32_t record) {
    if (!spool_is_used(pool, record)) return 0;
    uint8_t* r = lock_record(pool, record);
    int32_t next = get_i32(r), prev = get_i32(r + 4);
    std::memset(r, 0, record_size(pool));
    put_i32(r, pool->free_head);
    mem_unlock(pool->block);
    pool->free_head = record;
    if (prev) set_link(pool, prev, 0, next);
    if (next) set_link(pool, next, 4, prev);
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

int spool_is_used(const SlotPool* pool, int32_t record) {
    uint8_t* r = lock_record(pool, record);
    if (!r) return 0;
    int used = mem_get_u16(r + 8) != 0;
    mem_unlock(pool->block);
    return used;
}

int spool_read(const SlotPool* pool, int32_t record, void* data) {
    if (!spool_is_used(pool, record)) return 0;
    uint8_t* r = lock_record(pool, record);
    std::memcpy(data, r + 8, pool->data_size);
    mem_unlock(pool->block);
    return 1;
}

int spool_write(SlotPool* pool, int32_t record, const void* data) {
    if (!spool_is_used(pool, record)) return 0;
    uint8_t* r = lock_record(pool, record);
    std::memcpy(r + 8, data, pool->data_size);
    mem_unlock(pool->block);
    return 1;
}

int32_t spool_next(const SlotPool* pool, int32_t record) {
    return spool_is_used(pool, record) ? get_link(pool, record, 0) : 0;
}
