// Name hashing, open-addressing tables of 16-bit ids, and the hashed symbol
// table whose block is saved to and restored from user record files.
//
// Symbol-table block (little-endian, stored as it stands):
//   0 u32 magic 0x53594D31   4 u32 next free slot   8 u32 slot capacity
//  12 u32 bucket count      16 u32 entry count     20 u32 value size
//  24 slots of (value size + 14) bytes:
//     0 u16 flags (bit 0 holds an entry, bit 1 has a successor)
//     2 u32 successor slot   6 u32 ordinal (0-based order of addition)
//    10 u32 order map: in slot k, the slot of the entry with ordinal k
//    14 value
// Slots 0 .. bucket count - 1 are the bucket heads; chained entries take
// slots from "next free" upwards.
#pragma once
#include <cstdint>

#include "shell/mem.h"

uint32_t hash_string(const char* text);
uint32_t hash_string_nocase(const char* text);
uint32_t hash_prime_below(uint32_t x);
uint32_t hash_bucket_count(uint32_t expected);

// Open-addressing table of nonzero 16-bit values; keys are not stored, a
// match callback compares the name behind a value.
struct HashTable {
    MemHandle block = 0;
    uint32_t count = 0;  // buckets
};
using HashMatch = int (*)(const char* key, uint16_t value, void* data);

int hash_create(HashTable* table, uint32_t expected);
int hash_attach_copy(HashTable* table, MemHandle block, uint32_t byte_size);
void hash_free(HashTable* table);
int hash_set_discardable(HashTable* table, int on);
int hash_is_discarded(const HashTable* table);
int hash_insert(HashTable* table, const char* key, uint16_t value);
uint16_t hash_find(const HashTable* table, const char* key, HashMatch match, void* data);

// Hashed symbol table.  Values of 1, 2 and 4 bytes travel as integers,
// longer ones by address (of value-size bytes).  The match callback gets the
// value the same way and decides whether an entry belongs to the key.
constexpr uint32_t HASH_SYMTAB_MAGIC = 0x53594D31;
constexpr uint32_t HASH_SYMTAB_HEADER = 24;
constexpr uint32_t HASH_SYMTAB_SLOT = 14;

struct HashSymtab;
using HashSymtabMatch = int (*)(const char* key, uintptr_t value, int16_t value_size, void* user);
struct HashSymtabOps {
    uint32_t (*hash)(const HashSymtab* object, const char* key, int case_flag);
};
struct HashSymtab {
    const HashSymtabOps* ops = nullptr;
    MemHandle block = 0;  // null until the first add
    int16_t value_size = 0;
    int32_t buckets = 0;  // before the first add: the expected number of entries
    void* user = nullptr;
    HashSymtabMatch match = nullptr;
};

void hash_symtab_init(HashSymtab* object, int16_t value_size, int32_t expected, void* user, HashSymtabMatch match);
void hash_symtab_destroy(HashSymtab* object);
uint32_t hash_symtab_hash(const HashSymtab* object, const char* key, int case_flag);
int hash_symtab_find(const HashSymtab* object, const char* key, int case_flag, uint32_t* number_out);
int hash_symtab_add(HashSymtab* object, const char* key, uintptr_t value, int case_flag, uint32_t* number_out);
int hash_symtab_check_number(const HashSymtab* object, uint32_t number, int16_t* value_size_out);
// Copies entry `number`'s value: a uint32_t for sizes 1, 2 and 4, else the
// value's bytes (value_out must hold the value size).
int hash_symtab_get(const HashSymtab* object, uint32_t number, void* value_out, int16_t* value_size_out);
int hash_symtab_attach(HashSymtab* object, MemHandle block);
int hash_symtab_detach(HashSymtab* object, MemHandle* block_out, uint32_t* size_out);
