// Lines, polylines and polygons.
//
// A one-pixel line is Bresenham's from its start point, its last pixel left
// out; where the ideal line passes exactly half-way between two pixels the
// octant decides (see line_pixel).  Cosmetic styles are on/off runs counted
// in the line's own pixel order, restarting with each call and continuing
// from segment to segment of one path.  A pen wider than one pixel is
// geometric: a disc of its width swept along the path (round caps and
// joins).  Polygons fill the pixels whose centres lie inside (even-odd or
// winding), so their right and bottom edges stay out of the fill, then
// stroke every edge including the closing one.
#include <algorithm>
#include <cmath>

#include "platform/gdi/mask.h"

namespace pf::gdi {

// The walk of one line from a to b (device coordinates).
struct LineWalk {
    POINT a;
    bool xmajor = true;
    bool away = false;        // half-way ties step away from the start
    int64_t n = 0, m = 0;     // major and minor lengths
    int sx = 1, sy = 1;

    LineWalk(POINT from, POINT to) : a(from) {
        const int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y;
        // Octants as the platform numbers them (y grows downward).
        int oct;
        if (dy > 0) oct = dx > 0 ? (dx > dy ? 1 : 2) : (-dx > dy ? 4 : 3);
        else oct = dx < 0 ? (-dx > -dy ? 5 : 6) : (dx > -dy ? 8 : 7);
        xmajor = oct == 1 || oct == 4 || oct == 5 || oct == 8;
        away = oct == 3 || oct == 5 || oct == 6 || oct == 8;
        sx = dx < 0 ? -1 : 1;
        sy = dy < 0 ? -1 : 1;
        const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        n = xmajor ? adx : ady;
        m = xmajor ? ady : adx;
    }
    // Pixel i of the line (0 is the start point): the minor offset rounds
    // to the nearest pixel, ties as the octant says.
    POINT pixel(int64_t i) const {
        // Lengths reach 2^31, so the doubled product may need more than 64
        // bits; below 2^30 it does not.
        int64_t minor;
        if (n < (int64_t{1} << 30) && m < (int64_t{1} << 30)) {
            minor = m ? (2 * i * m + n - (away ? 0 : 1)) / (2 * n) : 0;
        } else {
            const __int128 num = static_cast<__int128>(2 * i) * m + n - (away ? 0 : 1);
            minor = static_cast<int64_t>(num / (2 * n));
        }
        const int64_t x = xmajor ? a.x + sx * i : a.x + sx * minor;
        const int64_t y = xmajor ? a.y + sy * minor : a.y + sy * i;
        return POINT{static_cast<int>(x), static_cast<int>(y)};
    }
    // The steps whose major coordinate lies in [lo, hi] of the view.
    void range(const RECT& view, int64_t& first, int64_t& last) const {
        first = 0;
        last = n - 1;
        const int64_t start = xmajor ? a.x : a.y, s = xmajor ? sx : sy;
        const int64_t vmin = xmajor ? view.left : view.top, vmax = (xmajor ? view.right : view.bottom) - 1;
        if (s > 0) { first = std::max(first, vmin - start); last = std::min(last, vmax - start); }
        else { first = std::max(first, start - vmax); last = std::min(last, start - vmin); }
    }
};

namespace {

// On/off runs of the cosmetic styles, in pixels.
const std::vector<int>& style_runs(UINT style) {
    static const std::vector<int> none, dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6},
        dashdotdot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashdot;
    case PS_DASHDOTDOT: return dashdotdot;
    default: return none;
    }
}

// How the DC's pen draws a path.
struct PenDraw {
    bool none = true;
    int width = 1;
    uint32_t ink = 0, bk = 0;
    bool opaque = false;
    int rop2 = R2_COPYPEN;
    std::vector<bool> on;      // one period of the style, per pixel (empty: solid)
};

PenDraw pen_draw(const Target& t) {
    PenDraw p;
    const Dc& dc = *t.dc;
    Object* po = obj_get(dc.st.pen, OBJ_PEN);
    if (!po || po->pen.style == PS_NULL) return p;
    p.none = false;
    p.width = pen_width(dc, po->pen);
    p.ink = dc_pixel(t, po->pen.color);
    p.bk = dc_pixel(t, dc.st.bk);
    p.opaque = dc.st.bkmode == OPAQUE;
    p.rop2 = dc.st.rop2;
    p.on = pen_style_period(t);
    return p;
}

bool in_clip(const Target& t, int x, int y) {
    for (const RECT& c : t.clip)
        if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return true;
    return false;
}

// One-pixel segment from a to b (b left out); `pos` is the style position
// of its first pixel and moves past the segment.
void thin_segment(Target& t, const PenDraw& p, POINT a, POINT b, int64_t& pos) {
    const LineWalk w(a, b);
    if (w.n == 0) return;
    RECT view = clip_box_device(t);
    int64_t first, last;
    w.range(view, first, last);
    RECT touched{};
    if (w.m == 0 && p.on.empty() && first <= last) {   // a solid row or column: one rectangle
        const int64_t along = w.xmajor ? a.x : a.y, s = w.xmajor ? w.sx : w.sy;
        const int64_t e0 = along + s * first, e1 = along + s * last;
        const int lo = static_cast<int>(std::min(e0, e1)), hi = static_cast<int>(std::max(e0, e1)) + 1;
        RECT run = w.xmajor ? RECT{lo, a.y, hi, a.y + 1} : RECT{a.x, lo, a.x + 1, hi};
        OffsetRect(&run, t.org.x, t.org.y);
        for (const RECT& c : t.clip) {
            RECT x;
            if (!IntersectRect(&x, &run, &c)) continue;
            for (int y = x.top; y < x.bottom; ++y) pix_span(t.px, y, x.left, x.right, p.ink, p.rop2);
            UnionRect(&touched, &touched, &x);
        }
        first = last + 1;
    }
    for (int64_t i = first; i <= last; ++i) {
        const POINT q = w.pixel(i);
        const int x = q.x + t.org.x, y = q.y + t.org.y;
        if (!in_clip(t, x, y)) continue;
        const bool on = p.on.empty() || p.on[static_cast<size_t>((pos + i) % static_cast<int64_t>(p.on.size()))];
        if (!on && !p.opaque) continue;   // gaps: background colour, or left alone
        pix_span(t.px, y, x, x + 1, on ? p.ink : p.bk, p.rop2);
        RECT px{x, y, x + 1, y + 1};
        UnionRect(&touched, &touched, &px);
    }
    target_touch(t, touched);
    pos += w.n;
}

// The rows of a disc of diameter w centred on a pixel (odd w) or on its
// top-left corner (even w): for row offsets -w..w, the covered dx range.
struct Disc {
    int w = 1;
    std::vector<int> lo, hi;   // index dy + w; lo > hi: row empty
    explicit Disc(int width) : w(width), lo(2 * width + 1, 1), hi(2 * width + 1, 0) {
        const int64_t o = width & 1, r2 = int64_t{width} * width;
        for (int dy = -width; dy <= width; ++dy)
            for (int dx = -width; dx <= width; ++dx) {
                const int64_t X = 2 * dx + 1 - o, Y = 2 * dy + 1 - o;
                if (X * X + Y * Y > r2) continue;
                int& l = lo[dy + width];
                int& h = hi[dy + width];
                if (l > h) l = h = dx;
                else { l = std::min(l, dx); h = std::max(h, dx); }
            }
    }
};

// Sweeps the disc along a path into the mask (device coordinates): discs
// on every pixel of each segment and on its end point.
void wide_path(Target& t, const PenDraw& p, const std::vector<POINT>& pts) {
    RECT view = clip_box_device(t);
    RECT bb{pts[0].x, pts[0].y, pts[0].x + 1, pts[0].y + 1};
    for (POINT q : pts) {
        RECT pr{q.x, q.y, q.x + 1, q.y + 1};
        UnionRect(&bb, &bb, &pr);
    }
    const int w = p.width;
    InflateRect(&view, w, w);
    InflateRect(&bb, w, w);
    RECT box;
    if (!IntersectRect(&box, &bb, &view)) return;
    const Disc disc(w);
    Mask k;
    k.init(box);
    std::vector<int> lo(static_cast<size_t>(k.h)), hi(static_cast<size_t>(k.h));
    auto stamp = [&](POINT c) {
        for (int dy = -w; dy <= w; ++dy) {
            const int r = c.y + dy - box.top;
            if (r < 0 || r >= k.h || disc.lo[dy + w] > disc.hi[dy + w]) continue;
            lo[r] = std::min(lo[r], c.x + disc.lo[dy + w]);
            hi[r] = std::max(hi[r], c.x + disc.hi[dy + w] + 1);
        }
    };
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const LineWalk lw(pts[i], pts[i + 1]);
        if (lw.n == 0) continue;
        std::fill(lo.begin(), lo.end(), INT32_MAX);
        std::fill(hi.begin(), hi.end(), INT32_MIN);
        RECT reach = box;   // discs of pixels near the box still reach it
        InflateRect(&reach, w, w);
        int64_t first, last;
        lw.range(reach, first, last);
        for (int64_t j = first; j <= last; ++j) stamp(lw.pixel(j));
        stamp(pts[i + 1]);
        for (int r = 0; r < k.h; ++r) {
            const int a = std::max(lo[r], static_cast<int>(box.left)), b = std::min(hi[r], static_cast<int>(box.right));
            for (int x = a; x < b; ++x) k.at(x, r + box.top) = 1;
        }
    }
    paint_mask(t, k, 1, ink_color(p.ink), p.rop2);
}

}  // namespace

std::vector<bool> pen_style_period(const Target& t) {
    std::vector<bool> on;
    Object* po = obj_get(t.dc->st.pen, OBJ_PEN);
    if (!po || pen_width(*t.dc, po->pen) != 1) return on;   // wide pens draw solid
    const std::vector<int>& runs = style_runs(po->pen.style);
    for (size_t i = 0; i < runs.size(); ++i) on.insert(on.end(), static_cast<size_t>(runs[i]), i % 2 == 0);
    return on;
}

// Draws a path in device coordinates with the DC's pen: one-pixel pens
// segment by segment (each without its last pixel), wider ones as a swept
// disc.  The style pattern runs on along the whole path.
void stroke(Target& t, const std::vector<POINT>& pts) {
    const PenDraw p = pen_draw(t);
    if (p.none || pts.size() < 2) return;
    if (p.width > 1) {
        wide_path(t, p, pts);
        return;
    }
    int64_t pos = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) thin_segment(t, p, pts[i], pts[i + 1], pos);
}

namespace {

// Scanline fill at pixel centres: a pixel is in when its centre is inside
// (even-odd or non-zero winding), so right and bottom edges stay out.
void fill_polys(Target& t, const std::vector<std::vector<POINT>>& polys) {
    Dc& dc = *t.dc;
    Ink ink = ink_brush(t, dc.st.brush);
    if (ink.none) return;
    RECT view = clip_box_device(t);
    int ymin = INT32_MAX, ymax = INT32_MIN;
    for (auto& p : polys)
        for (POINT q : p) { ymin = std::min(ymin, q.y); ymax = std::max(ymax, q.y); }
    ymin = std::max(ymin, static_cast<int>(view.top));
    ymax = std::min(ymax, static_cast<int>(view.bottom));
    struct X { double x; int dir; };
    std::vector<X> xs;
    for (int y = ymin; y < ymax; ++y) {
        const double cy = y + 0.5;
        xs.clear();
        for (auto& p : polys)
            for (size_t i = 0; i < p.size(); ++i) {
                POINT a = p[i], b = p[(i + 1) % p.size()];
                if (a.y == b.y) continue;
                int dir = a.y < b.y ? 1 : -1;
                if (a.y > b.y) std::swap(a, b);
                if (cy < a.y || cy >= b.y) continue;
                xs.push_back(X{a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y), dir});
            }
        std::sort(xs.begin(), xs.end(), [](const X& p, const X& q) { return p.x < q.x; });
        int wind = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            wind += xs[i].dir;
            bool inside = dc.st.polyfill == WINDING ? wind != 0 : (i % 2) == 0;
            if (!inside) continue;
            const double lo = view.left - 1.0, hi = view.right + 1.0;
            int x0 = static_cast<int>(std::clamp(std::ceil(xs[i].x - 0.5), lo, hi));
            int x1 = static_cast<int>(std::clamp(std::ceil(xs[i + 1].x - 0.5), lo, hi));
            paint_span(t, ink, dc.st.rop2, y + t.org.y, x0 + t.org.x, x1 + t.org.x);
        }
    }
}

std::vector<POINT> to_device(const Dc& dc, const POINT* pts, int n) {
    std::vector<POINT> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = dc_lp_to_dp(dc, pts[i]);
    return v;
}

}  // namespace

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
    Dc* dc = dc_get(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->st.pos;
    dc->st.pos = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    Target t;
    if (!dc_begin(hdc, t)) return FALSE;
    std::vector<POINT> pts{dc_lp_to_dp(*t.dc, t.dc->st.pos), dc_lp_to_dp(*t.dc, POINT{x, y})};
    stroke(t, pts);
    t.dc->st.pos = POINT{x, y};
    dc_end(t);
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
    if (!pts || n < 2) return FALSE;
    Target t;
    if (!dc_begin(hdc, t)) return FALSE;
    stroke(t, to_device(*t.dc, pts, n));
    dc_end(t);
    return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const int* counts, int polys) {
    if (!pts || !counts || polys <= 0) return FALSE;
    Target t;
    if (!dc_begin(hdc, t)) return FALSE;
    std::vector<std::vector<POINT>> all;
    int at = 0;
    for (int i = 0; i < polys; ++i) {
        if (counts[i] < 2) { dc_end(t); return FALSE; }
        all.push_back(to_device(*t.dc, pts + at, counts[i]));
        at += counts[i];
    }
    fill_polys(t, all);
    for (auto& p : all) {
        p.push_back(p.front());   // closed: every vertex is drawn once
        stroke(t, p);
    }
    dc_end(t);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) { return PolyPolygon(hdc, pts, &n, 1); }

}  // namespace pf
