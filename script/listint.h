// Internals shared by the list modules.
#pragma once
#include <cstdint>
#include <vector>

#include "script/list.h"
#include "shell/wbs.h"

// One run of elements: a linear list, or one part of a property list.
struct ListPart {
    int32_t sort_order = 0;   // 0 none, 1 ascending, 2 descending
    ElementTable elements;
};

struct ListObject {
    const ListOps* ops = nullptr;
    uint8_t kind = 0;
    int32_t slot = 0;          // store slot while registered
    uint32_t id = 0;           // the object id list values carry
    uint16_t open_text = 0, close_text = 0, sep_text = 0;   // string 8048 + index
    uint16_t coord_count = 0;  // rect 4, point 2
    int32_t coords[4] = {0, 0, 0, 0};
    ListPart names;            // a linear list's elements; a property list's names
    ListPart values;           // a property list's values
};

// Indexes of the list texts (added to string 8048).
constexpr uint16_t LIST_TEXT_OPEN = 0, LIST_TEXT_CLOSE = 1, LIST_TEXT_COMMA = 2, LIST_TEXT_COLON = 3,
                   LIST_TEXT_RECT = 4, LIST_TEXT_PAREN = 5, LIST_TEXT_POINT = 6;
constexpr int LIST_TEXT_BASE = 8048;

extern const ListOps list_linear_ops;
extern const ListOps list_prop_ops;
extern const ListOps list_coord_ops;

// Object life (listobj.cpp).
ListObject* listobj_create(uint8_t kind);
void listobj_destroy(ListObject* list);   // frees elements without touching the store
uint32_t listobj_serial();                // never 0, never repeated in the process

// Store (liststore.cpp).
int32_t liststore_register(ListObject* list);   // slot with one reference, 0 when full
ListObject* liststore_object(int32_t slot);
int32_t liststore_map_slot(int32_t slot);       // through the restore map while it exists
int liststore_restoring();                      // 1 while the restore map exists
int liststore_hold(int32_t slot, int16_t kind, int32_t holder, uint16_t variable);
int liststore_unhold(int32_t slot, int16_t kind, int32_t holder, uint16_t variable);
// 1 when putting `value` into the list at `into` would make a cycle.
int liststore_makes_cycle(const ScriptValue* value, int32_t into);
struct ListHolder {
    int16_t kind;
    int32_t holder;
    uint16_t variable;
};
std::vector<ListHolder> liststore_holders(int32_t slot);
uint32_t liststore_stamp(int32_t slot);

// Element bookkeeping (listlin.cpp): the list starts or stops holding the
// element when it is a live list.
void listelem_held(ListObject* list, const ScriptValue* element);
void listelem_unheld(ListObject* list, const ScriptValue* element);
// What the element compare reads of a non-list: whether it counts as a
// number (not a string or symbol), its number, and its string value (the
// element itself when a string, else a converted copy the caller frees).
bool listelem_is_number(const ScriptValue* v);
double listelem_number(const ScriptValue* v);
ScriptValue listelem_as_string(const ScriptValue* v);
int listpart_create(ListPart* part);
int32_t listpart_count(const ListPart* part);
int listpart_read(const ListPart* part, int32_t i, ScriptValue* out);   // raw 16 bytes

// Writers of list values.
void listval_make(ScriptValue* out, uint8_t kind, int32_t slot, uint32_t id, uint32_t stamp);
inline int32_t listval_slot(const ScriptValue* v) { return static_cast<int32_t>(mem_get_u32(v->bytes + 2)); }
inline uint32_t listval_id(const ScriptValue* v) { return mem_get_u32(v->bytes + 6); }
inline uint32_t listval_stamp(const ScriptValue* v) { return mem_get_u32(v->bytes + 10); }

// Operations on one part (listlin.cpp).  They keep the holder chains and
// reference counts right; the caller posts the change, except after
// LIST_UNCHANGED (success that changed nothing).
constexpr int LIST_UNCHANGED = -1;
int32_t listpart_find(ListPart* part, int32_t from, int32_t to, const ScriptValue* value);
int listpart_set_at(ListObject* list, ListPart* part, int32_t i, const ScriptValue* value);
int listpart_put_at(ListObject* list, ListPart* part, int32_t i, ScriptValue* value, int* replaced);
int listpart_get_at(ListPart* part, int32_t i, ScriptValue* out);
int listpart_init(ListObject* list, ListPart* part, int32_t n, const ScriptValue* value);
int listpart_insert_at(ListObject* list, ListPart* part, int32_t i, const ScriptValue* value);
int listpart_append(ListObject* list, ListPart* part, const ScriptValue* value);
int listpart_delete_at(ListObject* list, ListPart* part, int32_t i);
int32_t listpart_add_sorted(ListObject* list, ListPart* part, const ScriptValue* value);
// Positions 1..n in sorted order (0 when there is nothing to do), as the
// record sort orders them with the element compare (listkey.cpp).
int listpart_sort_order(ListPart* part, int order, std::vector<uint32_t>* permutation);
void listpart_permute(ListPart* part, const std::vector<uint32_t>& permutation);
int listpart_next_list_item(ListPart* part, int32_t* index, ScriptValue* out);
// Writes the 16 bytes in place (restore); 0 when out of memory.
int listpart_append_raw(ListPart* part, const ScriptValue* value);
int listpart_write_raw(ListPart* part, int32_t i, const ScriptValue* value);
