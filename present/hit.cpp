// Hit geometry (see hit.h).
#include "present/hit.h"

#include <algorithm>
#include <utility>

namespace {

using Wide = __int128;

// Decides whether a probe rectangle falls on a rectangle, ellipse, segment or polygon. The public
// functions widen 32-bit input to 64 bits and pass it to the helpers here, which keep no state.
// Rectangles and ellipses are tested against the shape and, for an outline, against a smaller one
// inside it. A polygon is tested edge by edge as bands around segments, and a closed one then by
// counting how often a ray from the probe's centre crosses its edges.
int64_t width_of(const Rect& r) { return static_cast<int64_t>(r.right) - r.left; }
int64_t height_of(const Rect& r) { return static_cast<int64_t>(r.bottom) - r.top; }

// Coordinates in 64 bits, so probes and shapes can be grown and centred
// near the ends of the 32-bit range.
struct P64 {
    int64_t x, y;
};
struct R64 {
    int64_t left, top, right, bottom;
};

R64 wide(const Rect& r) { return R64{r.left, r.top, r.right, r.bottom}; }

// rect_touches for rects that were grown or shrunk past the 32-bit range.
int touch64(const R64& a, const R64& b) {
    if (b.top + b.bottom == 0) return 1;
    return b.top <= a.bottom && b.bottom >= a.top && b.left <= a.right && b.right >= a.left;
}

R64 grown(const R64& r, int64_t dx, int64_t dy) {
    return R64{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

P64 probe_centre(const Rect& probe) {
    return P64{probe.left + width_of(probe) / 2, probe.top + height_of(probe) / 2};
}

// Halves a radius and its offset together, by magnitude, until both fit in
// 9 bits; only their ratio matters.
void reduce(int64_t* d, int64_t* r) {
    if (*d < 0) *d = -*d;
    if (*r < 0) *r = -*r;
    while (*d > 256 || *r > 256) {
        *d >>= 1;
        *r >>= 1;
    }
}

int in_ellipse64(P64 p, const R64& b) {
    int64_t cx = (b.left + b.right) >> 1, cy = (b.top + b.bottom) >> 1;
    int64_t rx = b.right - cx, ry = b.bottom - cy;
    int64_t dx = p.x - cx, dy = p.y - cy;
    reduce(&dx, &rx);
    reduce(&dy, &ry);
    // The ellipse equation multiplied out, so a zero radius causes no division. After reduce each
    // factor is at most 256, so each product is at most 2 to the 32nd and fits easily.
    return rx * rx * ry * ry >= dx * dx * ry * ry + dy * dy * rx * rx;
}

int64_t slope64(P64 p0, P64 p1) {
    if (p0.x == p1.x) return 0;
    return static_cast<int64_t>(static_cast<Wide>(p1.y - p0.y) * 65536 / (p1.x - p0.x));
}

// The sign of the cross product gives the side: with a 0,0 and b 10,0, a p of 5,5 gives 1 and 5,-5
// gives -1. For points on one sloping or vertical line, -1 means before a, 1 past b and 0 between
// them.
int orient64(P64 a, P64 b, P64 p) {
    Wide d1x = b.x - a.x, d1y = b.y - a.y, d2x = p.x - a.x, d2y = p.y - a.y;
    if (d2x * d1y < d2y * d1x) return 1;
    if (d2y * d1x < d2x * d1y) return -1;
    // On a shared horizontal the sign tells only the side of a, so p 5,0 between a 0,0 and b 10,0
    // gives 1.
    if (a.y == b.y && b.y == p.y) return d2x < 0 ? -1 : (d2x > 0 ? 1 : 0);
    if (d2x * d1x < 0 || d2y * d1y < 0) return -1;
    if (d1x * d1x + d1y * d1y < d2x * d2x + d2y * d2y) return 1;
    return 0;
}

// Each segment's ends must not lie strictly on the same side of the other; a 0, an end lying on
// the other segment, counts as crossing.
int cross64(P64 a1, P64 b1, P64 a2, P64 b2) {
    return orient64(a1, b1, a2) * orient64(a1, b1, b2) <= 0 &&
           orient64(a2, b2, a1) * orient64(a2, b2, b1) <= 0;
}

P64 p64(Point p) { return P64{p.x, p.y}; }

// The outline test of one polygon edge or segment.
int segment64(const Rect& probe, P64 a, P64 b, int32_t pen_width) {
    int64_t t = width_of(probe) + pen_width / 2;
    R64 box = grown(R64{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}, t, t);
    if (!touch64(wide(probe), box)) return 0;
    P64 c = probe_centre(probe);
    // Steep segments have x and y exchanged, so the slopes below are taken along the longer side.
    if (box.bottom - box.top > box.right - box.left) {
        std::swap(a.x, a.y);
        std::swap(b.x, b.y);
        std::swap(c.x, c.y);
    }
    int64_t s = slope64(a, b);
    int64_t below = slope64(P64{a.x, a.y - t}, c);
    int64_t above = slope64(P64{a.x, a.y + t}, c);
    // The centre is within t of the line when the segment's slope lies between the slopes to it
    // from a moved by t either way. For a 0,0, b 100,0 and t 5, a centre at 50,3 gives slopes of
    // 8/50 and -2/50 around 0, a hit; 50,7 gives 12/50 and 2/50, a miss.
    return (s < above) != (s < below);
}

// The ray runs right to x 32767, or past the rightmost point of a polygon
// that reaches further, so shapes beyond 16-bit coordinates are counted too.
int crossings_odd(int count, const Point* pts, P64 c) {
    P64 ray_end{32767, c.y};
    for (int i = 0; i < count; ++i) ray_end.x = std::max<int64_t>(ray_end.x, int64_t{pts[i].x} + 1);
    int start = hit_topmost_point(pts, count), crossings = 0;
    for (int k = 0; k < count; ++k) {
        P64 p = p64(pts[(start + k) % count]), q = p64(pts[(start + k + 1) % count]);
        if (p.x == q.x && p.y == q.y) continue;
        if (p.y == c.y && p.x >= c.x && p.x <= ray_end.x) continue;   // on the ray
        crossings += cross64(p, q, c, ray_end);
    }
    return crossings & 1;
}

}  // namespace

int hit_rects_touch(const Rect& a, const Rect& b) {
    if (static_cast<int64_t>(b.top) + b.bottom == 0) return 1;
    return rect_touches(a, b);
}

int hit_rect(const Rect& probe, const Rect& bounds, HitPen pen, int filled) {
    if (!hit_rects_touch(probe, bounds)) return 0;
    if (filled) return 1;
    // With a probe 4 wide and a pen of 1, bounds 0-100 shrink to 5-95: a probe at 0-4 misses the
    // inside and hits the outline, one at 6-10 does not.
    R64 inner = grown(wide(bounds), -(width_of(probe) + pen.width), -(height_of(probe) + pen.height));
    return !touch64(wide(probe), inner);
}

int hit_ellipse(const Rect& probe, const Rect& bounds, HitPen pen, int filled) {
    P64 c = probe_centre(probe);
    if (!in_ellipse64(c, grown(wide(bounds), width_of(probe), height_of(probe)))) return 0;
    if (filled) return 1;
    R64 inner = grown(wide(bounds), -(width_of(probe) + pen.width), -(height_of(probe) + pen.height));
    return !in_ellipse64(c, inner);
}

int hit_point_in_ellipse(Point p, const Rect& bounds) { return in_ellipse64(p64(p), wide(bounds)); }

int hit_segment(const Rect& probe, Point a, Point b, int32_t pen_width) {
    return segment64(probe, p64(a), p64(b), pen_width);
}

int hit_polygon(const Rect& probe, int count, const Point* pts, const Rect& bounds, HitPen pen,
                int closed, int* edge) {
    *edge = 0;
    if (count <= 0 || !hit_rects_touch(probe, bounds)) return 0;
    const int edges = closed ? count : count - 1;
    for (int i = 0; i < edges; ++i) {
        Point a = pts[i], b = pts[(i + 1) % count];
        if (a == b) continue;
        if (hit_segment(probe, a, b, pen.width)) {
            *edge = i;
            return 1;
        }
    }
    // Edges are tried first so that *edge names the one hit; a hit inside a closed polygon returns
    // 1 with *edge left 0.
    if (!closed) return 0;
    P64 c{(static_cast<int64_t>(probe.left) + probe.right) >> 1,
          (static_cast<int64_t>(probe.top) + probe.bottom) >> 1};
    return crossings_odd(count, pts, c);
}

int64_t hit_slope(Point p0, Point p1) { return slope64(p64(p0), p64(p1)); }

int hit_topmost_point(const Point* pts, int count) {
    // 32767 stands for no point and must not be used as an index; among equal heights the leftmost
    // point wins.
    if (count <= 0) return 32767;
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (pts[i].y < pts[best].y || (pts[i].y == pts[best].y && pts[i].x < pts[best].x)) best = i;
    return best;
}

int hit_segments_cross(const Segment& s1, const Segment& s2) {
    return cross64(p64(s1.a), p64(s1.b), p64(s2.a), p64(s2.b));
}

int hit_orientation(Point a, Point b, Point p) { return orient64(p64(a), p64(b), p64(p)); }
