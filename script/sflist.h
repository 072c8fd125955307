// The list, rect, point and conversion functions of the scripting
// language, and the deep copy of lists that the script calls share.
#pragma once
#include <cstdint>

#include "script/ev.h"

// Values one call may make at most (an Array or a CopyList): past it the
// partial lists are released and the answer is the empty value.
constexpr uint32_t SFLIST_VALUE_CAP = 1u << 24;

// Joins the handlers to the function table (start-up, after the table).
void sflist_install();
// A copy of the list that shares nothing with it: every list element is
// itself copied, whatever the depth.  0; 8004 when the value is not a live
// list; 8 when memory runs out or the copy would pass the value cap (out
// is then the empty value and nothing of the copy is left).
int sflist_copy_list(const ScriptValue* list, ScriptValue* out);
// Tests: a lower cap (0 restores SFLIST_VALUE_CAP).
void sflist_set_value_cap(uint32_t cap);
