// Element tables.  Every operation locks and unlocks the table itself, so a
// table can be used without locks; growing operations raise the count, fit
// the block, and put the count back when the block cannot grow.
#include "shell/wbs.h"

#include <cstring>

#include "shell/sort.h"

namespace {

// Keeping block sizes below 2^31 lets them be cast to the int32_t that mem_realloc is given
// without turning negative.
constexpr int64_t kMaxBytes = 0x7FFFFFF0;

// Needs a locked table, since base is null otherwise, and a position of at least 1. With a 16-byte
// stride (log2 of 4), position 1 is at offset 0 and position 3 at 2 << 4 = 32.
uint8_t* slot(const ElementTable* t, uint32_t position) {
    return t->base + (static_cast<size_t>(position - 1) << t->log2_stride);
}

// Locks for the duration of one operation; null when the block is gone.
uint8_t* lock_base(ElementTable* t) {
    // wbs_lock returns the count even when it fails, so success has to be read from base. After a
    // failure lock_count is still 0 and the unlock below does nothing.
    wbs_lock(t);
    if (!t->base) {
        wbs_unlock(t);
        return nullptr;
    }
    return t->base;
}

// The table's data for one operation that calls nothing before it ends:
// no lock is taken (see mem_peek).
uint8_t* peek_base(const ElementTable* t) {
    return t->lock_count ? t->base : static_cast<uint8_t*>(mem_peek(t->block));
}

uint8_t* slot_in(uint8_t* base, const ElementTable* t, uint32_t position) {
    return base + (static_cast<size_t>(position - 1) << t->log2_stride);
}

// Most tables hold 16-byte values: a fixed-size copy needs no library call.
void copy_element(void* to, const void* from, uint32_t size) {
    if (size == 16) std::memcpy(to, from, 16);
    else std::memcpy(to, from, size);
}

// Copies the bytes out because a key may start at any offset, and a direct load could be
// misaligned.
template <typename T>
T read_at(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Two u32 keys can differ by more than an int holds, so only the sign of the 64-bit difference is
// returned.
int sign_of(int64_t d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// Raises the count by n and fits the block; the count is put back on failure.
bool grow_count(ElementTable* t, uint32_t n) {
    // Added in 64 bits so that count + n cannot wrap, and checked against the limit before the
    // header is touched.
    uint64_t want = static_cast<uint64_t>(t->count) + n;
    if ((want << t->log2_stride) > static_cast<uint64_t>(kMaxBytes)) return false;
    uint32_t old = t->count;
    // wbs_resize reads the size it needs from t->count, so the count has to be raised first.
    t->count = static_cast<uint32_t>(want);
    if (!wbs_resize(t)) {
        t->count = old;
        return false;
    }
    return true;
}

struct SortCtx {
    const ElementTable* table;
    uint32_t key_spec;
};

int sort_adapter(const void* a, const void* b, void* ctx) {
    auto* c = static_cast<SortCtx*>(ctx);
    return wbs_compare(c->table, a, b, c->key_spec);
}

// Bisection over a locked table: position of a match (1-based), else 0 with
// *insert_at set to the slot where the key belongs.
uint32_t bisect(const ElementTable* t, const void* key, uint32_t key_spec, uint32_t* insert_at) {
    // Signed, because hi becomes -1 when the key belongs before the first element.
    int64_t lo = 0, hi = static_cast<int64_t>(t->count) - 1;
    while (lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        // The key is the left operand, so a negative result means it belongs earlier. With keys
        // 10, 20, 30 and a search for 25, the probes hit 20, then 30, and lo ends at 2. That index
        // is 0-based, so the new element's position is 3.
        int c = wbs_compare(t, key, slot(t, static_cast<uint32_t>(mid + 1)), key_spec);
        if (c < 0)
            hi = mid - 1;
        else if (c > 0)
            lo = mid + 1;
        else
            return static_cast<uint32_t>(mid + 1);
    }
    if (insert_at) *insert_at = static_cast<uint32_t>(lo);
    return 0;
}

}  // namespace

// Rounds the slot up to a power of two: 12 bytes give log2 4 and stride 16, and 16 bytes give the
// same. Elements already stored are not moved to the new stride, so the size belongs to an empty
// table.
void wbs_set_element_size(ElementTable* t, uint32_t size) {
    t->element_size = size & 0xFFFF;
    uint16_t log2 = 0;
    while ((1u << log2) < t->element_size) ++log2;
    t->log2_stride = log2;
    t->stride = 1u << log2;
}

// Starts with a zero-byte block, so that later growth has a handle to reallocate. The header is
// cleared first and stays "no table" if the allocation fails; a block it held before is not freed.
int wbs_create(ElementTable* t, uint16_t element_size, WbsCompare compare) {
    *t = ElementTable{};
    MemHandle block = mem_alloc(0, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!block) return 0;
    t->block = block;
    t->compare = compare;
    wbs_set_element_size(t, element_size);
    return 1;
}

int wbs_attach(ElementTable* t, uint16_t element_size, WbsCompare compare, MemHandle block, uint32_t count) {
    *t = ElementTable{};
    // The stride must be known before the size check below: 5 elements of 12 bytes need 5 * 16 =
    // 80 bytes. When the check fails the block is not freed and stays with the caller.
    wbs_set_element_size(t, element_size);
    // A saved block must really hold the elements it claims.
    if ((static_cast<uint64_t>(count) << t->log2_stride) > static_cast<uint64_t>(mem_get_size(block))) {
        *t = ElementTable{};
        return 0;
    }
    t->compare = compare;
    t->block = block;
    t->count = count;
    return 1;
}

void wbs_detach(ElementTable* t, MemHandle* block_out, uint32_t* count_out) {
    // However deep the locks are nested, wbs_lock locked the block once, so one unlock matches it.
    if (t->lock_count > 0 && t->block) mem_unlock(t->block);
    // Drops the spare room left by growth, so the caller receives a block of exactly count slots.
    if (t->block) mem_realloc(t->block, static_cast<int32_t>(t->count << t->log2_stride), 0);
    if (block_out) *block_out = t->block;
    if (count_out) *count_out = t->count;
    *t = ElementTable{};
}

// The cleared header makes a second call harmless, as it finds no block.
void wbs_free(ElementTable* t) {
    if (t->block) mem_free(t->block);
    *t = ElementTable{};
}

// Keeps a small block together with the element size and compare callback, so elements can be
// appended again at once.
void wbs_clear(ElementTable* t) {
    t->count = 0;
    if (t->block) mem_realloc(t->block, 8, 0);
}

int wbs_is_valid(const ElementTable* t) { return t && t->block ? 1 : 0; }

uint32_t wbs_get_count(const ElementTable* t) { return t->count; }

// Locks nest: the first one fetches the address and later ones just count. The count is returned
// either way, so callers must look at base to learn of a failure.
uint32_t wbs_lock(ElementTable* t) {
    if (t->lock_count == 0) {
        t->base = static_cast<uint8_t*>(mem_lock(t->block));
        if (!t->base) return t->count;
    }
    ++t->lock_count;
    return t->count;
}

uint32_t wbs_lock_count(ElementTable* t) { return wbs_lock(t); }

void wbs_unlock(ElementTable* t) {
    if (t->lock_count == 0) return;
    // Clearing base with the last unlock makes wbs_get_ptr return null from then on.
    if (--t->lock_count == 0) {
        mem_unlock(t->block);
        t->base = nullptr;
    }
}

// The caller must hold a lock, and the pointer is good only while that lock lasts.
void* wbs_get_ptr(const ElementTable* t, uint32_t position) {
    if (!t->base || position == 0 || position > t->count) return nullptr;
    return slot(t, position);
}

// Fits the block to t->count, with a quarter extra when it grows. For 100 elements of stride 16 it
// needs 1600 bytes and asks for 125 * 16 = 2000, so the next 25 appends need no reallocation.
int wbs_resize(ElementTable* t) {
    int64_t need = static_cast<int64_t>(t->count) << t->log2_stride;
    int64_t have = mem_get_size(t->block);
    if (have < need) {
        int64_t roomy = (static_cast<int64_t>(t->count) + t->count / 4) << t->log2_stride;
        if (roomy <= kMaxBytes && mem_realloc(t->block, static_cast<int32_t>(roomy), 0)) return 1;
        // Without memory for the extra quarter, or with it above the limit, the exact size is
        // tried.
        if (need <= kMaxBytes && mem_realloc(t->block, static_cast<int32_t>(need), 0)) return 1;
        return 0;
    }
    // A 2000-byte block shrinks once less than 1500 bytes are needed, at 93 elements of stride 16.
    // The distance from the growth step keeps alternate appends and deletes from reallocating each
    // time. A failed shrink is ignored, because the larger block still holds everything.
    if (have > need && have > 32 && need < have - have / 4) mem_realloc(t->block, static_cast<int32_t>(need), 0);
    return 1;
}

uint32_t wbs_append(ElementTable* t, const void* element) {
    if (!t->block || !grow_count(t, 1)) return 0;
    // The address is taken after growing, since a reallocation may move the block.
    uint8_t* base = peek_base(t);
    if (!base) return 0;
    copy_element(slot_in(base, t, t->count), element, t->element_size);
    return t->count;
}

// Repeats one element n times; it does not read an array of n. A null element gives zeroed slots,
// padding included.
int wbs_append_many(ElementTable* t, uint32_t n, const void* element) {
    if (n == 0) return 1;
    uint32_t first = t->count + 1;
    if (!t->block || !grow_count(t, n)) return 0;
    if (!lock_base(t)) return 0;
    size_t bytes = static_cast<size_t>(n) << t->log2_stride;
    if (!element && bytes == MEM_MSG_BLOCK_SIZE)
        mem_clear_msg_block(slot(t, first));
    else if (!element)
        std::memset(slot(t, first), 0, bytes);
    else
        for (uint32_t p = first; p <= t->count; ++p) std::memcpy(slot(t, p), element, t->element_size);
    wbs_unlock(t);
    return 1;
}

// A position past the end appends. The element must not point into this table, because growing and
// shifting can move it before it is copied.
int wbs_insert(ElementTable* t, uint32_t position, const void* element) {
    if (position == 0 || !t->block) return 0;
    if (position > t->count + 1) position = t->count + 1;
    if (!grow_count(t, 1)) return 0;
    if (!lock_base(t)) return 0;
    // The count is already one higher. Inserting at 2 into 5 elements makes it 6, so 6 - 2 = 4
    // slots move, the old positions 2 to 5.
    size_t moved = static_cast<size_t>(t->count - position) << t->log2_stride;
    std::memmove(slot(t, position + 1), slot(t, position), moved);
    std::memcpy(slot(t, position), element, t->element_size);
    wbs_unlock(t);
    return 1;
}

int wbs_set_item(ElementTable* t, uint32_t position, const void* element) {
    uint8_t* base;
    if (position == 0 || position > t->count || !(base = peek_base(t))) return 0;
    copy_element(slot_in(base, t, position), element, t->element_size);
    return 1;
}

// Copies element_size bytes, not the stride, so dest needs no room for padding.
int wbs_get_item(ElementTable* t, uint32_t position, void* dest) {
    uint8_t* base;
    if (position == 0 || position > t->count || !(base = peek_base(t))) return 0;
    copy_element(dest, slot_in(base, t, position), t->element_size);
    return 1;
}

int wbs_delete(ElementTable* t, uint32_t position) {
    if (position == 0 || position > t->count || !lock_base(t)) return 0;
    size_t moved = static_cast<size_t>(t->count - position) << t->log2_stride;
    std::memmove(slot(t, position), slot(t, position + 1), moved);
    // Unlocked before the resize, which may shrink and so move the block.
    wbs_unlock(t);
    --t->count;
    wbs_resize(t);
    return 1;
}

// Returns the position at which the callback answered 0, or 0 when it ran through. The callback
// gets the slot itself and can change the element in place.
uint32_t wbs_enumerate(ElementTable* t, WbsVisit callback, void* data) {
    if (t->count == 0 || !lock_base(t)) return 0;
    uint32_t stopped = 0;
    for (uint32_t p = 1; p <= t->count; ++p) {
        if (callback(slot(t, p), data) == 0) {
            stopped = p;
            break;
        }
    }
    wbs_unlock(t);
    return stopped;
}

// The offset in key_spec is applied to key too, so key must be laid out like an element, not point
// at the bare key field.
uint32_t wbs_find(ElementTable* t, const void* key, void* dest, uint32_t key_spec) {
    if (t->count == 0 || !lock_base(t)) return 0;
    uint32_t found = 0;
    for (uint32_t p = 1; p <= t->count && !found; ++p)
        if (wbs_compare(t, slot(t, p), key, key_spec) == 0) found = p;
    if (found && dest) std::memcpy(dest, slot(t, found), t->element_size);
    wbs_unlock(t);
    return found;
}

// key is input and output: on a match the whole element is copied over it, so it needs
// element_size bytes.
uint32_t wbs_find_delete(ElementTable* t, void* key, uint32_t key_spec) {
    if (t->count == 0 || !lock_base(t)) return 0;
    uint32_t found = 0;
    for (uint32_t p = 1; p <= t->count && !found; ++p)
        if (wbs_compare(t, key, slot(t, p), key_spec) == 0) found = p;
    if (found) std::memcpy(key, slot(t, found), t->element_size);
    wbs_unlock(t);
    if (found) wbs_delete(t, found);
    return found;
}

void wbs_sort(ElementTable* t, uint32_t key_spec) {
    if (t->count < 2 || !lock_base(t)) return;
    SortCtx ctx{t, key_spec};
    sort_records_ctx(t->base, t->count, t->stride, sort_adapter, &ctx);
    wbs_unlock(t);
}

// The table must already be in the order of this key_spec. Among equal keys the result is
// whichever one the bisection meets, not necessarily the first.
uint32_t wbs_find_sorted(ElementTable* t, const void* key, void* dest, uint32_t key_spec) {
    if (t->count == 0 || !lock_base(t)) return 0;
    uint32_t found = bisect(t, key, key_spec, nullptr);
    if (found && dest) std::memcpy(dest, slot(t, found), t->element_size);
    wbs_unlock(t);
    return found;
}

uint32_t wbs_find_delete_sorted(ElementTable* t, void* key, uint32_t key_spec) {
    if (t->count == 0 || !lock_base(t)) return 0;
    uint32_t found = bisect(t, key, key_spec, nullptr);
    if (found) std::memcpy(key, slot(t, found), t->element_size);
    wbs_unlock(t);
    if (found) wbs_delete(t, found);
    return found;
}

// Returns the element's position whether it was inserted or matched an equal key, and 0 on
// failure. An empty table skips the search and inserts at position 1.
uint32_t wbs_insert_sorted(ElementTable* t, void* element, WbsMerge merge, uint32_t key_spec) {
    if (!t->block) return 0;
    uint32_t lo = 0;
    if (t->count > 0) {
        if (!lock_base(t)) return 0;
        uint32_t found = bisect(t, element, key_spec, &lo);
        if (found) {
            // An equal key is merged, or its bytes exchanged with the caller's.
            if (merge)
                merge(element, slot(t, found), key_spec);
            else
                swap_bytes(element, slot(t, found), t->element_size);
            wbs_unlock(t);
            return found;
        }
        wbs_unlock(t);
    }
    return wbs_insert(t, lo + 1, element) ? lo + 1 : 0;
}

// For example, key_spec 0x00040008 compares the u32 at offset 8. A callback receives the whole
// elements and the spec, and must apply the offset itself.
int wbs_compare(const ElementTable* t, const void* a, const void* b, uint32_t key_spec) {
    uint32_t kind = key_spec >> 16;
    const uint8_t* pa = static_cast<const uint8_t*>(a) + (key_spec & 0xFFFF);
    const uint8_t* pb = static_cast<const uint8_t*>(b) + (key_spec & 0xFFFF);
    if (kind == 2) return static_cast<int>(read_at<uint16_t>(pa)) - static_cast<int>(read_at<uint16_t>(pb));
    if (t && t->compare) return t->compare(a, b, key_spec);
    switch (kind) {
        case 1:
            return sign_of(static_cast<int64_t>(*pa) - *pb);
        case 4:
            return sign_of(static_cast<int64_t>(read_at<uint32_t>(pa)) - read_at<uint32_t>(pb));
        case 6:
            for (int k = 0; k < 3; ++k) {
                int d = static_cast<int>(read_at<uint16_t>(pa + 2 * k)) - read_at<uint16_t>(pb + 2 * k);
                if (d != 0) return d;
            }
            return 0;
        default:
            return kind == 0 ? 0 : sign_of(std::memcmp(pa, pb, kind));
    }
}
