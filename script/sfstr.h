// The string and math functions of the scripting language: their handlers
// join the system-function table here (start-up, after the table is built).
#pragma once
#include <cstdint>
#include <string_view>

#include "script/ev.h"

void sfstr_install();
void sfmath_install();

// The numbers of a text, by the rule of NumCount and GetNumber (the
// locale's signs, digits and decimal points): how many there are, and the
// n-th (1-based) converted to a number, the integer 0 when there is none.
// The entry-text variables count and read them too.
int32_t sfstr_count_numbers(std::string_view text);
void sfstr_nth_number(std::string_view text, int32_t n, ScriptValue* result);
