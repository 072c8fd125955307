// User variables: the authors' declared variables of a piece or library,
// read from three store objects of the file (names, initial values, saved
// name index) and, for a scope with an icon part, from the icon's
// attribute 87.  Holds no values: those live in the variable store.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "shell/mem.h"
#include "store/nd.h"

// Header words of the file header object naming the three objects.
constexpr int VAR_HEADER_NAMES = 10;
constexpr int VAR_HEADER_INITIALS = 12;
constexpr int VAR_HEADER_INDEX = 35;
constexpr uint16_t VAR_ATTR_ICON_VARS = 87;
constexpr int VAR_NAME_MAX = 40;
constexpr int VAR_ERR_NO_NAME = 8006;
constexpr int VAR_ERR_NO_INDEX = 5002;

// Stored initial-value type codes beyond the ValueType ones.
constexpr uint8_t VAR_INIT_EXPRESSION = 19;
constexpr uint8_t VAR_INIT_SYMBOL = 20;

// Kinds in the low half: 1 user, 2 system, 3 run-time; the scope word's
// high half above.
uint32_t var_kind(uint32_t scope, int id);
inline int var_kind_of(int id) { return static_cast<int>(var_kind(0, id)); }

int var_load_name_index(int file);
// Start-up: the running piece's name index is loaded when the node world
// enters the piece and dropped when the file leaves; the file locator
// reads a SearchPath the run assigned.  Keeps the other services.
void var_install_services();
int var_build_name_index(int file);
void var_drop_name_index(int file);
int var_loaded_index_file();

using VarNameVisit = int (*)(void* data, int id, const char* name);
int var_enumerate_names(uint32_t scope, VarNameVisit callback, void* data);
int var_count_names(uint32_t scope);
int var_max_id(uint32_t scope);
int var_find_user(uint32_t scope, const char* name);
int var_find_in_file(uint32_t scope, const char* name);
int var_find_in_file_list(int file, const char* name);
int var_name(uint32_t scope, int id, char* buffer, int size);
int var_name_in_file(int file, int id, char* buffer, int size);
// 1 when a stored initial value was found; else the integer 0 and 0.  The
// value owns its text.
int var_initial_value(ScriptValue* out, uint32_t scope, int id);
int var_exists(uint32_t scope, int id);
using VarVisit = int (*)(uint32_t scope, int id, const char* name, void* data);
int var_enumerate(uint32_t scope, VarVisit callback, void* data);
// Compiles and runs an expression text in the icon's scope (no
// assignments); with check set, variables and functions are refused.
int var_eval_text(NodeId icon, const char* text, int check, ScriptValue* out, char decimal, char list_sep);
int var_reference_text(uint32_t scope, int id, NodeId icon, int raw, char* buffer, int size);

// Offset-indexed item blocks: u32 offsets, offset[0] = 4 (n + 1), items
// padded to even lengths.
int32_t text_block_length(MemHandle block);
int offblk_check(MemHandle block);
int offblk_count(MemHandle block);
int offblk_set_item(MemHandle block, int index, MemHandle source, int32_t length);
MemHandle var_copy_item(MemHandle block, int index);
