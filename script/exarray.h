// The array of ArrayGet and ArraySet: 2501 value slots, indexes 0 to 2500,
// shared by the whole run.  A slot never set reads as the empty value.
// The slots hold their own copies (text and list references); results are
// further copies owned by the caller.  They live in memory for now: the
// variable store's saved state keeps them once the user record file exists.
#pragma once

#include "script/ev.h"

constexpr int EXARRAY_SLOTS = 2501;

// Handlers (any-value form): ArrayGet(index), ArraySet(index, value).
ScriptValue* sf_array_get(ScriptValue* result, int argc, ScriptValue* argv);
ScriptValue* sf_array_set(ScriptValue* result, int argc, ScriptValue* argv);

// The slot table itself, for the interpreter's direct reads and writes of
// numbers (ArrayGet and ArraySet give the same); null while no slot was
// ever set.
ScriptValue* exarray_slots();
// The slot table, made (every slot empty) when there is none yet, as the
// first ArraySet makes it; null when there is no memory for it.
ScriptValue* exarray_make_slots();

// Releases every slot (Initialize, end of the run).
void exarray_free();
