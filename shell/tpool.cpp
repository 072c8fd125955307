// String pool.
#include "shell/tpool.h"

#include <algorithm>
#include <cstring>

namespace {

// The used size of a locked pool block, 0 when the header does not fit it.
uint32_t checked_used(MemHandle block, const uint8_t* p) {
    uint32_t size = static_cast<uint32_t>(mem_get_size(block));
    if (!p || size < TPOOL_HEADER) return 0;
    uint32_t used = mem_get_u32(p + 4);
    // In a block of 100 bytes, a used size of 150 gives 0, while 8 is a valid pool without texts.
    // Callers can thus tell unusable from empty.
    return used >= TPOOL_HEADER && used <= size ? used : 0;
}

}  // namespace

// The source's bytes become the text area, and the source stays the caller's. If it cannot be
// locked, the pool starts empty.
int tpool_create(StringPool* pool, MemHandle source) {
    *pool = StringPool{};
    uint32_t extra = static_cast<uint32_t>(mem_get_size(source));
    auto* src = static_cast<const uint8_t*>(mem_lock(source));
    if (!src) extra = 0;
    MemHandle b = mem_alloc(static_cast<int32_t>(TPOOL_HEADER + extra + TPOOL_SPARE), MEM_MOVEABLE | MEM_ZEROINIT);
    auto* p = static_cast<uint8_t*>(mem_lock(b));
    if (p) {
        if (extra) std::memcpy(p + TPOOL_HEADER, src, extra);
        mem_put_u32(p, 0);
        // The spare room is not counted: a source of 100 bytes gives a used size of 108 in a block
        // requested at 2156.
        mem_put_u32(p + 4, TPOOL_HEADER + extra);
        mem_unlock(b);
    }
    if (src) mem_unlock(source);
    if (!p) return 0;
    pool->block = b;
    return 1;
}

void tpool_free(StringPool* pool) {
    mem_free(pool->block);
    *pool = StringPool{};
}

int tpool_is_valid(const StringPool* pool) { return pool && pool->block ? 1 : 0; }

// The header is not checked here but at each use, through checked_used. A block the pool already
// held is not freed.
void tpool_attach(StringPool* pool, MemHandle block) {
    *pool = StringPool{};
    pool->block = block;
}

MemHandle tpool_detach(StringPool* pool) {
    MemHandle b = pool->block;
    // Nested pool locks share one memory lock, so a single unlock is enough whatever the count.
    if (pool->lock_count > 0) mem_unlock(b);
    *pool = StringPool{};
    return b;
}

uint32_t tpool_get_used(const StringPool* pool) {
    auto* p = static_cast<const uint8_t*>(mem_lock(pool->block));
    uint32_t used = checked_used(pool->block, p);
    if (p) mem_unlock(pool->block);
    return used;
}

// Only the first lock reaches the memory manager; nested ones count up and return the same base. A
// failed lock is not counted and must not be matched by tpool_unlock.
uint8_t* tpool_lock(StringPool* pool) {
    if (pool->lock_count < 0) return pool->base;
    if (pool->lock_count == 0) {
        pool->base = static_cast<uint8_t*>(mem_lock(pool->block));
        if (!pool->base) return nullptr;
    }
    ++pool->lock_count;
    return pool->base;
}

void tpool_unlock(StringPool* pool) {
    if (pool->lock_count < 0) return;
    if (pool->lock_count == 0 || --pool->lock_count == 0) {
        if (pool->base) mem_unlock(pool->block);
        pool->base = nullptr;
    }
}

// A bad header returns 0 but still gives an address and holds the lock, so unlock whenever the
// address is not null.
uint32_t tpool_lock_data(StringPool* pool, int whole, uint8_t** address_out) {
    *address_out = nullptr;
    uint8_t* p = tpool_lock(pool);
    uint32_t used = checked_used(pool->block, p);
    if (!p) return 0;
    *address_out = whole ? p : p + TPOOL_HEADER;
    if (used == 0) return 0;
    return whole ? used : used - TPOOL_HEADER;
}

int tpool_resize(StringPool* pool, uint32_t size) {
    if (!pool->block || size > 0x7FFFFFF0u) return 0;
    bool locked = pool->lock_count > 0 && pool->base;
    // The block must be unlocked to be able to move. The new base is fetched even after a failed
    // resize, and addresses taken earlier may be stale.
    if (locked) mem_unlock(pool->block);
    bool ok = mem_realloc(pool->block, static_cast<int32_t>(size), MEM_ZEROINIT) != 0;
    if (locked) pool->base = static_cast<uint8_t*>(mem_lock(pool->block));
    return ok ? 1 : 0;
}

uint32_t tpool_insert(StringPool* pool, uint32_t offset, uint32_t replaced, uint32_t added) {
    uint8_t* p = tpool_lock(pool);
    uint32_t used = checked_used(pool->block, p);
    // An offset inside the header means append at the end.
    if (offset < TPOOL_HEADER) offset = used;
    uint64_t new_used = static_cast<uint64_t>(used) + added - replaced;
    if (used == 0 || offset > used || static_cast<uint64_t>(offset) + replaced > used ||
        static_cast<uint64_t>(used) + added > 0x7FFF0000u) {
        if (p) tpool_unlock(pool);
        return 0;
    }
    uint32_t size = static_cast<uint32_t>(mem_get_size(pool->block));
    // With 100 used of 110 and 20 added, new_used is 120, so the block is resized to 110 + 20 +
    // 2048 = 2178.
    if (new_used >= size && !tpool_resize(pool, static_cast<uint32_t>(size + (new_used - used) + TPOOL_SPARE))) {
        tpool_unlock(pool);
        return 0;
    }
    p = pool->base;
    // Only the tail moves. The gap keeps its old bytes until the caller fills it, as
    // tpool_add_string does.
    std::memmove(p + offset + added, p + offset + replaced, used - offset - replaced);
    mem_put_u32(p + 4, static_cast<uint32_t>(new_used));
    tpool_unlock(pool);
    return offset;
}

// Adding "abc" to an empty pool returns 8 and raises the used size to 12, the NUL included.
uint32_t tpool_add_string(StringPool* pool, const char* text) {
    size_t n = std::strlen(text);
    if (n >= 0x7FFF0000u) return 0;
    uint32_t off = tpool_insert(pool, 0, 0, static_cast<uint32_t>(n) + 1);
    if (!off) return 0;
    uint8_t* p = tpool_lock(pool);
    std::memcpy(p + off, text, n + 1);
    tpool_unlock(pool);
    return off;
}

void tpool_get_text(StringPool* pool, uint32_t offset, char* dest, uint32_t size) {
    if (!dest || size == 0) return;
    dest[0] = '\0';
    uint8_t* p = tpool_lock(pool);
    uint32_t used = checked_used(pool->block, p);
    if (p && offset >= TPOOL_HEADER && offset < used) {
        // Bounded by the used size too, so a last text without its NUL is not read past the pool's
        // end.
        uint32_t n = std::min(used - offset, size);
        std::memcpy(dest, p + offset, n);
        dest[n < size ? n : size - 1] = '\0';
    }
    if (p) tpool_unlock(pool);
}
