// PointerArray: a small growable array of owned objects, used by stored
// file references for their location items.
#pragma once
#include <cstdint>

// Objects a PointerArray owns; removing an entry destroys its object.
class PointerArrayItem {
public:
    virtual ~PointerArrayItem() = default;
};

struct PointerArray {
    uint32_t initial_capacity = 0;
    uint32_t step = 0;
    uint32_t capacity = 0;
    uint32_t used = 0;          // one past the highest entry stored
    uint32_t zero_based = 0;    // 1: positions start at 0, else at 1
    PointerArrayItem** storage = nullptr;
};

void list_array_init(PointerArray* a, uint32_t initial_capacity, uint32_t step, uint32_t zero_based);
int list_array_alloc(PointerArray* a);
int list_array_grow(PointerArray* a);
PointerArrayItem* list_array_get(const PointerArray* a, uint32_t position);
void list_array_set(PointerArray* a, uint32_t position, PointerArrayItem* item);
int list_array_remove(PointerArray* a, uint32_t position);
// Destroys every object and frees the storage.
void list_array_free(PointerArray* a);
