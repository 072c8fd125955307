// The stored form of one dictionary, little-endian:
//   i32 n (-1: no dictionary), i32 capacity, n 12-byte entries
//   {i32 key index, u32 value word, u16 size, u8 type, u8 use count},
//   then, entry by entry, a nested dictionary (type 1) or the value bytes
//   (size above 4).
// Run-time entries (objects, "_rt_" keys) are never written, and a value
// word that would hold an address is written as 0.  Keys are numbered by
// their value words in the key table, written before the dictionaries.
#pragma once
#include "plugin/include/vea.h"
#include "plugin/veakstream.h"
#include "plugin/veaksym.h"

constexpr int VEAK_DICT_MAX_DEPTH = 32;

VeaResult veak_dict_write(VeaDict* d, VeaFileStream* s);
// A damaged dictionary answers VEA_E_DAMAGED; stream errors are passed on.
VeaResult veak_dict_read(VeaDict** out, VeaSymbolTable* keys, VeaFileStream* s, VeaAllocator* a);
