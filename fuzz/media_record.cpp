// Imported-media records of every source type, as a piece gives them:
// the record is loaded, written back, and the written form loaded again;
// sizes and bytes must agree, and damage must end a load, never read past
// the record.  The tail of the input places an asset on fuzzed rectangles.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/media_world.h"
#include "playback/mimp.h"

namespace {

std::vector<uint8_t> written(ImportedMedia* o) {
    const uint32_t n = o->ops->write_size(o, 0);
    if (n & 1) std::abort();
    std::vector<uint8_t> out(n, 0xA5);
    if (o->ops->write(o, out.data(), 0) != 0) std::abort();
    return out;
}

int32_t take(const uint8_t*& p, size_t& left) {
    int32_t v = 0;
    if (left >= 2) {
        v = static_cast<int16_t>(p[0] | (p[1] << 8));
        p += 2;
        left -= 2;
    }
    return v;
}

void place(const uint8_t* p, size_t left) {
    const int mode = left ? p[0] % 3 : 0;
    const int align = left > 1 ? p[1] % 9 : 0;
    if (left >= 2) {
        p += 2;
        left -= 2;
    }
    Rect n{take(p, left), take(p, left), take(p, left), take(p, left)};
    Rect d{take(p, left), take(p, left), take(p, left), take(p, left)};
    Rect s{}, t{};
    media_imported_place(mode, align, n, d, &s, &t);
    // Whatever is drawn comes from inside the asset's rectangle.
    if (mode == 1 && n.left <= n.right && n.top <= n.bottom && d.left <= d.right && d.top <= d.bottom &&
        (s.right - s.left > n.right - n.left || s.bottom - s.top > n.bottom - n.top))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    media_world_up();
    std::atexit(media_world_down);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // The first byte picks the source type, so that every class is reached.
    static const int16_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, -1};
    std::vector<uint8_t> record(data, data + size);
    if (record.size() > 37) {
        record[36] = static_cast<uint8_t>(kTypes[data[0] & 7]);
        record[37] = kTypes[data[0] & 7] < 0 ? 0xFF : 0;
    }
    ImportedMedia* o = media_imported_new();
    if (!o) return 0;
    o->ops->set_icon(o, 0x10001);
    o->ops->stored_size(o, record.data(), static_cast<uint32_t>(record.size()));
    if (o->ops->load(o, record.data(), static_cast<uint32_t>(record.size())) == 0) {
        std::vector<uint8_t> first = written(o);
        ImportedMedia* again = media_imported_new();
        again->ops->set_icon(again, 0x10001);
        if (again->ops->stored_size(again, first.data(), static_cast<uint32_t>(first.size())) + 1 < first.size())
            std::abort();
        if (again->ops->load(again, first.data(), static_cast<uint32_t>(first.size())) != 0) std::abort();
        if (written(again) != first) std::abort();
        again->ops->destroy(again, 1);
    }
    o->ops->destroy(o, 1);
    if (size > 1) place(data + 1, size - 1);
    return 0;
}
