// Shells: records of objects that a plug-in may still hold after their
// owner is gone (allocators, the runtime callback).  Retiring one keeps its
// memory for a while, with the dead table in place, so that a late call
// answers VEA_E_DEAD instead of reading freed memory; only the oldest of
// many retired shells is given back.
#pragma once
#include <cstddef>

// Zeroed system memory for a record, or null.
void* veak_shell_new(size_t size);
// Gives a shell back at once (nothing can hold it).
void veak_shell_free(void* shell);
// Keeps a shell whose dead table is in place.
void veak_shell_retire(void* shell);
