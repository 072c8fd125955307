// A 32-bit BGRA pixel surface: the one pixel store shared by the backends,
// the window system (window backing stores) and the graphics layer.
// A pixel is a uint32_t 0xAARRGGBB, i.e. bytes B, G, R, A in memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/bigbuf.h"
#include "platform/win/types.h"

namespace pf {

struct Surface {
    int width = 0;
    int height = 0;
    BigVector<uint32_t> pixels;   // row-major, stride == width

    Surface() = default;
    Surface(int w, int h, uint32_t fill = 0xFF000000u) { resize(w, h, fill); }

    void resize(int w, int h, uint32_t fill = 0xFF000000u);
    uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
    const uint32_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
    uint32_t at(int x, int y) const { return row(y)[x]; }
    void set(int x, int y, uint32_t p) { row(y)[x] = p; }
    bool empty() const { return width <= 0 || height <= 0; }
    RECT bounds() const { return RECT{0, 0, width, height}; }
};

// COLORREF (0x00BBGGRR) <-> surface pixel (opaque).
constexpr uint32_t pixel_from_colorref(COLORREF c) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr COLORREF colorref_from_pixel(uint32_t p) {
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}

// Fill a rectangle, clipped to the surface.
void surface_fill(Surface& s, const RECT& r, uint32_t pixel);
// Gives `s` the size w x h keeping what is drawn at its top left; the rest
// takes `fill`.  Works in place when the memory already held is enough, so
// a window that grows a little (a menu bar added) touches no new pages.
void surface_reshape(Surface& s, int w, int h, uint32_t fill);
// Copy a w x h block from src (sx, sy) to dst (dx, dy), clipped to both.
void surface_copy(Surface& dst, int dx, int dy, const Surface& src, int sx, int sy, int w, int h);

// PNG files of surfaces (8-bit RGBA on disk; alpha forced opaque on save).
bool surface_save_png(const Surface& s, const std::string& path);
bool surface_load_png(Surface& s, const std::string& path);

}  // namespace pf
