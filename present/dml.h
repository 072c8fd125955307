// Display lists: variable-size records packed one after another in one
// movable block.  The block starts with a zero word, each record starts with
// its u16 length and is followed by a copy of that length (so the list can
// be walked both ways without an index), and a zero word ends it.  Record
// order is stacking order, bottom first.  Ids come from one counter for the
// whole process, starting at 1, and are never reused.
//
// Records are raw bytes: they are copied, moved and saved as they are, so
// they hold no pointers.  Walking and searching need the list locked
// (dml_lock); record pointers stay valid until the list next grows or is
// unlocked for the last time.
#pragma once
#include <cstdint>

#include "shell/mem.h"

// An insert in place (dml_insert_copy): the list just before it, at stamp
// `from_stamp` and base stamp `from_base`, had `size` bytes (the record
// with its trailing copy) put in at offset `at`, its bytes from `at` on
// moving up by `size`.  An index that stood at that list follows the insert
// instead of building itself again.  from_base is 0 for none.
struct DmlInsert {
    uint64_t from_stamp = 0;
    uint64_t from_base = 0;
    uint32_t at = 0;
    uint32_t size = 0;
};

struct DisplayList {
    MemHandle block = 0;
    uint8_t* base = nullptr;   // while locked
    uint32_t used = 0;         // bytes in use, terminator included
    int16_t lock = 0;          // nesting depth of dml_lock
    // Changes, to a value no list had before, whenever a record is added
    // or removed (and when the list is cleared), so that an index kept
    // beside the list knows whether its record offsets still hold.  It is
    // never stored: a header read back from a record starts at 0.
    uint64_t stamp = 0;
    // The stamp of the latest change that was not an append at the end:
    // while it holds, every record below the old end is where it was, so
    // an index need only read the records appended since.  Never stored.
    uint64_t base_stamp = 0;
    // The latest insert in place, while it is the latest change other
    // than an append (see DmlInsert).
    DmlInsert inserted{};
};

// The longest record a list takes: the backward step reads the trailing
// copy as a signed 16-bit value, and lengths are even.
constexpr uint16_t DML_MAX_RECORD = 32766;
// A record starts with its u16 length and its u32 id.
constexpr uint16_t DML_MIN_RECORD = 6;

// A list header embedded in a record (a group's member list) is 16 bytes:
// u32 block, u32 0, u32 used, i16 lock count, u16 0.
constexpr int DML_HEADER_SIZE = 16;
void dml_read_header(const uint8_t* p, DisplayList* out);
void dml_write_header(const DisplayList& list, uint8_t* p);

// Where dml_find_deep finds a group: the record's u32 handler id at offset
// 6, and the group's member list header at offset 50.
constexpr int DML_OFF_HANDLER = 6;
constexpr int DML_OFF_GROUP_MEMBERS = 50;
constexpr uint32_t DML_GROUP_HANDLER_ID = 6;

int dml_clear_header(DisplayList* list);
MemHandle dml_init(DisplayList* list);
void dml_free(DisplayList* list);
uint8_t* dml_lock(DisplayList* list);
void dml_unlock(DisplayList* list);

uint8_t* dml_first(const DisplayList* list);
uint8_t* dml_last(const DisplayList* list);
uint8_t* dml_next(uint8_t* record);
uint8_t* dml_prev(uint8_t* record);
uint8_t* dml_find(const DisplayList* list, uint32_t id);
uint8_t* dml_find_deep(const DisplayList* list, uint32_t id);

// Both answer the new record's id, or 0 with nothing changed when the block
// cannot grow or the record's length is 0, below 6 or (rounded to even)
// over DML_MAX_RECORD.  An odd length is rounded up in the caller's record.
uint32_t dml_append_copy(DisplayList* list, uint8_t* record);
uint32_t dml_insert_copy(DisplayList* list, uint32_t before_id, uint8_t* record);

// n bytes of record space at the end, framed; the list is left locked one
// level deeper.  Null when the block cannot grow or n is out of range.
uint8_t* dml_append_space(DisplayList* list, uint32_t n);
int dml_grow(DisplayList* list, uint32_t n);
void dml_remove(DisplayList* list, uint32_t offset, uint32_t count);

uint32_t dml_next_id();
// A stamp no list has had yet (see DisplayList::stamp).
uint64_t dml_new_stamp();
// Gives the list a new stamp for a change other than an append at the end
// (its records moved, went or were replaced).
void dml_restamp(DisplayList* list);
void dml_set_next_id(uint32_t value);

inline uint16_t dml_rec_length(const uint8_t* rec) { return mem_get_u16(rec); }
inline uint32_t dml_rec_id(const uint8_t* rec) { return mem_get_u32(rec + 2); }
