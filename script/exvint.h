// Inside the variable store: the values table, the 32-byte module state
// and the helpers its modules share.
#pragma once
#include <cstdint>
#include <vector>

#include "script/exvars.h"

struct VarEntry {
    uint32_t scope;
    uint16_t id;
    ScriptValue value;   // storable form
};

// The module state, in its saved field order.
struct VarState {
    uint16_t values_rec, sym_names_rec, sym_index_rec, list_store_rec, event_store_rec, list_contents_rec,
        objects_rec, rt_names_rec, entry_texts_rec, event_values_rec, preroll_rec, array_rec, response_lists_rec,
        next_rt;
    uint32_t values_count;
};

extern VarState g_vs;
// Sorted by exv_key_less.  Entries inserted out of order since the last
// exv_settle wait beside it (see exvval.cpp).
extern std::vector<VarEntry> g_values;
extern bool g_live;                      // the store exists (init or restore done)
// Changes whenever entries of g_values may have moved or a variable may
// resolve to another entry (places handed to the interpreter then go stale).
extern uint32_t g_values_stamp;
inline void exv_values_moved() { ++g_values_stamp; }

constexpr uint32_t EXV_STRIDE = 24;      // a 22-byte element and 2 bytes of zeroed padding
constexpr uint32_t EXV_ELEMENT = 22;
constexpr uint16_t EXV_EVENT_INDEX = 204;
constexpr uint16_t EXV_PREROLL_INDEX = 206;

// Key order: scope low half, scope high half, id (three u16 in memory order).
bool exv_key_less(uint32_t scope_a, uint16_t id_a, uint32_t scope_b, uint16_t id_b);
VarEntry* exv_find(uint32_t scope, int id);
VarEntry* exv_insert(uint32_t scope, int id, const ScriptValue* stored);
void exv_erase(uint32_t scope, int id);
// Puts the entries waiting beside g_values in their places in it: callers
// that walk the whole table settle it first.
void exv_settle();
// After g_values was given whole (restored or cleared): nothing waits.
void exv_values_replaced();
uint32_t exv_current_scope();

// A copy of the value in storable form (the source is untouched): 0, 8,
// or 5003 when no record can be had.
int exv_make_storable(ScriptValue* dest, const ScriptValue* src);
// Releases what a stored value holds: its record, its list reference.
void exv_release_stored(ScriptValue* v);
// Stores a block (ownership passes) as a record and releases the record.
int exv_store_block(uint16_t record, MemHandle block, int32_t size);
// A record of the user record file holding `length` bytes; 0 when none.
uint16_t exv_new_text_record(const char* text, uint32_t length);

// Per-icon 16-byte values kept as tagged items of a record.
int exv_get_item_value(uint16_t record, uint16_t tag, ScriptValue* out);
int exv_put_item_value(uint16_t record, uint16_t tag, const ScriptValue* value);

void exv_changed_sets_alloc();
void exv_changed_sets_free();
void exv_forget_lent();
