// The prepared-bitmap cache (see cache.h).
#include "present/cache.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/sys/clock.h"
#include "store/rm.h"

using namespace pf;

namespace {

struct CacheState {
    bool on = false;
    int capacity = 0;
    std::vector<CacheEntry> entries;   // in (key, variant) order
    int32_t bytes = 0;
};
CacheState g_cache;

// The tick of a use: the coarse reading of the millisecond clock.  A
// repaint stamps every graphic it draws from the cache, a precise reading
// stalls the processor each time, and the order of uses only matters
// against the media cache's (compared by the store) at that clock's scale.
uint32_t use_tick() { return clock_coarse_ms(); }

// (key, variant) ordered by key, then by signed variant.
int64_t order_of(int32_t key, int16_t variant) { return int64_t{key} * 65536 + variant; }

int32_t bitmap_bytes(HBITMAP bm) {
    BITMAP b;
    if (!bm || !GetObject(bm, sizeof b, &b)) return 0;
    return b.bmWidthBytes * b.bmHeight;
}

// A repaint asks for the graphics in the order of the display list, each
// for its plain rendering, then for its variants: the answer is often the
// last one or the next.  A guess is taken only when it is the position the
// search would give (the first entry not before the pair); else the search
// takes the whole cache.
size_t g_last_at = 0;

int64_t order_at(size_t i) { return order_of(g_cache.entries[i].key, g_cache.entries[i].variant); }

bool is_position(size_t at, int64_t want) {
    const size_t n = g_cache.entries.size();
    return at <= n && (at == n || order_at(at) >= want) && (at == 0 || order_at(at - 1) < want);
}

// The position of (key, variant), or of the first entry greater; *found
// says whether it is the pair itself.
size_t lookup(int32_t key, int16_t variant, bool* found) {
    const auto& v = g_cache.entries;
    const int64_t want = order_of(key, variant);
    size_t at = g_last_at;
    if (!is_position(at, want) && !is_position(++at, want)) {
        const auto below = [](const CacheEntry& e, int64_t w) { return order_of(e.key, e.variant) < w; };
        at = static_cast<size_t>(std::lower_bound(v.begin(), v.end(), want, below) - v.begin());
    }
    g_last_at = at;
    *found = at < v.size() && order_at(at) == want;
    return at;
}

// Where each (key, variant) stands, for exact look-ups: a repaint asks
// for the graphics in the display list's order, which jumps about in the
// key order, so a search from the last position would mostly start over.
// Open addressing over positions + 1 (0 is an empty slot), at most half
// full; made again on the first look-up after the entries changed.
// A repaint asks for a graphic's plain rendering (mostly not cached), then
// for its variants, long after the last repaint let the table and the
// entries leave the processor's caches: so a key's renderings start from
// one slot (found by the key alone) and sit side by side, and each slot
// holds a hash of its pair, so that a probe reads an entry only when the
// hashes agree.
struct Place {
    uint32_t at = 0;     // position + 1
    uint32_t hash = 0;   // of (key, variant)
};
struct Places {
    std::vector<Place> slots;
    bool stale = true;
};
Places g_places;

uint32_t hash_of(int64_t want) {
    return static_cast<uint32_t>((static_cast<uint64_t>(want) * 0x9E3779B97F4A7C15ull) >> 32);
}
size_t slot_of(int32_t key, size_t mask) { return hash_of(key) & mask; }

void make_places() {
    const size_t n = g_cache.entries.size();
    size_t size = 16;
    while (size < 2 * n) size *= 2;
    g_places.slots.assign(size, Place{});
    for (size_t i = 0; i < n; ++i) {
        size_t at = slot_of(g_cache.entries[i].key, size - 1);
        while (g_places.slots[at].at) at = (at + 1) & (size - 1);
        g_places.slots[at] = Place{static_cast<uint32_t>(i + 1), hash_of(order_at(i))};
    }
    g_places.stale = false;
}

// The position of exactly (key, variant); false when it is not cached.
bool find(int32_t key, int16_t variant, size_t* out) {
    if (g_places.stale) {
        try {
            make_places();
        } catch (const std::bad_alloc&) {
            bool found;
            *out = lookup(key, variant, &found);
            return found;
        }
    }
    const int64_t want = order_of(key, variant);
    const uint32_t hash = hash_of(want);
    const size_t mask = g_places.slots.size() - 1;
    for (size_t at = slot_of(key, mask); g_places.slots[at].at; at = (at + 1) & mask) {
        const Place& p = g_places.slots[at];
        const size_t i = p.at - 1;
        if (p.hash == hash && order_at(i) == want) {
            *out = i;
            return true;
        }
    }
    return false;
}

void insert_at(size_t i, const CacheEntry& e) {
    g_places.stale = true;
    g_cache.entries.insert(g_cache.entries.begin() + static_cast<std::ptrdiff_t>(i), e);
}

void delete_bitmaps(const CacheEntry& e) {
    if (e.image) DeleteObject(e.image);
    if (e.mask) DeleteObject(e.mask);
}

int32_t remove_at(size_t i) {
    const CacheEntry e = g_cache.entries[i];
    delete_bitmaps(e);
    g_cache.bytes -= e.bytes;
    g_cache.entries.erase(g_cache.entries.begin() + static_cast<std::ptrdiff_t>(i));
    g_places.stale = true;
    return e.bytes;
}

size_t least_recent() {
    const auto& v = g_cache.entries;
    size_t best = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i].tick < v[best].tick) best = i;
    return best;
}

// Whether the bitmap can still be selected into a memory DC.
bool selectable(HDC dc, HBITMAP bm) {
    HGDIOBJ old = SelectObject(dc, bm);
    if (!old) return false;
    SelectObject(dc, old);
    return true;
}

void release_for_store(int32_t bytes) { cache_free_bytes(bytes); }

void tell_store(bool on) {
    RmOuterCache c;
    c.bytes = cache_bytes_in_use;
    c.oldest_use = cache_oldest_tick;
    c.release = release_for_store;
    rm_set_outer_cache(RM_CACHE_BITMAPS, on ? &c : nullptr);
}

}  // namespace

int cache_init(int n) {
    cache_free();
    if (n <= 0) return 1;
    g_cache.entries.reserve(static_cast<size_t>(n));
    g_cache.capacity = n;
    g_cache.on = true;
    tell_store(true);
    return 1;
}

int cache_is_on() { return g_cache.on; }

void cache_free() {
    cache_flush();
    if (g_cache.on) tell_store(false);
    g_cache = CacheState{};
}

int cache_flush() {
    const bool any = !g_cache.entries.empty();
    for (const CacheEntry& e : g_cache.entries) delete_bitmaps(e);
    g_cache.entries.clear();
    g_places.stale = true;
    g_cache.bytes = 0;
    return any;
}

int cache_put(int32_t key, const CacheEntry& entry) {
    if (!g_cache.on || !entry.image) return 0;
    CacheEntry e = entry;
    e.key = key;
    e.bytes = bitmap_bytes(e.image) + bitmap_bytes(e.mask);
    e.tick = use_tick();
    bool found;
    size_t at = lookup(key, e.variant, &found);
    if (found) {
        CacheEntry& old = g_cache.entries[at];
        delete_bitmaps(old);
        g_cache.bytes -= old.bytes;
        old = e;
    } else {
        if (static_cast<int>(g_cache.entries.size()) >= g_cache.capacity) {
            cache_make_room(1);
            at = lookup(key, e.variant, &found);
        }
        insert_at(at, e);
    }
    g_cache.bytes += e.bytes;
    return 1;
}

int cache_get(int32_t key, int16_t variant, CacheDcPair* dcs, CacheEntry* out) {
    size_t at;
    if (!g_cache.on || !find(key, variant, &at)) return 0;
    CacheEntry& e = g_cache.entries[at];
    dcs->saved_image = SelectObject(dcs->image_dc, e.image);
    if (!dcs->saved_image) return 0;
    if (e.mask) {
        dcs->saved_mask = SelectObject(dcs->mask_dc, e.mask);
        if (!dcs->saved_mask) {
            SelectObject(dcs->image_dc, dcs->saved_image);
            return 0;
        }
    }
    e.tick = use_tick();
    *out = e;
    return 1;
}

void cache_deselect(const CacheEntry& entry, CacheDcPair* dcs) {
    SelectObject(dcs->image_dc, dcs->saved_image);
    if (entry.mask) SelectObject(dcs->mask_dc, dcs->saved_mask);
}

void cache_release(int32_t key) {
    bool found;
    const size_t at = lookup(key, 0, &found);
    auto& v = g_cache.entries;
    if (at >= v.size() || v[at].key != key) return;
    if (v[at].variant == 0) remove_at(at);
    // The next rendering of the key, if any, becomes the plain one.
    if (at < v.size() && v[at].key == key) {
        v[at].variant = 0;
        g_places.stale = true;
    }
}

void cache_drop_key(int32_t key) {
    bool found;
    const size_t at = lookup(key, 0, &found);
    if (!found) return;
    while (at < g_cache.entries.size() && g_cache.entries[at].key == key) remove_at(at);
}

uint32_t cache_oldest_tick() {
    if (g_cache.entries.empty()) return 0xFFFFFFFFu;
    return g_cache.entries[least_recent()].tick;
}

int32_t cache_free_bytes(int32_t n) {
    int32_t freed = cache_drop_discarded();
    while (freed < n && !g_cache.entries.empty()) freed += remove_at(least_recent());
    return freed;
}

int32_t cache_drop_discarded() {
    if (g_cache.entries.empty()) return 0;
    HDC dc = CreateCompatibleDC(0);
    int32_t freed = 0;
    for (size_t i = g_cache.entries.size(); i-- > 0;) {
        const CacheEntry& e = g_cache.entries[i];
        if (!selectable(dc, e.image) || (e.mask && !selectable(dc, e.mask))) freed += remove_at(i);
    }
    DeleteDC(dc);
    return freed;
}

void cache_make_room(int k) {
    cache_drop_discarded();
    const size_t keep = static_cast<size_t>(std::max(g_cache.capacity - k, 0));
    while (g_cache.entries.size() > keep) remove_at(least_recent());
}

int32_t cache_bytes_in_use() { return g_cache.bytes; }
int cache_count() { return static_cast<int>(g_cache.entries.size()); }

int cache_entry_at(int index, CacheEntry* out) {
    if (index < 0 || index >= cache_count()) return 0;
    *out = g_cache.entries[static_cast<size_t>(index)];
    return 1;
}
