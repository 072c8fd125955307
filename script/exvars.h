// The variable store: current values of the authors' variables, filed
// under (scope, variable id) and kept in the user record file so that a
// learner who comes back resumes with the same values.  System variables
// are answered by sysvar_*; user variables (1-8192) and run-time variables
// (12289-16383) live here, together with a few per-icon stores and the
// changed-variable sets read by the trigger pass.
//
// A scope is an icon (low half nonzero) or a file scope (file << 16).
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "script/exvar.h"
#include "store/exmsg.h"
#include "store/nd.h"

struct EvPlace;

constexpr int EXVAR_STATE_SIZE = 32;
constexpr uint16_t EXVAR_FIRST_RUNTIME = 12289;
constexpr uint16_t EXVAR_LAST_RUNTIME = 16383;
constexpr int EXVAR_NAME_MAX = 40;
// No free record number for a long string.
constexpr int EXVAR_ERR_NO_RECORD = 5003;
// One tagged item: the bound of entry texts and response lists.
constexpr uint32_t EXVAR_ITEM_MAX = 65498;

// ---- reading and writing ---------------------------------------------------

// Reads a variable.  The value is lent: it stays the store's and is valid
// until the next call of the store.  1 when it is not the empty value.
int exvar_get_value(NodeId scope_icon, int id, NodeId at_icon, ScriptValue* out);
// Assigns a copy of the value; nonzero on success.
int exvar_set_value(NodeId scope_icon, int id, NodeId at_icon, const ScriptValue* value);
// Assigns the variable's text joined with `text` when the variable holds
// a long text that can grow in place (as that assignment would leave it,
// changed-variable note included); 0 when it cannot, and nothing changed.
int exvar_append_text(NodeId scope_icon, int id, NodeId at_icon, const char* text);
// The interpreter's direct places of user variables (EvVariableStore).
int exvar_place_of(NodeId scope_icon, int id, EvPlace* out);
void exvar_place_written(const EvPlace* place);
int exvar_set_text(NodeId scope_icon, int id, NodeId at_icon, const char* text);
// Ownership of the block passes to the store (it is freed here).
int exvar_set_block(NodeId scope_icon, int id, NodeId at_icon, MemHandle block);
int exvar_set_int(NodeId scope_icon, int id, NodeId at_icon, int32_t value);
// The stored value without system-variable handling (lent); scope 0 is
// the current file's scope.  The empty value and 0 when nothing is stored.
int exvar_get_stored_value(uint32_t scope, int id, ScriptValue* out);
// Stores a copy into the table (scope 0 = current file).  System variables
// get an entry when they have none; others must have one.  Nonzero on success.
int exvar_store_value(uint32_t scope, int id, const ScriptValue* value);
// Forgets the stored value of (scope, id), releasing what it held.
void exvar_delete_stored(uint32_t scope, int id);
int exvar_reset_to_initial(NodeId scope_icon, int id, NodeId at_icon);
// Initialize without arguments: every variable back to its initial value,
// run-time variables forgotten, the judging counters and others reset.
int exvar_initialize_all();

// ---- run-time variables ----------------------------------------------------

int exvar_new_variable(uint32_t scope, const char* name);
int exvar_find_variable(uint32_t scope, const char* name);
void exvar_release_variable(uint32_t scope, int id);
// The name of a run-time variable: its length, 0 when unknown.
int exvar_runtime_name(int id, char* buffer, int size);

// ---- per-icon stores -------------------------------------------------------

// Never null; pair every lock with an unlock of the same icon.
const char* exvar_lock_entry_text(NodeId icon);
void exvar_unlock_entry_text(NodeId icon, const char* text);
int exvar_set_entry_text(NodeId icon, const char* text);
const char* exvar_lock_response_list(NodeId icon);
void exvar_unlock_response_list(NodeId icon, const char* text);
int exvar_append_response(NodeId interaction, NodeId response);
int exvar_clear_response_list(NodeId icon);
// Lent values, as exvar_get_value.
int exvar_get_event_value(NodeId icon, ScriptValue* out);
int exvar_set_event_value(NodeId icon, const ScriptValue* value);
int exvar_get_preroll(NodeId icon, ScriptValue* out);
int exvar_set_preroll(NodeId icon, const ScriptValue* value);

// ---- notices and bindings --------------------------------------------------

// The icon's display layer changed (an object made, moved to another layer
// or deleted): a change of the system variable Layer, and trigger event 5
// marked for the icon.
void exvar_notify_layer(NodeId icon);
NodeId exvar_set_binding_icon(NodeId icon);
NodeId exvar_get_binding_icon();
// The id in `target_file` of the variable that `id` names in `source_file`:
// 0 with *out set (0 when none), or 8006 when the source has no such name.
int exvar_translate_variable(int source_file, int id, int target_file, int* out);
void exvar_mark_changed(int id);
int exvar_is_marked_changed(int id);
int exvar_variables_changed();
void exvar_clear_changed();

// ---- lifecycle ---------------------------------------------------------------

// The module-state handler (module 9).
int exvar_module_state(ModuleStateMessage* message);
// Joins the module-state table and serves the interpreter, the triggers and
// the text of record strings.
int exvar_register();
// The resolved scope of (calling icon, at-sign icon); 0 when none.
uint32_t exvar_resolve_scope(NodeId scope_icon, NodeId at_icon);
// Element count of the values table (tests, diagnostics).
int exvar_value_count();
