// The host callback class's general services: the utilities interface
// (the value methods again, a new graphics context, the program's handles
// and the installed palette), the draw services, and the window and
// dialog services the player keeps only as slots.
#pragma once
#include "plugin/include/vea.h"

// Start-up: fills the class table's rows of these interfaces.
void veautil_install();

// A new graphics context that takes the target (its slot 6): kinds 1, 2, 3
// and 7 only (VEA_E_INVALID_ARG, nothing made, for others).  On failure the
// output is null and nothing is held.
VeaResult veautil_new_context(const void* target, void** out);
// A new graphics context given the target through its setup interface,
// with the owned and locked flags; null and nothing held on failure.
VeaResult veautil_setup_context(const void* target, int owned, int locked, void** out);

