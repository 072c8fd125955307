// Element tables: growable arrays of fixed-size elements in one MemHandle,
// addressed by 1-based positions (0 = none).  Each element sits in a slot of
// `stride` bytes, the element size rounded up to a power of two, so a
// position becomes an address by a shift.  The header is a plain record
// embedded in its owner's state; a header of all zeros is "no table".
//
// Searches and sorts take a key spec (kind << 16) | byte offset: the key
// lies at that offset in each element and is compared by kind --
//   1: one unsigned byte, 2: one u16 (result: the difference),
//   4: one u32, 6: three u16 words in turn (difference of the first unequal
//   pair), other n: n unsigned bytes (n = 0 makes every element match).
// A table's compare callback, when set, replaces every kind except 2.
#pragma once
#include <cstdint>

#include "shell/mem.h"

struct ElementTable;
using WbsCompare = int (*)(const void* a, const void* b, uint32_t key_spec);
using WbsMerge = void (*)(void* new_element, void* existing, uint32_t key_spec);
using WbsVisit = int (*)(void* element, void* data);

struct ElementTable {
    uint32_t count = 0;
    uint32_t element_size = 0;
    uint32_t stride = 0;
    uint16_t log2_stride = 0;
    int32_t lock_count = 0;
    WbsCompare compare = nullptr;
    MemHandle block = 0;
    uint8_t* base = nullptr;
};

int wbs_create(ElementTable* t, uint16_t element_size, WbsCompare compare);
int wbs_attach(ElementTable* t, uint16_t element_size, WbsCompare compare, MemHandle block, uint32_t count);
void wbs_detach(ElementTable* t, MemHandle* block_out, uint32_t* count_out);
void wbs_free(ElementTable* t);
void wbs_clear(ElementTable* t);
int wbs_is_valid(const ElementTable* t);
uint32_t wbs_get_count(const ElementTable* t);
void wbs_set_element_size(ElementTable* t, uint32_t size);

uint32_t wbs_lock(ElementTable* t);
uint32_t wbs_lock_count(ElementTable* t);
void wbs_unlock(ElementTable* t);
void* wbs_get_ptr(const ElementTable* t, uint32_t position);

uint32_t wbs_append(ElementTable* t, const void* element);
int wbs_append_many(ElementTable* t, uint32_t n, const void* element);
int wbs_insert(ElementTable* t, uint32_t position, const void* element);
int wbs_set_item(ElementTable* t, uint32_t position, const void* element);
int wbs_get_item(ElementTable* t, uint32_t position, void* dest);
int wbs_delete(ElementTable* t, uint32_t position);
uint32_t wbs_enumerate(ElementTable* t, WbsVisit callback, void* data);

uint32_t wbs_find(ElementTable* t, const void* key, void* dest, uint32_t key_spec);
uint32_t wbs_find_delete(ElementTable* t, void* key, uint32_t key_spec);
void wbs_sort(ElementTable* t, uint32_t key_spec);
uint32_t wbs_find_sorted(ElementTable* t, const void* key, void* dest, uint32_t key_spec);
uint32_t wbs_find_delete_sorted(ElementTable* t, void* key, uint32_t key_spec);
uint32_t wbs_insert_sorted(ElementTable* t, void* element, WbsMerge merge, uint32_t key_spec);
int wbs_compare(const ElementTable* t, const void* a, const void* b, uint32_t key_spec);
int wbs_resize(ElementTable* t);
