// Interned key names.  Interning the same bytes twice gives the same key
// handle (the address of the interned bytes); handles are compared by
// identity and ordered by when they were interned, so that a dictionary's
// order, and the files written from it, do not depend on addresses.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"

constexpr int VEAK_SYM_MAX = 260;   // longest name, a C string's NUL counted

struct VeaSymEntry;
struct VeaSymbolTable {
    VeaAllocator* allocator;        // its own, small blocks
    VeaSymEntry* chains[71];
    VeaSymEntry** by_index;         // built on demand
    int32_t by_index_slots;
    uint32_t interned;              // names interned so far (the order counter)
};

VeaResult veak_sym_new(VeaSymbolTable** out);
void veak_sym_free(VeaSymbolTable** table);
// The handle of the bytes, interned when absent; null when the length is
// 0 or above VEAK_SYM_MAX, or memory is short.
VeaKey veak_sym_intern(VeaSymbolTable* t, const void* bytes, int32_t length);
// The handle of a C string (its NUL counted).
VeaKey veak_sym_intern_text(VeaSymbolTable* t, const char* text);
// The handle of a text and its entry's value word.
VeaKey veak_sym_index_of(VeaSymbolTable* t, const char* text, uintptr_t* value);
// Interns and sets the entry's value word.
VeaKey veak_sym_set_value(VeaSymbolTable* t, const void* bytes, int32_t length, uintptr_t value);
// The handle whose value word equals `index`, or null.
VeaKey veak_sym_by_index(VeaSymbolTable* t, uintptr_t index);

// What an entry holds, by handle.
uintptr_t veak_sym_value(VeaKey key);
void veak_sym_set_key_value(VeaSymbolTable* t, VeaKey key, uintptr_t value);
int32_t veak_sym_length(VeaKey key);
uint32_t veak_sym_order(VeaKey key);
// Calls fn(key, data) for every name, in interning order; a non-zero
// answer stops the walk and is returned.
int veak_sym_enumerate(VeaSymbolTable* t, int (*fn)(VeaKey key, void* data), void* data);
// The same in the table's chain order (chain by chain, each from its head),
// the order in which the cache file numbers the names.
int veak_sym_enumerate_chains(VeaSymbolTable* t, int (*fn)(VeaKey key, void* data), void* data);
