// Shapes with the platform's pixel conventions.
//
// A closed shape in the rectangle [l, r) x [t, b) is the set of pixels whose
// centres lie inside it; its outline is the part of that set within pen-width
// steps of the outside (4-neighbour erosion), its fill the rest.  So fills
// exclude nothing the outline covers and no pixel is painted twice.  With a
// null pen the shape is built in [l, r-1) x [t, b-1): one pixel smaller on the
// right and bottom.  Lines leave out their last pixel; wide lines stamp a
// pen-sized square centred on each pixel of the thin line.
#include <cmath>
#include <queue>

#include "platform/gdi/priv.h"

namespace pf::gdi {

namespace {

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
RECT clip_box_device(const Target& t) {
    RECT b{};
    for (const RECT& c : t.clip) UnionRect(&b, &b, &c);
    OffsetRect(&b, -t.org.x, -t.org.y);
    return b;
}

// Paints runs of mask value `v` (device coordinates).
void paint_mask(Target& t, const Mask& k, uint8_t v, const Ink& ink, int rop2) {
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

// Marks pixels within `steps` 4-neighbour steps of the outside as 2 (pen),
// leaving 1 (fill) inside.  Neighbours beyond the mask count as inside, which
// only spoils pixels of the margin that the caller added around the view.
void erode(Mask& k, int steps) {
    std::vector<uint8_t> edge(k.m.size());
    for (int s = 0; s < steps; ++s) {
        std::fill(edge.begin(), edge.end(), 0);
        auto out = [&](int nx, int ny) {
            if (nx < 0 || ny < 0 || nx >= k.w || ny >= k.h) return false;
            return k.m[static_cast<size_t>(ny) * k.w + nx] != 1;
        };
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x) {
                size_t i = static_cast<size_t>(y) * k.w + x;
                if (k.m[i] == 1 && (out(x - 1, y) || out(x + 1, y) || out(x, y - 1) || out(x, y + 1)))
                    edge[i] = 1;
            }
        for (size_t i = 0; i < edge.size(); ++i)
            if (edge[i]) k.m[i] = 2;
    }
}

// Point inside the ellipse inscribed in [l, r) x [t, b), pixel centres, in
// doubled coordinates so that everything stays integral.
bool in_ellipse(int64_t x, int64_t y, const RECT& e) {
    using Wide = __int128;   // squares of doubled coordinates squared again
    const Wide A = static_cast<Wide>(e.right) - e.left, B = static_cast<Wide>(e.bottom) - e.top;
    if (A <= 0 || B <= 0) return false;
    const Wide X = 2 * static_cast<Wide>(x) + 1 - (static_cast<Wide>(e.left) + e.right);
    const Wide Y = 2 * static_cast<Wide>(y) + 1 - (static_cast<Wide>(e.top) + e.bottom);
    return X * X * B * B + Y * Y * A * A <= A * A * B * B;
}

bool in_roundrect(int x, int y, const RECT& r, int ew, int eh) {
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
    ew = static_cast<int>(std::min<int64_t>(ew, static_cast<int64_t>(r.right) - r.left));
    eh = static_cast<int>(std::min<int64_t>(eh, static_cast<int64_t>(r.bottom) - r.top));
    if (ew <= 1 || eh <= 1) return true;
    const int64_t X = 2 * static_cast<int64_t>(x) + 1, Y = 2 * static_cast<int64_t>(y) + 1;
    const bool left = X < 2 * static_cast<int64_t>(r.left) + ew, right = X > 2 * static_cast<int64_t>(r.right) - ew;
    const bool top = Y < 2 * static_cast<int64_t>(r.top) + eh, bottom = Y > 2 * static_cast<int64_t>(r.bottom) - eh;
    if (!(left || right) || !(top || bottom)) return true;
    RECT c{left ? r.left : r.right - ew, top ? r.top : r.bottom - eh, 0, 0};
    c.right = c.left + ew;
    c.bottom = c.top + eh;
    return in_ellipse(x, y, c);
}

// The sweep of an arc: counter-clockwise on the screen from the radial
// through the start point to the radial through the end point.
struct Sweep {
    bool full = true;
    double cx = 0, cy = 0, a0 = 0, span = 0;
    double ang(double x, double y) const { return std::atan2(-(y - cy), x - cx); }
    bool in(int x, int y) const {
        if (full) return true;
        double d = ang(x + 0.5, y + 0.5) - a0;
        while (d < 0) d += 2 * M_PI;
        while (d >= 2 * M_PI) d -= 2 * M_PI;
        return d <= span;
    }
};

Sweep make_sweep(const RECT& r, POINT s, POINT e) {
    Sweep w;
    w.cx = (r.left + r.right) / 2.0;
    w.cy = (r.top + r.bottom) / 2.0;
    w.a0 = w.ang(s.x, s.y);
    double a1 = w.ang(e.x, e.y);
    w.span = a1 - w.a0;
    while (w.span <= 0) w.span += 2 * M_PI;
    w.full = std::fabs(w.span - 2 * M_PI) < 1e-9;
    return w;
}

// Where a radial through p meets the ellipse of r.
void radial_point(const RECT& r, POINT p, double& x, double& y) {
    double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
    double ux = p.x - cx, uy = p.y - cy;
    double n = std::sqrt(ux * ux / (a * a) + uy * uy / (b * b));
    if (n <= 0 || a <= 0 || b <= 0) { x = cx + a; y = cy; return; }
    x = cx + ux / n;
    y = cy + uy / n;
}

enum class Kind { RoundRect, Pie, Chord, Arc };

struct ShapeArgs {
    Kind kind = Kind::RoundRect;
    RECT r{};        // device
    int ew = 0, eh = 0;
    POINT s, e;      // device radial points
};

bool in_shape(const ShapeArgs& a, const RECT& r, int x, int y, const Sweep& sw, double chx0,
              double chy0, double chx1, double chy1) {
    switch (a.kind) {
    case Kind::RoundRect: return in_roundrect(x, y, r, a.ew, a.eh);
    case Kind::Pie: return in_ellipse(x, y, r) && sw.in(x, y);
    case Kind::Chord: {
        if (!in_ellipse(x, y, r)) return false;
        double cross = (chx1 - chx0) * (-(y + 0.5 - chy0)) - (-(chy1 - chy0)) * (x + 0.5 - chx0);
        return cross <= 0;
    }
    case Kind::Arc: return in_ellipse(x, y, r);
    }
    return false;
}

BOOL draw_shape(HDC hdc, ShapeArgs a, int l, int tp, int r, int b) {
    Target t;
    if (!dc_begin(hdc, t)) return FALSE;
    Dc& dc = *t.dc;
    RECT d = dc_rect_to_device(dc, RECT{l, tp, r, b});
    a.s = dc_lp_to_dp(dc, a.s);
    a.e = dc_lp_to_dp(dc, a.e);
    a.ew = dc_scale_x(dc, a.ew);
    a.eh = std::abs(dc_lp_to_dp(dc, POINT{0, a.eh}).y - dc_lp_to_dp(dc, POINT{0, 0}).y);
    Object* po = obj_get(dc.st.pen, OBJ_PEN);
    const bool pen = po && po->pen.style != PS_NULL;
    const int w = pen ? std::max(1, dc_scale_x(dc, po->pen.width)) : 0;
    RECT outer = d;
    if (!pen) {
        outer.right -= 1;
        outer.bottom -= 1;
    } else if (w > 1) {
        outer = RECT{d.left - w / 2, d.top - w / 2, d.right + (w - 1) / 2, d.bottom + (w - 1) / 2};
        a.ew += w - 1;
        a.eh += w - 1;
    }
    if (IsRectEmpty(&outer)) { dc_end(t); return TRUE; }
    RECT view = clip_box_device(t), box;
    InflateRect(&view, w + 1, w + 1);
    if (!IntersectRect(&box, &outer, &view)) { dc_end(t); return TRUE; }
    InflateRect(&box, 1, 1);
    Sweep sw = (a.kind == Kind::Pie || a.kind == Kind::Arc) ? make_sweep(outer, a.s, a.e) : Sweep{};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (a.kind == Kind::Chord) {
        radial_point(outer, a.s, x0, y0);
        radial_point(outer, a.e, x1, y1);
    }
    Mask k;
    k.init(box);
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (in_shape(a, outer, x, y, sw, x0, y0, x1, y1)) k.at(x, y) = 1;
    if (pen) erode(k, w);
    if (a.kind == Kind::Arc) {
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (k.at(x, y) == 2 && !sw.in(x, y)) k.at(x, y) = 0;
    } else {
        paint_mask(t, k, 1, ink_brush(t, dc.st.brush), dc.st.rop2);
    }
    if (pen) paint_mask(t, k, 2, ink_pen(t), dc.st.rop2);
    dc_end(t);
    return TRUE;
}

// ---- lines ---------------------------------------------------------------------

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
void stroke(Target& t, const std::vector<POINT>& pts, bool last) {
    Dc& dc = *t.dc;
    Object* po = obj_get(dc.st.pen, OBJ_PEN);
    if (!po || po->pen.style == PS_NULL || pts.size() < 2) return;
    const int w = std::max(1, dc_scale_x(dc, po->pen.width));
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
    auto plot = [&](int x, int y) {
        for (int yy = y - w / 2; yy < y - w / 2 + w; ++yy)
            for (int xx = x - w / 2; xx < x - w / 2 + w; ++xx)
                if (k.in(xx, yy)) k.at(xx, yy) = 1;
    };
    for (size_t i = 0; i + 1 < pts.size(); ++i) walk_line(pts[i], pts[i + 1], box, plot);
    if (last && k.in(pts.back().x, pts.back().y)) plot(pts.back().x, pts.back().y);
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

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
    return draw_shape(hdc, ShapeArgs{}, l, t, r, b);
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
    ShapeArgs a;
    a.ew = a.eh = 1 << 30;   // corners as large as the shape
    return draw_shape(hdc, a, l, t, r, b);
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int ew, int eh) {
    ShapeArgs a;
    a.ew = std::max(0, ew);
    a.eh = std::max(0, eh);
    return draw_shape(hdc, a, l, t, r, b);
}

static BOOL arc_shape(Kind k, HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    ShapeArgs a;
    a.kind = k;
    a.s = POINT{xs, ys};
    a.e = POINT{xe, ye};
    return draw_shape(hdc, a, l, t, r, b);
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return arc_shape(Kind::Arc, hdc, l, t, r, b, xs, ys, xe, ye);
}
BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return arc_shape(Kind::Pie, hdc, l, t, r, b, xs, ys, xe, ye);
}
BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return arc_shape(Kind::Chord, hdc, l, t, r, b, xs, ys, xe, ye);
}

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

static int fill_with(HDC hdc, const RECT* r, HBRUSH brush, bool frame) {
    if (!r) return 0;
    if (brush > 0 && brush <= static_cast<HBRUSH>(kSysColors)) brush = sys_brush(static_cast<int>(brush) - 1);
    Target t;
    if (!dc_begin(hdc, t)) return 0;
    Ink ink = ink_brush(t, brush);
    RECT d = dc_rect_to_device(*t.dc, *r);
    OffsetRect(&d, t.org.x, t.org.y);
    if (!frame) {
        paint_rect(t, ink, R2_COPYPEN, d);
    } else if (!IsRectEmpty(&d)) {
        paint_rect(t, ink, R2_COPYPEN, RECT{d.left, d.top, d.right, d.top + 1});
        paint_rect(t, ink, R2_COPYPEN, RECT{d.left, d.bottom - 1, d.right, d.bottom});
        paint_rect(t, ink, R2_COPYPEN, RECT{d.left, d.top + 1, d.left + 1, d.bottom - 1});
        paint_rect(t, ink, R2_COPYPEN, RECT{d.right - 1, d.top + 1, d.right, d.bottom - 1});
    }
    dc_end(t);
    return 1;
}

int FillRect(HDC hdc, const RECT* r, HBRUSH brush) { return fill_with(hdc, r, brush, false); }
int FrameRect(HDC hdc, const RECT* r, HBRUSH brush) { return fill_with(hdc, r, brush, true); }

BOOL InvertRect(HDC hdc, const RECT* r) {
    if (!r) return FALSE;
    Target t;
    if (!dc_begin(hdc, t)) return FALSE;
    RECT d = dc_rect_to_device(*t.dc, *r);
    OffsetRect(&d, t.org.x, t.org.y);
    paint_rect(t, ink_color(0), R2_NOT, d);
    dc_end(t);
    return TRUE;
}

static BOOL region_fill(HDC hdc, HRGN rgn, HBRUSH brush) {
    Object* o = obj_get(rgn, OBJ_REGION);
    if (!o) return FALSE;
    Region copy = o->rgn;   // the brush lookup may not move the table under us
    for (const RECT& r : copy.rects) fill_with(hdc, &r, brush, false);
    return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) { return region_fill(hdc, rgn, brush); }
BOOL PaintRgn(HDC hdc, HRGN rgn) {
    Dc* dc = dc_get(hdc);
    return dc ? region_fill(hdc, rgn, dc->st.brush) : FALSE;
}

// The surface position of a logical point, when the DC may touch it.
static bool point_target(HDC hdc, int x, int y, Target& t, int& sx, int& sy) {
    if (!dc_begin(hdc, t)) return false;
    POINT p = dc_lp_to_dp(*t.dc, POINT{x, y});
    sx = p.x + t.org.x;
    sy = p.y + t.org.y;
    for (const RECT& c : t.clip)
        if (PtInRect(&c, POINT{sx, sy})) return true;
    return false;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
    Target t;
    int sx, sy;
    if (!point_target(hdc, x, y, t, sx, sy)) return CLR_INVALID;
    t.s->set(sx, sy, dc_pixel(t, c));
    target_touch(t, RECT{sx, sy, sx + 1, sy + 1});
    dc_end(t);
    return colorref_from_pixel(t.s->at(sx, sy));
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF c) { return SetPixel(hdc, x, y, c) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
    Target t;
    int sx, sy;
    if (!point_target(hdc, x, y, t, sx, sy)) return CLR_INVALID;
    return colorref_from_pixel(t.s->at(sx, sy));
}

BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF c, UINT type) {
    Target t;
    int sx, sy;
    if (type > FLOODFILLSURFACE || !point_target(hdc, x, y, t, sx, sy)) return FALSE;
    const uint32_t key = dc_pixel(t, c) & 0xFFFFFFu;
    auto fillable = [&](int px, int py) {
        bool same = (t.s->at(px, py) & 0xFFFFFFu) == key;
        return type == FLOODFILLSURFACE ? same : !same;
    };
    if (!fillable(sx, sy)) return FALSE;
    RECT box{};
    for (const RECT& r : t.clip) UnionRect(&box, &box, &r);
    Mask vis, done;
    vis.init(box);
    done.init(box);
    for (const RECT& r : t.clip)
        for (int py = r.top; py < r.bottom; ++py)
            for (int px = r.left; px < r.right; ++px) vis.at(px, py) = 1;
    std::queue<POINT> q;
    q.push(POINT{sx, sy});
    done.at(sx, sy) = 1;
    while (!q.empty()) {
        POINT p = q.front();
        q.pop();
        const POINT nb[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (POINT n : nb) {
            if (!done.in(n.x, n.y) || done.at(n.x, n.y) || !vis.at(n.x, n.y) || !fillable(n.x, n.y)) continue;
            done.at(n.x, n.y) = 1;
            q.push(n);
        }
    }
    // Paint in device coordinates.
    OffsetRect(&done.box, -t.org.x, -t.org.y);
    paint_mask(t, done, 1, ink_brush(t, t.dc->st.brush), t.dc->st.rop2);
    dc_end(t);
    return TRUE;
}

BOOL FloodFill(HDC hdc, int x, int y, COLORREF border) {
    return ExtFloodFill(hdc, x, y, border, FLOODFILLBORDER);
}

}  // namespace pf
