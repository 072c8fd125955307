// Dictionaries of typed values keyed by interned names, and lists of
// dictionaries.  Both live in allocator memory and cross the plug-in
// boundary through the tables of vea.h.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "plugin/veaksym.h"

// The size a type stores (0: given by the value); -1 for a type that
// cannot be stored.
int32_t veak_type_size(int32_t type);

VeaDict* veak_dict_new(VeaAllocator* a, VeaSymbolTable* keys, int32_t capacity);
// A fresh allocator block holding a copy of the value.
VeaResult veak_dict_get_copy(VeaDict* d, const char* key, void** out, int32_t* size);
void veak_dict_clear(VeaDict* d);
// Releases the value of every entry of the type, leaving size 0 and no value.
void veak_dict_drop_type(VeaDict* d, int32_t type);
// The entry of a key, or null.
VeaDictEntry* veak_dict_find(VeaDict* d, VeaKey key);
// Stores already-built entries read from a stream (sorted afterwards);
// used by the reader only.
VeaResult veak_dict_adopt(VeaDict* d, VeaDictEntry* entries, int32_t count);
// Releases one entry's value (the reader drops what it must not keep).
void veak_dict_entry_release(VeaAllocator* a, VeaDictEntry* e);

VeaList* veak_list_new(VeaAllocator* a);

// True when the key is one whose entries are never written out.
bool veak_key_is_runtime(VeaKey key);
