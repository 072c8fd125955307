// The prepared-bitmap cache: stored bitmaps converted to device bitmaps
// (and mask bitmaps) kept sorted by (key, signed variant), with the bytes
// they hold and a least-recently-used order by last-use tick (compared
// unsigned; the millisecond clock read coarsely), so that redrawing a
// graphic does not convert it again.
//
// The cache owns the bitmaps put into it.  While on, it tells the object
// store how many bytes it holds, which the store counts against the memory
// budget and may ask back.
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"

constexpr int CACHE_DESC_SIZE = 41;
constexpr int CACHE_DEFAULT_ENTRIES = 40;

struct CacheEntry {
    int32_t key = 0;          // the stored graphic's object id
    int16_t variant = 0;      // 0 for the plain rendering
    pf::HBITMAP image = 0;
    pf::HBITMAP mask = 0;     // or none
    uint8_t desc[CACHE_DESC_SIZE] = {};   // the caller's description of the rendering
    uint32_t tick = 0;        // last use
    int32_t bytes = 0;        // bmWidthBytes x bmHeight of image and mask
};

// The memory DCs a cached entry is selected into, and what they held.
struct CacheDcPair {
    pf::HDC image_dc = 0;
    pf::HDC mask_dc = 0;
    pf::HGDIOBJ saved_image = 0;
    pf::HGDIOBJ saved_mask = 0;
};

// n <= 0 leaves the cache off (1); 0 when out of memory, else 1.
int cache_init(int n);
int cache_is_on();
void cache_free();
int cache_flush();
int cache_put(int32_t key, const CacheEntry& entry);
int cache_get(int32_t key, int16_t variant, CacheDcPair* dcs, CacheEntry* out);
void cache_deselect(const CacheEntry& entry, CacheDcPair* dcs);
void cache_release(int32_t key);
void cache_drop_key(int32_t key);
uint32_t cache_oldest_tick();
int32_t cache_free_bytes(int32_t n);
int32_t cache_drop_discarded();
// Room for k more entries: discarded ones dropped, then the least recently
// used until at most capacity - k remain.
void cache_make_room(int k);
int32_t cache_bytes_in_use();
int cache_count();
// The entry at a position (tests and diagnostics); 0 when out of range.
int cache_entry_at(int index, CacheEntry* out);
