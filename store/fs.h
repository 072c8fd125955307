// The file layer: one table of open files over disk files, memory files
// (contents held by a MemoryFileSpec) and host files (streamed by the web
// host), with positioned reads and writes; operations on files by spec;
// file kinds by extension; folder listings and searches.
//
// Results: operations report through the platform's last-error value and
// their result.  The layer's own codes share that value: 2 not found or bad
// handle, 5 access denied, 8 no memory or no free slot, 108 refused, 112 no
// room, 160 bad position, 1005 volume not reachable, 1117 host read failed,
// 1118 name not usable, 8020 refused in non-trusting mode.
//
// Trust: while the host link answers non-trusting, every write to a disk
// file is refused with 8020 -- opening for writing, writing, changing the
// size, creating, deleting, renaming and making folders.  Memory and host
// files are not disk files and pass.
#pragma once
#include <cstdint>

#include "platform/sys/file.h"
#include "store/fspec.h"

constexpr int FS_ERR_NOT_FOUND = 2;
constexpr int FS_ERR_ACCESS = 5;
constexpr int FS_ERR_NO_MEMORY = 8;
constexpr int FS_ERR_REFUSED = 108;
constexpr int FS_ERR_NO_ROOM = 112;
constexpr int FS_ERR_BAD_POSITION = 160;
constexpr int FS_ERR_UNREACHABLE = 1005;
constexpr int FS_ERR_HOST_READ = 1117;
constexpr int FS_ERR_BAD_NAME = 1118;
constexpr int FS_ERR_UNTRUSTED = 8020;

// Open modes.  A mode with bit 8 set opens for reading (a piece bound to
// the program file is opened that way).
constexpr int FS_MODE_READ = 0;
constexpr int FS_MODE_WRITE = 1;
constexpr int FS_MODE_READ_WRITE = 2;
constexpr int FS_MODE_READ_WRITE_3 = 3;
constexpr int FS_MODE_READ_FLAG = 8;

// Kinds of open file.
constexpr uint32_t FS_SLOT_FREE = 0;
constexpr uint32_t FS_SLOT_DISK = 1;
constexpr uint32_t FS_SLOT_MEMORY = 2;
constexpr uint32_t FS_SLOT_HOST = 3;

constexpr int FS_SLOT_COUNT = 100;   // slot 0 is never handed out

// A file handle: the pair {slot number, 0} as one value, slot in the low
// word; 0 means failure.
using FsHandle = uint64_t;
inline uint32_t fs_handle_slot(FsHandle h) { return static_cast<uint32_t>(h); }

int fs_set_error(int code);
int fs_take_last_error();

int fs_init();
void fs_free();

// ---- open files ---------------------------------------------------------------------

FsHandle fs_open(FileSpec* spec, int mode);
void fs_close(FsHandle h);
int32_t fs_seek(FsHandle h, int32_t offset, int method);
int32_t fs_read_at(FsHandle h, void* buffer, int32_t count, int method, int32_t offset);
int32_t fs_write_at(FsHandle h, const void* data, int32_t count, int method, int32_t offset);
int32_t fs_set_size(FsHandle h, int32_t size);
int32_t fs_get_open_size(FsHandle h);
int32_t fs_get_open_free_space(FsHandle h);
int fs_prefetch(FsHandle h, int32_t offset, int32_t length);
int fs_range_ready(FsHandle h, int32_t offset, int32_t length);
int fs_flush(FsHandle h);
// The last-write time of a disk file; 1 when it was read or set, 0 for
// other kinds and on failure.
int fs_get_file_time(FsHandle h, pf::FILETIME* time);
int fs_set_file_time(FsHandle h, const pf::FILETIME* time);
// The kind of an open file's slot (FS_SLOT_*), FS_SLOT_FREE when unknown.
uint32_t fs_open_kind(FsHandle h);
// Slots in use (for leak checks).
int fs_open_count();

// ---- files by spec --------------------------------------------------------------------

int32_t fs_get_file_size(FileSpec* spec);
int fs_file_exists(FileSpec* spec);
int fs_create_file(FileSpec* spec);
int fs_delete(FileSpec* spec);
int fs_rename(FileSpec* spec, FileSpec* new_spec);
int fs_create_folders(FileSpec* spec);
int fs_is_write_protected(FileSpec* spec);
int fs_volume_reachable(FileSpec* spec);
uint32_t fs_get_drive_type(FileSpec* spec);
int fs_prepare_removable(FileSpec* spec, int create_folders, int create_file);
// A new empty file in the folder of the spec's file, under a free
// temporary name, as a new spec in *out (the caller releases it); 0 or an
// error.  Writers fill it and then put it in place with fs_replace, so that
// a failed write never costs the file it was to replace.
int fs_create_temp_beside(FileSpec* spec, FileSpec** out);
// Moves a disk file onto another, replacing the target in one step when it
// exists; 0 or an error (the target is then as it was).
int fs_replace(FileSpec* from, FileSpec* to);

// ---- listings, folders and searches ------------------------------------------------------

int fs_find_first(FileSpec* folder, int ignored, const char* pattern);
int fs_find_first_name(FileSpec* spec, int ignored);
int fs_find_next(FileSpec* out, int* is_folder);
// Ends the listing before its last entry, so that a caller that stops
// early leaves no search open.
void fs_find_end();
int fs_get_current_folder(char drive, FileSpec* out);
int fs_set_current_folder(FileSpec* spec);
int fs_get_program_path(FileSpec* out);
int fs_get_program_folder(FileSpec* out);
int fs_find_on_search_path(FileSpec* spec, const char* list, FileSpec** out);
int fs_locate_file(FileSpec* spec, FileSpec** out);

// ---- kinds ------------------------------------------------------------------------------

int fs_kind_by_extension(FileSpec* spec);

// ---- other players --------------------------------------------------------------------

// 32 (sharing violation) when another player has the file open, else 0;
// 1118 for an unusable name; 0 for Internet specs.
int fs_is_open_elsewhere(FileSpec* spec, int zero_counts);
// How the other players are asked: the query gets the file's path and the
// zero-counts flag and answers 1 when a player's main window (class
// "LMWMainClass") answers message 1036 with low word 1 (or 0 while the flag
// is set).  By default every top-level window is asked through the window
// system; tests and hosts may put another query in (null restores it).
using FsOtherPlayersQuery = int (*)(const char* path, int zero_counts);
void fs_set_other_players_query(FsOtherPlayersQuery query);
// As fs_is_open_elsewhere, but a holder gets a bounded time (2 s) to let
// the file go before the answer stands: a player whose host has just died
// is still saving, and a relaunch at once would otherwise be refused.
int fs_is_open_elsewhere_after_wait(FileSpec* spec, int zero_counts);
// The bound of that wait (tests shorten it).
void fs_set_ending_holder_wait(unsigned ms);

// The kind the extension table gives an extension text (11 when no row
// holds it), without looking at the file.
int fs_kind_from_extension_text(const char* extension);
