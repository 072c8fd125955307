// Names in author code: variables (with an optional "@" icon part), icons
// by title, and the services of neighbouring subsystems that the compiler
// and the interpreter reach through small tables of operations.  Each
// table is optional until its owner installs it; a missing table answers
// "not found".
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "script/evtok.h"
#include "store/nd.h"

// Expression error codes of name resolution.
constexpr int EVN_ERR_UNDEFINED_FUNC = 21;
constexpr int EVN_ERR_UNDEFINED_VAR = 22;
constexpr int EVN_ERR_NO_ICON = 23;
constexpr int EVN_ERR_NO_AT = 24;
constexpr int EVN_ERR_USER_AT = 25;
constexpr int EVN_ERR_TWO_ICONS = 26;
constexpr int EVN_ERR_TOO_LONG = 27;
constexpr int EVN_ERR_RESERVED_TITLE = 28;
constexpr int EVN_ERR_RESERVED = 31;
constexpr int EVN_ERR_LIBRARY_AT = 32;

// The unnamed system variable that a lone "@" part reads.
constexpr uint16_t EVN_UNNAMED_VARIABLE = 8374;

// Where a user variable keeps its value (EvVariableStore::place_of).
struct EvPlace {
    ScriptValue* value;      // the stored value
    uint32_t scope;          // the variable's own scope and id (after any binding)
    uint16_t id;
    const uint32_t* stamp;   // the place holds while *stamp equals valid
    uint32_t valid;
};

// Variables other than the system ones: the variable store's side.
struct EvVariableStore {
    // A run-time variable of the running piece: its id, 0 when none.
    int (*find_runtime)(const char* name);
    // A user variable visible from an icon of that file: its id, 0 when none.
    int (*find_user)(NodeId icon, const char* name);
    // The name of a user or run-time variable: its length, 0 when unknown.
    int (*name_of)(uint16_t id, char* buffer, int size);
    // The value of a variable read by code running in `scope`; `icon` is the
    // icon named with "@" (0 when none).  The value is lent: it stays the
    // store's, valid until the next call of the store.  0, else an error.
    int (*get_value)(NodeId scope, NodeId icon, uint16_t id, ScriptValue* out);
    // Assigns a copy of the value: 0, else an error.
    int (*set_value)(NodeId scope, NodeId icon, uint16_t id, const ScriptValue* value);
    // Optional (null when the store has none): when the variable holds a
    // text that can grow where it is, joins `text` to it as assigning the
    // joined text would, and gives 1; else 0 with nothing changed.
    int (*append_text)(NodeId scope, NodeId icon, uint16_t id, const char* text) = nullptr;
    // Optional: where a user variable read in `scope` keeps its value, so
    // that a number can be written straight into it; 0 when it has no such
    // place now.  The store changes its stamp whenever a value may move.
    // Only a number or symbol may replace one there, and each such write
    // is followed by place_written, which notes the change as an
    // assignment does.
    int (*place_of)(NodeId scope, uint16_t id, EvPlace* out) = nullptr;
    void (*place_written)(const EvPlace* place) = nullptr;
    // Optional: assigns the value itself rather than a copy, taking what it
    // owns (a text block the caller would free next): 0, and the value is
    // the store's; else an error, and the value is still the caller's.
    int (*take_value)(NodeId scope, NodeId icon, uint16_t id, ScriptValue* value) = nullptr;
};
void ev_set_variable_store(const EvVariableStore* store);
const EvVariableStore* ev_variable_store();

// Functions of loaded user code.
struct EvUserCode {
    int (*find_function)(const char* name);                 // id, 0 when none
    int (*function_name)(int id, char* buffer, int size);   // length, 0 when unknown
    int (*exists)(int id);
    void (*arg_count)(int id, int* min, int* max);
    uint8_t (*arg_kind)(int id, int position);              // EV_REF for a variable name
    int (*accepts_any)(int id);
    void (*call)(NodeId icon, int id, int argc, ScriptValue* argv, ScriptValue* result);
};
void ev_set_user_code(const EvUserCode* code);
const EvUserCode* ev_user_code();

// The character map of the presentation layer, as scripts need it.
struct EvCharMap {
    int (*needs_mapping)(const char* text, int length);
    int (*script_flag)();
    int (*comment_flag)();
    // Translates in place from character set `from` to `to`.
    void (*translate)(char* text, int from, int to);
};
void ev_set_char_map(const EvCharMap* map);
const EvCharMap* ev_char_map();

// The kernel's suspended flag, as name resolution and the interpreter see it.
void ev_set_suspended_probe(int (*probe)());
int (*ev_suspended_probe())();
int ev_run_suspended();
// The presentation window of the run (0 when none); a run stops when it
// changes under it.
void ev_set_window_probe(uint32_t (*probe)());
uint32_t (*ev_window_probe())();
uint32_t ev_run_window();

// 0 with the icon's index in its file; 28 reserved or empty title, 23 none,
// 26 more than one.
int ev_find_icon_by_title(int file, const char* title, uint16_t* index_out);
// Resolves a variable name with its "@" part: `title` non-null (maybe
// empty) or `icon_given` 1 when there is one; `icon_given` 1 means the icon
// comes from the expression that follows.
int ev_resolve_var_ref(NodeId icon, const char* name, const char* title, int icon_given, EvVarRef* out);
bool ev_is_assignable(const EvVarRef& ref);
// The shown name of a variable reference: name, "@" and quoted title.
int ev_var_ref_text(NodeId icon, const EvVarRef& ref, char* buffer, int size);
