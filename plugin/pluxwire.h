// What the scanning process found for one Plux file, as it travels back to
// the player: the file's Plux records (class-info table, the keys their
// registration code stored) and the registration records of each, with
// whether its registration succeeded.  Little-endian, field by field:
//
//   u32 Plux count (at most PLUXWIRE_MAX_PLUX)
//   per Plux: u8 registered (0 or 1), its dictionary,
//             u32 registration count (at most PLUXWIRE_MAX_REGS),
//             the registration dictionaries
//   dictionary: u16 entry count (at most PLUXWIRE_MAX_ENTRIES), per entry
//             u16 name length L (its NUL counted, 1..260), L name bytes
//             ending in their only NUL, u8 type, u16 size, then the value:
//             size bytes, or for a nested dictionary (type 1, size 0) the
//             dictionary itself, at most PLUXWIRE_MAX_DEPTH levels down.
//
// Run-time keys and objects never travel.  The reader takes the bytes as
// untrusted: every count, length, type and size is checked against the
// bytes that are there, a Plux must bring a whole class-info table, and
// nothing is left over at the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/include/vea.h"

struct PluxCacheManager;

constexpr uint32_t PLUXWIRE_MAX_PLUX = 16;
constexpr uint32_t PLUXWIRE_MAX_REGS = 4096;
constexpr uint32_t PLUXWIRE_MAX_ENTRIES = 1024;
constexpr int PLUXWIRE_MAX_DEPTH = 4;

// The Plux records of a scanned file record.  A Plux whose node holds its
// class-info table has it stored first (as the cache writer does).
VeaResult pluxwire_encode(VeaDict* file, std::vector<uint8_t>* out);

// Puts what the bytes say into the file record's own Plux records: each
// takes the travelled keys, its registration list is replaced, and it
// needs no registration in this run.  The count of Plux must be the
// record's.  VEA_E_DAMAGED for bytes that are not whole and consistent.
VeaResult pluxwire_decode(PluxCacheManager* m, VeaDict* file, const uint8_t* data, size_t size);
