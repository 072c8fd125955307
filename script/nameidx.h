// Name indexes of the scripting vocabulary: the names of a run of ids kept
// as consecutive entries of the string table, looked up without regard to
// case.  The index is a hash table of the ids over the lower-cased names in
// discardable memory: it is held fixed only during a lookup, rebuilt after
// the memory manager has discarded it, and when it cannot be built at all
// the names are compared one by one instead (same answers, only slower).
#pragma once
#include <cstdint>

#include "shell/hash.h"

// Longest name of a function or variable, in bytes (a 41-byte buffer).
constexpr int NAMEIDX_MAX_NAME = 40;

struct NameIndex {
    int string_base;   // string id of the first name
    int first_id;      // id of the first name
    int count;         // number of ids
    HashTable table;   // valid while built
    int built;
};

// The id named by `name` (case ignored, at most 40 bytes of it taking
// part), 0 when none.  Nameless ids are never found.
int nameidx_find(NameIndex* index, const char* name);
// Loads the name of index position `pos` (0-based); 0 bytes when nameless.
int nameidx_load_name(const NameIndex* index, int pos, char* buffer, int size);
// Drops the index; the next lookup builds it again.
void nameidx_free(NameIndex* index);
// The name lower-cased in place the way the index keys are made.
void nameidx_lower(char* name);
