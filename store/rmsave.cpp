// Saving a store: in place (changed objects, optional compaction, the
// directory and the header; journalled so that a crash leaves the old
// state), or as a complete hole-free copy in another file.
#include <algorithm>
#include <cstring>

#include "store/fsp.h"
#include "store/rmint.h"

namespace {

// Saves an open store by one of two paths that share the compression step in rmw_prepare. The
// in-place save journals the old header, writes changed objects, optionally slides data over
// holes, then writes the directory and last the header, because each later step records offsets
// fixed by the earlier ones. Its shared state is the StoreFile: the hole list, logical_end and the
// directory entries. The copying save streams objects through one buffer into another file,
// building a second directory and header on the side, and touches the StoreFile's own directory
// and header only if the caller asks to switch to the copy.
constexpr int32_t kCopyMax = 256 * 1024;
constexpr int32_t kCopyMin = 512;

// A copy buffer of up to 256 KB, smaller when memory is short.
MemHandle copy_buffer(int32_t* size) {
    // Tries 256 KB, 128 KB and so on down to 512 bytes, and takes the first size that can be had.
    // The block comes back unlocked, and the caller frees it.
    for (int32_t n = kCopyMax; n >= kCopyMin; n /= 2) {
        if (MemHandle b = mem_alloc(n, MEM_MOVEABLE)) {
            *size = n;
            return b;
        }
    }
    return 0;
}

// A changed object whose prepared form no longer fits the space it was
// given (its block was replaced in the meantime) moves to a hole or the
// end instead of spilling over its neighbours.
int32_t place_for(StoreFile* sf, StoreDirEntry* e, int32_t len) {
    // An unchanged stored size can be overwritten where it lies; an empty object needs no space,
    // so its old offset is simply handed back.
    if (static_cast<uint32_t>(len) == e->stored_size || len == 0) return static_cast<int32_t>(e->offset);
    // Space without the flag was not taken since the last save, so its bytes belong to the saved
    // state and are not offered for reuse here.
    if (e->offset && e->stored_size && (e->flags & RM_ENTRY_NEW_SPACE))
        rmhole_give_sf(sf, static_cast<int32_t>(e->offset), static_cast<int32_t>(e->stored_size));
    int32_t place = rmhole_take_sf(sf, len);
    // A place of 0 means that no hole fits. The object is then appended: with logical_end 5000 and
    // len 300 it goes to 5000 and logical_end becomes 5300.
    if (!place) {
        place = sf->logical_end;
        sf->logical_end += len;
    }
    e->flags |= RM_ENTRY_NEW_SPACE;
    return place;
}

// Writes every changed loaded object of the slot at its entry's place.
int write_changed(StoreFile* sf) {
    for (uint16_t i = rmobj_next_of_slot(sf->slot, 0); i; i = rmobj_next_of_slot(sf->slot, i)) {
        LoadedObject* lo = rmobj_at(i);
        if (!(lo->flags & RM_LO_CHANGED) || !lo->block) continue;
        StoreDirEntry e;
        int32_t index;
        // An object without a directory entry has nowhere to be recorded; it is passed over and
        // keeps its changed flag.
        if (!rmdir_entry(sf, rm_id_number(lo->id), &e, &index)) continue;
        // The smaller of the recorded and the actual block size keeps the read inside the block.
        const int32_t size = std::min(lo->size, mem_get_size(lo->block));
        auto* data = static_cast<const uint8_t*>(mem_lock(lo->block));
        MemHandle packed = 0;
        int32_t len = size;
        uint16_t compression = 1;
        int rc = rmw_prepare(sf, e.type, data, size, &packed, &len, &compression);
        // place_for may set RM_ENTRY_NEW_SPACE in the local entry; that reaches the directory only
        // through rmdir_set below.
        const int32_t place = rc ? 0 : place_for(sf, &e, len);
        if (!rc && len > 0) {
            const void* src = packed ? mem_lock(packed) : data;
            rc = rmio_store_write(sf, place, src, len);
            if (packed) mem_unlock(packed);
        }
        if (packed) mem_free(packed);
        mem_unlock(lo->block);
        // Leaving here skips the directory update and the clearing of RM_LO_CHANGED, so the object
        // still counts as changed at the next save.
        if (rc) return rc;
        // An empty object keeps its old offset, which loading ignores when stored_size is 0.
        if (len > 0) e.offset = static_cast<uint32_t>(place);
        e.compression = compression;
        e.byte_order = 1;
        e.stored_size = static_cast<uint32_t>(len);
        e.expanded_size = static_cast<uint32_t>(size);
        rmdir_set(sf, index, e);
        lo->flags &= static_cast<uint8_t>(~RM_LO_CHANGED);
    }
    return RM_OK;
}

// Copies n bytes from `from` down to `to` through the buffer.
int move_down(StoreFile* sf, int64_t from, int64_t to, int64_t n, uint8_t* buf, int32_t cap) {
    // Going upwards is what makes overlapping ranges work, given that `to` lies below `from`.
    // Moving 300 bytes from 1000 to 900 with a 256-byte buffer first fills 900 to 1155, which
    // covers only bytes already read, then reads on at 1256.
    while (n > 0) {
        int32_t piece = static_cast<int32_t>(std::min<int64_t>(n, cap));
        int rc = rmio_read(sf->file, from, buf, piece);
        if (!rc) rc = rmio_store_write(sf, to, buf, piece);
        if (rc) return rc;
        from += piece;
        to += piece;
        n -= piece;
    }
    return RM_OK;
}

// Slides the data above the lower bound down over the holes.
int compact(StoreFile* sf, int mode) {
    // The moves read the file: what the save wrote so far goes there first.
    if (int rc = rmjrnl_drain(sf)) return rc;
    int64_t low;
    // Mode 2 packs the whole store from just behind the header. Otherwise the bound is
    // end_at_open, so only data added beyond the last saved end moves.
    if (mode == 2) {
        rmhole_build(sf, 0, 0);
        low = sf->base + RM_HEADER_SIZE;
    } else {
        low = std::max<int64_t>(sf->base + RM_HEADER_SIZE, sf->end_at_open);
    }
    // The directory's place becomes a hole like the others, and offset 0 makes save_directory find
    // a new place after the move.
    if (sf->header.dir_offset) {
        rmhole_give_sf(sf, static_cast<int32_t>(sf->header.dir_offset), sf->dir_place_size);
        sf->header.dir_offset = 0;
        sf->dir_place_size = 0;
    }
    // A sorted copy is needed because the moves and the entry shifts both walk the holes by rising
    // offset, and sf->holes is emptied before the copy is last used.
    std::vector<RmHole> holes = sf->holes;
    std::sort(holes.begin(), holes.end(), [](const RmHole& a, const RmHole& b) { return a.offset < b.offset; });
    size_t first = 0;
    while (first < holes.size() && holes[first].offset < low) ++first;
    if (first == holes.size()) return RM_OK;
    int32_t cap = 0;
    MemHandle bh = copy_buffer(&cap);
    if (!bh) return RM_ERR_NO_MEMORY;
    auto* buf = static_cast<uint8_t*>(mem_lock(bh));
    int64_t to = holes[first].offset, moved_over = 0;
    int rc = RM_OK;
    // Moves the data between one hole and the next. With holes at 1000 (100 bytes) and 1500 (50
    // bytes) and an end of 2000, bytes 1100 to 1499 go to 1000, bytes 1550 to 1999 go to 1400, and
    // the new end is 1850.
    for (size_t k = first; k < holes.size() && !rc; ++k) {
        int64_t from = int64_t{holes[k].offset} + holes[k].size;
        int64_t until = k + 1 < holes.size() ? holes[k + 1].offset : sf->logical_end;
        moved_over += holes[k].size;
        rc = move_down(sf, from, to, until - from, buf, cap);
        to += until - from;
    }
    mem_unlock(bh);
    mem_free(bh);
    if (rc) return rc;
    // Lower every entry above the bound by the holes below it.
    for (int32_t i = 0; i < rmdir_count(sf); ++i) {
        StoreDirEntry e;
        rmdir_get(sf->slot, i, &e);
        if (e.offset < low) continue;
        int64_t shift = 0;
        // Must add up the same holes the data slid over: in the example above an entry at 1100
        // drops by 100, one at 1550 by 150.
        for (size_t k = first; k < holes.size() && holes[k].offset <= static_cast<int64_t>(e.offset); ++k)
            shift += holes[k].size;
        e.offset = static_cast<uint32_t>(e.offset - shift);
        rmdir_set(sf, i, e);
    }
    sf->logical_end = static_cast<int32_t>(sf->logical_end - moved_over);
    rc = rmio_store_set_size(sf, sf->logical_end);
    if (rc) return rc;
    sf->holes.clear();
    sf->header.free_bytes = 0;
    // The holes below the bound were not filled, so they go back into the emptied list.
    for (size_t k = 0; k < first; ++k) rmhole_give_sf(sf, holes[k].offset, holes[k].size);
    return RM_OK;
}

// Writes the directory at its place, or places it when it has none or has
// outgrown its place.
int save_directory(StoreFile* sf) {
    int32_t size = static_cast<int32_t>(sf->header.dir_size);
    if (sf->header.dir_offset && size > sf->dir_place_size) {
        rmhole_give_sf(sf, static_cast<int32_t>(sf->header.dir_offset), sf->dir_place_size);
        sf->header.dir_offset = 0;
    }
    if (!sf->header.dir_offset) return rmw_write_directory(sf);
    // The copy below takes the entries as one run from the start of the block, so the gap has to
    // be closed first.
    rmdir_close_gap(sf);
    MemHandle bytes = mem_alloc(size, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!bytes) return RM_ERR_NO_MEMORY;
    auto* dst = static_cast<uint8_t*>(mem_lock(bytes));
    auto* src = static_cast<const uint8_t*>(mem_lock(sf->dir));
    // The min keeps the copy within dst; if dir_size exceeds the entries, the rest is written as
    // zeros.
    std::memcpy(dst, src, static_cast<size_t>(std::min<int64_t>(int64_t{rmdir_count(sf)} * RM_ENTRY_SIZE, size)));
    mem_unlock(sf->dir);
    int rc = rmio_store_write(sf, sf->header.dir_offset, dst, size);
    mem_unlock(bytes);
    mem_free(bytes);
    return rc;
}

// With `journalled` set the header goes through the store's own write path and `f` is ignored;
// otherwise it goes straight to `f`, as for a copy's target.
int write_header(StoreFile* sf, FsHandle f, int64_t at, const StoreHeader& h, bool journalled) {
    uint8_t b[RM_HEADER_SIZE];
    rmfmt_write_header(h, b);
    return journalled ? rmio_store_write(sf, at, b, RM_HEADER_SIZE) : rmio_write(f, at, b, RM_HEADER_SIZE);
}

// Any error leaves before the header write and the commit. Compaction values other than 1 and 2
// mean none.
int save_in_place(StoreFile* sf, int compaction) {
    int rc = rmjrnl_begin(sf);
    // Covers the 32 bytes ahead of the header as well, and has to come before the callback, which
    // may write to the file itself.
    if (!rc) rc = rmjrnl_before_write(sf, sf->base - 32, 32 + RM_HEADER_SIZE);
    // The callback writes the file itself: the journal must be on disk.
    if (!rc && sf->callback) rc = rmjrnl_drain(sf);
    if (!rc && sf->callback) rc = sf->callback(1, sf->file, &sf->base, sf->cb_arg, &sf->level);
    if (rc) return rc;
    sf->header.version = 6;
    rc = write_changed(sf);
    if (!rc && (compaction == 1 || compaction == 2)) rc = compact(sf, compaction);
    if (rc) return rc;
    if (save_directory(sf)) return RM_ERR_FAILED;
    // A hole at the very end is cut off.
    for (size_t k = 0; k < sf->holes.size(); ++k) {
        RmHole h = sf->holes[k];
        if (int64_t{h.offset} + h.size != sf->logical_end) continue;
        sf->logical_end = std::max(h.offset, sf->end_at_open);
        rmhole_remove(sf->slot, static_cast<int32_t>(k));
        break;
    }
    StoreHeader& h = sf->header;
    // Everything between header and end except the directory, holes included; used_bytes then
    // takes the holes off.
    h.data_size = static_cast<uint32_t>(sf->logical_end - h.dir_size - sf->base - RM_HEADER_SIZE);
    h.used_bytes = h.data_size - h.free_bytes;
    h.end_offset = static_cast<uint32_t>(sf->logical_end);
    h.byte_order = 1;
    h.flags &= static_cast<uint16_t>(~RM_FLAG_COMPACT);
    rc = write_header(sf, sf->file, sf->base, h, true);
    if (!rc) rc = rmjrnl_active(sf) ? rmjrnl_commit(sf) : rmio_flush(sf->file);
    return rc;
}

// Makes the saved state the new baseline; runs only after a save that succeeded.
void after_save(StoreFile* sf) {
    sf->flags = static_cast<uint16_t>((sf->flags & ~RM_SF_MODIFIED) | RM_SF_WRITTEN);
    // rm_close_store sets the file to this size, so without the update closing would cut off what
    // was just saved.
    sf->end_at_open = sf->logical_end;
    rmhole_build(sf, 0, 0);
    for (int32_t i = 0; i < rmdir_count(sf); ++i) {
        StoreDirEntry e;
        rmdir_get(sf->slot, i, &e);
        e.flags &= static_cast<uint16_t>(~RM_ENTRY_NEW_SPACE);
        rmdir_set(sf, i, e);
    }
    rmobj_free_slot(sf->slot, true);
    // With no place on record, save_directory has rmw_write_directory choose one instead of
    // overwriting the directory just saved.
    sf->header.dir_offset = 0;
    sf->dir_place_size = 0;
}

}  // namespace

// A slot that is not open, not writable or not modified counts as success with nothing done. After
// a failure the modified flag stays set, so a later call tries again.
int rm_save_store(int slot, int compaction) {
    rm_error = 0;
    StoreFile* sf = rm_open_slot(slot);
    if (!sf || !rm_writable(sf) || !(sf->flags & RM_SF_MODIFIED)) return RM_OK;
    rmjrnl_batch_begin(sf);
    int rc = save_in_place(sf, compaction);
    // A failed save still makes the writes it held, as an unbatched one
    // would have made them; the journal goes on to the next save.
    int drained = rmjrnl_batch_end(sf);
    // The save's own error takes precedence over one from ending the batch.
    if (rc || drained) return rm_error = rc ? rc : drained;
    after_save(sf);
    return RM_OK;
}

// ---- save as ------------------------------------------------------------------------------------

namespace {

struct CopyState {
    FsHandle target;
    // Where the next object will start in the target; the caller advances it by each stored size.
    int64_t position;
    uint8_t* buf;
    int32_t cap;
    int32_t filled;
    // Target offset of buf[0]. After a whole object has been put, buffered_at + filled equals
    // position.
    int64_t buffered_at;
};

// The buffer is emptied even when the write fails, so a copy cannot be resumed after an error.
int copy_flush(CopyState* c) {
    int rc = rmio_write(c->target, c->buffered_at, c->buf, c->filled);
    c->buffered_at += c->filled;
    c->filled = 0;
    return rc;
}

int copy_put(CopyState* c, const uint8_t* data, int64_t n) {
    while (n > 0) {
        // Flushing waits until more data needs the room, so a full or partly filled buffer can
        // remain and the caller must flush at the end.
        if (c->filled == c->cap) {
            int rc = copy_flush(c);
            if (rc) return rc;
        }
        int32_t piece = static_cast<int32_t>(std::min<int64_t>(n, c->cap - c->filled));
        std::memcpy(c->buf + c->filled, data, static_cast<size_t>(piece));
        c->filled += piece;
        data += piece;
        n -= piece;
    }
    return RM_OK;
}

// Copies one object into the target and gives its new stored size.
int copy_object(StoreFile* sf, CopyState* c, StoreDirEntry* e) {
    uint32_t id = rm_make_id(sf->slot, e->number);
    LoadedObject* lo = rmobj_at(rmobj_find(id));
    // Memory is preferred to the file because a changed object's new contents exist only there. A
    // discarded block has no data left, so its stored bytes are read instead.
    if (lo && lo->block && !mem_is_discarded(lo->block)) {
        const int32_t size = std::min(lo->size, mem_get_size(lo->block));
        auto* data = static_cast<const uint8_t*>(mem_lock(lo->block));
        MemHandle packed = 0;
        int32_t len = size;
        uint16_t compression = 1;
        int rc = rmw_prepare(sf, e->type, data, size, &packed, &len, &compression);
        if (!rc) rc = copy_put(c, packed ? static_cast<const uint8_t*>(mem_lock(packed)) : data, len);
        if (packed) {
            mem_unlock(packed);
            mem_free(packed);
        }
        mem_unlock(lo->block);
        if (rc) return rc;
        e->stored_size = static_cast<uint32_t>(len);
        e->expanded_size = static_cast<uint32_t>(size);
        e->compression = compression;
        e->byte_order = 1;
        if (!lo->users) {
            lo->flags &= static_cast<uint8_t>(~RM_LO_CHANGED);
            mem_set_discardable(lo->block, 1);
            rmlru_append(id);
        }
        return RM_OK;
    }
    // The bytes are copied as stored; only where they lie must hold.
    if (e->stored_size && rmfmt_check_place(*e, sf->logical_end)) return RM_ERR_DAMAGED;
    int64_t left = e->stored_size, from = e->offset;
    while (left > 0) {
        // Whatever made the flush fail is reported as a full disk.
        if (c->filled == c->cap && copy_flush(c)) return RM_ERR_DISK_FULL;
        int32_t piece = static_cast<int32_t>(std::min<int64_t>(left, c->cap - c->filled));
        // Reads directly into the free part of the buffer. The entry's sizes, compression and byte
        // order stay as they were, since the bytes are not converted.
        int rc = rmio_read(sf->file, from, c->buf + c->filled, piece);
        if (rc) return rc;
        c->filled += piece;
        from += piece;
        left -= piece;
    }
    return RM_OK;
}

}  // namespace

// Without switch_to_target the caller keeps the target and the slot stays on its old file. With
// it, the target becomes the slot's file and is closed with the store. On failure the target is
// left open.
int rm_save_store_as(int slot, FsHandle target, int switch_to_target) {
    rm_error = 0;
    StoreFile* sf = rm_open_slot(slot);
    if (!sf || !target) return rm_error = RM_ERR_FAILED;
    const int32_t count = rmdir_count(sf);
    int64_t dir_bytes = int64_t{count} * RM_ENTRY_SIZE;
    MemHandle copy = mem_alloc(static_cast<int32_t>(dir_bytes), MEM_MOVEABLE | MEM_ZEROINIT);
    if (!copy) return rm_error = RM_ERR_NO_MEMORY;
    StoreHeader h = sf->header;
    int32_t base = 32, level = 0;
    int rc = sf->callback ? sf->callback(2, target, &base, sf->cb_arg, &level) : RM_OK;
    uint8_t zero[RM_HEADER_SIZE] = {};
    // Zeros hold the header's place until data and directory are written, as the sizes and offsets
    // are not known before.
    if (!rc) rc = rmio_write(target, base, zero, RM_HEADER_SIZE);
    int32_t cap = 0;
    MemHandle bh = rc ? 0 : copy_buffer(&cap);
    if (!rc && !bh) rc = RM_ERR_NO_MEMORY;
    CopyState c{target, base + RM_HEADER_SIZE, bh ? static_cast<uint8_t*>(mem_lock(bh)) : nullptr, cap, 0,
                base + RM_HEADER_SIZE};
    for (int32_t i = 0; i < count && !rc; ++i) {
        StoreDirEntry e;
        rmdir_get(slot, i, &e);
        rc = copy_object(sf, &c, &e);
        // Stored sizes of 100, 0 and 50 starting at p give the offsets p, 0 and p + 100.
        e.offset = e.stored_size ? static_cast<uint32_t>(c.position) : 0;
        e.flags = 0;
        c.position += e.stored_size;
        auto* d = static_cast<uint8_t*>(mem_lock(copy));
        rmfmt_write_entry(e, d + int64_t{i} * RM_ENTRY_SIZE);
        mem_unlock(copy);
    }
    // The last objects may still be in the buffer; they must be out before the directory is
    // written behind them.
    if (!rc) rc = copy_flush(&c);
    if (!rc) {
        auto* d = static_cast<uint8_t*>(mem_lock(copy));
        rc = rmio_write(target, c.position, d, static_cast<int32_t>(dir_bytes));
        mem_unlock(copy);
    }
    if (bh) {
        mem_unlock(bh);
        mem_free(bh);
    }
    if (!rc) {
        h.version = 6;
        h.flags &= static_cast<uint16_t>(~RM_FLAG_COMPACT);
        h.byte_order = 1;
        h.free_bytes = 0;
        h.data_size = h.used_bytes = static_cast<uint32_t>(c.position - base - RM_HEADER_SIZE);
        h.dir_offset = static_cast<uint32_t>(c.position);
        h.dir_size = static_cast<uint32_t>(dir_bytes);
        h.entry_count = static_cast<uint32_t>(count);
        h.end_offset = static_cast<uint32_t>(c.position + dir_bytes);
        rc = write_header(sf, target, base, h, false);
    }
    if (!rc) rc = rmio_flush(target);
    if (rc) {
        mem_free(copy);
        return rm_error = rc;
    }
    if (!switch_to_target) {
        mem_free(copy);
        return RM_OK;
    }
    // The old file is left as rm_close_store would leave it: cut back to its last saved end, with
    // its time restored if no save was made. This needs the handle still open.
    if (rm_writable(sf)) {
        rmio_store_set_size(sf, sf->end_at_open);
        if (!(sf->flags & RM_SF_WRITTEN)) fs_set_file_time(sf->file, &sf->time);
    }
    rmjrnl_abandon(sf);
    if (sf->file) fs_close(sf->file);
    if (sf->spec) fsp_release(sf->spec);
    sf->spec = nullptr;   // the target is known only by its handle
    mem_free(sf->dir);
    // The slot now owns the copied directory, so this path does not free it.
    sf->dir = copy;
    sf->dir_capacity = static_cast<int32_t>(dir_bytes);
    sf->dir_tail = 0;
    sf->header = h;
    sf->file = target;
    // Dropping RM_SF_READ_ONLY means a store opened for reading continues as a writable one on the
    // target.
    sf->flags = static_cast<uint16_t>(sf->flags & ~(RM_SF_READ_ONLY | RM_SF_MODIFIED | RM_SF_WRITTEN));
    sf->holes.clear();
    sf->header.free_bytes = 0;
    // Both ends are set to the copy's end, so a later close does not cut the new file short.
    sf->end_at_open = sf->logical_end = static_cast<int32_t>(h.end_offset);
    sf->base = base;
    sf->dir_place_size = static_cast<int32_t>(dir_bytes);
    rmdir_changed(sf);
    for (int32_t i = 0; i < count; ++i) {
        StoreDirEntry e;
        rmdir_get(slot, i, &e);
        e.flags = 0;
        rmdir_set(sf, i, e);
    }
    rmobj_free_slot(slot, true);
    // Closing without a further save puts this time back on the file.
    fs_get_file_time(target, &sf->time);
    return RM_OK;
}
