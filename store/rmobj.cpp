// The loaded-object table and the LRU cache.  Loaded objects are found by
// hashing the id into 1024 home entries; collisions chain into overflow
// entries (1025 and up, growing by 100 to at most 4000).  Objects without
// users stay cached, their blocks discardable, on a list from oldest to
// newest that the count limit and the memory budget trim.
#include <algorithm>
#include <cstring>

#include "store/rmint.h"

namespace {

constexpr int kHome = 1024;
constexpr int kOverflowStep = 100;
constexpr int kOverflowMax = 4000;   // 65504 bytes of 16-byte entries

LoadedObject g_table[1 + kHome + kOverflowMax];
int g_over_cap = kOverflowStep;   // overflow entries the table has room for
int g_over_made = 0;              // overflow entries ever handed out
uint16_t g_free_head = 0;         // free overflow entries, linked by chain
uint16_t g_lru_head = 0;          // oldest
uint16_t g_lru_tail = 0;          // newest
int g_lru_count = 0;
int g_lru_limit = 500;
int g_table_count = 0;
RmOuterCache g_outer[2];

uint16_t home_of(uint32_t id) {
    uint32_t slot = id >> 16, number = id & 0xFFFF;
    return static_cast<uint16_t>((((slot - 1) * 64 + number) & 0x3FF) + 1);
}

// An overflow entry from the free list, else a never-used one.
uint16_t take_overflow() {
    if (g_free_head) {
        uint16_t i = g_free_head;
        g_free_head = g_table[i].chain;
        g_table[i] = LoadedObject{};
        return i;
    }
    if (g_over_made == g_over_cap) {
        if (g_over_cap >= kOverflowMax) return 0;
        g_over_cap += kOverflowStep;
    }
    return static_cast<uint16_t>(1 + kHome + g_over_made++);
}

// Frees one cached object to make room: a discarded one, else the oldest.
bool free_one_cached() {
    if (rmlru_purge(1, 0, 1, 0) > 0) return true;
    return rmlru_purge(1, 0, 0, 0) > 0;
}

}  // namespace

int32_t rm_memory_used = 0;

void rmobj_reset() {
    std::memset(static_cast<void*>(g_table), 0, sizeof g_table);
    g_over_cap = kOverflowStep;
    g_over_made = 0;
    g_free_head = g_lru_head = g_lru_tail = 0;
    g_lru_count = 0;
    g_table_count = 0;
    rm_memory_used = 0;
    rmobj_changed();   // every entry went with the table
}

LoadedObject* rmobj_at(uint16_t index) { return index ? &g_table[index] : nullptr; }

uint16_t rmobj_find(uint32_t id) {
    if (!id) return 0;
    uint16_t i = home_of(id);
    if (!g_table[i].id) return 0;
    for (; i; i = g_table[i].chain)
        if (g_table[i].id == id) return i;
    return 0;
}

uint16_t rmobj_add(uint32_t id, MemHandle block, int32_t size) {
    for (;;) {
        uint16_t home = home_of(id);
        uint16_t i = 0;
        if (!g_table[home].id) {
            i = home;
            g_table[i] = LoadedObject{};
        } else if ((i = take_overflow()) != 0) {
            g_table[i].chain = g_table[home].chain;
            g_table[home].chain = i;
        }
        if (i) {
            g_table[i].id = id;
            g_table[i].block = block;
            g_table[i].size = size;
            ++g_table_count;
            return i;
        }
        if (!free_one_cached()) {
            rm_error = RM_ERR_NO_NUMBER;
            return 0;
        }
    }
}

// Takes an entry out of the table; a home entry with a successor receives
// the successor, whose LRU neighbours are repointed to the home index.
void rmobj_remove(uint16_t index) {
    rmobj_changed();
    uint16_t home = home_of(g_table[index].id);
    --g_table_count;
    if (index != home) {
        uint16_t p = home;
        while (g_table[p].chain != index) p = g_table[p].chain;
        g_table[p].chain = g_table[index].chain;
        g_table[index] = LoadedObject{};
        g_table[index].chain = g_free_head;
        g_free_head = index;
        return;
    }
    uint16_t s = g_table[home].chain;
    if (!s) {
        g_table[home] = LoadedObject{};
        return;
    }
    g_table[home] = g_table[s];
    LoadedObject& m = g_table[home];
    if (m.flags & RM_LO_ON_LRU) {
        if (m.lru_prev) g_table[m.lru_prev].lru_next = home;
        if (m.lru_next) g_table[m.lru_next].lru_prev = home;
        if (g_lru_head == s) g_lru_head = home;
        if (g_lru_tail == s) g_lru_tail = home;
    }
    g_table[s] = LoadedObject{};
    g_table[s].chain = g_free_head;
    g_free_head = s;
}

uint32_t rm_loaded_change_count = 0;

void rmobj_changed() { ++rm_loaded_change_count; }

void rmobj_free(uint16_t index) {
    LoadedObject& e = g_table[index];
    if (e.flags & RM_LO_ON_LRU) rmlru_unlink(index);
    rm_memory_used -= e.size;
    if (e.block) mem_free(e.block);
    rmobj_remove(index);
}

void rmobj_free_slot(int slot, bool unused_only) {
    for (int i = 1; i <= kHome + g_over_made; ++i) {
        LoadedObject& e = g_table[i];
        if (!e.id || rm_id_slot(e.id) != slot) continue;
        if (unused_only && (e.users || (e.flags & RM_LO_CHANGED))) continue;
        rmobj_free(static_cast<uint16_t>(i));
        --i;   // a successor may have moved into this home entry
    }
}

void rmlru_unlink(uint16_t index) {
    LoadedObject& e = g_table[index];
    if (!(e.flags & RM_LO_ON_LRU)) return;
    if (e.lru_prev) g_table[e.lru_prev].lru_next = e.lru_next;
    else g_lru_head = e.lru_next;
    if (e.lru_next) g_table[e.lru_next].lru_prev = e.lru_prev;
    else g_lru_tail = e.lru_prev;
    e.lru_next = e.lru_prev = 0;
    e.flags &= static_cast<uint8_t>(~RM_LO_ON_LRU);
    --g_lru_count;
}

// Appends an object at the newest end; first frees the oldest while more
// than the limit are listed, so the list holds at most limit + 1.
void rmlru_append(uint32_t id) {
    uint16_t i = rmobj_find(id);
    if (!i || (g_table[i].flags & RM_LO_ON_LRU)) return;
    if (g_lru_count > g_lru_limit) {
        rmlru_purge(1, 0, 0, 0);
        i = rmobj_find(id);   // freeing may have moved it
        if (!i) return;
    }
    LoadedObject& e = g_table[i];
    e.flags |= RM_LO_ON_LRU;
    e.lru_prev = g_lru_tail;
    e.lru_next = 0;
    if (g_lru_tail) g_table[g_lru_tail].lru_next = i;
    else g_lru_head = i;
    g_lru_tail = i;
    ++g_lru_count;
}

int rmlru_purge(int count, int slot, int discarded_only, int32_t allowance) {
    int freed = 0;
    int64_t bytes = 0;
    uint16_t i = g_lru_head;
    while (i) {
        LoadedObject& e = g_table[i];
        uint16_t next = e.lru_next;
        bool skip = !e.block || (slot && rm_id_slot(e.id) != slot) ||
                    (discarded_only && !mem_is_discarded(e.block));
        if (!skip) {
            uint32_t next_id = next ? g_table[next].id : 0;
            bytes += e.size;
            rmobj_free(i);
            ++freed;
            if (count && freed >= count) break;
            if (allowance && bytes >= allowance) break;
            next = next_id ? rmobj_find(next_id) : 0;   // it may have moved home
        }
        i = next;
    }
    return freed;
}

void rmlru_set_limit(int n) {
    g_lru_limit = n < 0 ? 0 : n > 1000 ? 1000 : n;
    if (g_lru_count > g_lru_limit) rmlru_purge(g_lru_count - g_lru_limit, 0, 0, 0);
}

int rmlru_get_limit() { return g_lru_limit; }
int rmlru_get_count() { return g_lru_count; }
int rm_get_table_count() { return g_table_count; }

int32_t rmlru_get_cached_size() {
    int64_t sum = 0;
    for (uint16_t i = g_lru_head; i; i = g_table[i].lru_next) sum += g_table[i].size;
    return static_cast<int32_t>(sum);
}

int rmlru_purge_object(uint32_t id) {
    uint16_t i = rmobj_find(id);
    if (!i || !(g_table[i].flags & RM_LO_ON_LRU)) return 0;
    rmobj_free(i);
    return 1;
}

int rmlru_purge_discarded() { return rmlru_purge(0, 0, 1, 0); }
int rmlru_purge_all() { return rmlru_purge(0, 0, 0, 0); }
int rmlru_purge_some() { return rmlru_purge_discarded() + rmlru_purge(1, 0, 0, 0); }

int rm_get_users(uint32_t id) {
    uint16_t i = rmobj_find(id);
    return i ? g_table[i].users : -1;
}

int rm_is_changed(uint32_t id) {
    uint16_t i = rmobj_find(id);
    return i && (g_table[i].flags & RM_LO_CHANGED) && g_table[i].block ? 1 : 0;
}

void rm_set_outer_cache(int which, const RmOuterCache* cache) {
    if (which < 0 || which > 1) return;
    g_outer[which] = cache ? *cache : RmOuterCache{};
}

// Makes room under the memory budget before an object of `expanded` bytes
// comes in: cached objects first (until half the excess is gone), then the
// outer cache whose least recently used item is older.
void rmobj_budget(int32_t expanded) {
    auto bytes = [](int w) -> int64_t { return g_outer[w].bytes ? g_outer[w].bytes() : 0; };
    int64_t excess = bytes(RM_CACHE_MEDIA) + rm_memory_used + bytes(RM_CACHE_BITMAPS) + expanded -
                     int64_t{mem_budget};
    if (excess <= 0) return;
    int64_t freed = 0;
    while (freed < excess / 2 && g_lru_head) {
        freed += g_table[g_lru_head].size;
        rmobj_free(g_lru_head);
    }
    excess -= freed;
    if (excess <= 0) return;
    const RmOuterCache& m = g_outer[RM_CACHE_MEDIA];
    const RmOuterCache& b = g_outer[RM_CACHE_BITMAPS];
    uint32_t mu = m.oldest_use ? m.oldest_use() : 0xFFFFFFFFu;
    uint32_t bu = b.oldest_use ? b.oldest_use() : 0xFFFFFFFFu;
    const RmOuterCache& pick = mu < bu ? m : b;
    if (pick.release) pick.release(static_cast<int32_t>(std::min<int64_t>(excess, 0x7FFFFFFF)));
}

uint16_t rmobj_next_of_slot(int slot, uint16_t after) {
    for (int i = after + 1; i <= kHome + g_over_made; ++i)
        if (g_table[i].id && rm_id_slot(g_table[i].id) == slot) return static_cast<uint16_t>(i);
    return 0;
}
