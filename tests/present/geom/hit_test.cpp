// Hit geometry: one table over rectangles, ellipses, segments and polygons,
// filled and outlined, with probe sizes, edges, zero-length edges, open
// polygons and far points; then the helpers on their own.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "present/hit.h"

namespace {

// A probe of w x h whose centre (left + w/2, top + h/2) is (x, y).
Rect probe_at(int32_t x, int32_t y, int32_t w = 2, int32_t h = 2) {
    // Right and bottom are built from left and top, so an odd size keeps its full extent: w = 3 at
    // x = 10 gives 9 to 12, where x + w / 2 would stop at 11.
    return Rect{x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h};
}

const Rect kBox{10, 10, 50, 40};
const Rect kOval{0, 0, 100, 60};
// Edge i runs from point i to point i + 1, and the last edge returns to point 0. Edge 2 is
// therefore (30,50)-(10,10), which exists only when the polygon is closed.
const Point kTri[] = {{10, 10}, {50, 10}, {30, 50}};
const Rect kTriBounds{10, 10, 50, 50};
// With sides of 200000, a product of two side lengths is 4e10, so arithmetic kept in 32 bits would
// overflow on this shape.
const Point kBig[] = {{-100000, -100000}, {100000, -100000}, {100000, 100000}, {-100000, 100000}};
const Rect kBigBounds{-100000, -100000, 100000, 100000};
const HitPen kPen1{1, 1};

// Runs hit_polygon with pen 1 and checks the edge it reports along the way. Leaving want_edge at
// -1 skips that check for a hit, but a miss is still held to edge 0.
int poly(const Rect& probe, const Point* pts, int n, const Rect& bounds, int closed, int want_edge = -1) {
    // Neither 0 nor a valid edge, so a miss that leaves the output unwritten fails the check
    // below.
    int edge = -7;
    int hit = hit_polygon(probe, n, pts, bounds, kPen1, closed, &edge);
    if (want_edge >= 0) {
        EXPECT_EQ(edge, want_edge);
    }
    // An interior hit and a hit on edge 0 both report 0 as well, so the edge means something only
    // together with the return value.
    if (!hit) {
        EXPECT_EQ(edge, 0);
    }
    return hit;
}

TEST(HitGeomTable, Shapes) {
    struct Case {
        const char* what;
        // Deferring each call to the loop lets rows for different shapes share one table, and runs
        // the checks inside poly next to the row they belong to.
        std::function<int()> run;
        int want;
    };
    // Worked from the left border at 10: a band of 3 ends at 13, so a centre at 14 misses. A
    // 10-wide probe makes the band 11, up to 21, and 15 hits; a 6-wide pen makes it 8, up to 18,
    // and 16 hits.
    const Case cases[] = {
        // Rectangle (10,10)-(50,40): the band is probe + pen = 3 pixels.
        {"rect: probe touching the outer corner", [] { return hit_rect({8, 8, 10, 10}, kBox, kPen1, 0); }, 1},
        {"rect: just outside", [] { return hit_rect({7, 7, 9, 9}, kBox, kPen1, 1); }, 0},
        {"rect: on the left border", [] { return hit_rect(probe_at(10, 25), kBox, kPen1, 0); }, 1},
        {"rect: beyond the band", [] { return hit_rect(probe_at(14, 25), kBox, kPen1, 0); }, 0},
        {"rect: middle, outline only", [] { return hit_rect(probe_at(30, 25), kBox, kPen1, 0); }, 0},
        {"rect: middle, filled", [] { return hit_rect(probe_at(30, 25), kBox, kPen1, 1); }, 1},
        {"rect: a big probe widens the band",
         [] { return hit_rect(probe_at(15, 25, 10, 10), kBox, kPen1, 0); }, 1},
        {"rect: the same spot, small probe", [] { return hit_rect(probe_at(15, 25), kBox, kPen1, 0); }, 0},
        {"rect: a thick pen widens the band",
         [] { return hit_rect(probe_at(16, 25), kBox, HitPen{6, 6}, 0); }, 1},
        // Ellipse in (0,0)-(100,60).
        {"ellipse: centre, filled", [] { return hit_ellipse(probe_at(50, 30), kOval, kPen1, 1); }, 1},
        {"ellipse: centre, outline", [] { return hit_ellipse(probe_at(50, 30), kOval, kPen1, 0); }, 0},
        {"ellipse: on the right edge", [] { return hit_ellipse(probe_at(100, 30), kOval, kPen1, 0); }, 1},
        {"ellipse: past the grown edge", [] { return hit_ellipse(probe_at(103, 30), kOval, kPen1, 1); }, 0},
        {"ellipse: corner of the bounds", [] { return hit_ellipse(probe_at(1, 1), kOval, kPen1, 1); }, 0},
        {"ellipse: far left of a filled one",
         [] { return hit_ellipse(probe_at(-2000000000, 30), kOval, kPen1, 1); }, 0},
        // Segment (10,10)-(50,10), pen 1: t = probe width + pen/2 = 2.
        {"segment: on it", [] { return hit_segment(probe_at(30, 10), {10, 10}, {50, 10}, 1); }, 1},
        {"segment: 2 below", [] { return hit_segment(probe_at(30, 12), {10, 10}, {50, 10}, 1); }, 1},
        {"segment: 3 below", [] { return hit_segment(probe_at(30, 13), {10, 10}, {50, 10}, 1); }, 0},
        {"segment: past its end", [] { return hit_segment(probe_at(60, 10), {10, 10}, {50, 10}, 1); }, 0},
        {"segment: vertical, on it", [] { return hit_segment(probe_at(10, 30), {10, 10}, {10, 50}, 1); }, 1},
        {"segment: vertical, 3 right", [] { return hit_segment(probe_at(13, 30), {10, 10}, {10, 50}, 1); }, 0},
        {"segment: 50000 high, on it",
         [] { return hit_segment(probe_at(50000, 25000), {0, 0}, {100000, 50000}, 1); }, 1},
        {"segment: 50000 high, 100 off",
         [] { return hit_segment(probe_at(50000, 25100), {0, 0}, {100000, 50000}, 1); }, 0},
        {"segment: 80000 long, on it",
         [] { return hit_segment(probe_at(0, 0), {-40000, 0}, {40000, 0}, 1); }, 1},
        // Polygons.
        {"triangle: inside, closed", [] { return poly(probe_at(30, 20), kTri, 3, kTriBounds, 1, 0); }, 1},
        {"triangle: inside, open", [] { return poly(probe_at(30, 20), kTri, 3, kTriBounds, 0); }, 0},
        {"triangle: on edge 0", [] { return poly(probe_at(30, 10), kTri, 3, kTriBounds, 0, 0); }, 1},
        {"triangle: on edge 1", [] { return poly(probe_at(40, 30), kTri, 3, kTriBounds, 1, 1); }, 1},
        {"triangle: on the closing edge, closed",
         [] { return poly(probe_at(20, 30), kTri, 3, kTriBounds, 1, 2); }, 1},
        {"triangle: on the closing edge, open", [] { return poly(probe_at(20, 30), kTri, 3, kTriBounds, 0); }, 0},
        {"triangle: outside the bounds", [] { return poly(probe_at(60, 60), kTri, 3, kTriBounds, 1); }, 0},
        {"triangle: in the bounds, outside the shape",
         [] { return poly(probe_at(14, 40), kTri, 3, kTriBounds, 1); }, 0},
        {"zero-length edge", [] {
             // The probe is centred on the repeated point, so distance cannot explain the expected
             // 0: an edge without length is never hit.
             const Point same[] = {{20, 20}, {20, 20}};
             return poly(probe_at(20, 20), same, 2, Rect{20, 20, 20, 20}, 0);
         }, 0},
        {"big square: centre", [] { return poly(probe_at(0, 0), kBig, 4, kBigBounds, 1, 0); }, 1},
        {"big square: near a corner", [] { return poly(probe_at(99000, 99000), kBig, 4, kBigBounds, 1); }, 1},
        {"big square: outside", [] { return poly(probe_at(150000, 0), kBig, 4, kBigBounds, 1); }, 0},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure.
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.want) << c.what;
}

TEST(HitGeomHelpers, RectsTouchAsClosedIntervals) {
    const Rect a{10, 10, 20, 20};
    EXPECT_EQ(hit_rects_touch(a, Rect{20, 20, 30, 30}), 1) << "corner to corner";
    // Left 21 against right 20: a gap of one is already a miss.
    EXPECT_EQ(hit_rects_touch(a, Rect{21, 10, 30, 20}), 0);
    EXPECT_EQ(hit_rects_touch(a, Rect{0, 0, 0, 0}), 1) << "(0,0,0,0) overlaps any rect";
    // Far to the right of a, yet the answer is 1, because -7 + 7 is zero just as 0 + 0 is above.
    // The empty rectangle at (5,5) sums to 10 and misses, so being empty is not what triggers
    // this.
    EXPECT_EQ(hit_rects_touch(a, Rect{500, -7, 510, 7}), 1) << "top + bottom = 0";
    EXPECT_EQ(hit_rects_touch(a, Rect{5, 5, 5, 5}), 0);
}

TEST(HitGeomHelpers, PointInEllipse) {
    // Hits are compared as non-zero, so the exact value is left open; a miss must be exactly 0.
    const Rect b{0, 0, 100, 60};
    EXPECT_NE(hit_point_in_ellipse({100, 30}, b), 0) << "on the boundary";
    EXPECT_NE(hit_point_in_ellipse({0, 30}, b), 0);
    EXPECT_NE(hit_point_in_ellipse({50, 0}, b), 0);
    EXPECT_EQ(hit_point_in_ellipse({101, 30}, b), 0);
    // Inside the bounds but outside the curve: with half-axes 50 and 30, (48/50)² + (28/30)² is
    // about 1.79, above 1.
    EXPECT_EQ(hit_point_in_ellipse({2, 2}, b), 0);
    // Far points on either side: halving by magnitude keeps them outside.
    EXPECT_EQ(hit_point_in_ellipse({-2000000000, 30}, b), 0);
    EXPECT_EQ(hit_point_in_ellipse({2000000000, 30}, b), 0);
    EXPECT_EQ(hit_point_in_ellipse({50, -2000000000}, b), 0);
    // The width of 2e9 still fits in 32 bits, but squared half-axes reach 1e18, and a product of
    // two such squares would not fit in 64.
    const Rect huge{-1000000000, -1000000000, 1000000000, 1000000000};
    EXPECT_NE(hit_point_in_ellipse({-999999000, 0}, huge), 0);
    EXPECT_NE(hit_point_in_ellipse({0, 0}, huge), 0);
    // 0.8² + 0.8² = 1.28, so this point is outside although both coordinates lie within the
    // bounds.
    EXPECT_EQ(hit_point_in_ellipse({-800000000, -800000000}, huge), 0);
}

TEST(HitGeomHelpers, SlopeTopmostOrientationCrossing) {
    // A vertical line answers 0 instead of dividing by a zero dx, so the slope alone does not tell
    // it from a horizontal one.
    EXPECT_EQ(hit_slope({5, 0}, {5, 100}), 0);
    // Slopes carry 16 fraction bits: 1/2 becomes 65536 / 2 = 32768.
    EXPECT_EQ(hit_slope({0, 0}, {2, 1}), 32768);
    EXPECT_EQ(hit_slope({0, 0}, {-2, 1}), -32768);
    // 40000 << 16 is 2621440000, beyond a signed 32-bit value, so the expected side must be
    // widened before the shift too.
    EXPECT_EQ(hit_slope({0, 0}, {1, 40000}), int64_t{40000} << 16) << "no 32-bit wrap";

    // An empty list may be null. 32767 means no point and must not be used as an index.
    EXPECT_EQ(hit_topmost_point(nullptr, 0), 32767);
    const Point pts[] = {{5, 3}, {2, 1}, {1, 1}, {0, 2}};
    // The answer is an index: points 1 and 2 share the smallest y, 1, and point 2 has the smaller
    // x.
    EXPECT_EQ(hit_topmost_point(pts, 4), 2) << "ties go to the smallest x";

    struct O {
        // want is the side of the line from a to b on which p lies: for a line running right,
        // larger y gives 1 and smaller y gives -1.
        Point a, b, p;
        int want;
    };
    // Points on the line itself also get a sign. Behind a gives -1, and (20,20) past b gives 1.
    // The diagonal's midpoint gives 0, but (5,0) on the horizontal gives 1, so one direction's
    // answers cannot be inferred from the other's. In the last three rows differences reach 4e9
    // and products 8e18, which needs 64 bits and just fits.
    const O cases[] = {
        {{0, 0}, {10, 0}, {5, 5}, 1},       {{0, 0}, {10, 0}, {5, -5}, -1},
        {{0, 0}, {10, 0}, {-5, 0}, -1},     {{0, 0}, {10, 0}, {5, 0}, 1},
        {{0, 0}, {10, 0}, {0, 0}, 0},       {{0, 0}, {10, 10}, {-5, -5}, -1},
        {{0, 0}, {10, 10}, {20, 20}, 1},    {{0, 0}, {10, 10}, {5, 5}, 0},
        {{-2000000000, 0}, {2000000000, 0}, {0, 1}, 1},
        {{-2000000000, 0}, {2000000000, 0}, {0, -1}, -1},
        {{0, -2000000000}, {1, 2000000000}, {-2000000000, 0}, 1},
    };
    // These rows have no names, so a failure prints the three points instead.
    for (const O& o : cases)
        EXPECT_EQ(hit_orientation(o.a, o.b, o.p), o.want)
            << o.a.x << "," << o.a.y << " " << o.b.x << "," << o.b.y << " " << o.p.x << "," << o.p.y;

    EXPECT_EQ(hit_segments_cross({{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}), 1);
    EXPECT_EQ(hit_segments_cross({{0, 0}, {10, 10}}, {{10, 10}, {20, 0}}), 1) << "touching ends";
    EXPECT_EQ(hit_segments_cross({{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}), 0);
    // Both segments lie on y = 0, so only the gap between x = 10 and x = 11 keeps them apart.
    EXPECT_EQ(hit_segments_cross({{0, 0}, {10, 0}}, {{11, 0}, {20, 0}}), 0);
}

}  // namespace
