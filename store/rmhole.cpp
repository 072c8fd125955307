// Free space of a writable store: a list of holes {offset, size} kept in
// ascending size (best fit is the first that is large enough), merged with
// their neighbours when space is given back.  The header's free-bytes
// field always equals the sum of the holes.
#include <algorithm>

#include "store/rmint.h"

namespace {

// Serves space requests from the holes of a store and takes ranges back. A taken hole leaves the
// list whole, and its unused tail returns through the same give path that merges neighbours and
// reinserts by size, so the order and the free-bytes sum are kept in one place. A rebuild discards
// the list and derives it again from the ranges in use. The slot-based entry points resolve an
// open slot first and then work on the same list.
void insert_by_size(StoreFile* sf, RmHole h) {
    auto& v = sf->holes;
    auto at = std::find_if(v.begin(), v.end(), [&](const RmHole& x) { return x.size >= h.size; });
    v.insert(at, h);
}

}  // namespace

int32_t rmhole_take_sf(StoreFile* sf, int32_t size) {
    auto& v = sf->holes;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i].size < size) continue;
        // Copied before the erase, since the tail and the returned offset are still needed. With
        // holes {500, 30} and {900, 80}, a request for 50 returns 900 and gives back {950, 30};
        // free_bytes drops by 80, then rises by 30.
        RmHole h = v[i];
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        sf->header.free_bytes -= static_cast<uint32_t>(h.size);
        if (h.size > size) rmhole_give_sf(sf, h.offset + size, h.size - size);
        return h.offset;
    }
    // 0 means nothing fits; the rebuild counts the file's start as in use, so it makes no hole
    // there.
    return 0;
}

void rmhole_give_sf(StoreFile* sf, int32_t offset, int32_t size) {
    if (size <= 0) return;
    // Only the returned bytes are added: neighbours merged below are already in the sum.
    sf->header.free_bytes += static_cast<uint32_t>(size);
    RmHole merged{offset, size};
    auto& v = sf->holes;
    // Each join moves an end of the merged range, so the scan restarts until nothing touches it.
    // Giving {150, 50} between {100, 50} and {200, 40} ends as {100, 140}.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < v.size(); ++i) {
            // Summed in 64 bits, as offset plus size can pass the int32_t range.
            if (int64_t{v[i].offset} + v[i].size == merged.offset) {
                merged.offset = v[i].offset;
            } else if (int64_t{merged.offset} + merged.size != v[i].offset) {
                continue;
            }
            merged.size += v[i].size;
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            again = true;
            break;
        }
    }
    insert_by_size(sf, merged);
}

// Every gap between the ranges in use becomes a hole: objects, the
// directory's place, a previous directory place, the headers before the
// data area, and the logical end.
void rmhole_build(StoreFile* sf, int32_t prev_offset, int32_t prev_size) {
    std::vector<RmHole> used;
    int32_t count = rmdir_count(sf);
    // Must come before the lock: the loop reads entries at i * RM_ENTRY_SIZE, which holds only
    // when no spare room lies between them.
    rmdir_close_gap(sf);
    auto* dir = static_cast<const uint8_t*>(mem_lock(sf->dir));
    for (int32_t i = 0; dir && i < count; ++i) {
        StoreDirEntry e;
        rmfmt_read_entry(dir + int64_t{i} * RM_ENTRY_SIZE, &e);
        if (e.offset && e.stored_size)
            used.push_back({static_cast<int32_t>(e.offset), static_cast<int32_t>(e.stored_size)});
    }
    mem_unlock(sf->dir);
    if (sf->header.dir_offset)
        used.push_back({static_cast<int32_t>(sf->header.dir_offset), static_cast<int32_t>(sf->header.dir_size)});
    if (prev_offset && prev_size > 0) used.push_back({prev_offset, prev_size});
    used.push_back({0, sf->base + RM_HEADER_SIZE});
    // A one-byte marker, so that the last gap before the logical end is closed off too.
    used.push_back({sf->logical_end, 1});
    std::sort(used.begin(), used.end(), [](const RmHole& a, const RmHole& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
    });
    sf->holes.clear();
    int64_t reach = 0, total = 0;
    // Ranges {0, 100}, {140, 60} and {300, 1} give holes {100, 40} and {200, 100}, total 140.
    for (const RmHole& r : used) {
        if (r.offset > reach) {
            sf->holes.push_back({static_cast<int32_t>(reach), static_cast<int32_t>(r.offset - reach)});
            total += r.offset - reach;
        }
        // The maximum keeps a range lying inside an earlier one from pulling reach back and
        // exposing used bytes as a hole.
        reach = std::max(reach, int64_t{r.offset} + r.size);
    }
    sf->header.free_bytes = static_cast<uint32_t>(total);
    std::sort(sf->holes.begin(), sf->holes.end(), [](const RmHole& a, const RmHole& b) {
        return a.size != b.size ? a.size < b.size : a.offset < b.offset;
    });
}

int rmhole_new(int slot) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf) return RM_ERR_FAILED;
    sf->holes.clear();
    sf->header.free_bytes = 0;
    return RM_OK;
}

int32_t rmhole_take(int slot, int32_t size) {
    StoreFile* sf = rm_open_slot(slot);
    return sf ? rmhole_take_sf(sf, size) : 0;
}

void rmhole_give(int slot, int32_t offset, int32_t size) {
    if (StoreFile* sf = rm_open_slot(slot)) rmhole_give_sf(sf, offset, size);
}

void rmhole_remove(int slot, int32_t index) {
    StoreFile* sf = rm_open_slot(slot);
    // The index counts in ascending size, so any take, give or remove can shift it.
    if (!sf || index < 0 || index >= static_cast<int32_t>(sf->holes.size())) return;
    sf->header.free_bytes -= static_cast<uint32_t>(sf->holes[static_cast<size_t>(index)].size);
    sf->holes.erase(sf->holes.begin() + index);
}

int32_t rmhole_count(int slot) {
    StoreFile* sf = rm_open_slot(slot);
    return sf ? static_cast<int32_t>(sf->holes.size()) : 0;
}

int rmhole_get(int slot, int32_t index, RmHole* out) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf || index < 0 || index >= static_cast<int32_t>(sf->holes.size())) return RM_ERR_FAILED;
    *out = sf->holes[static_cast<size_t>(index)];
    return RM_OK;
}
