// Lines, polylines and polygons.  Lines leave out their last pixel; a
// wide pen stamps a pen-sized square centred on each pixel of the thin line.
// Polygons fill the pixels whose centres lie inside (even-odd or winding),
// so their right and bottom edges stay out of the fill, then stroke every
// edge including the closing one.
#include <algorithm>
#include <cmath>

#include "platform/gdi/mask.h"

namespace pf::gdi {

namespace {

// Pixels of the thin line from a to b, b excluded, limited to `view`.
template <class F>
void walk_line(POINT a, POINT b, const RECT& view, F plot) {
    const int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const bool xmajor = adx >= ady;
    const int64_t n = xmajor ? adx : ady, m = xmajor ? ady : adx;
    if (n == 0) return;
    // Steps whose major coordinate lies in the view.
    int64_t lo = 0, hi = n - 1;
    const int64_t start = xmajor ? a.x : a.y, s = xmajor ? sx : sy;
    const int64_t vmin = xmajor ? view.left : view.top, vmax = (xmajor ? view.right : view.bottom) - 1;
    if (s > 0) { lo = std::max(lo, vmin - start); hi = std::min(hi, vmax - start); }
    else { lo = std::max(lo, start - vmax); hi = std::min(hi, start - vmin); }
    for (int64_t i = lo; i <= hi; ++i) {
        // The minor offset rounds to the nearest pixel, halves away from the start.
        int64_t minor = (2 * i * m + n) / (2 * n);
        int64_t px = xmajor ? a.x + sx * i : a.x + sx * minor;
        int64_t py = xmajor ? a.y + sy * minor : a.y + sy * i;
        plot(static_cast<int>(px), static_cast<int>(py));
    }
}

// Draws a polyline in device coordinates; `last` includes the final point.
// The squares stamped along one segment cover one run per row (the walk
// moves at most a pixel at a time), so each row keeps only its run's ends.
void stroke(Target& t, const std::vector<POINT>& pts, bool last) {
    Dc& dc = *t.dc;
    Object* po = obj_get(dc.st.pen, OBJ_PEN);
    if (!po || po->pen.style == PS_NULL || pts.size() < 2) return;
    const int w = pen_width(dc, po->pen);
    RECT view = clip_box_device(t);
    RECT bb{pts[0].x, pts[0].y, pts[0].x + 1, pts[0].y + 1};
    for (POINT p : pts) {
        RECT pr{p.x, p.y, p.x + 1, p.y + 1};
        UnionRect(&bb, &bb, &pr);
    }
    RECT grow = view;
    InflateRect(&grow, w, w);
    RECT box;
    InflateRect(&bb, w, w);
    if (!IntersectRect(&box, &bb, &grow)) return;
    Mask k;
    k.init(box);
    std::vector<int> lo(static_cast<size_t>(k.h)), hi(static_cast<size_t>(k.h));
    auto plot = [&](int x, int y) {
        const int y0 = std::max(y - w / 2, static_cast<int>(box.top));
        const int y1 = std::min(y - w / 2 + w, static_cast<int>(box.bottom));
        for (int r = y0 - box.top; r < y1 - box.top; ++r) {
            lo[r] = std::min(lo[r], x - w / 2);
            hi[r] = std::max(hi[r], x - w / 2 + w);
        }
    };
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        std::fill(lo.begin(), lo.end(), INT32_MAX);
        std::fill(hi.begin(), hi.end(), INT32_MIN);
        walk_line(pts[i], pts[i + 1], box, plot);
        if (last && i + 2 == pts.size()) plot(pts.back().x, pts.back().y);
        for (int r = 0; r < k.h; ++r) {
            const int a = std::max(lo[r], static_cast<int>(box.left)), b = std::min(hi[r], static_cast<int>(box.right));
            for (int x = a; x < b; ++x) k.at(x, r + box.top) = 1;
        }
    }
    paint_mask(t, k, 1, ink_pen(t), dc.st.rop2);
}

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
    stroke(t, pts, false);
    t.dc->st.pos = POINT{x, y};
    dc_end(t);
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
    if (!pts || n < 2) return FALSE;
    Target t;
    if (!dc_begin(hdc, t)) return FALSE;
    stroke(t, to_device(*t.dc, pts, n), false);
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
        stroke(t, p, false);
    }
    dc_end(t);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) { return PolyPolygon(hdc, pts, &n, 1); }

}  // namespace pf
