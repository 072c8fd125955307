/*
 * Hands out zeroed memory from pool blocks cut into chunks, each headed by its size: positive when
 * free, negative when in use, and 0 for a request the system served directly. An allocation tries
 * the system first if it is large, then the chunk last carved from, then the blocks, then a fresh
 * block. Freeing in a pool only flips the sign, and free neighbours are merged later, when an
 * allocation passes over them. An allocator with an outer one sends queries, allocations and frees
 * there. The last release gives back the blocks and the direct requests together.
 */
#include "plugin/veakalloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plugin/veakdead.h"
#include "plugin/veakshell.h"

#if defined(__SANITIZE_ADDRESS__)
#define VEAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEAK_ASAN 1
#endif
#endif
#ifdef VEAK_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The header itself takes four bytes; eight are set aside so that the caller's address stays a
// multiple of 8.
constexpr int32_t kHead = 8;         // chunk header slot
constexpr int32_t kBlockHead = 16;   // pool block header {next, size}

struct PoolBlock {
    PoolBlock* next;
    int32_t size;
};
static_assert(sizeof(PoolBlock) <= kBlockHead);

// Sizes from the first value up to but not including the second are refused. With both at the
// maximum no size is.
size_t g_refuse_from = SIZE_MAX;
size_t g_refuse_to = SIZE_MAX;

// ---- system memory ----------------------------------------------------------

}  // namespace

void* veak_sys_take(size_t size) {
    if (size >= g_refuse_from && size < g_refuse_to) return nullptr;
    // The zeroing matters beyond the caller's data: take_direct leaves its link's prev unset and
    // counts on it being null.
    return std::calloc(1, size);
}

void veak_sys_give(void* p) { std::free(p); }

namespace {

void* sys_take(size_t size) { return veak_sys_take(size); }
void sys_give(void* p) { veak_sys_give(p); }

// ---- poisoning of freed chunks ------------------------------------------------
// A freed chunk keeps its header and the caller's first word readable: the
// walk reads headers, and an object's first word is its (dead) table.

void poison_free_chunk(uint8_t* chunk, int32_t size) {
#ifdef VEAK_ASAN
    if (size > kHead + 8) ASAN_POISON_MEMORY_REGION(chunk + kHead + 8, size - kHead - 8);
#else
    (void)chunk;
    (void)size;
#endif
}

// Needed before a chunk is handed out again and before a block returns to the system, as either
// may hold poisoned bytes.
void unpoison(void* p, size_t size) {
#ifdef VEAK_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
}

int32_t& header(uint8_t* chunk) { return *reinterpret_cast<int32_t*>(chunk); }

uint8_t* block_begin(PoolBlock* b) { return reinterpret_cast<uint8_t*>(b) + kBlockHead; }
uint8_t* block_end(PoolBlock* b) { return reinterpret_cast<uint8_t*>(b) + b->size; }

// ---- carving ------------------------------------------------------------------

// Step 6 of an allocation: the free chunk absorbs the free chunks behind it,
// then serves `need` bytes whole or from its tail.  Null when too small.
void* carve(VeaAllocator* a, uint8_t* chunk, uint8_t* end, int32_t need, uint32_t size) {
    int32_t have = header(chunk);
    // Headers of 32, 48 and -24 in a row become one free chunk of 80 before the used one. The
    // merge stays even if the chunk is still too small, so the walk steps over it in one go.
    for (uint8_t* next = chunk + have; next < end && header(next) > 0; next = chunk + have) {
        // The rover may not point into the middle of a merged chunk.
        if (next == a->rover) a->rover = nullptr;
        have += header(next);
        header(chunk) = have;
    }
    if (have < need) return nullptr;
    uint8_t* taken = chunk;
    // A rest under 16 bytes could not hold a header and eight bytes, so the chunk goes out whole:
    // 40 for a need of 32 is served as 40. With 48, the last 32 are taken and 16 stay free in
    // front.
    if (have < need + 16) {
        header(chunk) = -have;
        a->rover = nullptr;
        unpoison(chunk, static_cast<size_t>(have));
    } else {
        header(chunk) = have - need;
        taken = chunk + (have - need);
        // The tail may still be poisoned from an earlier free, so this comes before its header is
        // written.
        unpoison(taken, static_cast<size_t>(need));
        header(taken) = -need;
        // The free part keeps its address because the tail was taken, so the next request can
        // start here without a walk.
        a->rover = chunk;
        a->rover_end = end;
    }
    // A reused chunk still holds old data. Only the bytes asked for are cleared, not the rounding
    // behind them.
    std::memset(taken + kHead, 0, size);
    return taken + kHead;
}

// Walks the chunks of one block from the first.
void* walk_block(VeaAllocator* a, PoolBlock* b, int32_t need, uint32_t size) {
    uint8_t* end = block_end(b);
    for (uint8_t* c = block_begin(b); c + kHead <= end;) {
        int32_t h = header(c);
        // A zero header would never move the walk forward, so it ends the block.
        if (h == 0) break;
        if (h > 0) {
            if (void* p = carve(a, c, end, need, size)) return p;
            h = header(c);   // it may have grown by merging
        } else {
            h = -h;
        }
        c += h;
    }
    return nullptr;
}

// A request served by the system is linked before its header, so that
// the allocator's end gives it back with the pool blocks.
struct DirectLink {
    DirectLink* prev;
    DirectLink* next;
};
constexpr int32_t kLink = 16;
static_assert(sizeof(DirectLink) <= kLink);

void* take_direct(VeaAllocator* a, int32_t need) {
    auto* p = static_cast<uint8_t*>(sys_take(static_cast<size_t>(need) + kLink));
    if (!p) return nullptr;
    auto* link = reinterpret_cast<DirectLink*>(p);
    link->next = static_cast<DirectLink*>(a->direct);
    if (link->next) link->next->prev = link;
    a->direct = link;
    // Zero marks the chunk as direct, so al_free unlinks it instead of flipping a sign. The
    // caller's address lies 24 bytes into the system's memory: 16 for the link and 8 for the
    // header.
    header(p + kLink) = 0;
    return p + kLink + kHead;
}

void give_direct(VeaAllocator* a, uint8_t* chunk) {
    auto* link = reinterpret_cast<DirectLink*>(chunk - kLink);
    // A null prev means the link is the first in the list, so the allocator's own pointer has to
    // move on.
    if (link->prev)
        link->prev->next = link->next;
    else
        a->direct = link->next;
    if (link->next) link->next->prev = link->prev;
    sys_give(link);
}

PoolBlock* new_block(VeaAllocator* a) {
    auto* b = static_cast<PoolBlock*>(sys_take(static_cast<size_t>(a->block_size)));
    if (!b) return nullptr;
    b->next = static_cast<PoolBlock*>(a->blocks);
    b->size = a->block_size;
    // The new block starts as one free chunk: a block of 4096 bytes gives a chunk of 4080.
    header(block_begin(b)) = a->block_size - kBlockHead;
    a->blocks = b;
    return b;
}

// ---- the operation table ------------------------------------------------------

VeaResult al_query(VeaAllocator* a, const VeaGuid* iid, void** out) {
    if (a->outer) return a->outer->vt->QueryInterface(a->outer, iid, out);
    if (out) *out = nullptr;
    return VEA_E_NO_INTERFACE;
}

uint32_t al_add_ref(VeaAllocator* a) { return ++a->refs; }

extern const VeaAllocatorVtbl kAllocDead;

uint32_t al_release(VeaAllocator* a) {
    uint32_t n = --a->refs;
    if (n != 0) return n;
    if (a->outer) a->outer->vt->Release(a->outer);
    // Chunks still in use go with their blocks, so no pointer from this allocator may be used
    // after its last release.
    for (auto* b = static_cast<PoolBlock*>(a->blocks); b;) {
        PoolBlock* next = b->next;
        unpoison(b, static_cast<size_t>(b->size));
        sys_give(b);
        b = next;
    }
    a->blocks = nullptr;
    while (auto* link = static_cast<DirectLink*>(a->direct)) {
        a->direct = link->next;
        sys_give(link);
    }
    a->vt = &kAllocDead;
    veak_shell_retire(a);
    return 0;
}

void* al_alloc(VeaAllocator* a, uint32_t size) {
    if (a->outer) return a->outer->vt->Alloc(a->outer, size);
    // The limit leaves room for the rounding and the header, so the need stays positive as a
    // signed number.
    if (size > 0x7FFFFF00u) return nullptr;
    // A request of 13 bytes is rounded to 16 and needs 24 with its header.
    int32_t need = static_cast<int32_t>(((size + 7u) & ~7u) + kHead);
    // If the system refuses, the request goes on to the pools, where a free chunk may still be
    // large enough.
    if (need >= a->direct_threshold) {
        if (void* p = take_direct(a, need)) return p;
    }
    // A used chunk has a negative header and fails this test, so the rover is only ever carved
    // while free.
    if (a->rover && header(a->rover) >= need) {
        if (void* p = carve(a, a->rover, a->rover_end, need, size)) return p;
    }
    for (auto* b = static_cast<PoolBlock*>(a->blocks); b; b = b->next)
        if (void* p = walk_block(a, b, need, size)) return p;
    // A request that fits no fresh block ends here, after the one block.
    if (PoolBlock* b = new_block(a)) return walk_block(a, b, need, size);
    // Reached only when the system gave no new block; a direct request may still succeed because
    // it can be smaller than a block.
    return take_direct(a, need);
}

VeaResult al_free(VeaAllocator* a, void* address) {
    if (a->outer) return a->outer->vt->Free(a->outer, address);
    if (!address) return VEA_OK;
    uint8_t* chunk = static_cast<uint8_t*>(address) - kHead;
    int32_t h = header(chunk);
    if (h == 0) {
        give_direct(a, chunk);
    } else if (h < 0) {
        // The size stays in the header for later walks. A chunk whose header is already positive
        // is left alone, so freeing it again changes nothing.
        header(chunk) = -h;
        poison_free_chunk(chunk, -h);
    }
    return VEA_OK;
}

const VeaAllocatorVtbl kAllocTable = {al_query, al_add_ref, al_release, al_alloc, al_free};

const VeaAllocatorVtbl kAllocDead = {
    VEAK_DEAD(VeaAllocatorVtbl, QueryInterface), VEAK_DEAD(VeaAllocatorVtbl, AddRef),
    VEAK_DEAD(VeaAllocatorVtbl, Release),        VEAK_DEAD(VeaAllocatorVtbl, Alloc),
    VEAK_DEAD(VeaAllocatorVtbl, Free)};

}  // namespace

VeaAllocator* veak_alloc_new(int32_t block_size, int32_t direct_threshold, VeaAllocator* outer,
                             uint32_t context) {
    if (block_size <= 0) block_size = VEAK_BLOCK_SIZE;
    if (direct_threshold <= 0) direct_threshold = VEAK_DIRECT_THRESHOLD;
    // A threshold above what a fresh block holds would send requests to
    // blocks they can never fit.
    if (block_size < 2 * kBlockHead) block_size = 2 * kBlockHead;
    // For a block of 4096 the threshold is at most 4080, which is just the one chunk of a fresh
    // block.
    if (direct_threshold > block_size - kBlockHead) direct_threshold = block_size - kBlockHead;
    auto* a = static_cast<VeaAllocator*>(veak_shell_new(sizeof(VeaAllocator)));
    if (!a) return nullptr;
    a->vt = &kAllocTable;
    a->magic = VEA_ALLOCATOR_MAGIC;
    a->refs = 1;
    a->context = context;
    a->outer = outer;
    // This reference is held until the last al_release, which drops it.
    if (outer) outer->vt->AddRef(outer);
    a->block_size = block_size;
    a->direct_threshold = direct_threshold;
    return a;
}

// Looks through this allocator's pool blocks only: memory served directly or by an outer allocator
// answers false. A free chunk or a block header inside a block answers true.
bool veak_alloc_owns(const VeaAllocator* a, const void* address) {
    auto* p = static_cast<const uint8_t*>(address);
    for (auto* b = static_cast<PoolBlock*>(a->blocks); b; b = b->next) {
        auto* begin = reinterpret_cast<const uint8_t*>(b);
        if (p >= begin && p < begin + b->size) return true;
    }
    return false;
}

// Null comes back both for a null text and when there is no memory. The copy belongs to the
// caller.
char* veak_strdup(VeaAllocator* a, const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(veak_alloc(a, n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

bool veak_guid_equal(const VeaGuid* a, const VeaGuid* b) { return std::memcmp(a, b, sizeof(VeaGuid)) == 0; }

// The range applies to every allocator in the process. Equal bounds refuse nothing.
void veak_alloc_refuse_system(size_t from, size_t to) {
    g_refuse_from = from;
    g_refuse_to = to;
}
