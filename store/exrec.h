// The user record file: one writable store per piece and user (extension
// "rec", type "WSTU", store slot 23) holding everything a run remembers
// between sessions.  Its objects are records of type 0xFFFE: record 1 is
// the state directory of the module-state table, records 2 and up belong
// to the modules that made them.  Record and item operations report store
// errors through one reporter.
#pragma once
#include <cstdint>

#include "shell/mem.h"
#include "store/fspec.h"
#include "store/fg.h"
#include "store/rm.h"

constexpr uint16_t EXREC_TYPE = 0xFFFE;
constexpr uint16_t EXREC_DIRECTORY = 1;   // the state directory
constexpr int32_t EXREC_MIN_FREE = 10240; // bytes a volume needs before the file is opened

// The record file's slot: 23 while it is open, else 0.
uint16_t exrec_slot();
// The id of a record: (slot << 16) | number.
uint32_t exrec_key(uint16_t number);

// Opens the file `spec` (created when missing), or a store without a disk
// file when spec is null.  Returns the store's last error.  A damaged file
// is left as it is and its error returned (see exrec_is_damage): the caller
// keeps it aside (exrec_keep_damaged) before anything starts a new one.
int exrec_open(FileSpec* spec, int unused);
// 1 for an error of a file's own contents (the 5000 family): a damaged,
// foreign or unreadable store, or a record that cannot be read back.
int exrec_is_damage(int error);
// Moves a damaged record file aside, beside it, as "<name>.damaged.<ext>",
// else "<name>.damaged-2.<ext>", "-3" and on: the first name not in use, so
// that an earlier kept file is never written over.  0 with the new name in
// *kept (a new spec, when kept is not null), or the error; the file is
// then where it was.
int exrec_keep_damaged(FileSpec* spec, FileSpec** kept);
void exrec_close();
// Closes the file and forgets the save folder and the remembered name
// (program shut-down).
void exrec_reset();
int exrec_flush();
// Redirects flushing into another folder (null clears the redirection).
void exrec_set_save_folder(FileSpec* folder);
int exrec_is_memory_only();

uint16_t exrec_new_record();
int exrec_delete_record(uint16_t number);
MemHandle exrec_load_record(uint16_t number);
void exrec_release_record(uint16_t number);
// A module's end of its one record: gives up its use and, when the run is
// deleted (`and_delete`), the record too; nothing for record 0.
void exrec_drop_record(uint16_t number, int and_delete);
int exrec_store_record(uint16_t number, MemHandle block, int32_t size);
// `block` while the store still holds it as record `number`'s loaded block,
// else 0.  A module keeps its record's block between calls, but another
// module whose saved state names the same record (a damaged or foreign
// state may name any) can delete the record or store other contents in
// it; the store then frees the block, and its handle is in time given to
// some other block.  *checked keeps what the store's count of freed and
// replaced blocks was at the last look (0 when the module has just taken
// the block), so the record is looked up again only after that count moved.
MemHandle exrec_look_held(uint16_t number, MemHandle block, uint32_t* checked);
inline MemHandle exrec_held_block(uint16_t number, MemHandle block, uint32_t* checked) {
    return !block || *checked == rm_loaded_changes() ? block : exrec_look_held(number, block, checked);
}
// Bytes of a record as stored (0 when the file is closed or it is missing).
int32_t exrec_record_size(uint16_t number);

uint32_t exrec_get_item(uint16_t number, uint16_t tag, void* buffer, uint32_t size);
int exrec_put_item(uint16_t number, uint16_t tag, const void* data, uint32_t length);
uint8_t* exrec_lock_item(uint16_t number, uint16_t tag, uint16_t* length);
void exrec_unlock_item(uint16_t number, uint16_t tag, int changed, uint8_t* address);
int exrec_enumerate_items(uint16_t number, FgVisit callback, void* argument);

// Called with the store's last error after a failed record or item
// operation; the run layer installs the one that shows the fatal box.
using ExrecErrorReporter = void (*)(int error);
void exrec_set_error_reporter(ExrecErrorReporter reporter);
void exrec_report_error();
// The first store error a record or item operation met since the file was
// last opened; 0 when none.
int exrec_first_error();

// Names the record file after the piece.  A name that fits the path limit
// and holds only characters a file name may keeps it, with the record
// extension.  Any other name (longer, or a URL's with characters such as
// ':' or '?') becomes a prefix, cut between whole characters and %XX
// escapes, then "~" and 8 hex digits of a hash of the whole name, then the
// extension, within 255 bytes and the path limit; so no two pieces share a
// record file through a shortened name.  1118 when the folder leaves no room.
int exrec_make_name(FileSpec* spec, const char* piece_name);
int exrec_set_file_type(FileSpec* spec);

// Writes the store open in `slot` into a new file `target` (which must not
// be open in another player); on any failure the new file is deleted.
int close_write_store_file(FileSpec* target, int slot);
