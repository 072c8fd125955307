// The host callback class's instance and its handle table: movable blocks
// that plug-ins name by small numbers (1-based; 0 is no handle).  The table
// grows by 32 entries, up to 8160 (the bounded resize's ceiling), and free
// entries form a chain in the order they were freed.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "shell/mem.h"

constexpr int32_t VEAHND_GROWTH = 32;
constexpr int32_t VEAHND_MAX = 8160;

uint32_t veahnd_instance_size();
VeaResult veahnd_init(VeaClassInstance* instance);
// Frees the blocks still in the table, then the table.
void veahnd_destroy(VeaClassInstance* instance);
const void* veahnd_callback_table();
const void* veahnd_detach_table();

// The host's own use (a string value made from a handle): the entry's
// block, now the caller's, and the entry freed; 0 for a free or unknown
// number.
MemHandle veahnd_detach(VeaClassInstance* instance, uint32_t number);
// Entries in the table and entries holding a block.
int32_t veahnd_slots(VeaClassInstance* instance);
int32_t veahnd_used(VeaClassInstance* instance);
