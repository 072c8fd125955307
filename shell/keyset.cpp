// Key sets and long lists.
#include "shell/keyset.h"

#include <cstring>

#include "shell/sort.h"

namespace {

// One list's block, locked for one operation, with its entry geometry.
struct View {
    MemHandle h = 0;
    uint8_t* p = nullptr;
    uint32_t size = 0;
    // The count takes the first two bytes in both kinds; long lists start their entries at byte 4.
    uint32_t header = 2;  // 2 for key sets, 4 for long lists
    uint32_t width = 2;

    // Locks here and unlocks in the destructor, so a temporary View holds the block just for its
    // own statement.
    View(MemHandle block, bool longs) : h(block), header(longs ? 4 : 2), width(longs ? 4 : 2) { lock(); }
    ~View() { unlock(); }
    void lock() {
        p = static_cast<uint8_t*>(mem_lock(h));
        size = p ? static_cast<uint32_t>(mem_get_size(h)) : 0;
    }
    void unlock() {
        if (p) mem_unlock(h);
        // Clearing p keeps the destructor from unlocking a second time when a new lock failed.
        p = nullptr;
    }
    // The stored count, never more than the block holds.
    int32_t count() const {
        if (!p || size < header) return 0;
        // The count is a signed 16-bit number, and a negative one reads as an empty list.
        int32_t c = static_cast<int16_t>(mem_get_u16(p));
        if (c < 0) return 0;
        int32_t fits = static_cast<int32_t>((size - header) / width);
        return c < fits ? c : fits;
    }
    void set_count(int32_t c) { mem_put_u16(p, static_cast<uint16_t>(c)); }
    // Positions start at 1 and are not checked here; callers must keep them in range.
    uint8_t* entry(int32_t position) { return p + header + static_cast<uint32_t>(position - 1) * width; }
    uint32_t get(int32_t position) { return width == 2 ? mem_get_u16(entry(position)) : mem_get_u32(entry(position)); }
    void put(int32_t position, uint32_t v) {
        if (width == 2)
            mem_put_u16(entry(position), static_cast<uint16_t>(v));
        else
            mem_put_u32(entry(position), v);
    }
    int32_t find(uint32_t v) {
        int32_t n = count();
        for (int32_t k = 1; k <= n; ++k)
            if (get(k) == v) return k;
        return 0;
    }
    // Blocks grow in steps of 128 bytes: 63 keys need exactly 128, and the 64th brings it to 256.
    uint32_t rounded(int32_t n) const { return (header + static_cast<uint32_t>(n) * width + 127) & ~127u; }

    // Makes room for `n` entries; the bounded resize refuses past 65504.
    bool ensure(int32_t n) {
        if (!p) return false;
        uint32_t want = rounded(n);
        // Within the same step the block already has the room, so most insertions need no resize.
        if (want == rounded(count()) && size >= want) return true;
        // The block is unlocked for the resize and may move, so pointers taken before this call
        // must not be used after it.
        unlock();
        bool ok = want <= static_cast<uint32_t>(MEM_MAX_BOUNDED) &&
                  mem_realloc16(h, static_cast<int32_t>(want), MEM_ZEROINIT) != 0;
        lock();
        return ok && p;
    }

    // Inserts at a position (above count + 1 appends); 0 fails.
    int insert(int32_t position, uint32_t v) {
        // Duplicates are not checked here; set_add and set_add_long look for the value first.
        if (position <= 0 || !p) return 0;
        int32_t n = count();
        if (position > n + 1) position = n + 1;
        // Must come before the addresses are worked out, since it can change p.
        if (!ensure(n + 1)) return 0;
        // With 3 entries and position 2, two entries move up by one; when appending, nothing
        // moves.
        std::memmove(entry(position + 1), entry(position), static_cast<size_t>(n - position + 1) * width);
        put(position, v);
        set_count(n + 1);
        return 1;
    }
    void remove(uint32_t v) {
        // Takes out the first match only and closes the gap, keeping the order; the block keeps
        // its size.
        int32_t k = find(v);
        if (k == 0) return;
        int32_t n = count();
        std::memmove(entry(k), entry(k + 1), static_cast<size_t>(n - k) * width);
        set_count(n - 1);
    }
    // Visits first to last for direction 1, else last to first, until the
    // visitor answers 0; that entry's position, or 0.
    template <typename Visit>
    int32_t enumerate(int direction, Visit visit) {
        // The count is read once and the block stays locked during the visits, so a visitor must
        // not change the list it is walking.
        int32_t n = count();
        for (int32_t i = 0; i < n; ++i) {
            int32_t k = direction == 1 ? i + 1 : n - i;
            if (visit(get(k)) == 0) return k;
        }
        return 0;
    }
};

// Keys are ordered as signed numbers, so 0xFFFF counts as -1 and comes before 0.
int signed_difference(uint16_t a, uint16_t b) { return static_cast<int16_t>(a) - static_cast<int16_t>(b); }

int key_compare(const void* a, const void* b, void* ctx) {
    // The context is a pointer to the caller's comparison, which must live until the sort returns.
    SetCompare compare = *static_cast<SetCompare*>(ctx);
    return compare(mem_get_u16(static_cast<const uint8_t*>(a)), mem_get_u16(static_cast<const uint8_t*>(b)));
}

}  // namespace

// The zeroed block is an empty set, with room for 63 keys before its first resize.
KeySet set_create() { return mem_alloc(128, MEM_MOVEABLE | MEM_ZEROINIT); }

void set_free(KeySet set) { mem_free(set); }

// A set and its block are the same handle, so nothing is locked here; each operation locks for
// itself.
KeySet set_lock(MemHandle block) { return block; }

MemHandle set_unlock(KeySet set) { return set; }

KeySet set_duplicate(KeySet set) { return mem_duplicate(set); }

int32_t set_get_count(KeySet set) { return View(set, false).count(); }

// Bytes in use, not the block's size: 3 keys give 8.
int32_t set_get_size(KeySet set) { return set ? 2 + 2 * set_get_count(set) : 0; }

int set_contains(KeySet set, uint16_t key) { return View(set, false).find(key) ? 1 : 0; }

int set_add(KeySet set, uint16_t key) {
    View v(set, false);
    if (!v.p) return 0;
    // A key already present counts as success, so 0 means that it could not be stored.
    if (v.find(key)) return 1;
    return v.insert(v.count() + 1, key);
}

int set_insert_at(KeySet set, int32_t position, uint16_t key) { return View(set, false).insert(position, key); }

void set_delete(KeySet set, uint16_t key) { View(set, false).remove(key); }

void set_remove_all(KeySet set, KeySet other) {
    // Going from last to first keeps the positions still to be read valid, even when both handles
    // name the same set.
    for (int32_t k = set_get_count(other); k >= 1; --k) set_delete(set, set_get(other, k));
}

// A position out of range gives 0, which can't be told from a stored key 0.
uint16_t set_get(KeySet set, int32_t position) {
    View v(set, false);
    if (position <= 0 || position > v.count()) return 0;
    return static_cast<uint16_t>(v.get(position));
}

void set_clear(KeySet set) {
    View v(set, false);
    if (v.p && v.size >= 2) v.set_count(0);
}

int32_t set_enumerate(KeySet set, int direction, SetVisit callback, void* data) {
    return View(set, false).enumerate(direction, [&](uint32_t k) { return callback(static_cast<uint16_t>(k), data); });
}

void set_sort(KeySet set, SetCompare compare) {
    View v(set, false);
    SetCompare c = compare ? compare : signed_difference;
    sort_records_ctx(v.p ? v.p + 2 : nullptr, static_cast<uint32_t>(v.count()), 2, key_compare, &c);
}

// The set must already be sorted by the same comparison. Mode 1 adds a missing key and answers 1
// when the key is in the set afterwards; other modes answer its position, or 0.
int32_t set_find_sorted(KeySet set, int mode, uint16_t key, SetCompare compare) {
    View v(set, false);
    if (!v.p) return 0;
    SetCompare c = compare ? compare : signed_difference;
    int32_t lo = 1, hi = v.count();
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        int d = c(key, static_cast<uint16_t>(v.get(mid)));
        if (d < 0)
            hi = mid - 1;
        else if (d > 0)
            lo = mid + 1;
        else
            return mode == 1 ? 1 : mid;
    }
    // lo has ended where the key belongs. With 10, 20, 30 and key 25, the search passes 20, stops
    // before 30 and inserts at 3, so the set stays sorted.
    return mode == 1 ? v.insert(lo, key) : 0;
}

int32_t set_get_size_long(LongList list) { return list ? 4 + 4 * View(list, true).count() : 0; }

uint32_t set_get_long(LongList list, int32_t position) {
    View v(list, true);
    if (position <= 0 || position > v.count()) return 0;
    return v.get(position);
}

int set_put_long(LongList list, int32_t position, uint32_t value) {
    View v(list, true);
    if (position <= 0 || !v.p) return 0;
    // Writing past the end makes that position the new count: position 5 in a list of 2 gives a
    // count of 5.
    if (position > v.count()) {
        if (!v.ensure(position)) return 0;
        v.set_count(position);
    }
    v.put(position, value);
    return 1;
}

// Works as set_add does, and compares all 32 bits of the value.
int set_add_long(LongList list, uint32_t value) {
    View v(list, true);
    if (!v.p) return 0;
    if (v.find(value)) return 1;
    return v.insert(v.count() + 1, value);
}

int set_insert_long(LongList list, int32_t position, uint32_t value) {
    return View(list, true).insert(position, value);
}

void set_delete_long(LongList list, uint32_t value) { View(list, true).remove(value); }

int set_contains_long(LongList list, uint32_t value) { return View(list, true).find(value) ? 1 : 0; }

// The answer is the position where the callback returned 0, or 0 when it went through the whole
// list.
int32_t set_enumerate_long(LongList list, int direction, SetVisitLong callback, void* data) {
    return View(list, true).enumerate(direction, [&](uint32_t v) { return callback(v, data); });
}
