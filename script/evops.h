// Operators of the interpreter on owned values.  Each returns 0 or an
// error-word value (-3 for a bad operator code, 11 out of memory).
#pragma once

#include "script/ev.h"

// v := op v (5 nothing, 6 negate, 15 logical not); lists element-wise.
int evo_unary(ScriptValue* v, int op);
// a := a op b (3 * 4 / 5 + 6 - 35 ^ 37 **); b may be changed by
// conversion and stays the caller's.
int evo_binary(ScriptValue* a, ScriptValue* b, int op);
// Compares a with b (operators 7-12): *result 0 or 1.  Both may be
// converted in place.
int evo_compare(ScriptValue* a, ScriptValue* b, int op, int* result);
