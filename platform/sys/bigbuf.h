// Room for large pixel buffers.  A screen-sized buffer's memory is first
// touched in one go by its fill; in pages of 2 MB that costs a few page
// faults instead of one per 4 KB, and under a hypervisor each fault is
// dear: a 1024 x 768 screen in small pages took more of a start-up than
// all the drawing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace pf {

constexpr size_t kBigBufferPage = size_t{2} << 20;

// `bytes` of storage.  Blocks of half a huge page or more are mapped on
// their own, aligned to and rounded up to whole huge pages and advised
// into them, so every page of the block can be a huge one; smaller blocks
// come from the heap.  Null when there is no memory.
void* big_alloc(size_t bytes);
// Gives back a block of big_alloc(bytes).
void big_free(void* p, size_t bytes);
// The bytes a block of big_alloc(bytes) can hold: a mapped block's
// rounding is room a buffer may grow into without moving.
size_t big_alloc_room(size_t bytes);

// The allocator of pixel stores: vectors of it keep their storage in
// big_alloc blocks.
template <class T>
struct BigAlloc {
    using value_type = T;
    BigAlloc() = default;
    template <class U>
    BigAlloc(const BigAlloc<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        void* p = big_alloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept { big_free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const BigAlloc<U>&) const noexcept { return true; }
};

template <class T>
using BigVector = std::vector<T, BigAlloc<T>>;

// Makes `v` empty with room for `count` elements, or all its block
// holds (kept when it already has that room).
template <class T>
void big_buffer_reserve(BigVector<T>& v, size_t count) {
    if (v.capacity() >= count) return;
    BigVector<T>().swap(v);
    v.reserve(count <= SIZE_MAX / sizeof(T) ? big_alloc_room(count * sizeof(T)) / sizeof(T) : count);
}

}  // namespace pf
