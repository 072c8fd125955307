// Script values: the 16-byte record that every value of the scripting
// language is held in, on the interpreter's stack, in variables, as list
// elements and (unchanged) in saved list snapshots.  Fields are read and
// written with the little-endian helpers, never through a struct layout.
//
//   byte 0     reserved, always 0
//   byte 1     ValueType
//   integer    bytes 2-5 i32          real      bytes 2-9 double
//   symbol     bytes 2-5 SymbolId     reference bytes 2-3 variable id,
//                                               4-5 flag word, 6-7 icon index
//   list kinds bytes 2-5 store slot, 6-9 object id, 10-13 stamp
//   string     byte 2 storage kind, byte 3 character-set mark, bytes 4-7
//              length with the NUL, bytes 8-15 by storage kind:
//                0 inline text (at most 7 characters and the NUL)
//                1 MemHandle of a block owned by the value
//                2 ObjectId of a store object of the open piece (low, high)
//                3 record number of the user record file (u16)
//                4 address of constant text (never stored: copied first)
#pragma once
#include <cstdint>
#include <cstring>

#include "shell/mem.h"

struct ScriptValue {
    uint8_t bytes[16];
};
static_assert(sizeof(ScriptValue) == 16, "script values are stored as 16 bytes");

// ValueType codes.
constexpr uint8_t EV_STRING = 0;
constexpr uint8_t EV_INT = 1;
constexpr uint8_t EV_REAL = 2;
constexpr uint8_t EV_REF = 3;
constexpr uint8_t EV_SYMBOL = 4;
constexpr uint8_t EV_RECT = 5;
constexpr uint8_t EV_POINT = 6;
constexpr uint8_t EV_LIST = 7;
constexpr uint8_t EV_PROPLIST = 8;
constexpr uint8_t EV_EVENT = 9;
constexpr uint8_t EV_NUMBER = 16;   // conversion target: integer or real
constexpr uint8_t EV_ANY = 18;      // conversion target: no conversion

// String storage kinds.
constexpr uint8_t EV_TEXT_INLINE = 0;
constexpr uint8_t EV_TEXT_BLOCK = 1;
constexpr uint8_t EV_TEXT_OBJECT = 2;
constexpr uint8_t EV_TEXT_RECORD = 3;
constexpr uint8_t EV_TEXT_POINTER = 4;

// Codes of value and list operations.
constexpr int EV_ERR_NO_MEMORY = 8;
constexpr int EV_ERR_BAD = 8004;        // bad position, wrong kind, not a list, cycle
constexpr int EV_ERR_SNAPSHOT = 8006;   // no restore in progress, bad snapshot
constexpr int EV_ERR_GONE = 8010;       // the list no longer exists
// The interpreter's error word value for text that cannot be stored.
constexpr int EV_ERR_OUT_OF_MEMORY = 11;

// ---- field access -----------------------------------------------------------

inline uint8_t ev_type(const ScriptValue* v) { return v->bytes[1]; }
inline bool ev_type_is_list(uint8_t type) { return type >= EV_RECT && type <= EV_EVENT; }
inline bool ev_is_list_type(const ScriptValue* v) { return ev_type_is_list(ev_type(v)); }
inline int32_t ev_get_int(const ScriptValue* v) { return static_cast<int32_t>(mem_get_u32(v->bytes + 2)); }
inline uint32_t ev_get_word(const ScriptValue* v) { return mem_get_u32(v->bytes + 2); }
inline double ev_get_real(const ScriptValue* v) {
    uint64_t bits = mem_get_u32(v->bytes + 2) | (static_cast<uint64_t>(mem_get_u32(v->bytes + 6)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline uint8_t ev_text_kind(const ScriptValue* v) { return v->bytes[2]; }
inline uint32_t ev_text_length(const ScriptValue* v) { return mem_get_u32(v->bytes + 4); }
inline MemHandle ev_text_block(const ScriptValue* v) { return mem_get_u32(v->bytes + 8); }
inline uint32_t ev_text_object(const ScriptValue* v) {
    return mem_get_u16(v->bytes + 8) | (static_cast<uint32_t>(mem_get_u16(v->bytes + 10)) << 16);
}
inline uint16_t ev_text_record(const ScriptValue* v) { return mem_get_u16(v->bytes + 8); }
const char* ev_text_pointer(const ScriptValue* v);

// ---- setters (each first clears all 16 bytes) ------------------------------

void ev_value_clear(ScriptValue* v);
int ev_value_is_empty(const ScriptValue* v);
void ev_value_set_int(int32_t i, ScriptValue* v);
void ev_value_set_real(double d, ScriptValue* v);
void ev_value_set_symbol(uint32_t symbol, ScriptValue* v);
void ev_value_set_typed(uint8_t type, uint32_t word, ScriptValue* v);
// A copy of the text: inline up to 7 characters, else a new block.  0 when
// the block cannot be had; the value then keeps the first 7 characters.
int ev_value_set_text(ScriptValue* v, const char* text);
// Takes ownership of a NUL-terminated text block (0 gives the empty value).
void ev_value_take_text(ScriptValue* v, MemHandle block);
// Strings that refer to text kept elsewhere; the value owns nothing.
void ev_value_set_pointer(ScriptValue* v, const char* text);
// The same for a text whose first NUL is known to be at text[length].
void ev_value_set_pointer_length(ScriptValue* v, const char* text, size_t length);
void ev_value_set_object_text(ScriptValue* v, uint32_t object_id, uint32_t length);
void ev_value_set_record_text(ScriptValue* v, uint16_t record, uint32_t length);

// ---- ownership ---------------------------------------------------------------

// Copy with its own text (any storage kind becomes inline or block) or its
// own list reference: 0, 8 (text not duplicated), 8010 (list gone).
int ev_value_copy(ScriptValue* dest, const ScriptValue* src);
// Releases what the value owns; returns its type.
uint8_t ev_value_free(ScriptValue* v);

// ---- conversions and comparisons -------------------------------------------

uint8_t ev_value_convert(ScriptValue* v, uint8_t type);
uint8_t ev_value_convert_fmt(ScriptValue* v, uint8_t type, int default_format, uint32_t format);
int ev_value_truth(ScriptValue* v);
int ev_values_equal(const ScriptValue* a, const ScriptValue* b);
int ev_string_compare(const ScriptValue* a, const ScriptValue* b);

// Separator character of list text made by conversion; 0 = the kinds' own.
void ev_list_sep_set(char c);
char ev_list_sep_get();

// The interpreter's error word, which conversions set to 11 when text
// cannot be stored.
// Read after every call out of the interpreter's loop: inline.
extern int ev_error_word;
inline void ev_set_error(int code) { ev_error_word = code; }
inline int ev_get_error() { return ev_error_word; }
