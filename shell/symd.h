// Symbol dictionary: interns names case-insensitively.  The texts live in a
// StringPool and a hashed symbol table maps each name to its pool offset;
// a SymbolId is the 1-based number of a name in order of first interning
// (0 = none).  The global dictionary serves script symbols and plug-in keys;
// the variable store keeps its own instance and saves its two blocks.
#pragma once
#include <cstdint>

#include "shell/hash.h"
#include "shell/tpool.h"

using SymbolId = uint32_t;

struct SymbolDictionary;
struct SymdOps {
    // Destroys the dictionary; bit 0 of flags also frees the object.
    void (*destroy)(SymbolDictionary* dictionary, unsigned flags);
};
struct SymbolDictionary {
    const SymdOps* ops = nullptr;
    HashSymtab* table = nullptr;  // value size 4: the name's pool offset
    StringPool pool;
};

constexpr int32_t SYMD_EXPECTED = 512;

void symd_init(SymbolDictionary* dictionary);
int symd_create(SymbolDictionary* dictionary);
void symd_destroy(SymbolDictionary* dictionary);
SymbolId symd_find(SymbolDictionary* dictionary, const char* name);
SymbolId symd_intern(SymbolDictionary* dictionary, const char* name);
int symd_get_name(SymbolDictionary* dictionary, SymbolId id, char* buffer, uint32_t size);
int symd_match(const char* key, uintptr_t value, int16_t value_size, void* pool);
void symd_detach(SymbolDictionary* dictionary, MemHandle* table_block, uint32_t* table_size, MemHandle* pool_block,
                 uint32_t* pool_size);
int symd_attach(SymbolDictionary* dictionary, MemHandle table_block, uint32_t table_size, MemHandle pool_block,
                uint32_t pool_size);

int symd_create_global();
void symd_free_global();
SymbolDictionary* symd_global();
SymbolId symd_string_to_symbol(const char* text, int identifier_only);
int symd_symbol_to_string(SymbolId id, char* buffer, uint32_t size);
