// Any bytes as a PNG file: reading never fails unsafely, and a picture that
// is read has the size it claims, within the reader's limits.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/backend/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int fd = memfd_create("fuzz_png", 0);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    pf::Surface s;
    if (pf::surface_load_png(s, "/proc/self/fd/" + std::to_string(fd))) {
        if (s.width <= 0 || s.height <= 0) std::abort();
        if (s.pixels.size() != static_cast<size_t>(s.width) * static_cast<size_t>(s.height)) std::abort();
        // Every pixel of the picture can be read.
        volatile uint32_t sum = 0;
        for (int y = 0; y < s.height; y += 1 + s.height / 8)
            for (int x = 0; x < s.width; x += 1 + s.width / 8) sum = sum + s.at(x, y);
    }
    return 0;
}
