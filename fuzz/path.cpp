// Any bytes as stored path points (attribute 15) and a few probe words:
// the points are read in both byte orders, set into a path, then recomputed
// from scratch; points at fractions, the nearest point, tracking and the
// fraction of a point are asked of each.  Stored segment fields are taken
// as they come, so every computation must stay in range whatever they
// hold; the sanitizers check that.
#include <cstdint>
#include <cstring>
#include <vector>

#include "present/curve.h"
#include "store/swap.h"

namespace {

int32_t word(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

void probe(PathRecord* path, const uint8_t* w) {
    for (int32_t f : {0, 1, 0x8000, 0xFFFF, 0x10000, static_cast<int32_t>(word(w)) * 7})
        curve_point_at(path, f);
    Point near;
    const int seg = curve_nearest(path, word(w), word(w + 2), &near);
    int track = seg + word(w + 4) % 3;
    curve_track(path, word(w + 2), word(w), &track, &near);
    curve_fraction(path, near.x, near.y, track);
    curve_fraction(path, word(w), word(w + 2), seg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const uint8_t* w = data;
    std::vector<uint8_t> points(data + 6, data + size);
    for (int order = 0; order < 2; ++order) {
        if (order) {
            SwapScope scope(SWAP_FROM_OTHER);
            curve_swap_points(points.data(), static_cast<int32_t>(points.size()));
        }
        PathRecord path;
        if (!curve_init(&path)) return 0;
        curve_set_points(&path, points.data(), static_cast<int32_t>(points.size()));
        probe(&path, w);
        // The same points with their segments recomputed.
        path.dirty = 1;
        curve_update(&path);
        probe(&path, w);
        curve_insert_point(&path, path.count + 1, word(w), word(w + 4), w[5] & 1);
        probe(&path, w);
        curve_free(&path);
    }
    return 0;
}
