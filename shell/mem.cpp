// Movable memory blocks over a handle table.
//
// Every block is an entry of one table; a MemHandle is the entry's index
// (plus one) in its low 24 bits and a generation number in its high 8 bits,
// so a handle that was freed and whose entry was reused is not mistaken for
// the new block.  Unlocked blocks get fresh storage on every resize (so a
// stale pointer kept past an unlock shows up at once under a sanitizer);
// locked blocks never move and can only change size within the storage they
// already have.  New bytes are always zero, whatever the flags ask, so that
// nothing depends on leftover heap contents.
#include "shell/mem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sys/memory.h"

int32_t mem_budget = 0;

namespace {

constexpr int32_t kUnmeasured = -2;

struct Block {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t cap = 0;
    int32_t locks = 0;
    uint8_t gen = 0;
    bool used = false;
    bool discardable = false;
    bool discarded = false;
    // What a read-only access measured (see mem_peek_text): the content
    // stamp, 0 until asked for, and the offset of the first NUL, kUnmeasured
    // until measured.  Both are forgotten at every write access.
    uint64_t stamp = 0;
    int32_t text_length = kUnmeasured;
};

// Stamps are never given twice, so equal stamps mean the same bytes.
uint64_t g_last_stamp = 0;

// Every path that hands out a writable address or changes the bytes.
inline void touched(Block& b) {
    b.stamp = 0;
    b.text_length = kUnmeasured;
}

constexpr uint32_t kIndexMask = 0xFFFFFF;
constexpr uint32_t kMaxEntries = 0xFFFFFE;  // 0xFFFFFFFF is never a handle

std::vector<Block> g_blocks;
std::vector<uint32_t> g_free;

// The index of blocks by storage address (for mem_free_ptr): open
// addressing with linear probing in a power-of-two table at most half
// full, entries moved back on erase so no probe chain is broken.  Every
// resize of an unlocked block erases one address and adds another; a
// node-based map spent more time there than the copy itself.
struct AddrSlot {
    const uint8_t* addr;   // null: empty
    uint32_t index;
};
std::vector<AddrSlot> g_addr;
size_t g_addr_count = 0;

size_t addr_home(const uint8_t* p, size_t mask) {
    uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(x >> 32) & mask;
}

// The slot holding the address, or the empty slot where it would go.
size_t addr_slot(const uint8_t* p) {
    size_t mask = g_addr.size() - 1;
    size_t i = addr_home(p, mask);
    while (g_addr[i].addr && g_addr[i].addr != p) i = (i + 1) & mask;
    return i;
}

void addr_put(const uint8_t* p, uint32_t index) {
    if ((g_addr_count + 1) * 2 > g_addr.size()) {
        std::vector<AddrSlot> old(std::max<size_t>(64, g_addr.size() * 2), AddrSlot{nullptr, 0});
        old.swap(g_addr);
        for (const AddrSlot& e : old)
            if (e.addr) g_addr[addr_slot(e.addr)] = e;
    }
    size_t i = addr_slot(p);
    if (!g_addr[i].addr) ++g_addr_count;
    g_addr[i] = {p, index};
}

bool addr_find(const uint8_t* p, uint32_t* index) {
    if (g_addr.empty() || !p) return false;
    size_t i = addr_slot(p);
    if (!g_addr[i].addr) return false;
    *index = g_addr[i].index;
    return true;
}

void addr_erase(const uint8_t* p) {
    if (g_addr.empty()) return;
    size_t mask = g_addr.size() - 1;
    size_t hole = addr_slot(p);
    if (!g_addr[hole].addr) return;
    // Later entries of the chain whose home is not between the hole and
    // themselves move into the hole.
    for (size_t j = (hole + 1) & mask; g_addr[j].addr; j = (j + 1) & mask) {
        size_t home = addr_home(g_addr[j].addr, mask);
        bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays) continue;
        g_addr[hole] = g_addr[j];
        hole = j;
    }
    g_addr[hole] = {nullptr, 0};
    --g_addr_count;
}
int32_t g_live = 0;
MemFailHook g_fail_hook = nullptr;
void* g_fail_data = nullptr;

Block* find(MemHandle h) {
    uint32_t idx = h & kIndexMask;
    if (idx == 0 || idx > g_blocks.size()) return nullptr;
    Block& b = g_blocks[idx - 1];
    if (!b.used || b.gen != (h >> 24)) return nullptr;
    return &b;
}

bool hook_refuses(uint32_t size) {
    return g_fail_hook && g_fail_hook(static_cast<int32_t>(size), g_fail_data) != 0;
}

uint32_t storage_for(uint32_t size) { return std::max<uint32_t>(16, (size + 15) & ~15u); }

// Large storage that was given back is kept for the next block of the
// same capacity: a compressor that takes and frees a few hundred
// kilobytes of tables for every record it writes would otherwise make the
// C library return the pages to the system and fault them in again each
// time.  Kept storage is zeroed again when it is reused.  Sanitizer builds
// keep nothing, so a stale pointer into freed storage is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
constexpr size_t kKeptMax = kSanitized ? 0 : 8;
constexpr uint32_t kKeptMinCap = 16 * 1024;
constexpr uint32_t kKeptMaxCap = 1024 * 1024;

struct Kept {
    uint8_t* data;
    uint32_t cap;
};
std::vector<Kept> g_kept;

// Storage of `cap` bytes whose bytes from `keep` on are zero; the first
// `keep` bytes are the caller's to fill.  Fresh storage comes from calloc,
// which for large sizes maps pages the system has already zeroed, so a
// large block costs nothing until it is written.
uint8_t* take_storage(uint32_t cap, uint32_t keep) {
    for (size_t k = 0; k < g_kept.size(); ++k) {
        if (g_kept[k].cap != cap) continue;
        uint8_t* data = g_kept[k].data;
        g_kept[k] = g_kept.back();
        g_kept.pop_back();
        std::memset(data + keep, 0, cap - keep);
        return data;
    }
    return static_cast<uint8_t*>(std::calloc(cap, 1));
}

void give_back(uint8_t* data, uint32_t cap) {
    if (cap < kKeptMinCap || cap > kKeptMaxCap || kKeptMax == 0) {
        std::free(data);
        return;
    }
    if (g_kept.size() >= kKeptMax) {
        std::free(g_kept.front().data);
        g_kept.erase(g_kept.begin());
    }
    g_kept.push_back({data, cap});
}

void drop_storage(Block& b) {
    if (b.data) {
        addr_erase(b.data);
        give_back(b.data, b.cap);
    }
    b.data = nullptr;
    b.cap = 0;
}

// A growing block asks the C library to extend its storage: a large one is
// remapped rather than copied, and a list grown by repeated appends does
// not fault fresh pages in for every copy.  Sanitizer builds always move
// the block instead (set_size), so a stale pointer into it is still caught.
bool grow_in_place(Block& b, uint32_t size, uint32_t cap) {
    const auto index = static_cast<uint32_t>(&b - g_blocks.data());
    addr_erase(b.data);   // the storage may move
    auto* grown = static_cast<uint8_t*>(std::realloc(b.data, cap));
    if (!grown) {
        addr_put(b.data, index);
        return false;
    }
    std::memset(grown + b.size, 0, cap - b.size);
    addr_put(grown, index);
    b.data = grown;
    b.cap = cap;
    b.size = size;
    b.discarded = false;
    return true;
}

// Gives the block `size` bytes (contents kept up to the smaller size, new
// bytes zero).  Locked blocks stay where they are.
bool set_size(Block& b, uint32_t size) {
    touched(b);
    if (size > 0x7FFFFFF0u) return false;
    if (size > b.size && hook_refuses(size)) return false;
    if (b.locks > 0) {
        if (size > b.cap || !b.data) return false;
        if (size > b.size) std::memset(b.data + b.size, 0, size - b.size);
        b.size = size;
        return true;
    }
    uint32_t cap = storage_for(size);
    if (b.data && size > b.size && !kSanitized) return grow_in_place(b, size, cap);
    const uint32_t keep = b.data ? std::min(b.size, size) : 0;
    uint8_t* fresh = take_storage(cap, keep);
    if (!fresh) return false;
    if (keep) std::memcpy(fresh, b.data, keep);
    drop_storage(b);
    b.data = fresh;
    b.cap = cap;
    b.size = size;
    b.discarded = false;
    addr_put(fresh, static_cast<uint32_t>(&b - g_blocks.data()));
    return true;
}

MemHandle new_block(uint32_t size) {
    uint32_t idx;
    if (!g_free.empty()) {
        idx = g_free.back();
        g_free.pop_back();
    } else {
        if (g_blocks.size() >= kMaxEntries) return 0;
        idx = static_cast<uint32_t>(g_blocks.size());
        g_blocks.emplace_back();
    }
    Block& b = g_blocks[idx];
    uint8_t gen = static_cast<uint8_t>(b.gen + 1 == 256 ? 1 : b.gen + 1);
    b = Block{};
    b.gen = gen;
    b.used = true;
    if (!set_size(b, size)) {
        b.used = false;
        g_free.push_back(idx);
        return 0;
    }
    ++g_live;
    return (static_cast<uint32_t>(b.gen) << 24) | (idx + 1);
}

}  // namespace

void mem_init_budget() {
    uint64_t phys = std::min<uint64_t>(pf::sys_physical_memory(), 0x7FFFFFFF);
    mem_budget = static_cast<int32_t>(static_cast<int64_t>(phys) - 0x300000);
}

MemHandle mem_alloc(int32_t size, uint32_t /*flags*/) {
    if (size < 0) return 0;
    return new_block(size == 0 ? 8 : static_cast<uint32_t>(size));
}

MemHandle mem_alloc_copy(const void* src, int32_t length) {
    if (length < 0 || (length > 0 && !src)) return 0;
    MemHandle h = new_block(static_cast<uint32_t>(std::max(length, 1)));
    if (h && length > 0) std::memcpy(find(h)->data, src, static_cast<size_t>(length));
    return h;
}

void* mem_alloc_lock(int32_t size, uint32_t flags) { return mem_lock(mem_alloc(size, flags)); }

void* mem_alloc_copy_lock(const void* src, int32_t length) {
    return mem_lock(mem_alloc_copy(src, length));
}

int mem_realloc16(MemHandle block, int32_t size, uint32_t /*flags*/) {
    Block* b = find(block);
    if (!b || size > MEM_MAX_BOUNDED) return 0;
    return set_size(*b, static_cast<uint32_t>(std::max(size, 8))) ? 1 : 0;
}

MemHandle mem_realloc(MemHandle block, int32_t size, uint32_t /*flags*/) {
    Block* b = find(block);
    if (!b || size < 0) return 0;
    return set_size(*b, static_cast<uint32_t>(std::max(size, 8))) ? block : 0;
}

MemHandle mem_resize_or_replace(MemHandle block, int32_t size, uint32_t flags) {
    if (size < 0) return 0;
    uint32_t want = static_cast<uint32_t>(std::max(size, 1));
    Block* b = find(block);
    if (b && set_size(*b, want)) return block;
    mem_free(block);
    (void)flags;
    return new_block(want);
}

int mem_append16(MemHandle block, const void* src, int32_t length, int32_t offset) {
    Block* b = find(block);
    if (!b || length < 0 || offset < 0 || (length > 0 && !src)) return 0;
    int64_t total = static_cast<int64_t>(offset) + length;
    if (total > MEM_MAX_APPEND) return 0;
    if (!set_size(*b, static_cast<uint32_t>(std::max<int64_t>(total, 1)))) return 0;
    if (length > 0) std::memcpy(b->data + offset, src, static_cast<size_t>(length));
    return 1;
}

MemHandle mem_write_at(MemHandle block, const void* src, int32_t length, int32_t offset) {
    if (length < 0 || offset < 0 || (length > 0 && !src)) return 0;
    int64_t total = static_cast<int64_t>(offset) + length;
    if (total > 0x7FFFFFF0) return 0;
    MemHandle h = mem_resize_or_replace(block, static_cast<int32_t>(total), 0);
    if (h && length > 0) std::memcpy(find(h)->data + offset, src, static_cast<size_t>(length));
    return h;
}

MemHandle mem_free(MemHandle block) {
    Block* b = find(block);
    if (!b) return 0;
    drop_storage(*b);
    b->used = false;
    b->size = 0;
    b->locks = 0;
    g_free.push_back(static_cast<uint32_t>(b - g_blocks.data()));
    --g_live;
    return 0;
}

void mem_free_ptr(void* data) {
    uint32_t index;
    if (!addr_find(static_cast<const uint8_t*>(data), &index)) return;
    Block& b = g_blocks[index];
    mem_free((static_cast<uint32_t>(b.gen) << 24) | (index + 1));
}

MemHandle mem_duplicate(MemHandle block) {
    Block* b = find(block);
    if (!b || b->discarded) return 0;
    uint32_t size = b->size;
    MemHandle h = new_block(size);
    if (!h) return 0;
    b = find(block);  // the table may have grown
    std::memcpy(find(h)->data, b->data, size);
    return h;
}

int32_t mem_get_size(MemHandle block) {
    Block* b = find(block);
    return b ? static_cast<int32_t>(b->size) : 0;
}

int mem_set_discardable(MemHandle block, int on) {
    Block* b = find(block);
    if (!b) return 0;
    int before = b->discardable ? 1 : 0;
    b->discardable = on != 0;
    return before;
}

int mem_is_discarded(MemHandle block) {
    Block* b = find(block);
    return b && b->discarded ? 1 : 0;
}

int32_t mem_get_available() {
    return static_cast<int32_t>(std::min<uint64_t>(pf::sys_available_memory(), 0x7FFFFFFF));
}

int32_t mem_get_available(int32_t /*ignored*/) { return mem_get_available(); }

int mem_compare(MemHandle a, MemHandle b) {
    if (!a && !b) return 0;
    if (!b) return 1;
    if (!a) return -1;
    int32_t sa = mem_get_size(a), sb = mem_get_size(b);
    int32_t common = std::min(sa, sb);
    if (common > 0) {
        const uint8_t* pa = find(a)->data;
        const uint8_t* pb = find(b)->data;
        for (int32_t i = 0; i < common; ++i)
            if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    }
    if (sa == sb) return 0;
    return sa < sb ? -1 : 1;
}

MemHandle mem_alloc_up_to(int32_t minimum, int32_t maximum) {
    int32_t s = std::max(std::min(maximum, mem_get_available()), minimum);
    // A minimum of 0 would otherwise halve forever at 0.
    while (s >= minimum && s > 0) {
        MemHandle h = mem_alloc(s, MEM_MOVEABLE | MEM_ZEROINIT);
        if (h) return h;
        s >>= 1;
    }
    return 0;
}

void* mem_clear_msg_block(void* address) {
    std::memset(address, 0, MEM_MSG_BLOCK_SIZE);
    return address;
}

void* mem_lock(MemHandle block) {
    Block* b = find(block);
    if (!b || b->discarded || !b->data) return nullptr;
    ++b->locks;
    touched(*b);
    return b->data;
}

void* mem_peek(MemHandle block) {
    Block* b = find(block);
    if (!b || b->discarded) return nullptr;
    touched(*b);
    return b->data;
}

const char* mem_peek_text(MemHandle block, int32_t* length) {
    Block* b = find(block);
    if (!b || b->discarded || !b->data) return nullptr;
    int32_t n = b->text_length;
    if (n == kUnmeasured || b->locks > 0) {
        const void* nul = std::memchr(b->data, 0, b->size);
        n = nul ? static_cast<int32_t>(static_cast<const uint8_t*>(nul) - b->data) : -1;
        // A holder of a lock may write at any time: nothing is remembered.
        if (b->locks == 0) b->text_length = n;
    }
    *length = n;
    return reinterpret_cast<const char*>(b->data);
}

uint64_t mem_stamp_at(const void* data) {
    uint32_t index;
    if (!addr_find(static_cast<const uint8_t*>(data), &index)) return 0;
    Block& b = g_blocks[index];
    if (b.locks > 0) return 0;
    if (!b.stamp) b.stamp = ++g_last_stamp;
    return b.stamp;
}

void mem_unlock(MemHandle block) {
    Block* b = find(block);
    if (b && b->locks > 0) --b->locks;
}

int mem_lock_count(MemHandle block) {
    Block* b = find(block);
    return b ? b->locks : 0;
}

void mem_set_fail_hook(MemFailHook hook, void* data) {
    g_fail_hook = hook;
    g_fail_data = data;
}

int mem_discard(MemHandle block) {
    Block* b = find(block);
    if (!b || !b->discardable || b->discarded || b->locks > 0) return 0;
    touched(*b);
    drop_storage(*b);
    b->size = 0;
    b->discarded = true;
    return 1;
}

int mem_discard_all() {
    int n = 0;
    for (size_t i = 0; i < g_blocks.size(); ++i) {
        if (!g_blocks[i].used) continue;
        n += mem_discard((static_cast<uint32_t>(g_blocks[i].gen) << 24) | static_cast<uint32_t>(i + 1));
    }
    return n;
}

int32_t mem_live_blocks() { return g_live; }
