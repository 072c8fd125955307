// The queue of deferred kernel operations: fixed-size entries kept back to
// back in one movable block.  New entries go in at a fixed insert position
// and come out from the end, so a plan pushed in order is carried out in
// order, and a plan pushed in front of older entries runs before them.
// The queue is module 20 of the module-state table: a jump that handed
// control to a pane half way is saved and restored with the run.
#pragma once
#include <cstdint>

#include "store/exmsg.h"

constexpr int EXQ_STATE_SIZE = 22;
constexpr int EXQ_GROW_ENTRIES = 50;
// Entries of the kernel's jump plans.
constexpr int EXQ_KERNEL_ENTRY = 18;

// Sets the entry size; without `keep` the queue is emptied.  The insert
// position becomes the count.
void exq_configure(int entry_size, int keep);
// Inserts a copy of the entry at the insert position: 1, or 0 when there
// is no block, no entry size, or the block cannot grow.
int exq_push(const uint8_t* entry);
// Removes the last entry into `out`: 1, or 0 when the queue is empty.
int exq_pop(uint8_t* out);
int exq_count();
int exq_insert_position();
int exq_entry_size();
// Module 20.
int exq_state(ModuleStateMessage* message);
