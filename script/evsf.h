// System functions: the table of the 365 built-in functions of the
// scripting language, their lookup by name, the answers the compiler needs
// about their arguments, and the call that converts the arguments along the
// function's signature and turns the handler's return into a ScriptValue.
//
// Ids 31000-31364 are system functions (index = id - 31000); the name of
// index i is string 8816 + i, at most 40 characters.  Index 190 has no
// name: its entry and handler exist but no expression can name it.
//
// Signature letters, one per argument, upper case required and lower case
// optional: A any, L integer, N number, O linear list, P property list,
// Q rect, R real, S string, T point, V reference (a variable name), Y
// symbol.  A "." after a letter repeats it for any number of arguments, and
// at a call the last letter also serves arguments beyond the signature.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "store/nd.h"

using FunctionId = uint16_t;

constexpr int SF_FIRST_ID = 31000;
constexpr int SF_COUNT = 365;
constexpr int SF_NAME_STRINGS = 8816;
constexpr int SF_MAX_ARGS = 32767;
constexpr uint8_t SF_NO_ARG = 255;

// Categories: 1-17 subjects, 97 obsolete (cannot be compiled, still runs),
// 98 not available in this edition (alert 48 at run time), 99 hidden.
enum : uint8_t {
    SFC_MATH = 1, SFC_CHAR = 2, SFC_GENERAL = 3, SFC_TIME = 4, SFC_JUMP = 5, SFC_VIDEO = 6,
    SFC_GRAPHICS = 7, SFC_FILE = 8, SFC_FRAMEWORK = 9, SFC_ICONS = 10, SFC_OLE = 11,
    SFC_PLATFORM = 13, SFC_NETWORK = 14, SFC_LISTS = 15, SFC_TARGET = 16, SFC_TRACKING = 17,
    SFC_OBSOLETE = 97, SFC_UNAVAILABLE = 98, SFC_HIDDEN = 99,
};

// Flags: 0x2 may run on the target file through CallTarget; 0x8 reports its
// outcome in IOStatus (CallTarget copies the target's back).
constexpr uint32_t SF_TARGET = 0x2;
constexpr uint32_t SF_IOSTATUS = 0x8;
// Set at start-up by the module whose handler it is (never in the table's
// data), cleared whenever another handler is put in: the handler only reads
// its arguments' texts and reads or assigns no variable, so a variable's
// text may be lent to it in place of a copy.
constexpr uint32_t SF_READS_IN_PLACE = 0x100;

// Usage: 1 only in a Calculation icon, 2 anywhere.
constexpr uint8_t SF_USAGE_CALC = 1;
constexpr uint8_t SF_USAGE_ANY = 2;

// Calling forms, by result type.  Arguments are consecutive values, the
// first lowest; the caller owns and frees them.  A string handler returns a
// text block whose ownership passes to the result (0 = empty string); the
// number and any-value forms fill (or point to) 16 bytes of result.
using SfTextFn = MemHandle (*)(int argc, ScriptValue* argv);
using SfIntFn = int32_t (*)(int argc, ScriptValue* argv);
using SfRealFn = double (*)(int argc, ScriptValue* argv);
using SfSymbolFn = uint32_t (*)(int argc, ScriptValue* argv);
using SfValueFn = ScriptValue* (*)(ScriptValue* result, int argc, ScriptValue* argv);

// The handler of an entry: the member of its result type's form is set.
// An entry whose handler is not built yet has none set and answers as the
// stub does: the empty string, or 0 in the form of its result type.
struct SfHandler {
    SfTextFn text = nullptr;
    SfIntFn integer = nullptr;
    SfRealFn real = nullptr;
    SfSymbolFn symbol = nullptr;
    SfValueFn value = nullptr;
};

struct SystemFunctionEntry {
    SfHandler handler;
    uint8_t category;
    uint8_t result_type;   // EV_STRING, EV_INT, EV_REAL, EV_SYMBOL, EV_NUMBER, EV_ANY
    uint8_t usage;
    const char* signature;
    uint32_t flags;
};

// The constant data of the table, in id order.
extern const SystemFunctionEntry sf_table_data[SF_COUNT];

// Compile-time answers of the name resolver (expression error codes).
constexpr int SF_ERR_UNDEFINED = 21;   // "Function '%s()' is not defined."
constexpr int SF_ERR_TOO_LONG = 27;    // "The variable or function name '%s' is too long."
constexpr int SF_ERR_RESERVED = 31;    // "'%s' is a reserved word and cannot be used."

// Builds the table in its memory block: 1, or 0 when the block cannot be had.
int evsf_init_table();
// Puts a handler into the table's entry of a system function id (each
// module from its start-up step, after the table is built): 1, or 0 for an
// id that has no entry or before the table exists.
int evsf_set_handler(int id, SfHandler handler);
// Marks the handler just put into the entry as reading in place
// (SF_READS_IN_PLACE); evsf_reads_in_place answers for an id.
void evsf_mark_reads_in_place(int id);
int evsf_reads_in_place(int id);
// Changes whenever a handler or its flags change (and when the table is
// built or freed): what was learned from the table before holds while
// this stays the same.
uint32_t evsf_table_generation();
// Frees the table and the name index (end of the program).
void evsf_free_table();
// The entry of a system function id, null for any other id or before init.
const SystemFunctionEntry* evsf_entry(int id);

int evsf_find(const char* name);
int evsf_resolve_name(const char* name, int* id_out);
int evsf_get_name(char* buffer, int id);
int evsf_min_args(int id);
int evsf_max_args(int id);
uint8_t evsf_arg_type(int id, int position);
int evsf_usage(int id);
int evsf_has_flag(int id, uint32_t mask);
// 1 when the function's handler reads and assigns no variable (ArrayGet,
// ArraySet, and the handlers that read in place): a run that keeps variable values between its instructions
// may keep them across a call of it.
int evsf_keeps_variables(int id);

int evsf_call_if_system(NodeId icon, int id, int argc, ScriptValue* argv, ScriptValue* result);
void evsf_call(NodeId icon, int id, int argc, ScriptValue* argv, ScriptValue* result);
// The icon of the call being handled; a nested call restores the outer
// one when it returns, so a handler may read it after running code.
NodeId evsf_calling_icon();

// The shared handler of the stub entries: does nothing, returns 0.
int32_t sf_stub_return_zero(int argc, ScriptValue* argv);

// Drops the name index as the memory manager would (tests, low memory).
void evsf_discard_index();
