// The host's reference table: what a plug-in's value refers to.  A value
// handed to a plug-in carries a 32-bit handle (a slot number and a stamp),
// never an address; the entry owns the text block, the real number or one
// list reference.  A stale, forged or wrong-kind handle finds nothing, so
// a plug-in cannot make the host free or share what it does not own.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "shell/mem.h"

enum VeahKind : uint8_t { VEAH_NONE = 0, VEAH_STRING = 1, VEAH_REAL = 2, VEAH_LIST = 3 };

// New entries: the handle, or 0 when the table is full or memory short.
// The string entry owns the block; the list entry owns the value's
// reference (moved in).
uint32_t veah_new_string(MemHandle block);
uint32_t veah_new_real(double value);
uint32_t veah_new_list(const ScriptValue* list);

// The entry's kind (VEAH_NONE for a free, stale or unknown handle).
VeahKind veah_kind(uint32_t handle);
MemHandle veah_string(uint32_t handle);    // 0 unless a string entry
bool veah_real(uint32_t handle, double* out);
// The list value (the entry keeps its reference); null unless a list entry.
const ScriptValue* veah_list(uint32_t handle);

// Frees the entry and hands over what it owned (the block, the list
// value) without releasing it.
MemHandle veah_take_string(uint32_t handle);
bool veah_take_list(uint32_t handle, ScriptValue* out);
// Frees the entry and what it owns.
void veah_free(uint32_t handle);
// Entries in use; and the end of the host: everything freed.
int32_t veah_live();
void veah_clear();
