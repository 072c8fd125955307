// Workers of the list-function table that live in other files.
#pragma once
#include <cstdint>

#include "script/ev.h"

// Workers in the handler shapes that the function table takes, as in sfmath.cpp and sfnet.cpp:
// some get a result slot and return a ScriptValue pointer, the others return a plain integer, real
// or block handle. The shape has to match the table member a worker is stored under.
uint32_t sflist_value_cap();
// The value as an integer (a converted copy; 0 for a list).
int32_t sflist_int_of(const ScriptValue* v);

// sfrect.cpp
ScriptValue* sf_rect(ScriptValue* result, int argc, ScriptValue* argv);
ScriptValue* sf_point(ScriptValue* result, int argc, ScriptValue* argv);
int32_t sf_inflate_rect(int argc, ScriptValue* argv);
int32_t sf_offset_rect(int argc, ScriptValue* argv);
int32_t sf_point_in_rect(int argc, ScriptValue* argv);
ScriptValue* sf_intersect(ScriptValue* result, int argc, ScriptValue* argv);
ScriptValue* sf_union_rect(ScriptValue* result, int argc, ScriptValue* argv);

// sfagg.cpp
ScriptValue* sf_min(ScriptValue* result, int argc, ScriptValue* argv);
ScriptValue* sf_max(ScriptValue* result, int argc, ScriptValue* argv);
int32_t sf_sum(int argc, ScriptValue* argv);
// The int32_t return carries whole numbers only: an average of 1 and 2 cannot come back as 1.5.
int32_t sf_average(int argc, ScriptValue* argv);
double sf_fraction(int argc, ScriptValue* argv);
uint32_t sf_symbol(int argc, ScriptValue* argv);
MemHandle sf_string(int argc, ScriptValue* argv);
double sf_real(int argc, ScriptValue* argv);
// The result slot lets the answer carry its own type, which the plain double of sf_real cannot.
ScriptValue* sf_number(ScriptValue* result, int argc, ScriptValue* argv);
uint32_t sf_type_of(int argc, ScriptValue* argv);

// sfeval.cpp
ScriptValue* sf_list(ScriptValue* result, int argc, ScriptValue* argv);
