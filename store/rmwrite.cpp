// Writing objects into a writable store: new contents, reserved space,
// deletion and new numbers, with the file space they take from the holes
// or the end of the store.
#include <cstring>

#include "store/rmint.h"
#include "store/unpack.h"

namespace {

// A zlib stream takes at least eight bytes (its header, one block with its
// end code, the check value), so an object of eight bytes or fewer never
// packs smaller and is stored as it is without asking the compressor.
constexpr int32_t kNeverSmaller = 8;

// Picks the format word for a directory entry: 0x4001 for types 1 to 42, 50 to 62 and from 0xFFFD
// up, else 1. So type 42 gets 0x4001 and type 43 gets 1.
uint16_t format_of(uint16_t type) {
    bool typed = (type >= 1 && type <= 42) || (type >= 50 && type <= 62) || type >= 0xFFFD;
    return typed ? 0x4001 : 1;
}

// Tells whether an object's present file space may be overwritten or given to the holes. Without
// either flag the old bytes must stay as they are, so a new version goes to another place.
bool may_rewrite(const StoreFile* sf, const StoreDirEntry& e) {
    return (e.flags & RM_ENTRY_NEW_SPACE) || (sf->flags & RM_SF_IN_PLACE);
}

}  // namespace

// Packs the data when that saves space. If *packed stays 0 the caller writes its own data
// unchanged; otherwise it owns the new block and must free it, and *packed_size is the length to
// write.
int rmw_prepare(const StoreFile* sf, uint16_t type, const uint8_t* data, int32_t size, MemHandle* packed,
                int32_t* packed_size, uint16_t* compression) {
    *packed = 0;
    *packed_size = size;
    *compression = UNPACK_STORED;
    // Type 37 is packed only in slot 25; everywhere else it is stored as it is.
    if (type == RM_TYPE_ANY || (type == 37 && sf->slot != 25) || size <= kNeverSmaller) return RM_OK;
    MemHandle out = mem_alloc(size, MEM_MOVEABLE);
    if (!out) return RM_ERR_NO_MEMORY;
    // Goes in as the room in the output block and comes back as the packed length.
    int32_t length = size;
    int rc = unpack_deflate(1, data, size, static_cast<uint8_t*>(mem_lock(out)), &length);
    mem_unlock(out);
    if (rc == -4) {   // zlib out of memory
        mem_free(out);
        return RM_ERR_NO_MEMORY;
    }
    // The output block is no larger than the input, so data that does not shrink either fails to
    // fit or gives no gain. Both cases fall back to plain storage and are not errors.
    if (rc != 0 || length >= size) {
        mem_free(out);
        return RM_OK;
    }
    *packed = out;
    *packed_size = length;
    *compression = UNPACK_DEFLATE;
    return RM_OK;
}

// The logical end grows by n; the file grows to cover it, in steps.
int rmw_grow(StoreFile* sf, int32_t n) {
    // Summed in 64 bits, so that the check against the largest signed 32-bit offset works before
    // anything is narrowed.
    int64_t end = int64_t{sf->logical_end} + n;
    if (end > 0x7FFFFFFF) return RM_ERR_DISK_FULL;
    if (rm_writable(sf)) {
        int64_t real = fs_get_open_size(sf->file);
        if (real < end) {
            int64_t step = sf->growth > 0 ? sf->growth : 4096;
            // Rounds up to a whole step. With no growth set, an end of 5100 gives (5100 + 4095) /
            // 4096 * 4096 = 8192. If rounding passes the 32-bit limit, the exact end is used
            // instead.
            int64_t target = (end + step - 1) / step * step;
            int rc = rmio_store_set_size(sf, target > 0x7FFFFFFF ? end : target);
            if (rc) return rc;
        }
    }
    // Moved only after the file has its new size, so a failed resize leaves the store's end
    // unchanged. A store that is not writable gets here without touching its file.
    sf->logical_end = static_cast<int32_t>(end);
    return RM_OK;
}

// Writes the directory into the best-fitting hole or at the end.
int rmw_write_directory(StoreFile* sf) {
    int32_t size = static_cast<int32_t>(sf->header.dir_size);
    if (size <= 0) return RM_OK;
    // The copy below takes the entries as one run from the start of the directory, so they must
    // lie together first.
    rmdir_close_gap(sf);
    bool from_hole = true;
    // Zero means that no hole fits; it is never used as a place.
    int32_t place = rmhole_take_sf(sf, size);
    if (!place) {
        from_hole = false;
        place = sf->logical_end;
    }
    MemHandle bytes = mem_alloc(size, MEM_MOVEABLE | MEM_ZEROINIT);
    int rc = bytes ? RM_OK : RM_ERR_NO_MEMORY;
    if (!rc) {
        auto* dst = static_cast<uint8_t*>(mem_lock(bytes));
        auto* src = static_cast<const uint8_t*>(mem_lock(sf->dir));
        int64_t used = int64_t{rmdir_count(sf)} * RM_ENTRY_SIZE;
        // The directory's size can exceed its entries; the rest stays zero from the allocation,
        // and the smaller of the two sizes bounds the copy.
        if (src) std::memcpy(dst, src, static_cast<size_t>(std::min<int64_t>(used, size)));
        mem_unlock(sf->dir);
        rc = sf->file ? rmio_store_write(sf, place, dst, size) : RM_OK;
        mem_unlock(bytes);
        mem_free(bytes);
    }
    if (rc) {
        // A hole taken for a directory that was not written goes back, or its space would be lost.
        if (from_hole) rmhole_give_sf(sf, place, size);
        return rc;
    }
    if (int64_t{place} + size > sf->logical_end) sf->logical_end = place + size;
    // The header in memory points to the new place only after the write succeeded; until then it
    // still names the previous directory. The header itself is not written to the file here.
    sf->header.dir_offset = static_cast<uint32_t>(place);
    sf->dir_place_size = size;
    return RM_OK;
}

// Writes an object: mode 0 stores `block` (size bytes), 1 reserves `size`
// bytes of file space, 2 stores and writes at once.
int rmw_write_object(StoreFile* sf, ObjectRef* ref, MemHandle block, int32_t size, int mode) {
    const uint32_t number = rm_id_number(ref->id);
    StoreDirEntry e;
    int32_t index = -1;
    bool inserted = false;
    if (!rmdir_entry(sf, number, &e, &index)) {
        // A compact store refuses both new and existing objects, and does so before anything is
        // changed.
        if (rm_is_compact(sf)) return RM_ERR_COMPACT;
        e = StoreDirEntry{};
        e.number = number;
        e.type = ref->type;
        e.format = format_of(ref->type);
        e.compression = 1;
        e.byte_order = 1;
        // A failed lookup returns the insertion point as a negative number: -4 becomes -(-4) - 1 =
        // 3.
        index = -index - 1;
        int rc = rmdir_insert(sf->slot, index, &e);
        if (rc) return rc;
        inserted = true;
    } else if (rm_is_compact(sf)) {
        return RM_ERR_COMPACT;
    } else if (e.type == RM_TYPE_ANY && e.format != 0 && ref->type != 0 && ref->type != RM_TYPE_ANY) {
        // An entry that had no definite type takes the caller's, and its format has to follow.
        e.type = ref->type;
        e.format = format_of(ref->type);
    }
    MemHandle packed = 0;
    int32_t len = size;
    uint16_t compression = 1;
    const uint8_t* data = nullptr;
    // Common way out after a failure: frees the packed copy, unlocks the caller's block and
    // removes an entry added by this call, so that no entry without contents remains. The packed
    // block must already be unlocked.
    auto undo = [&](int rc) {
        if (packed) mem_free(packed);
        if (block) mem_unlock(block);
        if (inserted) rmdir_remove(sf->slot, index);
        return rc;
    };
    if (mode != 1 && block) {
        data = static_cast<const uint8_t*>(mem_lock(block));
        int rc = rmw_prepare(sf, e.type, data, size, &packed, &len, &compression);
        if (rc) return undo(rc);
        if (packed) data = static_cast<const uint8_t*>(mem_lock(packed));
    }
    // Choose the place.
    int32_t place = static_cast<int32_t>(e.offset);
    bool from_hole = false, at_end = false, kept = false;
    // An empty object needs no file space, so no hole is requested and the entry's offset stays.
    if (len == 0) {
        kept = true;
    } else if (may_rewrite(sf, e) && e.offset && static_cast<uint32_t>(len) == e.stored_size) {
        // Space is reused only when the length to be written, after packing, equals the stored one
        // exactly; a shorter object also moves.
        kept = true;
    } else if ((place = rmhole_take_sf(sf, len)) != 0) {
        from_hole = true;
    } else {
        place = sf->logical_end;
        at_end = true;
    }
    int rc = RM_OK;
    bool written = false;
    // Number of bytes past the logical end. With the end at 1000, 200 bytes placed there give 200;
    // an object inside a hole gives zero or less.
    const int64_t over = int64_t{place} + len - sf->logical_end;
    if (len > 0 && rm_writable(sf)) {
        // Mode 2 writes at once. Mode 0 does so only in a write-through store, and an entry can
        // opt out of that with its own flag.
        bool now = mode == 2 || (mode == 0 && (sf->flags & RM_SF_WRITE_THROUGH) && !(e.flags & RM_ENTRY_NO_THROUGH));
        if (now && data) {
            rc = rmio_store_write(sf, place, data, len);
            written = rc == 0;
            if (!rc && over > 0) sf->logical_end = place + len;
        } else if (over > 0) {
            // Nothing is written yet, but the file is extended now, so that a lack of disk space
            // shows up here and not at the later write.
            rc = rmw_grow(sf, static_cast<int32_t>(over));
        }
    }
    if (packed) mem_unlock(packed);
    if (rc) {
        if (from_hole) rmhole_give_sf(sf, place, len);
        return undo(rc);
    }
    if (int64_t{place} + len > sf->logical_end) sf->logical_end = place + len;
    (void)at_end;
    // The old space is released only after the new place is secured; a failure above therefore
    // leaves the previous contents in place.
    if (!kept && e.offset && e.stored_size && may_rewrite(sf, e))
        rmhole_give_sf(sf, static_cast<int32_t>(e.offset), static_cast<int32_t>(e.stored_size));
    if (!(sf->slot == 25 && e.stored_size != static_cast<uint32_t>(len) && !inserted)) {
        e.stored_size = static_cast<uint32_t>(len);
        e.expanded_size = static_cast<uint32_t>(size);
    }
    if (len > 0) e.offset = static_cast<uint32_t>(place);
    // From now on may_rewrite accepts this entry, so the next write can reuse or release the space
    // taken here.
    e.flags |= RM_ENTRY_NEW_SPACE;
    e.compression = compression;
    e.byte_order = 1;
    rmdir_set(sf, index, e);
    if (packed) mem_free(packed);
    if (block && mode != 1) mem_unlock(block);
    // The loaded object's flags.
    uint16_t i = rmobj_find(ref->id);
    if (!i) i = rmobj_add(ref->id, 0, 0);
    if (LoadedObject* lo = rmobj_at(i)) {
        // Contents that have not reached the file are marked changed, unless the store suppresses
        // the mark. A reservation has no contents and gets its own flag instead. Of the old flags
        // only the LRU one survives.
        bool changed = !written && !(sf->more_flags & RM_MORE_NO_CHANGE_MARK) && mode != 1;
        lo->flags = static_cast<uint8_t>((lo->flags & RM_LO_ON_LRU) | (changed ? RM_LO_CHANGED : 0) |
                                         (mode == 1 ? RM_LO_RESERVED : 0));
    }
    return RM_OK;
}

// Makes the block the object's contents in memory and records it in the store. After a failed
// write the block still belongs to the caller, as rm_new_object expects when it frees its own.
int rm_store_object(uint32_t id, uint16_t type, MemHandle block, int32_t size) {
    rm_error = 0;
    if (!block) return rm_delete_object(id);
    // A block whose contents the system already dropped has nothing to
    // store: say so instead of pretending it was written.
    if (mem_is_discarded(block)) return rm_error = RM_ERR_DISCARDED;
    StoreFile* sf = rm_open_slot(rm_id_slot(id));
    if (!sf || !rm_id_number(id) || size < 0) return 0;
    if (size > mem_get_size(block)) return rm_error = RM_ERR_FAILED;
    uint16_t i = rmobj_find(id);
    MemHandle old = 0;
    int32_t previous = 0;
    const bool had = i != 0;
    if (had) {
        LoadedObject* lo = rmobj_at(i);
        // A stored object is in use: it leaves the LRU list and has at least one user.
        rmlru_unlink(i);
        if (!lo->users) lo->users = 1;
        old = lo->block;
        previous = lo->size;
        lo->block = block;
    } else {
        i = rmobj_add(id, block, 0);
        if (!i) return rm_error = RM_ERR_NO_MEMORY;
        rmobj_at(i)->users = 1;
    }
    ObjectRef ref;
    rm_ref_set(&ref, id, type);
    int rc = rmw_write_object(sf, &ref, block, size, 0);
    // Looked up afresh, since rmw_write_object works on the same table of loaded objects.
    i = rmobj_find(id);
    LoadedObject* lo = rmobj_at(i);
    if (rc) {
        // Puts the previous block back; an object that was not loaded before leaves the table
        // again.
        if (had) lo->block = old;
        else rmobj_remove(i);
        return rm_error = rc;
    }
    // The old block is freed only now, because until here it was needed for the way back. Storing
    // the same block again must not free it.
    if (old && old != block) {
        mem_free(old);
        rmobj_changed();
    }
    // The block may hold the only copy of the new contents, so the system must not drop it.
    mem_set_discardable(block, 0);
    lo->size = size;
    // Only the difference counts: going from 300 to 500 bytes adds 200, and a newly loaded object
    // adds its full size.
    rm_memory_used += size - previous;
    sf->flags |= RM_SF_MODIFIED;
    return RM_OK;
}

// Returns 1 for success and 0 for failure, the opposite of rm_store_object; the error code is in
// rm_error. A size of zero succeeds without touching the store.
int rm_reserve_object(ObjectRef* ref, int32_t size) {
    rm_error = 0;
    if (size == 0) return 1;
    StoreFile* sf = rm_open_slot(rm_id_slot(ref->id));
    if (!sf || !rm_id_number(ref->id) || size < 0) return 0;
    int rc = rmw_write_object(sf, ref, 0, size, 1);
    if (rc) {
        rm_error = rc;
        return 0;
    }
    sf->flags |= RM_SF_MODIFIED;
    return 1;
}

// Deleting an object that does not exist, or whose store cannot be opened, counts as success.
int rm_delete_object(uint32_t id) {
    rm_error = 0;
    StoreFile* sf = rm_open_slot(rm_id_slot(id));
    if (!sf) return RM_OK;
    if (rm_is_compact(sf)) return rm_error = RM_ERR_COMPACT;
    StoreDirEntry e;
    int32_t index;
    if (!rmdir_entry(sf, rm_id_number(id), &e, &index)) return RM_OK;
    if (uint16_t i = rmobj_find(id)) rmobj_free(i);
    // Space that may not be rewritten does not go to the holes, even though its entry disappears.
    if (e.stored_size && e.offset && may_rewrite(sf, e))
        rmhole_give_sf(sf, static_cast<int32_t>(e.offset), static_cast<int32_t>(e.stored_size));
    rmdir_remove(sf->slot, index);
    sf->flags |= RM_SF_MODIFIED;
    return RM_OK;
}

// Searches for a free number starting from the one in ref->id, which must not be zero. Returns the
// bare number without the slot, or 0 with rm_error set when none is found; ref itself is not
// changed.
uint32_t rm_new_object(ObjectRef* ref) {
    rm_error = 0;
    int slot = rm_id_slot(ref->id);
    StoreFile* sf = rm_open_slot(slot);
    if (!sf) {
        rm_error = RM_ERR_NO_NUMBER;
        return 0;
    }
    uint32_t n = rm_id_number(ref->id) ? rmdir_first_free(slot, rm_id_number(ref->id)) : 0;
    if (n == 0) {
        rm_error = RM_ERR_NO_NUMBER;
        return 0;
    }
    // An empty object is stored so that the directory holds the number and a later search does not
    // return it again.
    MemHandle empty = mem_alloc(0, MEM_MOVEABLE);
    if (!empty) {
        rm_error = RM_ERR_NO_MEMORY;
        return 0;
    }
    uint32_t id = rm_make_id(slot, n);
    if (rm_store_object(id, ref->type, empty, 0) != 0) {
        mem_free(empty);
        return 0;
    }
    // rm_store_object leaves a new object with one user; this gives that use back.
    rm_unlock_object(id, 0);
    return n;
}
