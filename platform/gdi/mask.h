// Pixel masks over device-coordinate boxes, shared by the shape, line and
// fill modules: shapes are rasterised into a mask first, then its runs are
// painted through the DC's clip and ROP2.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/priv.h"

namespace pf::gdi {

// Pens wider than this many device pixels draw this wide, which keeps the
// work of one call bounded whatever width a caller asks for.
constexpr int kMaxPenWidth = 256;

inline int pen_width(const Dc& dc, const Pen& pen) {
    return std::clamp(dc_scale_x(dc, pen.width), 1, kMaxPenWidth);
}

// Draws a path (device coordinates) with the DC's pen (line.cpp).
void stroke(Target& t, const std::vector<POINT>& pts);
// One period of the DC pen's cosmetic style, a flag per pixel (true: on);
// empty when the pen draws solid (a solid style, or wider than a pixel).
std::vector<bool> pen_style_period(const Target& t);
// Whether a pen style has a pattern of gaps (the one-pixel styles above);
// shapes ask before building the period, as nearly every pen is solid.
inline bool pen_styled(UINT style) {
    return style == PS_DASH || style == PS_DOT || style == PS_DASHDOT || style == PS_DASHDOTDOT;
}

// A byte per pixel over a device-coordinate box.
struct Mask {
    RECT box{};
    int w = 0, h = 0;
    std::vector<uint8_t> m;
    void init(const RECT& b) {
        box = b;
        w = std::max(0, b.right - b.left);
        h = std::max(0, b.bottom - b.top);
        m.assign(static_cast<size_t>(w) * h, 0);
    }
    uint8_t& at(int x, int y) { return m[static_cast<size_t>(y - box.top) * w + (x - box.left)]; }
    bool in(int x, int y) const { return x >= box.left && y >= box.top && x < box.right && y < box.bottom; }
};


// The device box of everything the DC may change (union of its clip).
inline RECT clip_box_device(const Target& t) {
    RECT b{};
    for (const RECT& c : t.clip) UnionRect(&b, &b, &c);
    OffsetRect(&b, -t.org.x, -t.org.y);
    return b;
}


// Paints runs of mask value `v` (device coordinates).
inline void paint_mask(Target& t, const Mask& k, uint8_t v, const Ink& ink, int rop2) {
    if (ink.none) return;
    for (int y = 0; y < k.h; ++y) {
        const uint8_t* row = k.m.data() + static_cast<size_t>(y) * k.w;
        for (int x = 0; x < k.w;) {
            if (row[x] != v) { ++x; continue; }
            int e = x;
            while (e < k.w && row[e] == v) ++e;
            paint_span(t, ink, rop2, y + k.box.top + t.org.y, x + k.box.left + t.org.x,
                       e + k.box.left + t.org.x);
            x = e;
        }
    }
}


}  // namespace pf::gdi
