// Internals shared by the object store's modules.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "platform/sys/file.h"
#include "store/rm.h"

// A write of a save held back until the journal holding the bytes it
// replaces is on disk.
struct RmPendingWrite {
    int64_t offset;
    std::vector<uint8_t> bytes;
};

// The state of one slot.
struct StoreFile {
    uint16_t flags = 0;
    uint8_t more_flags = 0;          // bit 0: stored objects are not marked changed
    int16_t slot = 0;                // 0 = free
    FsHandle file = 0;
    FileSpec* spec = nullptr;        // our copy of the file's spec (disk files), for the journal
    int32_t end_at_open = 0;
    int32_t logical_end = 0;
    uint16_t last_number = 0;
    int32_t last_index = -1;
    StoreHeader header;
    MemHandle dir = 0;
    uint32_t dir_generation = 0;     // new with every change of the directory (0: none made yet)
    int32_t base = 0;
    RmHeaderCallback callback = nullptr;
    uint32_t cb_arg = 0;
    int32_t level = 0;
    std::vector<RmHole> holes;
    int32_t growth = 4096;
    pf::FILETIME time;
    int32_t dir_capacity = 0;
    // In memory the directory's spare room lies before its last dir_tail
    // entries rather than after them all (see rmdir.cpp); 0 when the
    // entries stand together at the block's start, as they are stored.
    int32_t dir_tail = 0;
    int32_t dir_place_size = 0;        // bytes at header.dir_offset that the directory owns
    // The save journal: the original bytes of every range a save changes.
    FsHandle jfile = 0;
    int64_t jorig = 0;                 // the file's size when the journal began
    int64_t jpos = 0;                  // where the next record goes
    std::map<int64_t, int64_t> jcovered;   // ranges already journalled: start -> end, disjoint
    bool jdirty = false;               // records appended since the journal was last flushed
    bool jbatch = false;               // a save runs: its store writes wait in jpending
    std::vector<RmPendingWrite> jpending;   // in the order they were made
    int64_t jpending_bytes = 0;
};

extern StoreFile rm_slots[RM_SLOT_COUNT + 1];
extern int rm_error;
constexpr uint8_t RM_MORE_NO_CHANGE_MARK = 1;

StoreFile* rm_open_slot(int slot);   // null unless 1..25 and open
inline bool rm_is_compact(const StoreFile* sf) { return (sf->header.flags & RM_FLAG_COMPACT) != 0; }
inline bool rm_writable(const StoreFile* sf) { return sf->file && !(sf->flags & RM_SF_READ_ONLY); }

// ---- byte layouts (rmfmt.cpp) -----------------------------------------------------------------
void rmfmt_read_header(const uint8_t* p, StoreHeader* h);
void rmfmt_write_header(const StoreHeader& h, uint8_t* p);
void rmfmt_swap_header(StoreHeader* h);
void rmfmt_read_entry(const uint8_t* p, StoreDirEntry* e);
void rmfmt_write_entry(const StoreDirEntry& e, uint8_t* p);
void rmfmt_read_compact(const uint8_t* dir, uint32_t number, StoreDirEntry* e);
// The header checks of an open, in their order: 0, 5001, 5009 or 5000.
// On success the directory offset of versions 2 and 3 is filled in.
int rmfmt_check_header(StoreHeader* h, int64_t base, int64_t file_size);
// Turns the raw directory bytes into the in-memory form: 30-byte entries
// for full and old directories, the compact records as they are.  `raw`
// has h.dir_size bytes; the result is a new block or 0 with the error.
MemHandle rmfmt_build_directory(const StoreHeader& h, int32_t prefix, bool other_order, const uint8_t* raw,
                                int* error);
// The entry checks of an open against the end offset: 0 or 5000.
int rmfmt_check_entries(const StoreHeader& h, const uint8_t* dir);
// The order of a full directory read as written: numbers rising, 16 bits, not 0.
int rmfmt_check_order(const StoreHeader& h, const uint8_t* dir);
// Checks of one object's entry before its bytes are used: the stored
// bytes lie inside [0, end) (place), and the expanded size it claims is
// not negative nor, when deflated, beyond what deflate can give (claims).
// 0 or 5000.
int rmfmt_check_place(const StoreDirEntry& e, int64_t end);
int rmfmt_check_claims(const StoreDirEntry& e);

// ---- loaded objects (rmobj.cpp) ---------------------------------------------------------------
struct LoadedObject {
    uint32_t id = 0;
    MemHandle block = 0;
    uint8_t flags = 0;
    uint8_t users = 0;
    uint16_t chain = 0;
    uint16_t lru_next = 0;
    uint16_t lru_prev = 0;
    int32_t size = 0;                // bytes counted in the memory total
    uint32_t dir_generation = 0;     // its store's directory generation when its number was last found there
};
constexpr uint8_t RM_LO_CHANGED = 1;
constexpr uint8_t RM_LO_RESERVED = 2;
constexpr uint8_t RM_LO_ON_LRU = 4;

extern int32_t rm_memory_used;
void rmobj_reset();
uint16_t rmobj_find(uint32_t id);
uint16_t rmobj_add(uint32_t id, MemHandle block, int32_t size);
LoadedObject* rmobj_at(uint16_t index);
void rmobj_remove(uint16_t index);
void rmobj_free(uint16_t index);          // frees block and entry, lowers the total
void rmobj_changed();                     // a loaded block was freed or replaced (rm_loaded_changes)
void rmlru_unlink(uint16_t index);
void rmlru_append(uint32_t id);
void rmobj_free_slot(int slot, bool unused_only);
void rmobj_budget(int32_t expanded);
// The next table entry of a slot after `after` (0 to start); 0 at the end.
uint16_t rmobj_next_of_slot(int slot, uint16_t after);

// ---- directory (rmdir.cpp) ---------------------------------------------------------------------
int32_t rmdir_count(const StoreFile* sf);
bool rmdir_entry(StoreFile* sf, uint32_t number, StoreDirEntry* out, int32_t* index);
// Whether rmdir_entry would find the number, without reading its entry.
bool rmdir_has(StoreFile* sf, uint32_t number);
// Notes a change of the store's directory (opened, replaced, or an entry
// put, inserted or removed): what was found in it before must be searched
// for again.
void rmdir_changed(StoreFile* sf);
void rmdir_set(StoreFile* sf, int32_t index, const StoreDirEntry& e);
// Brings the entries together at the start of the directory block, in
// their stored layout, for code that reads the block whole.
void rmdir_close_gap(StoreFile* sf);

// ---- holes (rmhole.cpp) -------------------------------------------------------------------------
void rmhole_build(StoreFile* sf, int32_t prev_offset, int32_t prev_size);
int32_t rmhole_take_sf(StoreFile* sf, int32_t size);
void rmhole_give_sf(StoreFile* sf, int32_t offset, int32_t size);

// ---- file access (rmio.cpp) ----------------------------------------------------------------------
// Reads exactly `count` bytes: 0, the file layer's error or 5006.
int rmio_read(FsHandle f, int64_t offset, void* buffer, int32_t count);
int rmio_write(FsHandle f, int64_t offset, const void* data, int32_t count);
int rmio_set_size(FsHandle f, int64_t size);
int rmio_flush(FsHandle f);
int rmio_delete(FileSpec* spec);
bool rmio_crashed();

// ---- the save journal (rmjrnl.cpp) ----------------------------------------------------------------
int rmjrnl_begin(StoreFile* sf);
int rmjrnl_before_write(StoreFile* sf, int64_t offset, int64_t count);
int rmjrnl_commit(StoreFile* sf);
void rmjrnl_abandon(StoreFile* sf);
int rmjrnl_recover(FileSpec* spec);
bool rmjrnl_active(const StoreFile* sf);
// A save's writes are held until rmjrnl_drain, which flushes the journal
// once and then makes them; the save drains before it reads the file back
// and at its end, so a save flushes a fixed number of times.
void rmjrnl_batch_begin(StoreFile* sf);
int rmjrnl_hold(StoreFile* sf, int64_t offset, const void* data, int32_t count);
int rmjrnl_drain(StoreFile* sf);
int rmjrnl_batch_end(StoreFile* sf);
// Writes to the store's file (journalled while a save runs).
int rmio_store_write(StoreFile* sf, int64_t offset, const void* data, int32_t count);
int rmio_store_set_size(StoreFile* sf, int64_t size);

// ---- writing (rmwrite.cpp) --------------------------------------------------------------------------
int rmw_write_object(StoreFile* sf, ObjectRef* ref, MemHandle block, int32_t size, int mode);
int rmw_grow(StoreFile* sf, int32_t n);
int rmw_write_directory(StoreFile* sf);
// Deflates `data` when the entry's type asks for it and it gets smaller.
int rmw_prepare(const StoreFile* sf, uint16_t type, const uint8_t* data, int32_t size, MemHandle* packed,
                int32_t* packed_size, uint16_t* compression);
