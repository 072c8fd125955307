// Opening and closing stores, loading, copying and unlocking objects, and
// the questions other modules ask about a slot.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/fsp.h"
#include "store/rmint.h"
#include "store/unpack.h"

StoreFile rm_slots[RM_SLOT_COUNT + 1];
int rm_error = 0;

namespace {

RmRecordSwapper g_swapper = nullptr;

bool is_typed(uint16_t type) { return (type >= 1 && type <= 42) || (type >= 50 && type <= 62); }

bool has_exe_extension(FileSpec* spec) {
    if (!spec || fsp_is_url(spec) || fsp_is_memory(spec)) return false;
    char ext[16];
    if (fsp_get_extension(spec, ext, sizeof ext) != 0) return false;
    return (ext[0] == 'e' || ext[0] == 'E') && (ext[1] == 'x' || ext[1] == 'X') && (ext[2] == 'e' || ext[2] == 'E') &&
           ext[3] == 0;
}

void ahead_forget();

void clear_slot(StoreFile* sf) {
    ahead_forget();
    if (sf->dir) mem_free(sf->dir);
    rmjrnl_abandon(sf);
    if (sf->spec) fsp_release(sf->spec);
    *sf = StoreFile{};
}

// True when nothing was ever written past the file's mark: a store made
// and grown when its first session began, which ended before it saved.
// Such a file holds no state, so it is no damage.  It is never larger than
// one growth step: a large file is never read through for this.
bool never_written(FsHandle f, int32_t base, int64_t size) {
    constexpr int64_t kMostGrowth = 64 * 1024;
    if (size > kMostGrowth) return false;
    uint8_t chunk[4096];
    for (int64_t at = base; at < size;) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(sizeof chunk, size - at));
        if (rmio_read(f, at, chunk, n) != 0) return false;
        for (int32_t i = 0; i < n; ++i)
            if (chunk[i]) return false;
        at += n;
    }
    return true;
}

// Reads the store header and directory: the checks and codes of an open.
int read_store(StoreFile* sf, int64_t file_size) {
    uint8_t hb[RM_HEADER_SIZE];
    int rc = rmio_read(sf->file, sf->base, hb, RM_HEADER_SIZE);
    if (rc) return rc;
    StoreHeader h;
    rmfmt_read_header(hb, &h);
    if (h.byte_order == 0) h.byte_order = 1;
    const bool other = h.byte_order != 1;
    if (other) rmfmt_swap_header(&h);
    rc = rmfmt_check_header(&h, sf->base, file_size);
    if (rc) return rc;
    sf->end_at_open = sf->logical_end = static_cast<int32_t>(h.end_offset);
    MemHandle raw = mem_alloc(static_cast<int32_t>(h.dir_size), MEM_MOVEABLE | MEM_ZEROINIT);
    if (!raw) return RM_ERR_NO_MEMORY;
    auto* rp = static_cast<uint8_t*>(mem_lock(raw));
    rc = rmio_read(sf->file, h.dir_offset, rp, static_cast<int32_t>(h.dir_size));
    MemHandle dir = rc ? 0 : rmfmt_build_directory(h, sf->base - 32, other, rp, &rc);
    mem_unlock(raw);
    mem_free(raw);
    if (rc) return rc;
    sf->dir = dir;
    sf->dir_tail = 0;
    rmdir_changed(sf);
    const bool as_written = h.version >= 5;
    if (h.version <= 4) {
        h.version = 6;
        h.dir_size = h.entry_count * RM_ENTRY_SIZE;
    }
    sf->dir_capacity = static_cast<int32_t>(h.dir_size);
    sf->header = h;
    auto* dp = static_cast<const uint8_t*>(mem_lock(dir));
    rc = rmfmt_check_entries(h, dp);
    if (!rc && as_written) rc = rmfmt_check_order(h, dp);
    mem_unlock(dir);
    return rc;
}

// Read-ahead for read-only stores: loading objects in file order costs
// one read of the file per 64 KB instead of one per object.  Writable
// stores always read the file itself.
constexpr int32_t kWindow = 64 * 1024;
struct ReadAhead {
    int slot = 0;
    int64_t offset = 0;
    int32_t length = 0;
    std::vector<uint8_t> bytes;
} g_ahead;

void ahead_forget() {
    g_ahead.slot = 0;
    g_ahead.length = 0;
}

// The stored bytes of [offset, offset + n) from the window, reading a new
// window when needed; null when the range is too large for one.
const uint8_t* ahead_view(StoreFile* sf, int64_t offset, int32_t n, int* rc) {
    *rc = RM_OK;
    if (!(sf->flags & RM_SF_READ_ONLY) || n > kWindow) return nullptr;
    if (g_ahead.slot == sf->slot && offset >= g_ahead.offset && offset + n <= g_ahead.offset + g_ahead.length)
        return g_ahead.bytes.data() + (offset - g_ahead.offset);
    // The window stops where the file's bytes do: objects stored since the
    // open (kept in memory, a read-only file cannot take them) move the
    // logical end past it.
    const int64_t on_disk = std::min(sf->logical_end, sf->end_at_open);
    int64_t length = std::min<int64_t>(kWindow, std::max<int64_t>(on_disk - offset, n));
    g_ahead.bytes.resize(kWindow);
    ahead_forget();
    *rc = rmio_read(sf->file, offset, g_ahead.bytes.data(), static_cast<int32_t>(length));
    if (*rc) return nullptr;
    g_ahead.slot = sf->slot;
    g_ahead.offset = offset;
    g_ahead.length = static_cast<int32_t>(length);
    return g_ahead.bytes.data();
}

// Reads an object's stored bytes and expands them into `block` (size
// bytes): 0, a read error, or the decompressor's 8 or 5000.
int read_object(StoreFile* sf, const StoreDirEntry& e, MemHandle block, int32_t size) {
    const int32_t stored = static_cast<int32_t>(e.stored_size);
    const bool deflated = e.compression == UNPACK_DEFLATE;
    int rc;
    const uint8_t* src = ahead_view(sf, e.offset, stored, &rc);
    if (rc) return rc;
    auto* dst = static_cast<uint8_t*>(mem_lock(block));
    MemHandle scratch = 0;
    if (!src && deflated) {
        scratch = mem_alloc(stored, MEM_MOVEABLE);
        if (!scratch) rc = RM_ERR_NO_MEMORY;
        src = static_cast<const uint8_t*>(mem_lock(scratch));
        if (!rc) rc = rmio_read(sf->file, e.offset, const_cast<uint8_t*>(src), stored);
    }
    if (rc) {
    } else if (deflated) {
        rc = unpack_inflate(1, src, stored, dst, size);
    } else if (src) {
        std::memcpy(dst, src, static_cast<size_t>(stored));
    } else {
        rc = rmio_read(sf->file, e.offset, dst, stored);
    }
    mem_unlock(block);
    if (scratch) {
        mem_unlock(scratch);
        mem_free(scratch);
    }
    return rc;
}

// Converts a loaded object of the other byte order.  Typed records need
// the converter; untyped data cannot be used (8006); raw types load as
// they are.
int to_own_order(uint16_t type, MemHandle block, int32_t size) {
    if (!is_typed(type) || !g_swapper) return type == RM_TYPE_ANY || is_typed(type) ? RM_ERR_FAILED : RM_OK;
    auto* d = static_cast<uint8_t*>(mem_lock(block));
    int rc = g_swapper(type, d, size);
    mem_unlock(block);
    return rc;
}

// The block of an entry's object: its stored bytes, expanded and in this
// program's order.  An object with no stored bytes is the empty block,
// whatever compression and expanded size its entry claims.  Anything else
// is read only when its entry places it inside the store and claims a size
// that can be believed; a damaged entry costs only its own object (5000).
int stored_block(StoreFile* sf, const StoreDirEntry& e, MemHandle* out, int32_t* out_size) {
    const int32_t stored = static_cast<int32_t>(e.stored_size);
    if (stored == 0) {
        *out = mem_alloc(0, MEM_MOVEABLE | MEM_ZEROINIT);
        *out_size = 0;
        return *out ? RM_OK : RM_ERR_NO_MEMORY;
    }
    int rc = rmfmt_check_place(e, sf->logical_end);
    if (!rc) rc = rmfmt_check_claims(e);
    if (rc) return rc;
    const int32_t size = e.compression == UNPACK_DEFLATE ? static_cast<int32_t>(e.expanded_size) : stored;
    rmobj_budget(size);
    MemHandle block;
    while (!(block = mem_alloc(size, MEM_MOVEABLE)))
        if (!rmlru_purge(1, 0, 0, 0)) return RM_ERR_NO_MEMORY;
    rc = read_object(sf, e, block, size);
    if (!rc && e.byte_order != 1) rc = to_own_order(e.type, block, size);
    if (rc) {
        mem_free(block);
        return rc;
    }
    *out = block;
    *out_size = size;
    return RM_OK;
}

// A new, empty store in a writable slot.
void start_new_store(StoreFile* sf) {
    sf->header = StoreHeader{};
    sf->header.version = 6;
    sf->header.byte_order = 1;
    sf->flags |= RM_SF_MODIFIED;
    sf->holes.clear();
    sf->logical_end = sf->base + RM_HEADER_SIZE;
}

int open_file(FileSpec* spec, int flags, FsHandle* out, bool* created) {
    int mode = (flags & RM_OPEN_WRITABLE) ? FS_MODE_READ_WRITE : FS_MODE_READ;
    if (has_exe_extension(spec)) mode = FS_MODE_READ_FLAG;
    if ((flags & RM_OPEN_WRITABLE) && fsp_get_kind(spec) == FSP_KIND_DISK) {
        int rc = rmjrnl_recover(spec);
        if (rc) return rc;
    }
    fs_take_last_error();
    FsHandle f = fs_open(spec, mode);
    int err = f ? 0 : fs_take_last_error();
    // Only a missing file is created: any other failure (no access, a
    // sharing violation) leaves the file as it is.
    if (!f && (flags & RM_OPEN_WRITABLE) && err == FS_ERR_NOT_FOUND) {
        err = fs_create_file(spec);
        if (!err) {
            f = fs_open(spec, mode);
            err = f ? 0 : fs_take_last_error();
            *created = f != 0;
        }
    }
    if (!f) return err ? err : FS_ERR_NOT_FOUND;
    *out = f;
    return RM_OK;
}

}  // namespace

StoreFile* rm_open_slot(int slot) {
    if (slot < 1 || slot > RM_SLOT_COUNT) return nullptr;
    StoreFile* sf = &rm_slots[slot];
    return (sf->flags & RM_SF_OPEN) ? sf : nullptr;
}

int rm_last_error() { return rm_error; }
void rm_set_record_swapper(RmRecordSwapper swapper) { g_swapper = swapper; }

int rm_startup() {
    for (StoreFile& sf : rm_slots) sf = StoreFile{};
    rmobj_reset();
    rm_error = 0;
    return RM_OK;
}

void rm_close_all() {
    for (int s = 1; s <= RM_SLOT_COUNT; ++s)
        if (rm_slots[s].flags & RM_SF_OPEN) rm_close_store(s);
    rmobj_reset();
    unpack_shutdown();
}

int rm_open_store(FileSpec* spec, int slot, int flags, RmHeaderCallback callback, uint32_t argument,
                  int accept_empty) {
    rm_error = 0;
    FsHandle f = 0;
    bool created = false;
    if (spec) {
        int rc = open_file(spec, flags, &f, &created);
        if (rc) return rm_error = rc;
    }
    if (slot < 1 || slot > RM_SLOT_COUNT) {
        if (f) fs_close(f);
        if (created) fs_delete(spec);
        return rm_error = RM_ERR_NO_MEMORY;
    }
    if (rm_slots[slot].flags & RM_SF_OPEN) rm_close_store(slot);
    StoreFile* sf = &rm_slots[slot];
    clear_slot(sf);
    sf->slot = static_cast<int16_t>(slot);
    int64_t size = 0;
    if (f) {
        size = fs_get_open_size(f);
        sf->end_at_open = static_cast<int32_t>(size < 0 ? 0 : size);
        int32_t space = fs_get_open_free_space(f);
        sf->growth = space <= 0 || space > 4096 ? 4096 : space;
        fs_get_file_time(f, &sf->time);
        if (fsp_get_kind(spec) == FSP_KIND_DISK) sf->spec = fsp_dup(spec);
    }
    const bool creating = created || (flags & RM_OPEN_CREATE);
    bool empty = size <= 0;
    sf->base = 32;
    int32_t level = 0;
    int rc = callback ? callback(creating ? 2 : 0, f, &sf->base, argument, &level) : RM_OK;
    if (rc && !(empty && accept_empty)) goto fail;
    // A store that may start empty may also have been left with its mark only.
    if (!rc && accept_empty && !empty && !creating && never_written(f, sf->base, size)) empty = true;
    rc = RM_OK;
    sf->flags = RM_SF_OPEN;
    if (!(flags & RM_OPEN_WRITABLE)) sf->flags |= RM_SF_READ_ONLY;
    if (flags & RM_OPEN_WRITE_THROUGH) sf->flags |= RM_SF_WRITE_THROUGH;
    if (flags & RM_OPEN_REWRITE_IN_PLACE) sf->flags |= RM_SF_IN_PLACE;
    if (flags & RM_OPEN_NO_CHANGE_MARK) sf->more_flags |= RM_MORE_NO_CHANGE_MARK;
    sf->file = f;
    sf->callback = callback;
    sf->cb_arg = argument;
    sf->level = level;
    if (!creating && !empty) {
        rc = read_store(sf, size);
        if (!rc && !(sf->flags & RM_SF_READ_ONLY) && !rm_is_compact(sf) && f) {
            // The directory's place in the file stays in use until the next
            // save, which writes the directory afresh in a hole.  Nothing is
            // written at open: a file that its readers then find damaged is
            // set aside exactly as it was found, and no write steered by a
            // directory not yet read through lands in the file.
            int32_t old_offset = static_cast<int32_t>(sf->header.dir_offset);
            int32_t old_size = static_cast<int32_t>(sf->header.dir_size);
            sf->header.dir_offset = 0;
            rmhole_build(sf, old_offset, old_size);
        } else {
            sf->header.dir_offset = 0;
        }
    } else if (sf->flags & RM_SF_READ_ONLY) {
        rc = RM_ERR_DAMAGED;
    } else {
        start_new_store(sf);
    }
    if (!rc) return RM_OK;
fail:
    clear_slot(sf);
    if (f) fs_close(f);
    if (created) fs_delete(spec);
    return rm_error = rc;
}

int rm_close_store(int slot) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf) return RM_OK;
    rm_error = 0;
    rmobj_free_slot(slot, false);
    if (rm_writable(sf)) {
        int rc = rmio_store_set_size(sf, sf->end_at_open);
        if (rc) rm_error = rc;
        if (!(sf->flags & RM_SF_WRITTEN) && !rmio_crashed()) fs_set_file_time(sf->file, &sf->time);
    }
    if (sf->file) fs_close(sf->file);
    clear_slot(sf);
    return rm_error;
}

MemHandle rm_load_object(uint32_t id) {
    rm_error = 0;
    StoreFile* sf = rm_open_slot(rm_id_slot(id));
    if (!sf) return 0;
    // A loaded object found in the directory as it still is needs no
    // search of it: a repaint loads every graphic it draws.
    const uint16_t found = rmobj_find(id);
    const bool known = found && sf->dir_generation && rmobj_at(found)->dir_generation == sf->dir_generation;
    if (!known && !rmdir_has(sf, rm_id_number(id))) return 0;
    if (uint16_t i = found) {
        LoadedObject* lo = rmobj_at(i);
        lo->dir_generation = sf->dir_generation;
        rmlru_unlink(i);
        if (lo->block && !mem_is_discarded(lo->block)) {
            if (!lo->users && !(lo->flags & RM_LO_CHANGED)) mem_set_discardable(lo->block, 0);
            if (lo->users < 255) ++lo->users;
            return lo->block;
        }
        if (lo->users || (lo->flags & (RM_LO_CHANGED | RM_LO_RESERVED))) {
            rm_error = RM_ERR_NO_MEMORY;   // its data is gone and cannot be read again
            return 0;
        }
        rmobj_free(i);
    }
    StoreDirEntry e;
    if (!rmdir_entry(sf, rm_id_number(id), &e, nullptr)) return 0;
    MemHandle block = 0;
    int32_t size = 0;
    int rc = stored_block(sf, e, &block, &size);
    uint16_t i = rc ? 0 : rmobj_add(id, block, size);
    if (!i) {
        if (block) mem_free(block);
        rm_error = rc ? rc : RM_ERR_NO_MEMORY;
        return 0;
    }
    rmobj_at(i)->users = 1;
    rmobj_at(i)->dir_generation = sf->dir_generation;
    rm_memory_used += size;
    return block;
}

MemHandle rm_copy_object(uint32_t id) {
    MemHandle block = rm_load_object(id);
    if (!block) return 0;
    uint16_t i = rmobj_find(id);
    LoadedObject* lo = rmobj_at(i);
    if (lo->users > 1 || (lo->flags & RM_LO_CHANGED)) {
        MemHandle dup = mem_duplicate(block);
        --lo->users;
        if (!dup) rm_error = RM_ERR_NO_MEMORY;
        return dup;
    }
    rm_memory_used -= lo->size;
    rmobj_remove(i);
    return block;
}

void rm_unlock_object(uint32_t id, int all) {
    uint16_t i = rmobj_find(id);
    LoadedObject* lo = rmobj_at(i);
    if (!lo || !lo->users) return;
    lo->users = all ? 0 : static_cast<uint8_t>(lo->users - 1);
    if (lo->users || (lo->flags & RM_LO_CHANGED) || !lo->block) return;
    mem_set_discardable(lo->block, 1);
    rmlru_append(id);
}

MemHandle rm_get_loaded_block(uint32_t id) {
    LoadedObject* lo = rmobj_at(rmobj_find(id));
    return lo && lo->users ? lo->block : 0;
}

int rm_replace_loaded_block(uint32_t id, MemHandle block) {
    LoadedObject* lo = rmobj_at(rmobj_find(id));
    if (!lo || lo->users != 1) return 0;
    // The memory count and the size written at the next save follow the
    // new block.
    int32_t size = block ? mem_get_size(block) : 0;
    rm_memory_used += size - lo->size;
    lo->size = size;
    if (lo->block != block) rmobj_changed();
    lo->block = block;
    return 1;
}

int32_t rm_get_object_size(uint32_t id, int expanded) {
    StoreFile* sf = rm_open_slot(rm_id_slot(id));
    StoreDirEntry e;
    if (!sf || !rmdir_entry(sf, rm_id_number(id), &e, nullptr)) return 0;
    return static_cast<int32_t>(expanded ? e.expanded_size : e.stored_size);
}

int rm_prefetch_object(uint32_t id) {
    StoreFile* sf = rm_open_slot(rm_id_slot(id));
    StoreDirEntry e;
    if (!sf || !rmdir_entry(sf, rm_id_number(id), &e, nullptr)) return 0;
    LoadedObject* lo = rmobj_at(rmobj_find(id));
    if (lo && lo->block && !mem_is_discarded(lo->block)) return 1;
    if (!sf->file) return 1;
    // A damaged entry's range is never asked for; its load would fail.
    if (e.stored_size && rmfmt_check_place(e, sf->logical_end)) {
        rm_error = RM_ERR_DAMAGED;
        return 0;
    }
    if (fs_prefetch(sf->file, static_cast<int32_t>(e.offset), static_cast<int32_t>(e.stored_size)) != 0) {
        rm_error = FS_ERR_BAD_POSITION;
        return 0;
    }
    return 1;
}

int32_t rm_get_memory_used() { return rm_memory_used; }

int rm_is_store_file(int slot, FileSpec* spec) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf || !sf->file || !sf->spec || !spec || !fsp_equal(sf->spec, spec)) return 2;
    return (sf->flags & RM_SF_READ_ONLY) ? 0 : 1;
}

FsHandle rm_get_file(int slot) {
    StoreFile* sf = rm_open_slot(slot);
    return sf ? sf->file : 0;
}

int rm_is_read_only(int slot) {
    StoreFile* sf = rm_open_slot(slot);
    return sf && (sf->flags & RM_SF_READ_ONLY) ? 1 : 0;
}

int32_t rm_get_end(int slot) {
    StoreFile* sf = rm_open_slot(slot);
    return sf ? sf->end_at_open : -1;
}

int32_t rm_get_entry_count(int slot) {
    StoreFile* sf = rm_open_slot(slot);
    return sf ? rmdir_count(sf) : 0;
}

int32_t rm_get_free_space(int slot) {
    StoreFile* sf = rm_open_slot(slot);
    return sf && sf->file ? fs_get_open_free_space(sf->file) : -1;
}

uint16_t rm_get_flags(int slot) {
    StoreFile* sf = rm_open_slot(slot);
    return sf ? sf->flags : 0;
}

int rm_get_header(int slot, StoreHeader* out) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf) return RM_ERR_FAILED;
    *out = sf->header;
    return RM_OK;
}

// ---- references ---------------------------------------------------------------------------

void rm_ref_init(ObjectRef* ref) { *ref = ObjectRef{}; }
void rm_ref_init_id(ObjectRef* ref, uint32_t id, uint16_t type) { rm_ref_set(ref, id, type); }
void rm_ref_set(ObjectRef* ref, uint32_t id, uint16_t type) {
    ref->valid = 1;
    ref->id = id;
    ref->type = type;
}
void rm_ref_set_any(ObjectRef* ref, uint32_t id) { rm_ref_set(ref, id, RM_TYPE_ANY); }
void rm_ref_clear(ObjectRef* ref) { rm_ref_init(ref); }

int rm_ref_set_new(ObjectRef* ref, int slot, uint16_t type) {
    StoreFile* sf = rm_open_slot(slot);
    if (!sf) return rm_error = RM_ERR_NO_NUMBER;
    for (uint32_t n = 2; n <= 0xFFFF; ++n) {
        StoreDirEntry e;
        if (!rmdir_entry(sf, n, &e, nullptr)) {
            rm_ref_set(ref, rm_make_id(slot, n), type);
            return RM_OK;
        }
    }
    return rm_error = RM_ERR_NO_NUMBER;
}
