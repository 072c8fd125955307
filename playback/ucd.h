// User code libraries: functions that a piece calls in shared objects its
// author supplied (".ucd", ".u32").  The piece names each function in four
// tables keyed by function id (file-header words 13, 15, 16 and 17): its
// name, its export name ("%" for none), its prototype of type letters and
// a stored reference to its library.  A call loads the library once per
// run, converts the arguments by their letters, calls the entry point
// through libffi and converts the result back.  Functions of scripting
// plug-ins share the ids; their prototypes start with "X" and the
// scripting bridge calls them.
#pragma once
#include <cstdint>

#include "platform/sys/module.h"
#include "script/ev.h"
#include "shell/mem.h"
#include "store/nd.h"

class FileSpec;

// File-header words naming the four tables.
constexpr int UCD_WORD_NAMES = 13, UCD_WORD_EXPORTS = 15, UCD_WORD_PROTOTYPES = 16, UCD_WORD_LIBRARIES = 17;
constexpr int UCD_FIRST_ID = 1, UCD_LAST_ID = 0x2FFF;
constexpr int UCD_ALERT = 115;
constexpr int UCD_ERR_NO_FUNCTION = 21;
constexpr int UCD_ERR_NO_PROTOTYPE = 42;
// Results longer than this are cut.
constexpr int32_t UCD_STRING_LIMIT = 30000;

// 1 loaded function, 2 system function, 0 other.
int ucd_function_kind(int id);
// 0 with the id of the function of that name (without case), else 21.
int ucd_find_function(int file, const char* name, int* id);
// 0 with the function's name, else 21.
int ucd_function_name_by_id(int file, char* name, int size, int id);
// The export name ("" for "%" or none).
void ucd_get_function_name(int file, int id, char* buffer, int size);
// A new block with the stored prototype (bytes after its NUL cleared), 0
// when the piece has none.
MemHandle ucd_get_stored_prototype(int file, int id);
// The stored prototype, else the one the library's header gives (which
// loads the library in a trusting run); 0 when none.  The caller frees it.
MemHandle ucd_get_prototype(int file, int id);
// 0 with the count, 42 without a prototype.
int ucd_get_arg_count(NodeId icon, int file, int id, int* count);
// The value class of the argument at `position` (0 text, 1 integer, 2
// real), 255 past the end.
uint8_t ucd_get_arg_type(NodeId icon, int file, int id, int position);
// 1 for a plug-in function whose last argument takes any number of
// values; user code fixes its count.
int ucd_accepts_any_args(int file, int id);
// The file spec the function's library reference names (new), null when
// it names none.
FileSpec* ucd_resolve_dll_spec(int file, int id);
// Loads a library found by the player's own search from a disk spec; a URL
// or a place only the host knows loads nothing (the last DLL error is then
// "missing").  The module, or 0.
pf::HMODULE ucd_load_library(FileSpec* spec);
// The entry point of an entry name ("@5": the export of ordinal 5).
void* ucd_entry_address(pf::HMODULE module, const char* name);
// Checks a string handle returned by user code and gives it back (0 when
// unusable), reporting damage in the function's name.
MemHandle ucd_take_string_result(MemHandle handle, const char* function);
void ucd_call_function(NodeId icon, int id, int argc, ScriptValue* argv, ScriptValue* result);
// Frees every library (last loaded first) and empties the list.
void ucd_unload_all();
// Clears the "Don't Show Further Errors" choice.
void ucd_reset_reports();
// Fills the expression compiler's and interpreter's user-code table.
void ucd_install();
