// List values and the list store.  A list value (ValueType 5-9) refers to a
// shared, reference-counted list object registered in the process-wide
// store: bytes 2-5 of the value hold the store slot, 6-9 the object's id and
// 10-13 the store entry's stamp.  A value is a list only while the entry at
// its slot still holds that object with that stamp.
//
// The store also records who holds each list (variables and other lists),
// so that a change posts a notice for every variable that holds the list,
// directly or through nesting, and so that no list ever contains itself.
//
// Codes: 0 success, 8 out of memory, 8004 bad position, wrong kind, cycle
// or not a list, 8006 bad snapshot or no restore in progress, 8010 gone.
#pragma once
#include <cstdint>
#include <vector>

#include "script/ev.h"
#include "shell/flex.h"

constexpr int32_t LIST_MAX_ELEMENTS = 32767;

struct ListObject;
struct ElementTable;
struct ListTextJob;

// The operations every kind has, in this order.
struct ListOps {
    int (*text)(ListObject* list, ListTextJob* job);
    int (*items_text)(ListObject* list, ListTextJob* job);
    int (*item_text)(ListObject* list, ListTextJob* job, int32_t i, int more);
    int32_t (*find)(ListObject* list, int32_t from, int32_t to, const ScriptValue* value);
    int (*set_at)(ListObject* list, int32_t i, const ScriptValue* value);
    int (*put_at)(ListObject* list, int32_t i, ScriptValue* value, int* replaced);
    int (*get_at)(ListObject* list, int32_t i, ScriptValue* out);
    int32_t (*count)(ListObject* list);
    int (*init)(ListObject* list, int32_t n, const ScriptValue* value);
    int (*sort)(ListObject* list, int order);
    int32_t (*add_sorted)(ListObject* list, const ScriptValue* value);
    int (*insert_at)(ListObject* list, int32_t i, const ScriptValue* value);
    int (*append)(ListObject* list, const ScriptValue* value);
    int (*delete_at)(ListObject* list, int32_t i);
    int (*next_list_item)(ListObject* list, int32_t* index, ScriptValue* out);
};

const ListOps* list_object_ops(const ListObject* list);
uint8_t list_object_kind(const ListObject* list);

// ---- the store -----------------------------------------------------------

int list_store_init();    // 1, or 0 when out of memory
void list_store_free();   // destroys every list still alive

// A new list of the kind, made by its init operation: `capacity` empty
// elements (property lists: as many empty names and values; rects and
// points: zero coordinates), with one reference, which `out` owns.  Null
// (and the empty value) when out of memory or when the store is full.
ListObject* list_value_new(uint8_t kind, int32_t capacity, ScriptValue* out);
uint32_t list_value_add_ref(const ScriptValue* value);   // new count; 0xFFFF when not a list
uint32_t list_value_release(ScriptValue* value);         // remaining count
ListObject* list_value_object(const ScriptValue* value);
int32_t list_value_is_current(const ScriptValue* value); // the slot, or 0
int32_t list_value_count(const ScriptValue* value);

// ---- operations on a list value -------------------------------------------

// A new NUL-terminated text block (0 on failure).  separator: 0 for the
// kinds' own separator texts, else that character and one blank.
MemHandle list_value_to_text(const ScriptValue* value, int default_format, uint32_t format, int escape,
                             char separator);
int list_value_append(const ScriptValue* list, const ScriptValue* value);
int list_value_insert_at(const ScriptValue* list, int32_t i, const ScriptValue* value);
int list_value_delete_at(const ScriptValue* list, int32_t i);
int32_t list_value_find(const ScriptValue* list, const ScriptValue* value, int in_values);
int list_value_get_at(const ScriptValue* list, int32_t i, ScriptValue* out);
int list_value_set_at(const ScriptValue* list, int32_t i, const ScriptValue* value);
// The interpreter's element access on linear lists when neither the value
// nor the element it meets owns anything (a number or symbol): the same
// results without the general copy and hold bookkeeping.  Each gives 1
// when it did the work (the set's code in *code), 0 when it did nothing
// and the caller takes the general operation.
int list_value_get_plain(const ScriptValue* list, int32_t i, ScriptValue* out);
int list_value_set_plain(const ScriptValue* list, int32_t i, const ScriptValue* value, int* code);
// The same on a linear list resolved once: a run that reads and sets
// elements of one list over and over resolves it again only when
// list_store_generation() has changed since, which it does whenever a list
// is destroyed (its object may then be gone); it is 0, which never
// matches, while a restore maps old slot numbers to new ones.
ListObject* list_value_linear(const ScriptValue* list);   // null: no live linear list
int list_linear_get_plain(ListObject* list, int32_t i, ScriptValue* out);
int list_linear_set_plain(ListObject* list, int32_t i, const ScriptValue* value, int* code);
// As list_linear_set_plain without the change notice: 2 when the list
// changed (the caller then owes list_value_changed of the list's slot),
// 1 when the element already held the value, 0 when nothing was done.
int list_linear_put_plain(ListObject* list, int32_t i, const ScriptValue* value);
// Its append (i just past the end), into the element table's data as the
// caller holds it: `base` and `have` from mem_peek and mem_get_size of the
// table's block, with nothing run since that could resize it.  2 when
// appended in place; 0 when the block would have to be resized, or it is
// no append, and the caller takes list_linear_put_plain.
int list_linear_append_known(ListObject* list, int32_t i, const ScriptValue* value, uint8_t* base, int64_t have);
int32_t list_linear_slot(const ListObject* list);
// The element table of a linear list, for a reader that copies one element
// at a time straight out of it (16-byte values, element 1 first).
const ElementTable* list_linear_elements(const ListObject* list);
uint32_t list_store_generation();
int list_value_put_at(const ScriptValue* list, int32_t i, ScriptValue* value, int* replaced);
int list_value_sort(const ScriptValue* list, int order);
int32_t list_value_add_sorted(const ScriptValue* list, const ScriptValue* value);
int list_value_add_prop(const ScriptValue* list, const ScriptValue* name, const ScriptValue* value);
int list_value_get_prop(const ScriptValue* list, const ScriptValue* name, ScriptValue* out);
int list_value_set_prop(const ScriptValue* list, const ScriptValue* name, const ScriptValue* value);
int list_value_set_pair_at(const ScriptValue* list, int32_t i, const ScriptValue* name, const ScriptValue* value);
int list_value_insert_pair_at(const ScriptValue* list, int32_t i, const ScriptValue* name,
                              const ScriptValue* value);
int list_value_name_at(const ScriptValue* list, int32_t i, ScriptValue* out);

// Element order used by find, sort and add_sorted (<0, 0, >0).
int list_element_compare(const ScriptValue* a, const ScriptValue* b);

// ---- orders, parts and coordinates (listord.cpp) ---------------------------

// Positions 1..n of the list in sorted order (order 1 ascending, 2
// descending): from a linear list's elements or a rect's or point's
// coordinates; from a property list's names (by_names) or values.  0 when
// the value is not a live list or the order is neither.
int list_value_sort_order(const ScriptValue* list, int by_names, int order, std::vector<uint32_t>* permutation);
// Element k+1 becomes the old element permutation[k], in both parts of a
// property list; the change is posted.  A part that was kept sorted and is
// no longer in that order stops being kept sorted.  8004 when the
// permutation does not fit the list.
int list_value_apply_order(const ScriptValue* list, const std::vector<uint32_t>& permutation);
// First position from `from` on of an element equal to the value, with the
// kind's find (a property list: its names, or its values with in_values);
// 0 when absent.
int32_t list_value_find_from(const ScriptValue* list, const ScriptValue* value, int32_t from, int in_values);
// The element at i, a property list's value at i: get_at and set_at codes.
int list_value_value_at(const ScriptValue* list, int32_t i, ScriptValue* out);
int list_value_set_value_at(const ScriptValue* list, int32_t i, const ScriptValue* value);
// A new list of n copies of the value (a list value is shared), which
// `out` owns; 0, 8 or 8004.
int list_value_new_filled(uint8_t kind, int32_t n, const ScriptValue* value, ScriptValue* out);
// A rect's or point's coordinates: their count (4 or 2), 0 for any other
// value.  Setting writes all of them and posts one change.
int list_value_coords(const ScriptValue* value, int32_t coords[4]);
int list_value_set_coords(const ScriptValue* value, const int32_t coords[4]);
// Copies the elements of `from` that are not lists into the same places of
// `to`, a new list of the same kind and count that nothing holds yet.  The
// places of the list elements (a property list's names 1..n, then its
// values n+1..2n) are given in order; they stay empty.  0, 8, or 8004 for
// lists that do not match (and for rects and points).
int list_value_copy_plain(const ScriptValue* from, const ScriptValue* to, std::vector<int32_t>* lists);
// Lists alive in the store (tests: nothing is left behind).
int32_t list_store_live_count();
// The 20 bytes of the store record at the slot as they stand: i16 state,
// u32 object id, u32 stamp, i32 first holder record, i32 references, i16
// pass mark.  0 when the slot holds no list.
int list_store_read_record(int32_t slot, uint8_t out[20]);

// ---- holders and notices ---------------------------------------------------

int list_value_hold_by_variable(uint32_t scope_icon, uint16_t variable_id, const ScriptValue* value);
int list_value_unhold_by_variable(uint32_t scope_icon, uint16_t variable_id, const ScriptValue* value);
void list_value_changed(int32_t slot);

// ---- saving and restoring --------------------------------------------------

// Clears every pass mark, at the start of each pass over the variables (a
// save, a restore, a close); the entries' records then hold the current
// reference counts too, which between passes are counted in memory only.
void list_store_clear_marks();
int list_value_set_mark(const ScriptValue* value, int16_t mark);
int16_t list_value_get_mark(const ScriptValue* value);
// The snapshot of one list (its kind, holders and elements); 0 on failure.
MemHandle list_value_snapshot(const ScriptValue* value, uint32_t* size_out);
int list_restore_begin();   // 0, or 8
// Rebuilds the list of `value` (which holds the saved slot) from its
// snapshot, with one reference, which the value owns.  The value gets the
// new object and stamp and keeps the saved slot, which the restore map
// translates (list_value_is_current gives the new slot) until the restore
// ends.  A slot already restored in this pass is not read again: the value
// shares that list with a reference of its own.
//
// The holders restored are the variables of the snapshot; the lists that
// hold a restored list are found from their elements when the restore ends.
int list_value_restore(const uint8_t* snapshot, uint32_t size, ScriptValue* value);
int list_remap(int32_t old_slot, int32_t new_slot);
// Elements of the restored lists that are lists get their new slots, each
// with a reference of its own, and their lists become holders; an element
// whose saved slot was not restored becomes the empty value.  Drops the map.
void list_restore_end();
