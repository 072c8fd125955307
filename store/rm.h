// The object store: numbered objects of typed binary data kept in store
// files (pieces, libraries, the user record file), loaded on demand into
// movable blocks, shared between users and cached on a least-recently-used
// list under a count limit and the memory budget.  Up to 25 stores are open
// at once, one per slot; an object is named by (slot << 16) | number.
//
// The last error: every operation sets it (0 on success); operations that
// return a block return null on failure and leave the code there.
#pragma once
#include <cstdint>

#include "shell/mem.h"
#include "store/fs.h"
#include "store/fspec.h"

// ---- error codes ----------------------------------------------------------------------
constexpr int RM_OK = 0;
constexpr int RM_ERR_NO_MEMORY = 8;
constexpr int RM_ERR_DISK_FULL = 112;
constexpr int RM_ERR_DAMAGED = 5000;
constexpr int RM_ERR_TOO_OLD = 5001;
constexpr int RM_ERR_NO_NUMBER = 5003;
constexpr int RM_ERR_WRONG_TYPE = 5004;
constexpr int RM_ERR_SHORT_READ = 5006;
constexpr int RM_ERR_TOO_NEW = 5009;
constexpr int RM_ERR_TEXT_FILE = 5013;
constexpr int RM_ERR_COMPACT = 5014;
constexpr int RM_ERR_FAILED = 8006;
// A write to an object whose new block the system had already discarded.
constexpr int RM_ERR_DISCARDED = 8004;

// ---- slots and flags --------------------------------------------------------------------
constexpr int RM_SLOT_COUNT = 25;
constexpr int RM_SLOT_DOWNLOADS = 22;
constexpr int RM_SLOT_USER_RECORDS = 23;

// Open flags of rm_open_store.
constexpr int RM_OPEN_WRITABLE = 1;
constexpr int RM_OPEN_WRITE_THROUGH = 2;
constexpr int RM_OPEN_CREATE = 4;
constexpr int RM_OPEN_REWRITE_IN_PLACE = 8;
constexpr int RM_OPEN_NO_CHANGE_MARK = 0x10;

// StoreFile flags.
constexpr uint16_t RM_SF_OPEN = 1;
constexpr uint16_t RM_SF_READ_ONLY = 2;
constexpr uint16_t RM_SF_MODIFIED = 4;
constexpr uint16_t RM_SF_WRITE_THROUGH = 8;
constexpr uint16_t RM_SF_WRITTEN = 0x10;
constexpr uint16_t RM_SF_IN_PLACE = 0x80;

// Object types: typed records 1-42 and 50-62; raw data 0xFFFD-0xFFFF
// (0xFFFF = untyped, and "any type" in requests).
constexpr uint16_t RM_TYPE_ANY = 0xFFFF;

// ---- the bytes on disk --------------------------------------------------------------------
constexpr int RM_HEADER_SIZE = 74;
constexpr int RM_ENTRY_SIZE = 30;
constexpr int RM_COMPACT_SIZE = 10;
constexpr uint16_t RM_FLAG_COMPACT = 2;

// The store header, in this program's byte order.
struct StoreHeader {
    uint32_t version = 0;
    uint32_t end_offset = 0;
    uint32_t data_size = 0;
    uint32_t dir_size = 0;
    uint32_t entry_count = 0;
    uint32_t dir_offset = 0;
    uint32_t free_bytes = 0;
    uint32_t used_bytes = 0;
    uint16_t must_be_zero = 0;
    uint8_t reserved1[20] = {};
    uint16_t flags = 0;
    uint8_t byte_order = 0;
    uint8_t reserved2[17] = {};
};

// One directory entry as held in memory (30 bytes when stored).
struct StoreDirEntry {
    uint32_t number = 0;
    uint16_t type = 0;
    uint16_t format = 0;
    uint32_t stored_size = 0;
    uint32_t expanded_size = 0;
    uint16_t compression = 0;
    uint8_t byte_order = 0;
    uint8_t reserved0 = 0;
    uint32_t reserved1 = 0;
    uint32_t offset = 0;
    uint16_t flags = 0;
};
// Entry flags.
constexpr uint16_t RM_ENTRY_NEW_SPACE = 1;     // space allocated since open or last save
constexpr uint16_t RM_ENTRY_NO_THROUGH = 2;    // never written through at once

// ---- object references ------------------------------------------------------------------
struct ObjectRef {
    uint32_t valid = 0;
    uint16_t type = RM_TYPE_ANY;
    uint32_t id = 0;
};
inline uint32_t rm_make_id(int slot, uint32_t number) {
    return (static_cast<uint32_t>(slot) << 16) | (number & 0xFFFF);
}
inline int rm_id_slot(uint32_t id) { return static_cast<int>(id >> 16); }
inline uint32_t rm_id_number(uint32_t id) { return id & 0xFFFF; }

void rm_ref_init(ObjectRef* ref);
void rm_ref_init_id(ObjectRef* ref, uint32_t id, uint16_t type);
void rm_ref_set(ObjectRef* ref, uint32_t id, uint16_t type);
void rm_ref_set_any(ObjectRef* ref, uint32_t id);
void rm_ref_clear(ObjectRef* ref);
int rm_ref_set_new(ObjectRef* ref, int slot, uint16_t type);

// ---- start-up, opening, loading ---------------------------------------------------------------

// The header callback: reads (operation 0), rewrites in place (1) or
// writes at the file's end (2) the version header and gives the base
// offset of the store header.  ver_store_header is the usual one.
using RmHeaderCallback = int (*)(int operation, FsHandle file, int32_t* base, uint32_t argument,
                                 int32_t* level);

int rm_startup();     // 0, or 8
void rm_close_all();

int rm_last_error();
int rm_open_store(FileSpec* spec, int slot, int flags, RmHeaderCallback callback, uint32_t argument,
                  int accept_empty);
int rm_close_store(int slot);
MemHandle rm_load_object(uint32_t id);
MemHandle rm_copy_object(uint32_t id);
void rm_unlock_object(uint32_t id, int all);
MemHandle rm_get_loaded_block(uint32_t id);
// A count that moves whenever a loaded object's block is freed or replaced
// (or its entry dropped): one who keeps a loaded block's handle need look
// it up again only when the count has moved since it last looked.
// Read inline: modules ask on every access to a block they keep.
extern uint32_t rm_loaded_change_count;
inline uint32_t rm_loaded_changes() { return rm_loaded_change_count; }
int rm_replace_loaded_block(uint32_t id, MemHandle block);
int32_t rm_get_object_size(uint32_t id, int expanded);
int rm_prefetch_object(uint32_t id);
int32_t rm_get_memory_used();
int rm_is_store_file(int slot, FileSpec* spec);
FsHandle rm_get_file(int slot);
int rm_is_read_only(int slot);
int32_t rm_get_end(int slot);
int32_t rm_get_entry_count(int slot);
int32_t rm_get_free_space(int slot);
// The state flags of a slot (RM_SF_*), 0 when free.
uint16_t rm_get_flags(int slot);
// A copy of a slot's header as held in memory; 0 when the slot is open.
int rm_get_header(int slot, StoreHeader* out);

// ---- the LRU cache --------------------------------------------------------------------------
void rmlru_set_limit(int n);
int rmlru_get_limit();
int rmlru_get_count();
int32_t rmlru_get_cached_size();
int rmlru_purge(int count, int slot, int discarded_only, int32_t allowance);
int rmlru_purge_object(uint32_t id);
int rmlru_purge_discarded();
int rmlru_purge_all();
int rmlru_purge_some();
// Users of a loaded object; -1 when it is not in the table.
int rm_get_users(uint32_t id);
// 1 when the object is loaded with changes not yet written: the next save
// writes its loaded block (whatever that block then holds).
int rm_is_changed(uint32_t id);
// Loaded-object table entries in use (home and overflow).
int rm_get_table_count();

// Caches outside the store that share the memory budget (the asset-media
// cache and the bitmap cache).  bytes: bytes held; oldest_use: use time of
// the least recently used item; release: free that many bytes.
struct RmOuterCache {
    int32_t (*bytes)() = nullptr;
    uint32_t (*oldest_use)() = nullptr;
    void (*release)(int32_t bytes) = nullptr;
};
constexpr int RM_CACHE_MEDIA = 0;
constexpr int RM_CACHE_BITMAPS = 1;
void rm_set_outer_cache(int which, const RmOuterCache* cache);

// Converts a typed record (types 1-42, 50-62) of the other byte order to
// this program's order in place; 0 or an error code.  Without a converter
// such an object cannot be loaded (8006).
using RmRecordSwapper = int (*)(uint16_t type, uint8_t* data, int32_t size);
void rm_set_record_swapper(RmRecordSwapper swapper);

// ---- writing, saving, closing ---------------------------------------------------------------
int rm_store_object(uint32_t id, uint16_t type, MemHandle block, int32_t size);
int rm_reserve_object(ObjectRef* ref, int32_t size);
int rm_delete_object(uint32_t id);
uint32_t rm_new_object(ObjectRef* ref);
int rm_save_store(int slot, int compaction);
int rm_save_store_as(int slot, FsHandle target, int switch_to_target);

// ---- directory ---------------------------------------------------------------------------------
// Index of the entry with that number, or -(insertion index) - 1.
int32_t rmdir_find(int slot, uint32_t number);
// The lowest number from `from` on that no entry has; 0 when none is left.
uint32_t rmdir_first_free(int slot, uint32_t from);
int rmdir_get(int slot, int32_t index, StoreDirEntry* out);
int rmdir_put(int slot, int32_t index, const StoreDirEntry* entry);
int rmdir_insert(int slot, int32_t index, const StoreDirEntry* entry);
int rmdir_remove(int slot, int32_t index);
using RmDirCallback = int (*)(uint32_t id, void* argument, const StoreDirEntry* entry);
int rmdir_enumerate(int slot, RmDirCallback callback, void* argument);

// ---- holes ---------------------------------------------------------------------------------------
struct RmHole {
    int32_t offset = 0;
    int32_t size = 0;
};
int rmhole_new(int slot);
int32_t rmhole_take(int slot, int32_t size);
void rmhole_give(int slot, int32_t offset, int32_t size);
void rmhole_remove(int slot, int32_t index);
int32_t rmhole_count(int slot);
int rmhole_get(int slot, int32_t index, RmHole* out);

// ---- crash simulation for tests -------------------------------------------------------------------
// After `writes` more changes to files (writes, size changes, deletions)
// every further change fails as if the machine had stopped; -1 turns the
// simulation off.  Reads still work.
void rm_test_crash_after(int32_t writes);
// After `writes` more changes to files the process kills itself (SIGKILL)
// in place of the next change, as a machine or a user would stop it; -1
// turns it off.  Only for a child process that a test forked.
void rm_test_kill_after(int32_t writes);
// Flushes the store has asked of the file layer so far (tests, benchmarks).
int64_t rm_test_flush_count();
