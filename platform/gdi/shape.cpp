// Closed shapes with the platform's pixel conventions.  Rectangles are a
// fill and a pen path (see Rectangle); the curved shapes work as follows.
//
// A closed shape in the rectangle [l, r) x [t, b) is the set of pixels whose
// centres lie inside it; its outline is the part of that set within pen-width
// steps of the outside (4-neighbour erosion), its fill the rest.  So fills
// exclude nothing the outline covers and no pixel is painted twice.  With a
// null pen the shape is built in [l, r-1) x [t, b-1): one pixel smaller on the
// right and bottom.
#include <cmath>
#include <cstring>

#include "platform/gdi/mask.h"
#include "platform/gdi/widevec.h"

namespace pf::gdi {

namespace {

// Marks pixels within `steps` 4-neighbour steps of the outside as 2 (pen),
// leaving 1 (fill) inside.  Neighbours beyond the mask count as inside, which
// only spoils pixels of the margin that the caller added around the view.
void erode(Mask& k, int steps) {
    // City-block distance to the nearest outside pixel, in two passes: a
    // pixel is pen when 1 <= distance <= steps.
    const int W = k.w, H = k.h, far = steps + 1;
    std::vector<int> d(k.m.size());
    for (size_t i = 0; i < d.size(); ++i) d[i] = k.m[i] == 1 ? far : 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            if (y > 0) d[i] = std::min(d[i], d[i - W] + 1);
            if (x > 0) d[i] = std::min(d[i], d[i - 1] + 1);
        }
    for (int y = H - 1; y >= 0; --y)
        for (int x = W - 1; x >= 0; --x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            if (y < H - 1) d[i] = std::min(d[i], d[i + W] + 1);
            if (x < W - 1) d[i] = std::min(d[i], d[i + 1] + 1);
        }
    for (size_t i = 0; i < d.size(); ++i)
        if (k.m[i] == 1 && d[i] <= steps) k.m[i] = 2;
}

// A run [x0, x1) of one row of pixels; empty when x0 >= x1.
struct Run {
    int64_t x0 = 0, x1 = 0;
    bool empty() const { return x0 >= x1; }
};

int64_t floor_half(int64_t v) { return v >> 1; }
int64_t ceil_half(int64_t v) { return (v + 1) >> 1; }

uint64_t isqrt(uint64_t q) {   // q below 2^63
    uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<double>(q)));   // then made exact
    while (s > 0 && s * s > q) --s;
    while ((s + 1) * (s + 1) <= q) ++s;
    return s;
}

// The pixels of row y whose centres lie inside the ellipse inscribed in
// [l, r) x [t, b).  In doubled coordinates relative to the centre a centre
// (X, Y) is inside when X^2 B^2 + Y^2 A^2 <= A^2 B^2, that is when X^2 is at
// most floor(A^2 (B^2 - Y^2) / B^2): one square root a row.
Run ellipse_run(int64_t y, const RECT& e) {
    const int64_t A = int64_t{e.right} - e.left, B = int64_t{e.bottom} - e.top;
    if (A <= 0 || B <= 0) return {};
    const int64_t Y = 2 * y + 1 - (int64_t{e.top} + e.bottom);
    if (Y < -B || Y > B) return {};
    using Wide = unsigned __int128;   // A^2 (B^2 - Y^2) reaches 2^124
    const uint64_t a2 = static_cast<uint64_t>(A) * static_cast<uint64_t>(A);
    const uint64_t b2 = static_cast<uint64_t>(B) * static_cast<uint64_t>(B);
    const uint64_t rest = b2 - static_cast<uint64_t>(Y) * static_cast<uint64_t>(Y);
    const Wide num = static_cast<Wide>(a2) * rest;
    const uint64_t q = num >> 64 ? static_cast<uint64_t>(num / b2) : static_cast<uint64_t>(num) / b2;
    const int64_t xmax = static_cast<int64_t>(isqrt(q));
    // -xmax <= 2x + 1 - (l + r) <= xmax
    const int64_t c = int64_t{e.left} + e.right - 1;
    return Run{ceil_half(c - xmax), floor_half(c + xmax) + 1};
}

// The row of a rectangle whose corners are quarters of an ew x eh ellipse
// (each clamped to the rectangle's size): the corner ellipses cover the
// pixels whose centres lie beyond their middles, both ways.
Run roundrect_run(int64_t y, const RECT& r, int ew, int eh) {
    const int64_t l = r.left, rt = r.right, t = r.top, b = r.bottom;
    if (y < t || y >= b || l >= rt) return {};
    const int64_t cw = std::min<int64_t>(ew, rt - l), ch = std::min<int64_t>(eh, b - t);
    if (cw <= 1 || ch <= 1) return Run{l, rt};
    // Corners as large as the rectangle: the parts below join into the
    // ellipse's own run (ellipses are drawn this way).
    if (cw == rt - l && ch == b - t) return ellipse_run(y, r);
    const int64_t Y = 2 * y + 1;
    const bool north = Y < 2 * t + ch, south = Y > 2 * b - ch;
    if (!north && !south) return Run{l, rt};
    const int64_t ct = north ? t : b - ch;
    const int64_t west_end = ceil_half(2 * l + cw - 1);      // first column not west: 2x + 1 >= 2l + cw
    const int64_t east_from = floor_half(2 * rt - cw - 1) + 1;   // first column east: 2x + 1 > 2r - cw
    const auto corner = [&](int64_t left) {
        return RECT{static_cast<LONG>(left), static_cast<LONG>(ct), static_cast<LONG>(left + cw), static_cast<LONG>(ct + ch)};
    };
    const Run west = ellipse_run(y, corner(l));
    const Run east = rt - cw == l ? west : ellipse_run(y, corner(rt - cw));   // an ellipse: one corner ellipse
    const Run parts[3] = {{std::max(west.x0, l), std::min(west.x1, west_end)},
                          {std::max(west_end, l), std::min(east_from, rt)},
                          {std::max(east.x0, east_from), std::min(east.x1, rt)}};
    // The parts meet: each corner's run reaches the middle of its corner.
    Run out{0, 0};
    for (const Run& p : parts) {
        if (p.empty()) continue;
        if (out.empty()) out = p;
        else out.x1 = p.x1;
    }
    return out;
}

// The part of row i farther than `steps` 4-neighbour steps from every
// pixel outside the shape in the box (pixels beyond the box count as
// inside, as the mask's erosion counts them): the runs of the rows within
// reach, each narrowed by what is left of the steps.
Run core_run(const std::vector<Run>& rows, int i, int steps, const RECT& box) {
    Run c = rows[static_cast<size_t>(i)];
    for (int dy = -steps; dy <= steps && !c.empty(); ++dy) {
        const int j = i + dy;
        if (j < 0 || j >= static_cast<int>(rows.size())) continue;
        const Run& o = rows[static_cast<size_t>(j)];
        if (o.empty()) return Run{};   // a row all outside, within reach of every column
        const int64_t k = steps - std::abs(dy);
        c.x0 = std::max(c.x0, o.x0 > box.left ? o.x0 + k : o.x0);
        c.x1 = std::min(c.x1, o.x1 < box.right ? o.x1 - k : o.x1);
    }
    return c.empty() ? Run{} : c;
}

// core_run for one step, the usual one-pixel pen: the row narrowed by a
// pixel where it does not end at the box, and by the rows above and below.
inline Run core_run1(const std::vector<Run>& rows, size_t i, const RECT& box) {
    const Run& row = rows[i];
    Run c{row.x0 > box.left ? row.x0 + 1 : row.x0, row.x1 < box.right ? row.x1 - 1 : row.x1};
    if (i > 0) {
        const Run& o = rows[i - 1];
        if (o.empty()) return Run{};
        c.x0 = std::max(c.x0, o.x0);
        c.x1 = std::min(c.x1, o.x1);
    }
    if (i + 1 < rows.size()) {
        const Run& o = rows[i + 1];
        if (o.empty()) return Run{};
        c.x0 = std::max(c.x0, o.x0);
        c.x1 = std::min(c.x1, o.x1);
    }
    return c.empty() ? Run{} : c;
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

// ---- styled outlines ----
//
// A styled one-pixel pen draws the outline pixels in the order a path
// through them takes: counter-clockwise on the screen (the direction arcs
// run), from the outline pixel first reached counter-clockwise from the
// start angle (the start radial for arcs, pies and chords; the rightmost
// point at mid height for ellipses and rounded rectangles).  A pie goes on
// from the arc's end to the centre and back out to the start, a chord
// straight back to the start.  The pattern starts afresh with each shape.

// The eight neighbours counter-clockwise on the screen, from the east.
constexpr POINT kRing[8] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};

int ring_index(int dx, int dy) {
    static constexpr int idx[9] = {3, 2, 1, 4, -1, 0, 5, 6, 7};   // by (dy + 1) * 3 + dx + 1
    return idx[(dy + 1) * 3 + dx + 1];
}

bool set_at(const Mask& k, int x, int y) {
    return k.in(x, y) && k.m[static_cast<size_t>(y - k.box.top) * k.w + (x - k.box.left)] != 0;
}

// The boundary of the set pixels that holds the first one in raster order,
// traced counter-clockwise on the screen (Moore neighbour tracing), each
// pixel as often as the boundary passes it.
std::vector<POINT> trace_boundary(const Mask& k) {
    std::vector<POINT> out;
    size_t first = 0;
    while (first < k.m.size() && !k.m[first]) ++first;
    if (first == k.m.size()) return out;
    const POINT s{k.box.left + static_cast<int>(first % k.w), k.box.top + static_cast<int>(first / k.w)};
    POINT p = s;
    int back = 4;     // west of the first pixel is outside
    int first_dir = -1;
    out.push_back(s);
    // A boundary passes a pixel at most four times.
    for (size_t step = 0, cap = 4 * k.m.size() + 4; step < cap; ++step) {
        int dir = -1;
        for (int i = 1; i <= 8 && dir < 0; ++i) {
            const int d = (back + i) & 7;
            if (set_at(k, p.x + kRing[d].x, p.y + kRing[d].y)) dir = d;
        }
        if (dir < 0) break;   // a lone pixel
        if (first_dir < 0) first_dir = dir;
        else if (p.x == s.x && p.y == s.y && dir == first_dir) { out.pop_back(); break; }
        // The outside pixel scanned last before the step becomes the backtrack.
        const POINT b{p.x + kRing[(dir + 7) & 7].x, p.y + kRing[(dir + 7) & 7].y};
        p = POINT{p.x + kRing[dir].x, p.y + kRing[dir].y};
        back = ring_index(b.x - p.x, b.y - p.y);
        out.push_back(p);
    }
    return out;
}

// The sweep's position of a pixel: its centre's angle counter-clockwise
// from the start angle, in [0, 2 pi).
double sweep_offset(const Sweep& sw, POINT q) {
    double d = sw.ang(q.x + 0.5, q.y + 0.5) - sw.a0;
    while (d < 0) d += 2 * M_PI;
    while (d >= 2 * M_PI) d -= 2 * M_PI;
    return d;
}

bool in_ellipse(int64_t x, int64_t y, const RECT& e) {
    const Run r = ellipse_run(y, e);
    return x >= r.x0 && x < r.x1;
}

bool on_ellipse_rim(int x, int y, const RECT& e) {
    return !in_ellipse(x - 1, y, e) || !in_ellipse(x + 1, y, e) || !in_ellipse(x, y - 1, e) ||
           !in_ellipse(x, y + 1, e);
}

enum class Kind { RoundRect, Pie, Chord, Arc };

struct ShapeArgs {
    Kind kind = Kind::RoundRect;
    RECT r{};        // device
    int ew = 0, eh = 0;
    POINT s, e;      // device radial points
};

// What cuts a pie or a chord out of its ellipse.
bool in_cut(const ShapeArgs& a, int x, int y, const Sweep& sw, double chx0, double chy0, double chx1,
            double chy1) {
    switch (a.kind) {
    case Kind::Pie: return sw.in(x, y);
    case Kind::Chord: {
        double cross = (chx1 - chx0) * (-(y + 0.5 - chy0)) - (-(chy1 - chy0)) * (x + 0.5 - chx0);
        return cross <= 0;
    }
    default: return true;
    }
}

// Marks the off pixels of a styled outline 3 (the on pixels stay 2).  The
// mask holds the whole shape with a margin, its outline marked 2.  Only
// pixels on the ellipse's rim can start a pie's or chord's outline; an
// arc's pixels outside its sweep take no part of the pattern.
void style_outline(Mask& k, Kind kind, const RECT& outer, const Sweep& sw,
                   const std::vector<bool>& period) {
    const std::vector<POINT> path = trace_boundary(k);
    if (path.empty()) return;
    const bool rim_only = kind == Kind::Pie || kind == Kind::Chord;
    size_t start = 0;
    double best = 4 * M_PI;
    for (size_t i = 0; i < path.size(); ++i) {
        const POINT q = path[i];
        if (rim_only && !on_ellipse_rim(q.x, q.y, outer)) continue;
        const double d = sweep_offset(sw, q);
        if (d < best) { best = d; start = i; }
    }
    size_t pos = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const POINT q = path[(start + i) % path.size()];
        uint8_t& v = k.at(q.x, q.y);
        if (v < 2 || (kind == Kind::Arc && !sw.in(q.x, q.y))) continue;
        v = period[pos++ % period.size()] ? 2 : 3;
    }
}

// What a rounded shape's rows depend on: its size, corners and pen, and
// its box (the part of it in view, with a margin) relative to it.
struct ShapeKey {
    int64_t w = 0, h = 0;
    int ew = 0, eh = 0, steps = 0;
    RECT box{};
    bool operator==(const ShapeKey& o) const {
        // Field by field: the key is stored a field at a time just before,
        // and wider loads of it would wait for those stores.
        return w == o.w && h == o.h && ew == o.ew && eh == o.eh && steps == o.steps && box.left == o.box.left &&
               box.top == o.box.top && box.right == o.box.right && box.bottom == o.box.bottom;
    }
};

// The spans of one row of a convex shape: its run [x0, x1) and the fill's
// core [c0, c1) inside it; an empty core leaves the whole run to the pen.
struct RowSpans {
    Run row, core;
};

// The rows of a shape with a solid pen (`steps` wide, 0 for none): on each
// row the fill is the core run and the outline what lies around it.
// `one_step` takes core_run1's shorter way for a one-pixel pen.
void shape_spans(const std::vector<Run>& rows, const RECT& box, int steps, bool one_step,
                 std::vector<RowSpans>& out) {
    out.assign(rows.size(), RowSpans{});
    for (size_t i = 0; i < rows.size(); ++i) {
        const Run& row = rows[i];
        if (row.empty()) continue;
        out[i].row = row;
        out[i].core = steps == 1 && one_step ? core_run1(rows, i, box)
                      : steps               ? core_run(rows, static_cast<int>(i), steps, box)
                                            : row;
    }
}

// The general path: each span through the DC's clip and ROP2.
void paint_spans(Target& t, const std::vector<RowSpans>& spans, const RECT& box, int steps) {
    const Dc& dc = *t.dc;
    const Ink brush = ink_brush(t, dc.st.brush), pen = steps ? ink_pen(t) : Ink{};
    const auto paint = [&](const Ink& ink, int y, int64_t x0, int64_t x1) {
        if (x0 < x1)
            paint_span(t, ink, dc.st.rop2, y + t.org.y, static_cast<int>(x0) + t.org.x, static_cast<int>(x1) + t.org.x);
    };
    for (size_t i = 0; i < spans.size(); ++i) {
        const Run& row = spans[i].row;
        if (row.empty()) continue;
        const int y = box.top + static_cast<int>(i);
        const Run& core = spans[i].core;
        if (core.empty()) {
            paint(pen, y, row.x0, row.x1);
            continue;
        }
        paint(brush, y, core.x0, core.x1);
        paint(pen, y, row.x0, core.x0);
        paint(pen, y, core.x1, row.x1);
    }
}

// A repaint draws many shapes of one size (a presentation's objects share
// sizes), and a shape's rows depend on its size, its pen and where the
// view cuts its box, never on its place: each coordinate of the row and
// core runs moves with the shape.  The spans of the last few shapes are
// kept relative to their boxes and moved to the next shape of their kind.
//
// A kept row is four columns x0 <= c0 <= c1 <= x1: the pen paints
// [x0, c0) and [c1, x1), the fill [c0, c1).  A row with no core has
// c0 = c1 = x1 (all pen), an empty row all four equal; so every row is
// painted the same way, and cutting all four to a clip's columns gives
// the row's spans within the clip.
struct RowEdges {
    int32_t x0 = 0, c0 = 0, c1 = 0, x1 = 0;
    bool ends4 = false;   // see short_ends
};

// Whether a row's pen parts are at most four pixels each, in a row of
// four pixels or more: the usual row, which paint_rows writes in three
// stores and the core's own.
inline bool short_ends(int32_t x0, int32_t c0, int32_t c1, int32_t x1) {
    return (x1 - x0 >= 4) & (c0 - x0 <= 4) & (x1 - c1 <= 4);
}

struct KeptSpans {
    bool used = false;
    ShapeKey key;
    std::vector<RowEdges> rows;    // columns relative to box.left, a row a box row
    RECT fill_box{}, pen_box{};    // where each ink writes, relative to the box
};

constexpr size_t kKeptShapes = 4;
KeptSpans g_kept_spans[kKeptShapes];
size_t g_kept_next = 0;

// Boxes wider than this keep their columns in 64 bits (the general path).
constexpr int64_t kMaxKeptWidth = int64_t{1} << 30;

// A shape's spans as kept rows relative to its box.
void keep_rows(const std::vector<RowSpans>& spans, const RECT& box, std::vector<RowEdges>& out) {
    out.assign(spans.size(), RowEdges{});
    const auto rel = [&](int64_t x) { return static_cast<int32_t>(x - box.left); };
    for (size_t i = 0; i < spans.size(); ++i) {
        const Run& row = spans[i].row;
        const Run& core = spans[i].core;
        if (row.empty()) continue;
        RowEdges& e = out[i];
        e.x0 = rel(row.x0);
        e.x1 = rel(row.x1);
        e.c0 = core.empty() ? e.x1 : rel(core.x0);
        e.c1 = core.empty() ? e.x1 : rel(core.x1);
        e.ends4 = short_ends(e.x0, e.c0, e.c1, e.x1);
    }
}

// The bounding box of the spans [a, b) of row y added so far.
struct SpanBox {
    int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
    void add(int64_t y, int64_t a, int64_t b) {
        if (a >= b) return;
        x0 = std::min(x0, a);
        x1 = std::max(x1, b);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y + 1);
    }
    RECT rect(int64_t dx, int64_t dy) const {
        if (x0 >= x1) return RECT{};
        return RECT{static_cast<LONG>(x0 + dx), static_cast<LONG>(y0 + dy), static_cast<LONG>(x1 + dx),
                    static_cast<LONG>(y1 + dy)};
    }
};

// Bounding boxes of the fill's and the pen's spans.
void spans_boxes(KeptSpans& k) {
    SpanBox fill, pen;
    for (size_t i = 0; i < k.rows.size(); ++i) {
        const RowEdges& e = k.rows[i];
        const auto y = static_cast<int64_t>(i);
        fill.add(y, e.c0, e.c1);
        pen.add(y, e.x0, e.c0);
        pen.add(y, e.c1, e.x1);
    }
    k.fill_box = fill.rect(0, 0);
    k.pen_box = pen.rect(0, 0);
}

template <class MakeRows>
const KeptSpans& kept_spans(const ShapeKey& key, const RECT& box, const MakeRows& make_rows) {
    for (const KeptSpans& k : g_kept_spans)
        if (k.used && k.key == key) return k;
    KeptSpans& k = g_kept_spans[g_kept_next];
    g_kept_next = (g_kept_next + 1) % kKeptShapes;
    k.used = true;
    k.key = key;
    std::vector<RowSpans> spans;
    shape_spans(make_rows(), box, key.steps, true, spans);
    keep_rows(spans, box, k.rows);
    spans_boxes(k);
    return k;
}

bool inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// What a shape's solid spans paint, when it may take them: whether the
// fill and the pen write, and their values.
struct SolidInks {
    bool ok = false;   // false: the general path paints the shape
    bool fill = false, pen = false;
    uint32_t fill_value = 0, pen_value = 0;
};

// The pen and brush a shape draws with when they are given by value
// (gdi_solid_rectangle, gdi_solid_ellipse) instead of selected: the
// caller's description, and its pen as the pen record the drawing reads.
struct GivenTools {
    const GdiSolidShape& shape;
    Pen solid{PS_SOLID, shape.pen_width, shape.pen};
};

// Solid copy-mode spans under one clip rectangle, the common case: the
// DC's brush (or the given fill) when `brush`, the pen `pen` (a solid
// pen; null for none).  The values come straight from the objects, as
// ink_brush and ink_color would give them, without building the inks (a
// null brush paints nothing, a solid one its colour, the DC brush the
// DC's colour).  Not ok when the general path must paint the shape:
// another ROP2, format or clip, or a brush of a pattern.
SolidInks solid_inks(const Target& t, bool brush, const Pen* pen, const GivenTools* given) {
    const DcState& st = t.dc->st;
    const PixFmt& f = *t.px.f;
    if (!g_fast_paths || st.rop2 != R2_COPYPEN || f.bpp != 32 || f.surface8 || t.clip.size() != 1) return {};
    const uint32_t pen_value = pen ? dc_pixel(t, pen->color) : 0;
    if (given) {
        const bool fill = brush && given->shape.fill;
        return SolidInks{true, fill, pen != nullptr, fill ? dc_pixel(t, given->shape.brush) : 0, pen_value};
    }
    const Object* bo = brush ? obj_get(st.brush, OBJ_BRUSH) : nullptr;
    const bool fill = bo && bo->brush.style != BS_NULL;
    if (fill && bo->brush.style != BS_SOLID) return {};
    return SolidInks{true, fill, pen != nullptr,
                     fill ? dc_pixel(t, bo->brush.dc_color ? st.dc_brush : bo->brush.color) : 0, pen_value};
}

// One ink's spans on the target (checked by solid_inks); an ink that is
// not `on` writes nothing.
// Made in place: a record cleared first and then set field by field cost
// a string store a shape.
SolidSpans solid_spans(const Target& t, bool on, uint32_t value) {
    const uint32_t word = value | t.px.f->fill;
    return SolidSpans{t.px.base, t.px.stride, t.clip[0], word, PixWords(word), !on, RECT{}};
}

// Stores `word` in columns l and r (one column when equal) of rows
// [y0, y1), all inside the pixels, in one pass down the rows.
void side_columns(uint8_t* base, ptrdiff_t stride, uint32_t word, int l, int r, int y0, int y1) {
    const ptrdiff_t row = static_cast<ptrdiff_t>(y0) * stride;
    uint8_t* a = base + row + 4 * static_cast<ptrdiff_t>(l);
    if (r != l) {
        uint8_t* b = base + row + 4 * static_cast<ptrdiff_t>(r);
        for (int y = y0; y < y1; ++y, a += stride, b += stride) {
            std::memcpy(a, &word, 4);
            std::memcpy(b, &word, 4);
        }
        return;
    }
    for (int y = y0; y < y1; ++y, a += stride) std::memcpy(a, &word, 4);
}

// Columns l and r (l <= r; one column when equal) over rows [y0, y1), cut
// to the clip, in one pass down the rows (a rectangle's sides), and noted
// in `s`.
void fill_sides(SolidSpans& s, int l, int r, int y0, int y1) {
    const RECT& c = s.clip;
    const bool left = l >= c.left && l < c.right, right = r != l && r >= c.left && r < c.right;
    y0 = std::max(y0, static_cast<int>(c.top));
    y1 = std::min(y1, static_cast<int>(c.bottom));
    if (y0 >= y1 || !(left || right)) return;
    const RECT x{left ? l : r, y0, (right ? r : l) + 1, y1};
    if (s.touched.left >= s.touched.right) s.touched = x;
    else UnionRect(&s.touched, &s.touched, &x);
    side_columns(s.base, s.stride, s.word, left ? l : r, right ? r : l, y0, y1);
}

// The outline of [l, x1] x [tp, y1] (x1 >= l, y1 >= tp) when all of it
// lies inside the clip, on a span record nothing has written yet: the top
// and bottom rows in one call (rows y1 - tp apart), then the sides.  The
// pixels and the noted area are those of the row-by-row fills and
// fill_sides.
void fill_frame(SolidSpans& s, int l, int tp, int x1, int y1) {
    // Held in locals, as the pixel stores may alias `s` for the compiler.
    uint8_t* const base = s.base;
    const ptrdiff_t stride = s.stride;
    const uint32_t word = s.word;
    s.touched = RECT{l, tp, x1 + 1, y1 + 1};
    uint8_t* const top = base + static_cast<ptrdiff_t>(tp) * stride + 4 * static_cast<ptrdiff_t>(l);
    pix_fill_rows(top, static_cast<ptrdiff_t>(y1 - tp) * stride, y1 > tp ? 2 : 1, static_cast<size_t>(x1 - l + 1),
                  s.words);
    side_columns(base, stride, word, l, x1, tp + 1, y1);
}

// What painting kept rows needs, held in locals: the pixel stores could
// alias the records as far as the compiler knows, and would make it read
// them again for every span.
struct RowPaint {
    uint8_t* base = nullptr;   // the surface's pixels
    ptrdiff_t stride = 0;
    ptrdiff_t at = 0;          // offset of the box's (0, 0) from base; may lie outside the rows
    PixWords fill, pen;
    bool draw_fill = false, draw_pen = false;
    bool note = false;         // the changed area is wanted (not a bitmap's)
};

// Paints rows [i0, i1) of `rows`, each cut to columns [lo, hi) when
// `kCut` (relative to the box; with kCut false every span lies inside the
// clip), storing the inks' words through `fill` and `pen` (the plain or
// the wide stores, see widevec.h).  With kCut the boxes collect what each
// ink wrote, when noted.
template <bool kCut, class Words>
[[gnu::always_inline]] inline void paint_rows(const RowPaint& paint, const Words& fill, const Words& pen,
                                              const RowEdges* rows, size_t i0, size_t i1, int32_t lo, int32_t hi,
                                              SpanBox& fill_box, SpanBox& pen_box) {
    uint8_t* const base = paint.base;
    const ptrdiff_t stride = paint.stride;
    const bool draw_fill = paint.draw_fill, draw_pen = paint.draw_pen, both = draw_fill && draw_pen;
    const bool note_fill = draw_fill && paint.note, note_pen = draw_pen && paint.note;
    ptrdiff_t at = paint.at + static_cast<ptrdiff_t>(i0) * stride;
    for (size_t i = i0; i < i1; ++i, at += stride) {
        int32_t x0 = rows[i].x0, c0 = rows[i].c0, c1 = rows[i].c1, x1 = rows[i].x1;
        bool ends4 = rows[i].ends4;
        if constexpr (kCut) {
            x0 = std::clamp(x0, lo, hi);
            c0 = std::clamp(c0, lo, hi);
            c1 = std::clamp(c1, lo, hi);
            x1 = std::clamp(x1, lo, hi);
            const auto y = static_cast<int64_t>(i);
            if (note_fill) fill_box.add(y, c0, c1);
            if (note_pen) {
                pen_box.add(y, x0, c0);
                pen_box.add(y, c1, x1);
            }
            ends4 = short_ends(x0, c0, c1, x1);
        }
        // Empty spans write nothing.  Every column left lies inside the
        // clip, so inside the rows.
        if (both && ends4) {
            // Four pixels of pen from each end of the row cover its pen
            // parts, and the fill then covers what those wrote inside
            // the core.
            pen.put4(base + (at + 4 * x0));
            pen.put4(base + (at + 4 * (x1 - 4)));
            fill.put(base + (at + 4 * c0), static_cast<size_t>(c1 - c0));
            continue;
        }
        if (draw_fill) fill.put(base + (at + 4 * c0), static_cast<size_t>(c1 - c0));
        if (draw_pen) {
            pen.put(base + (at + 4 * x0), static_cast<size_t>(c0 - x0));
            pen.put(base + (at + 4 * c1), static_cast<size_t>(x1 - c1));
        }
    }
}

#if L6_WIDE
template <bool kCut>
L6_WIDE_FN void paint_rows_wide(const RowPaint& paint, const RowEdges* rows, size_t i0, size_t i1, int32_t lo,
                                int32_t hi, SpanBox& fill_box, SpanBox& pen_box) {
    const WideWords fill(paint.fill.word()), pen(paint.pen.word());
    paint_rows<kCut>(paint, fill, pen, rows, i0, i1, lo, hi, fill_box, pen_box);
}
#endif

// The rows in the form in use.
template <bool kCut>
void paint_rows_any(const RowPaint& paint, const RowEdges* rows, size_t i0, size_t i1, int32_t lo, int32_t hi,
                    SpanBox& fill_box, SpanBox& pen_box) {
#if L6_WIDE
    if (g_wide) {
        paint_rows_wide<kCut>(paint, rows, i0, i1, lo, hi, fill_box, pen_box);
        return;
    }
#endif
    paint_rows<kCut>(paint, paint.fill, paint.pen, rows, i0, i1, lo, hi, fill_box, pen_box);
}

// Paints kept rows straight into the pixels, cut to the one clip
// rectangle; the changed area is each ink's spans' bounding box, as the
// span-by-span path notes it.
void paint_solid_spans(Target& t, const KeptSpans& k, const RECT& box, const SolidSpans& fb, const SolidSpans& fp) {
    const int64_t ox = int64_t{box.left} + t.org.x, oy = int64_t{box.top} + t.org.y;
    RECT fill = k.fill_box, pen = k.pen_box;
    OffsetRect(&fill, static_cast<int>(ox), static_cast<int>(oy));
    OffsetRect(&pen, static_cast<int>(ox), static_cast<int>(oy));
    const RECT& clip = fb.clip;   // the pen's is the same rectangle
    RowPaint p{fb.base, fb.stride, 0, fb.words, fp.words, !fb.none, !fp.none, t.bmp == nullptr};
    const auto n = static_cast<int64_t>(k.rows.size());
    const int64_t i0 = std::clamp<int64_t>(clip.top - oy, 0, n), i1 = std::clamp<int64_t>(clip.bottom - oy, 0, n);
    if (i0 >= i1) return;
    p.at = static_cast<ptrdiff_t>(oy) * p.stride + 4 * static_cast<ptrdiff_t>(ox);
    SpanBox fill_spans, pen_spans;
    if ((IsRectEmpty(&fill) || inside(fill, clip)) && (IsRectEmpty(&pen) || inside(pen, clip))) {
        paint_rows_any<false>(p, k.rows.data(), static_cast<size_t>(i0), static_cast<size_t>(i1), 0, 0, fill_spans, pen_spans);
    } else {
        // Kept columns are 32-bit: cutting them to the clip's columns cut
        // to 32 bits gives the same.
        const auto cut = [](int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); };
        paint_rows_any<true>(p, k.rows.data(), static_cast<size_t>(i0), static_cast<size_t>(i1), cut(clip.left - ox),
                         cut(clip.right - ox), fill_spans, pen_spans);
        fill = fill_spans.rect(ox, oy);
        pen = pen_spans.rect(ox, oy);
    }
    if (p.draw_fill && !IsRectEmpty(&fill)) target_touch(t, fill);
    if (p.draw_pen && !IsRectEmpty(&pen)) target_touch(t, pen);
}

// Shapes up to this many rows keep the spans of their whole box, when
// that is at most twice the rows in view and a few more.
constexpr int64_t kMaxKeptRows = 2048, kKeptRowsOverView = 64;

// The box whose spans a solid shape keeps: the whole shape with its margin
// when it is small, so that one set of rows serves the shape wherever the
// view cuts it (within the view every box gives the same pixels, as the
// view's box reaches a pen's width and a pixel beyond it); otherwise the
// part in view, `box`, so that a large shape seen through a small view
// costs no more rows than it shows.
RECT kept_box(const RECT& outer, const RECT& box) {
    RECT whole = outer;
    InflateRect(&whole, 1, 1);
    const int64_t rows = whole.bottom - int64_t{whole.top}, view_rows = box.bottom - int64_t{box.top};
    const bool small = rows <= kMaxKeptRows && rows <= 2 * view_rows + kKeptRowsOverView &&
                       whole.right - int64_t{whole.left} < kMaxKeptWidth;
    return small ? whole : box;
}

// Styled outlines are traced over the whole shape, which bounds the shapes
// they are drawn for; larger ones draw their outline solid.
constexpr int64_t kMaxStyledArea = int64_t{1} << 22;

// The DC's pen, or the given one; null for none (a null pen).
const Pen* shape_pen(const Dc& dc, const GivenTools* given) {
    if (given) return given->shape.pen_width > 0 ? &given->solid : nullptr;
    const Object* po = obj_get(dc.st.pen, OBJ_PEN);
    return po && po->pen.style != PS_NULL ? &po->pen : nullptr;
}

// Draws with the DC's pen and brush, or with `given` ones: then FALSE,
// with nothing drawn, when only the general path could draw the shape.
BOOL draw_shape(HDC hdc, ShapeArgs a, int l, int tp, int r, int b, const GivenTools* given = nullptr) {
    Target t;
    if (!dc_begin(hdc, t)) return FALSE;
    Dc& dc = *t.dc;
    RECT d = dc_rect_to_device(dc, RECT{l, tp, r, b});
    a.s = dc_lp_to_dp(dc, a.s);
    a.e = dc_lp_to_dp(dc, a.e);
    a.ew = dc_scale_x(dc, a.ew);
    a.eh = std::abs(dc_lp_to_dp(dc, POINT{0, a.eh}).y - dc_lp_to_dp(dc, POINT{0, 0}).y);
    const Pen* pp = shape_pen(dc, given);
    const bool pen = pp != nullptr;
    const int w = pen ? pen_width(dc, *pp) : 0;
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
    std::vector<bool> period = pen && w == 1 && pen_styled(pp->style) ? pen_style_period(t) : std::vector<bool>{};
    if (!period.empty() && (int64_t{outer.right} - outer.left + 2) * (int64_t{outer.bottom} - outer.top + 2) <= kMaxStyledArea)
        box = outer;   // the pattern counts pixels outside the view too
    else
        period.clear();
    InflateRect(&box, 1, 1);
    // The shape's run on each row of a box.  The runs depend on the square
    // of the distance from the middle row, so a row below the middle takes
    // the run of its mirror above when the box holds that.
    const auto make_rows = [&](const RECT& bx) {
        std::vector<Run> rows(static_cast<size_t>(bx.bottom - bx.top));
        for (size_t i = 0; i < rows.size(); ++i) {
            const int y = bx.top + static_cast<int>(i);
            const int64_t mirror = int64_t{outer.top} + outer.bottom - 1 - y;
            if (mirror < y && mirror >= bx.top) {
                rows[i] = rows[static_cast<size_t>(mirror - bx.top)];
                continue;
            }
            const Run run = a.kind == Kind::RoundRect ? roundrect_run(y, outer, a.ew, a.eh) : ellipse_run(y, outer);
            rows[i] = Run{std::max<int64_t>(run.x0, bx.left), std::min<int64_t>(run.x1, bx.right)};
        }
        return rows;
    };
    if (a.kind == Kind::RoundRect && period.empty()) {
        const int steps = pen ? w : 0;
        const RECT kept = kept_box(outer, box);
        const SolidInks inks =
            kept.right - int64_t{kept.left} < kMaxKeptWidth ? solid_inks(t, true, pp, given) : SolidInks{};
        if (given && !inks.ok) {
            dc_end(t);
            return FALSE;
        }
        if (inks.ok) {
            const SolidSpans fb = solid_spans(t, inks.fill, inks.fill_value), fp = solid_spans(t, inks.pen, inks.pen_value);
            RECT rel = kept;
            OffsetRect(&rel, -outer.left, -outer.top);
            const ShapeKey key{int64_t{outer.right} - outer.left, int64_t{outer.bottom} - outer.top, a.ew, a.eh, steps, rel};
            paint_solid_spans(t, kept_spans(key, kept, [&] { return make_rows(kept); }), kept, fb, fp);
        } else {
            std::vector<RowSpans> spans;
            shape_spans(make_rows(box), box, steps, false, spans);
            paint_spans(t, spans, box, steps);
        }
        dc_end(t);
        return TRUE;
    }
    if (given) {   // only ellipses are given tools, and they go above
        dc_end(t);
        return FALSE;
    }
    const std::vector<Run> rows = make_rows(box);
    // Closed curves start at angle 0; a chord's angles only start its pattern.
    Sweep sw = make_sweep(outer, a.s, a.e);
    if (a.kind == Kind::RoundRect) sw.a0 = 0;
    if (a.kind == Kind::RoundRect || a.kind == Kind::Chord) sw.full = true;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (a.kind == Kind::Chord) {
        radial_point(outer, a.s, x0, y0);
        radial_point(outer, a.e, x1, y1);
    }
    Mask k;
    k.init(box);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int y = box.top + static_cast<int>(i);
        for (int64_t x = rows[i].x0; x < rows[i].x1; ++x)
            if (in_cut(a, static_cast<int>(x), y, sw, x0, y0, x1, y1)) k.at(static_cast<int>(x), y) = 1;
    }
    if (pen) erode(k, w);
    if (!period.empty()) style_outline(k, a.kind, outer, sw, period);
    if (a.kind == Kind::Arc) {
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (k.at(x, y) >= 2 && !sw.in(x, y)) k.at(x, y) = 0;
    } else {
        paint_mask(t, k, 1, ink_brush(t, dc.st.brush), dc.st.rop2);
    }
    if (pen) paint_mask(t, k, 2, ink_pen(t), dc.st.rop2);
    if (!period.empty() && dc.st.bkmode == OPAQUE)   // the gaps: background colour, or left alone
        paint_mask(t, k, 3, ink_color(dc_pixel(t, dc.st.bk)), dc.st.rop2);
    dc_end(t);
    return TRUE;
}


// A solid one-pixel outline (or none) and a solid fill in copy mode: the
// fill's rows and the four sides of the outline as spans.  The sides are
// the pixels the path's segments pass, each once: with a copy the order
// does not matter.  False when the general path must draw it.
bool solid_rectangle(Target& t, const RECT& d, const RECT& fill, const Pen* pen, const GivenTools* given) {
    const Dc& dc = *t.dc;
    // Rectangles of no width or height never come here (they draw nothing).
    if (pen && (pen_width(dc, *pen) != 1 || pen_styled(pen->style))) return false;
    const SolidInks inks = solid_inks(t, !IsRectEmpty(&fill), pen, given);
    if (!inks.ok) return false;
    SolidSpans fb = solid_spans(t, inks.fill, inks.fill_value), fp = solid_spans(t, inks.pen, inks.pen_value);
    fb.fill(fill);
    // The path runs through the corners of [l, r-1] x [t, b-1]; a 1x1
    // rectangle's segments are all empty.  Its pixels are two rows and
    // the two columns between them.
    const int l = d.left + t.org.x, tp = d.top + t.org.y, x1 = d.right - 1 + t.org.x, y1 = d.bottom - 1 + t.org.y;
    if (!fp.none && (x1 > l || y1 > tp)) {
        if (inside(RECT{l, tp, x1 + 1, y1 + 1}, fp.clip)) {   // the common case: no side is cut
            fill_frame(fp, l, tp, x1, y1);
        } else {
            fp.fill(RECT{l, tp, x1 + 1, tp + 1});
            fp.fill(RECT{l, y1, x1 + 1, y1 + 1});
            fill_sides(fp, l, x1, tp + 1, y1);
        }
    }
    solid_spans_end(t, fb);
    solid_spans_end(t, fp);
    return true;
}

// The outline is one closed figure through the corners of [l, r-1] x
// [t, b-1] (so a 1x1 rectangle draws nothing), traced from the top-right
// corner anticlockwise on the screen: a styled pen's pattern starts there
// and runs on round the corners.  The interior is [l+1, r-1) x [t+1, b-1);
// with a null pen the fill is [l, r-1) x [t, b-1).  A rectangle of no
// width or height, once its corners are in order, draws nothing at all.
// With `given` tools, FALSE (nothing drawn) when only the general path
// could draw it.
BOOL rectangle(HDC hdc, int l, int t, int r, int b, const GivenTools* given) {
    Target tg;
    if (!dc_begin(hdc, tg)) return FALSE;
    Dc& dc = *tg.dc;
    RECT d = dc_rect_to_device(dc, RECT{l, t, r, b});
    if (d.left == d.right || d.top == d.bottom) {
        dc_end(tg);
        return TRUE;
    }
    const Pen* pp = shape_pen(dc, given);
    const bool pen = pp != nullptr;
    RECT fill = pen ? RECT{d.left + 1, d.top + 1, d.right - 1, d.bottom - 1}
                    : RECT{d.left, d.top, d.right - 1, d.bottom - 1};
    OffsetRect(&fill, tg.org.x, tg.org.y);
    if (solid_rectangle(tg, d, fill, pp, given)) {
        dc_end(tg);
        return TRUE;
    }
    if (given) {
        dc_end(tg);
        return FALSE;
    }
    if (!IsRectEmpty(&fill)) paint_rect(tg, ink_brush(tg, dc.st.brush), dc.st.rop2, fill);
    if (pen) {
        const int w = pen_width(dc, *pp);
        if (pp->style == PS_INSIDEFRAME && w > 1) {   // the whole pen inside the frame
            d = RECT{d.left + w / 2, d.top + w / 2, d.right - (w - 1) / 2, d.bottom - (w - 1) / 2};
            if (d.right <= d.left) d.right = d.left + 1;
            if (d.bottom <= d.top) d.bottom = d.top + 1;
        }
        const int x1 = d.right - 1, y1 = d.bottom - 1;
        stroke(tg, {{x1, d.top}, {d.left, d.top}, {d.left, y1}, {x1, y1}, {x1, d.top}});
    }
    dc_end(tg);
    return TRUE;
}

}  // namespace

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) { return rectangle(hdc, l, t, r, b, nullptr); }

// An ellipse is a rounded rectangle with corners as large as the shape.
static ShapeArgs ellipse_args() {
    ShapeArgs a;
    a.ew = a.eh = 1 << 30;
    return a;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) { return draw_shape(hdc, ellipse_args(), l, t, r, b); }

BOOL gdi_solid_rectangle(HDC hdc, const GdiSolidShape& s, int l, int t, int r, int b) {
    const GivenTools given{s};
    return rectangle(hdc, l, t, r, b, &given);
}

BOOL gdi_solid_ellipse(HDC hdc, const GdiSolidShape& s, int l, int t, int r, int b) {
    const GivenTools given{s};
    return draw_shape(hdc, ellipse_args(), l, t, r, b, &given);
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

}  // namespace pf
