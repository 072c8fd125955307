#include "platform/sys/bigbuf.h"

#include <sys/mman.h>

namespace pf {
namespace {

// Under AddressSanitizer every block comes from the heap, where a read
// or write past its end is caught; a mapped block's rounding would hide it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapBig = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapBig = false;
#else
constexpr bool kMapBig = true;
#endif
#else
constexpr bool kMapBig = true;
#endif

bool mapped(size_t bytes) { return kMapBig && bytes >= kBigBufferPage / 2; }

size_t whole_pages(size_t bytes) { return (bytes + kBigBufferPage - 1) & ~(kBigBufferPage - 1); }

}  // namespace

void* big_alloc(size_t bytes) {
    if (!mapped(bytes)) return ::operator new(bytes == 0 ? 1 : bytes, std::nothrow);
    if (bytes > SIZE_MAX - 2 * kBigBufferPage) return nullptr;
    const size_t size = whole_pages(bytes);
    // Map a huge page more than needed and give back the ends, so that
    // what is kept starts on a huge page boundary.
    const size_t span = size + kBigBufferPage;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    const auto at = reinterpret_cast<uintptr_t>(m);
    const uintptr_t start = (at + kBigBufferPage - 1) & ~(kBigBufferPage - 1);
    if (start > at) munmap(m, start - at);
    const uintptr_t tail = at + span - (start + size);
    if (tail) munmap(reinterpret_cast<void*>(start + size), tail);
    // Only advice: where huge pages are off the block is in small pages.
    madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

size_t big_alloc_room(size_t bytes) {
    return mapped(bytes) && bytes <= SIZE_MAX - 2 * kBigBufferPage ? whole_pages(bytes) : bytes;
}

void big_free(void* p, size_t bytes) {
    if (!p) return;
    if (!mapped(bytes)) {
        ::operator delete(p);
        return;
    }
    munmap(p, whole_pages(bytes));
}

}  // namespace pf
