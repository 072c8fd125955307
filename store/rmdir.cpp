// The directory of an open store: a block of 30-byte entries sorted by
// object number (or the compact records of a packaged file, addressed by
// number directly), with the lookup that remembers its last hit and probes
// where a dense numbering would put the wanted entry.
//
// In memory the block's spare room is a gap that stands where the latest
// entry was inserted or removed, the entries after it at the block's end:
// the next insert or removal there (new records take the first free number,
// so they follow one another) moves only the entries between the two
// places instead of every entry above.  The block grows by half again when
// full.  The gap is closed, and the entries stand as they are stored, before
// anything reads the block whole; the stored directory's room (dir_size)
// grows as it always has, 32 entries past the count that outgrew it.
#include <algorithm>
#include <cstring>

#include "store/rmint.h"

namespace {

// The entries as the search sees them: index i lies at i before the gap
// and `spare` entries further up after it.
struct DirView {
    const uint8_t* dir;
    int32_t gap_at;
    int32_t spare;
    int64_t place(int32_t i) const { return i < gap_at ? i : int64_t{i} + spare; }
    uint32_t number(int32_t i) const { return mem_get_u32(dir + place(i) * RM_ENTRY_SIZE); }
};

int32_t spare_of(const StoreFile* sf) {
    return std::max<int32_t>(0, sf->dir_capacity / RM_ENTRY_SIZE - static_cast<int32_t>(sf->header.entry_count));
}

DirView view_of(const StoreFile* sf, const uint8_t* dir) {
    const auto count = static_cast<int32_t>(sf->header.entry_count);
    const int32_t spare = spare_of(sf);
    const int32_t tail = spare ? std::min(sf->dir_tail, count) : 0;
    return DirView{dir, count - tail, spare};
}

uint8_t* entry_at(const StoreFile* sf, uint8_t* dir, int32_t i) {
    return dir + view_of(sf, dir).place(i) * RM_ENTRY_SIZE;
}

// Moves the gap to index p (the entries between its old place and p change
// sides); the block locked as `dir`.
void move_gap(StoreFile* sf, uint8_t* dir, int32_t p) {
    const DirView v = view_of(sf, dir);
    const auto count = static_cast<int32_t>(sf->header.entry_count);
    if (v.spare && p < v.gap_at) {
        std::memmove(dir + (int64_t{p} + v.spare) * RM_ENTRY_SIZE, dir + int64_t{p} * RM_ENTRY_SIZE,
                     static_cast<size_t>(v.gap_at - p) * RM_ENTRY_SIZE);
    } else if (v.spare && p > v.gap_at) {
        std::memmove(dir + int64_t{v.gap_at} * RM_ENTRY_SIZE, dir + (int64_t{v.gap_at} + v.spare) * RM_ENTRY_SIZE,
                     static_cast<size_t>(p - v.gap_at) * RM_ENTRY_SIZE);
    }
    sf->dir_tail = v.spare ? count - p : 0;
}

int32_t search(const DirView& dir, int32_t count, uint32_t number) {
    int32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        uint32_t at = dir.number(mid);
        int64_t guess = int64_t{number} + mid - at;
        if (guess >= lo && guess <= hi && dir.number(static_cast<int32_t>(guess)) == number)
            return static_cast<int32_t>(guess);
        if (at == number) return mid;
        if (at < number) lo = mid + 1;
        else hi = mid - 1;
    }
    return -lo - 1;
}

}  // namespace

int32_t rmdir_count(const StoreFile* sf) { return static_cast<int32_t>(sf->header.entry_count); }

namespace {

// One count for every store, so that a store opened in a slot another
// used never meets a generation the earlier one gave out.
uint32_t g_dir_generation = 0;

}  // namespace

void rmdir_changed(StoreFile* sf) {
    if (++g_dir_generation == 0) ++g_dir_generation;
    sf->dir_generation = g_dir_generation;
    sf->last_number = 0;
    sf->last_index = -1;
}

int32_t rmdir_find(int slot, uint32_t number) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf || rm_is_compact(sf)) return -1;
    if (sf->last_number && sf->last_number == number && sf->last_index >= 0) return sf->last_index;
    auto* dir = static_cast<const uint8_t*>(mem_lock(sf->dir));
    int32_t r = dir ? search(view_of(sf, dir), rmdir_count(sf), number) : -1;
    mem_unlock(sf->dir);
    if (r >= 0) {
        sf->last_number = static_cast<uint16_t>(number);
        sf->last_index = r;
    }
    return r;
}

uint32_t rmdir_first_free(int slot, uint32_t from) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf || from == 0 || from > 0xFFFF) return 0;
    const int32_t count = rmdir_count(sf);
    if (rm_is_compact(sf)) return std::max<uint32_t>(from, static_cast<uint32_t>(count) + 1) & 0xFFFF;
    if (count == 0) return from;
    auto* raw = static_cast<const uint8_t*>(mem_lock(sf->dir));
    if (!raw) return 0;
    const DirView dir = view_of(sf, raw);
    int32_t s = search(dir, count, from);
    if (s < 0) s = -s - 1;
    // Numbers are sorted and distinct, so number(s + k) - k never falls:
    // the first k where it passes `from` is the first gap.
    int32_t lo = 0, hi = count - s;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (dir.number(s + mid) > from + static_cast<uint32_t>(mid)) hi = mid;
        else lo = mid + 1;
    }
    mem_unlock(sf->dir);
    const uint32_t n = from + static_cast<uint32_t>(lo);
    return n <= 0xFFFF ? n : 0;
}

// The entry of an object number, in either directory form.
bool rmdir_entry(StoreFile* sf, uint32_t number, StoreDirEntry* out, int32_t* index) {
    if (number == 0 || number > 0xFFFF) return false;
    if (rm_is_compact(sf)) {
        if (number > sf->header.entry_count) return false;
        auto* dir = static_cast<const uint8_t*>(mem_lock(sf->dir));
        if (dir) rmfmt_read_compact(dir, number, out);
        mem_unlock(sf->dir);
        if (index) *index = static_cast<int32_t>(number - 1);
        return dir != nullptr;
    }
    int32_t i = rmdir_find(sf->slot, number);
    if (index) *index = i;
    if (i < 0) return false;
    return rmdir_get(sf->slot, i, out) == 0;
}

// The directory block is never discardable, so once the search has found
// the number the entry's read (rmdir_get) cannot fail: only its index is
// checked.  A loaded object asks this on every load.
bool rmdir_has(StoreFile* sf, uint32_t number) {
    if (number == 0 || number > 0xFFFF) return false;
    if (rm_is_compact(sf)) {
        StoreDirEntry unused;
        return rmdir_entry(sf, number, &unused, nullptr);
    }
    const int32_t i = rmdir_find(sf->slot, number);
    return i >= 0 && i < rmdir_count(sf) && sf->dir;
}

int rmdir_get(int slot, int32_t index, StoreDirEntry* out) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf || index < 0 || index >= rmdir_count(sf)) return RM_ERR_FAILED;
    auto* dir = static_cast<const uint8_t*>(mem_lock(sf->dir));
    if (!dir) return RM_ERR_FAILED;
    if (rm_is_compact(sf)) rmfmt_read_compact(dir, static_cast<uint32_t>(index + 1), out);
    else rmfmt_read_entry(dir + view_of(sf, dir).place(index) * RM_ENTRY_SIZE, out);
    mem_unlock(sf->dir);
    return RM_OK;
}

void rmdir_set(StoreFile* sf, int32_t index, const StoreDirEntry& e) {
    if (index < 0 || index >= rmdir_count(sf) || rm_is_compact(sf)) return;
    auto* dir = static_cast<uint8_t*>(mem_lock(sf->dir));
    if (dir) rmfmt_write_entry(e, entry_at(sf, dir, index));
    mem_unlock(sf->dir);
    rmdir_changed(sf);   // the entry may now hold another number
}

int rmdir_put(int slot, int32_t index, const StoreDirEntry* entry) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf) return RM_ERR_FAILED;
    if (rm_is_compact(sf)) return RM_ERR_COMPACT;
    if (index < 0 || index >= rmdir_count(sf)) return RM_ERR_FAILED;
    rmdir_set(sf, index, *entry);
    return RM_OK;
}

namespace {

// The block's room for one more entry, grown by half again when full (the
// entries after the gap move up to its new end); the stored directory's
// room follows the count as it always has.
int make_room(StoreFile* sf) {
    const int64_t need = (int64_t{rmdir_count(sf)} + 1) * RM_ENTRY_SIZE;
    if (need + 960 > 0x7FFFFFF0) return RM_ERR_NO_MEMORY;
    if (need <= sf->dir_capacity) {
        if (need > sf->header.dir_size) sf->header.dir_size = static_cast<uint32_t>(need + 960);
        return RM_OK;
    }
    const int64_t cap = std::min<int64_t>(std::max<int64_t>(need + 960, int64_t{sf->dir_capacity} * 3 / 2), 0x7FFFFFF0) /
                        RM_ENTRY_SIZE * RM_ENTRY_SIZE;
    if (sf->dir) {
        auto* dir = static_cast<uint8_t*>(mem_lock(sf->dir));
        if (!dir) return RM_ERR_NO_MEMORY;
        move_gap(sf, dir, rmdir_count(sf));   // the entries together, as the block grows at its end
        mem_unlock(sf->dir);
    }
    MemHandle grown = sf->dir ? mem_realloc(sf->dir, static_cast<int32_t>(cap), MEM_MOVEABLE)
                              : mem_alloc(static_cast<int32_t>(cap), MEM_MOVEABLE | MEM_ZEROINIT);
    if (!grown) return RM_ERR_NO_MEMORY;
    sf->dir = grown;
    sf->dir_capacity = static_cast<int32_t>(cap);
    sf->dir_tail = 0;
    if (need > sf->header.dir_size) sf->header.dir_size = static_cast<uint32_t>(need + 960);
    return RM_OK;
}

}  // namespace

void rmdir_close_gap(StoreFile* sf) {
    if (!sf->dir || !sf->dir_tail || rm_is_compact(sf)) return;
    auto* dir = static_cast<uint8_t*>(mem_lock(sf->dir));
    if (dir) {
        move_gap(sf, dir, rmdir_count(sf));
        // What lies past the entries is zero, as in a block never gapped.
        std::memset(dir + int64_t{rmdir_count(sf)} * RM_ENTRY_SIZE, 0,
                    static_cast<size_t>(spare_of(sf)) * RM_ENTRY_SIZE);
    }
    mem_unlock(sf->dir);
}

int rmdir_insert(int slot, int32_t index, const StoreDirEntry* entry) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf) return RM_ERR_FAILED;
    if (rm_is_compact(sf)) return RM_ERR_COMPACT;
    int32_t count = rmdir_count(sf);
    if (index < 0 || index > count) return RM_ERR_FAILED;
    if (int rc = make_room(sf)) return rc;
    auto* dir = static_cast<uint8_t*>(mem_lock(sf->dir));
    if (!dir) return RM_ERR_NO_MEMORY;
    move_gap(sf, dir, index);
    rmfmt_write_entry(*entry, dir + int64_t{index} * RM_ENTRY_SIZE);
    mem_unlock(sf->dir);
    sf->header.entry_count = static_cast<uint32_t>(count + 1);
    rmdir_changed(sf);
    return RM_OK;
}

int rmdir_remove(int slot, int32_t index) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf) return RM_ERR_FAILED;
    if (rm_is_compact(sf)) return RM_ERR_COMPACT;
    int32_t count = rmdir_count(sf);
    if (index < 0 || index >= count) return RM_ERR_FAILED;
    auto* dir = static_cast<uint8_t*>(mem_lock(sf->dir));
    if (!dir) return RM_ERR_FAILED;
    move_gap(sf, dir, index);
    // The entry is the first after the gap, which takes its room.
    std::memset(dir + view_of(sf, dir).place(index) * RM_ENTRY_SIZE, 0, RM_ENTRY_SIZE);
    sf->dir_tail = count - index - 1;
    mem_unlock(sf->dir);
    sf->header.entry_count = static_cast<uint32_t>(count - 1);
    rmdir_changed(sf);
    return RM_OK;
}

int rmdir_enumerate(int slot, RmDirCallback callback, void* argument) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf || !callback) return RM_ERR_FAILED;
    for (int32_t i = 0; i < rmdir_count(sf); ++i) {
        StoreDirEntry e;
        if (rmdir_get(slot, i, &e) != 0) return RM_ERR_FAILED;
        if (callback(rm_make_id(slot, e.number), argument, &e)) break;
    }
    return RM_OK;
}
