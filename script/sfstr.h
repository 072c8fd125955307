// The string and math functions of the scripting language: their handlers
// join the system-function table here (start-up, after the table is built).
#pragma once

void sfstr_install();
void sfmath_install();
