// Key sets and long lists: count-prefixed arrays in one block, used as small
// sets or ordered lists (icon ids of a chunk list, object numbers).
//   KeySet:   i16 count, then count u16 keys (key 1 at byte 2).
//   LongList: i16 count, u16 reserved (0), then count u32 values at byte 4.
// Blocks are sized in 128-byte steps by the bounded resize, so a key set
// holds at most 32703 keys and a long list 16351 values.  Positions are
// 1-based.  Blocks may come from stored data, so a count is never trusted
// beyond the bytes the block holds.
#pragma once
#include <cstdint>

#include "shell/mem.h"

using KeySet = MemHandle;
using LongList = MemHandle;

using SetCompare = int (*)(uint16_t a, uint16_t b);
using SetVisit = int (*)(uint16_t key, void* data);
using SetVisitLong = int (*)(uint32_t value, void* data);

KeySet set_create();
void set_free(KeySet set);
KeySet set_lock(MemHandle block);
MemHandle set_unlock(KeySet set);
KeySet set_duplicate(KeySet set);
int32_t set_get_count(KeySet set);
int32_t set_get_size(KeySet set);
int set_contains(KeySet set, uint16_t key);
int set_add(KeySet set, uint16_t key);
int set_insert_at(KeySet set, int32_t position, uint16_t key);
void set_delete(KeySet set, uint16_t key);
void set_remove_all(KeySet set, KeySet other);
uint16_t set_get(KeySet set, int32_t position);
void set_clear(KeySet set);
int32_t set_enumerate(KeySet set, int direction, SetVisit callback, void* data);
void set_sort(KeySet set, SetCompare compare);
int32_t set_find_sorted(KeySet set, int mode, uint16_t key, SetCompare compare);

int32_t set_get_size_long(LongList list);
uint32_t set_get_long(LongList list, int32_t position);
int set_put_long(LongList list, int32_t position, uint32_t value);
int set_add_long(LongList list, uint32_t value);
int set_insert_long(LongList list, int32_t position, uint32_t value);
void set_delete_long(LongList list, uint32_t value);
int set_contains_long(LongList list, uint32_t value);
int32_t set_enumerate_long(LongList list, int direction, SetVisitLong callback, void* data);
