// The scripting plug-in bridge ("qlloplux"): scripting Plux add functions
// to the calculation language.  Each registers one class under the
// scripting interface with a "msgTable" text that lists its methods; at
// start-up the bridge parses every table into plug-in records and a table
// of global methods.  Scripts then make objects of a plug-in's class
// (NewObject), call their methods (CallObject), call the plug-in's own
// object (CallParentObject) or a global method by name, and delete them
// (DeleteObject).  Objects are known to scripts by an integer id only, and
// their data is saved with the run state.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "script/ev.h"
#include "shell/mem.h"

class FileSpec;

// Argument types of a method.
enum : int16_t {
    QPLUX_INTEGER = 0, QPLUX_FLOAT = 1, QPLUX_STRING = 2, QPLUX_SYMBOL = 3, QPLUX_OBJECT = 4, QPLUX_ANY = 5,
    QPLUX_REST = 6, QPLUX_BOOLEAN = 7, QPLUX_RECT = 8, QPLUX_POINT = 9, QPLUX_LIST = 10,
};
// Method kinds: global ("*"), instance (no marker), plug-in ("+"), and an
// entry read without markers (the event tables of external events).
enum : int16_t { QPLUX_GLOBAL = 0, QPLUX_INSTANCE = 1, QPLUX_PLUGIN = 2, QPLUX_UNMARKED = 3 };

constexpr int QPLUX_MAX_ARGS = 32;
constexpr int QPLUX_NAME_MAX = 255;   // bytes of a name, without its NUL
constexpr int QPLUX_HELP_MAX = 4096;  // bytes of a help text, with its NUL
constexpr int QPLUX_ALERT = 248;

// The twelve operations of a method descriptor, in slot order.  The
// parser fills any descriptor type through such a table.
struct QpluxDescOps {
    void (*set_name)(void* d, const char* name);
    void (*get_name)(const void* d, char* buffer, int32_t size);
    void (*get_display_name)(const void* d, char* buffer, int32_t size);
    void (*set_help)(void* d, const char* text);
    void (*get_help)(const void* d, char* buffer, int32_t size);
    int (*set_arg_count)(void* d, int32_t count);               // 1 for 0..31, else 0 (count 0)
    int (*set_arg_name)(void* d, int32_t index, const char* name);
    void (*get_arg_name)(const void* d, int32_t index, char* buffer, int32_t size);
    int (*set_arg_type)(void* d, int32_t index, int16_t type);
    int16_t (*get_arg_type)(const void* d, int32_t index);      // -1 outside 0..count-1
    int (*set_string)(void* d, int32_t tag_offset, const char* text);
    void (*get_string)(const void* d, int32_t tag_offset, char* buffer, int32_t size);
};

// A method descriptor.  Its texts and types live in the bridge's shared
// pool from the base tag and slot on (-1 until first used).
struct QpluxMethod {
    const QpluxDescOps* ops;
    int16_t kind;
    int16_t index;            // the entry's position in its msgTable ("new" is 0)
    VeaDict* registration;    // of the publishing plug-in (not held)
    int16_t arg_count;
    int16_t base_tag;
    int16_t base_slot;
    uint32_t new_flag;
    uint32_t forget_flag;
};
// The sfsvc.h name of the descriptor.
struct QpluxMethodDesc : QpluxMethod {};

const QpluxDescOps* qplux_method_ops();
void qplux_method_desc_init(QpluxMethod* d);
void qplux_method_desc_done(QpluxMethod* d);
// The argument count of a descriptor, and whether its last type is "*".
int32_t qplux_desc_arg_count(const void* d, const QpluxDescOps* ops);
int qplux_desc_has_rest(const void* d, const QpluxDescOps* ops);

// Parses the entry at *cursor (the text ends at `end` or its first NUL)
// into a descriptor of any type and moves *cursor past the entry's line
// and the blank lines after it.  1 when an entry was read; 0 at the end
// of the text, or for an entry without a method name (alert variant 9,
// naming the owner).  With markers the kind marker is read (msgTables),
// else the kind is 3.  *kind receives the kind.
int qplux_parse_entry(const char** cursor, const char* end, void* desc, const QpluxDescOps* ops, const char* owner,
                      int markers, int16_t* kind);
// The same into a method descriptor, which keeps the registration record.
int qplux_parse_method_entry(const char** cursor, const char* end, QpluxMethod* desc, VeaDict* registration,
                             const char* owner, int markers);
// The help text of a parsed entry: its call form, arguments and comment
// (null for none).  Sets the descriptor's new and forget flags when it is
// a method descriptor (flags not null).
void qplux_build_prototypes(void* desc, const QpluxDescOps* ops, int16_t kind, const char* owner,
                            const char* comment, int markers, uint32_t* new_flag, uint32_t* forget_flag);

// ---- start-up, tables ---------------------------------------------------------

// Start-up step 6: reads the method table of every scripting Plux.
// VEA_E_OUT_OF_MEMORY when the tables cannot be made.
VeaResult qplux_init();
void qplux_shutdown();
// One registration reported by the Plux folder walk; passed over unless
// it is a scripting registration with a whole "msgTable".  1 when loaded.
int qplux_load_plugin(VeaDict* registration, const char* path, const VeaGuid* class_id,
                      const VeaGuid* interface_id);
// Sorts the plug-in table by name (after loading).
void qplux_sort_plugins();
// 0 when found (the descriptor gets a copy of the global method; *plugin,
// when asked, a new reference on the publishing plug-in's own object, or
// null), VEA_E_NO_ENTRY when there is no global method of that name.
VeaResult qplux_find_global_method(const char* name, QpluxMethod* desc, void** plugin);
// 0 when a plug-in of that name is loaded (its position in *index),
// VEA_E_NO_ENTRY when not.
VeaResult qplux_find_plugin(const char* name, int* index);
int qplux_plugin_count();
const char* qplux_plugin_name(int index);
// Methods of plug-in `index`: their count, and method m.
int qplux_plugin_method_count(int index);
const QpluxMethod* qplux_plugin_method(int index, int m);
// Gets a descriptor's texts (name, help text).
void qplux_desc_name(const QpluxMethod* d, char* buffer, int32_t size);
void qplux_desc_help(const QpluxMethod* d, char* buffer, int32_t size);

// Alert 248 with a variant and its texts, unless reports are off; the
// alert's second button turns them off for the rest of the run.
void qplux_set_reports(int on);
int qplux_reports();

// ---- calls and objects ----------------------------------------------------------

// The common call: kind 0 a global method by name, 1 an instance method
// on the object of the id, 2 a plug-in method on the plug-in's own object.
// The result is integer 0 unless the call succeeds; answers 0 or the
// alert variant that ended the call.
int qplux_call_method(ScriptValue* result, int argc, int kind, const char* plugin, const char* method,
                      int32_t object, const ScriptValue* argv);
// A new object of the plug-in named, sent "new" with the values: its id,
// 0 when it could not be made.
int32_t qplux_new_object(const char* plugin, int argc, const ScriptValue* argv);
void qplux_delete_object(int32_t id);
// Every instance gets "forget" and is released; unless kept, the
// plug-ins' own objects are let go too.
void qplux_forget_all(int keep_own);
// Joins the system functions, the scripting services of the tracking
// functions, the variable store's and the piece close's hooks.
void qplux_install_hooks();
// Start-up step 6 of the Vea host: the hooks, then the tables.
VeaResult qplux_bridge_start();

// ---- object state ---------------------------------------------------------------

// The objects' data in a new block (0 and 0 when there is nothing).
void qplux_save_objects(MemHandle* block, uint32_t* size);
// Restores what a block holds; damage ends the restore, and what came
// before stays restored.
void qplux_restore_objects(const uint8_t* block, uint32_t size);

// ---- loaded functions --------------------------------------------------------------

// The marker byte of a stored function record that belongs to a Plux.
constexpr uint8_t QPLUX_FUNCTION_MARKER = 'X';
// A loaded function's record: its stored prototype (marker, then the
// plug-in's name) and its name.
int qplux_is_plux_function(const uint8_t* record, uint32_t size);
// 1 when the function was handled here (called, or reported); 0 when it
// belongs to user code.
int qplux_call_loaded_function(const char* name, const uint8_t* record, uint32_t size, ScriptValue* result,
                               int argc, const ScriptValue* argv);
int qplux_global_arg_count(const char* name);
// The loaded-function argument kind of the declared type at position; 255
// when no such method or position exists.
int qplux_global_arg_kind(const char* name, int position);
// A new file spec of the Plux file that publishes the global method, null
// when there is none.
FileSpec* qplux_global_file_spec(const char* name);
