// System variables: the descriptor table of the 254 predefined variables
// (ids 8193-8446, index = id - 8193, name = string 9840 + index, at most 40
// characters), their lookup by name and the compiler's questions about
// them.  Ids 8263, 8265, 8374 and 8438 have no name and cannot be named in
// an expression; they keep their places so later ids keep their numbers.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "store/nd.h"

using VariableId = uint16_t;

constexpr int SV_FIRST_ID = 8193;
constexpr int SV_COUNT = 254;
constexpr int SV_NAME_STRINGS = 9840;

// Value types besides the ScriptValue ones: logical, an integer 0 or 1 for
// the author, handled as an integer.
constexpr uint8_t SV_LOGICAL = 17;

// flags: bits 0-4 the icon-argument kind, 0x40 authors may assign it.
constexpr uint8_t SV_KIND_MASK = 0x1F;
constexpr uint8_t SV_ASSIGNABLE = 0x40;
// flags2: 0x1 only in a Calculation icon.
constexpr uint32_t SV_CALC_ONLY = 0x1;

// Icon-argument kinds: the icon a variable is read for.
enum : uint8_t {
    SVK_NONE = 0,
    SVK_ANY_ICON = 1,
    SVK_INTERACTION = 2,
    SVK_DECISION = 3,
    SVK_RESPONSE = 4,
    SVK_PATH = 5,
    SVK_EXECUTING = 6,
    SVK_FRAMEWORK = 7,
    SVK_OPTIONAL = 8,
    SVK_KNOWLEDGE_OBJECT = 16,
};

// Categories: subject groups; 98 not available in this edition.
enum : uint8_t {
    SVC_INTERACTION = 1, SVC_DECISION = 2, SVC_TIME = 3, SVC_GENERAL = 4, SVC_VIDEO = 5,
    SVC_GRAPHICS = 6, SVC_FILE = 7, SVC_FRAMEWORK = 8, SVC_ICONS = 9, SVC_NETWORK = 10,
    SVC_TRACKING = 11, SVC_UNAVAILABLE = 98, SVC_HIDDEN = 99,
};

struct SystemVariableEntry {
    uint8_t type;           // EV_STRING, EV_INT, EV_REAL, EV_LIST, EV_EVENT, SV_LOGICAL
    uint8_t category;
    uint8_t flags;
    uint8_t update_class;   // carried, never read
    int32_t period;         // carried, never read
    uint32_t flags2;
};

// The constant descriptors in id order.
extern const SystemVariableEntry sv_table_data[SV_COUNT];

// Compile-time answers about a system variable (expression error codes).
constexpr int SV_ERR_NO_AT_SIGN = 24;   // "The variable '%s' cannot be used with '@'."
constexpr int SV_ERR_RESERVED = 31;     // "'%s' is a reserved word and cannot be used."
constexpr int SV_ERR_CALC_ONLY = 56;    // "Variable '%s' can only be used in a calculation icon."

// Builds the table in its memory block: 1, or 0 when it cannot be had.
int sysvar_init_table();
void sysvar_free_table();

int sysvar_find(const char* name);
int sysvar_get_name(int id, char* buffer, int size);
int sysvar_get_entry(int id, SystemVariableEntry* entry_out);
int sysvar_is_assignable(int id);
int sysvar_is_unavailable(int id);
int sysvar_has_flags2(int id, uint32_t mask);
int sysvar_icon_kind(int id);
// The compiler's verdict on a reference to system variable `id` in an
// expression: 0, or SV_ERR_RESERVED for a variable not available in this
// edition, SV_ERR_CALC_ONLY outside a Calculation icon for one that needs
// it, SV_ERR_NO_AT_SIGN for an at-sign reference to one that takes no icon.
int sysvar_check_reference(int id, int in_calc_icon, int with_at_sign);

// Drops the name index as the memory manager would (tests, low memory).
void sysvar_discard_index();

// ---- reading ---------------------------------------------------------------

// The icon a variable is read for: the at-sign icon or, without one, the
// scope icon, by the variable's icon-argument kind.  0 when none results
// (always for kind 0).
NodeId sysvar_resolve_icon(int id, NodeId scope, NodeId at_icon);
// Reads system variable `id` in the scope of an icon into `out` (cleared
// first; the value owns its text).  Ids outside 8193-8446 read integer 0;
// a variable whose icon does not resolve reads "", 0.0 or 0 by its type.
void sysvar_get_value(NodeId scope, int id, NodeId at_icon, ScriptValue* out);
// The value of a variable whose source is a module of the player (clock,
// locale, input, screen, memory, trust, node database) into `out`; 0 when
// the variable has no such source and reads its stored value instead.
int sysvar_read_source(int id, NodeId icon, ScriptValue* out);
