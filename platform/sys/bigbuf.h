// Room for large pixel buffers.  A screen-sized buffer's memory is first
// touched in one go by its fill; in pages of 2 MB that costs a few page
// faults instead of one per 4 KB, which is much of a start-up's time.
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pf {

constexpr size_t kBigBufferPage = size_t{2} << 20;

// Makes `v` empty with room for `count` elements, its memory advised into
// huge pages when it is large.  The room is a huge page more than needed,
// so that the pages inside it are whole ones wherever the block starts.
// Only advice: where huge pages are off nothing changes.
template <class T>
void big_buffer_reserve(std::vector<T>& v, size_t count) {
    if (count * sizeof(T) < kBigBufferPage / 2 || v.capacity() >= count) return;
    std::vector<T>().swap(v);
    v.reserve(count + kBigBufferPage / sizeof(T));
    const auto begin = reinterpret_cast<uintptr_t>(v.data());
    const uintptr_t end = begin + v.capacity() * sizeof(T);
    const uintptr_t first = (begin + kBigBufferPage - 1) & ~(kBigBufferPage - 1);
    const uintptr_t last = end & ~(kBigBufferPage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace pf
