// Pointer arrays: storage grows by a fixed step and is always zero-filled,
// so an entry never stored reads as null.
#include "store/parray.h"

#include <cstring>
#include <new>

#include "store/fspec.h"

namespace {

// Index into the storage for a position, or false when the position lies
// before the first one.
bool index_of(const PointerArray* a, uint32_t position, uint32_t* index) {
    if (a->zero_based) {
        *index = position;
        return true;
    }
    // Position 0 of a one-based array would wrap to 0xFFFFFFFF below, so it is refused; position 1
    // maps to index 0.
    if (position == 0) return false;
    *index = position - 1;
    return true;
}

int replace_storage(PointerArray* a, uint32_t capacity) {
    // The trailing () nulls the entries beyond those copied. The old block is freed only once the
    // new one exists, so a failed allocation leaves the array as it was.
    auto* fresh = new (std::nothrow) PointerArrayItem*[capacity ? capacity : 1]();
    if (!fresh) return FSP_ERR_NO_MEMORY;
    if (a->storage && a->capacity) std::memcpy(fresh, a->storage, sizeof(PointerArrayItem*) * a->capacity);
    delete[] a->storage;
    a->storage = fresh;
    a->capacity = capacity;
    return 0;
}

}  // namespace

void list_array_init(PointerArray* a, uint32_t initial_capacity, uint32_t step, uint32_t zero_based) {
    *a = PointerArray{};
    a->initial_capacity = initial_capacity;
    a->step = step;
    a->zero_based = zero_based;
}

// Drops the pointer storage without destroying the objects it points to; list_array_free does
// that.
int list_array_alloc(PointerArray* a) {
    delete[] a->storage;
    a->storage = nullptr;
    a->capacity = 0;
    a->used = 0;
    return replace_storage(a, a->initial_capacity);
}

int list_array_grow(PointerArray* a) {
    // A step of 0 must fail here, or the growth loop in list_array_set would never end.
    if (a->step == 0 || a->capacity > 0x0FFFFFFFu - a->step) return FSP_ERR_NO_MEMORY;
    return replace_storage(a, a->capacity + a->step);
}

PointerArrayItem* list_array_get(const PointerArray* a, uint32_t position) {
    uint32_t i;
    if (!index_of(a, position, &i) || i >= a->used || !a->storage) return nullptr;
    return a->storage[i];
}

void list_array_set(PointerArray* a, uint32_t position, PointerArrayItem* item) {
    uint32_t i;
    if (!index_of(a, position, &i)) return;
    if (!a->storage && list_array_alloc(a) != 0) return;
    // With capacity 4 and step 4, index 9 takes two rounds: 8, then 12.
    while (i >= a->capacity)
        if (list_array_grow(a) != 0) return;
    a->storage[i] = item;
    // Filling a gap below the highest entry leaves used alone.
    if (i + 1 > a->used) a->used = i + 1;
}

int list_array_remove(PointerArray* a, uint32_t position) {
    uint32_t i;
    if (!index_of(a, position, &i) || i >= a->used || !a->storage || !a->storage[i]) return FSP_ERR_NULL;
    delete a->storage[i];
    a->storage[i] = nullptr;
    // Later entries are not shifted, so their positions stay valid; a hole in the middle reads as
    // null.
    if (i + 1 == a->used) --a->used;
    return 0;
}

void list_array_free(PointerArray* a) {
    // Holes need no check, as deleting null does nothing.
    if (a->storage)
        for (uint32_t i = 0; i < a->used; ++i) delete a->storage[i];
    delete[] a->storage;
    a->storage = nullptr;
    a->capacity = a->used = 0;
}
