// Paths: straight segments and their truncated lengths, collinear curved
// points, arcs against a floating-point model of the same fitting rules,
// points at fractions, insertion, nearest points with ties, tracking, the
// fraction of a point, long paths, stored points and their byte order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "present/curve.h"
#include "store/swap.h"

namespace {

// A point of a test path. Kind 0 makes straight segments, kind 1 asks for a curve through the
// point.
struct P {
    int x, y;
    int kind = 0;
};

// Owns a path record for one test. The constructor appends the points and then calls curve_update,
// which the lengths and segments read by the tests depend on. Pass it by reference: a copy would
// run curve_free on the same record twice.
struct Path {
    PathRecord r;
    explicit Path(const std::vector<P>& pts) {
        EXPECT_EQ(1, curve_init(&r));
        // Positions count from 1, so count + 1 appends. EXPECT is used because the ASSERT macros
        // return from the function, which a constructor does not allow.
        for (const P& p : pts) EXPECT_EQ(1, curve_insert_point(&r, r.count + 1, p.x, p.y, p.kind));
        curve_update(&r);
    }
    ~Path() { curve_free(&r); }
    // Returns the path's points as bytes, 32 to a point. The handle from curve_get_points belongs
    // to the caller, so it is unlocked and freed here once the bytes are copied out.
    std::vector<uint8_t> stored() {
        int32_t n = 0;
        MemHandle h = curve_get_points(&r, &n);
        std::vector<uint8_t> out(static_cast<size_t>(n));
        if (h) {
            std::memcpy(out.data(), mem_lock(h), out.size());
            mem_unlock(h);
            mem_free(h);
        }
        return out;
    }
    // Here the point counts from 0, unlike in the curve functions. The temporary vector lives
    // until the end of the full expression, so the value has to be read within it and no pointer
    // into it may be kept.
    uint16_t u16(int point, int off) { return mem_get_u16(&stored()[static_cast<size_t>(point * 32 + off)]); }
};

TEST(CurvePath, StraightPointsGiveTruncatedLengths) {
    // The steps are (10, 10), (3, 4), a repeated point and (87, 0). The repeated point gives a
    // segment of length 0 that still counts as straight. Five points make four segments, and the
    // total is 106.
    Path p({{0, 0}, {10, 10}, {13, 14}, {13, 14}, {100, 14}});
    EXPECT_EQ(14, p.u16(0, CURVE_OFF_LENGTH));   // 14.14
    EXPECT_EQ(5, p.u16(1, CURVE_OFF_LENGTH));
    EXPECT_EQ(0, p.u16(2, CURVE_OFF_LENGTH));
    EXPECT_EQ(87, p.u16(3, CURVE_OFF_LENGTH));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(1, p.u16(i, CURVE_OFF_STRAIGHT)) << i;
    EXPECT_EQ(14 + 5 + 0 + 87, p.r.length);
}

TEST(CurvePath, CollinearCurvedPointsStayStraight) {
    // Both steps are (30, 40), 50 long in the same direction. With no turn between them there is
    // nothing to bend, so the curved kind still yields straight segments.
    Path p({{0, 0, 1}, {30, 40, 1}, {60, 80, 1}});
    EXPECT_EQ(1, p.u16(0, CURVE_OFF_STRAIGHT));
    EXPECT_EQ(1, p.u16(1, CURVE_OFF_STRAIGHT));
    EXPECT_EQ(100, p.r.length);
}

TEST(CurvePath, PointsAtFractions) {
    Path p({{10, 20}, {110, 20}, {110, 120}});
    // Fractions run from 0 to 0x10000 over a length of 200. 0xC000 is 150 along: the first 100 use
    // up the level segment and 50 remain going down, giving (110, 70). 0x10000 / 200 is 327, or
    // 0.998 of a pixel, and must round to 1 instead of falling to 0.
    struct Case {
        int32_t fraction;
        Point want;
    } cases[] = {{0, {10, 20}}, {0x10000, {110, 120}}, {0x8000, {110, 20}}, {0x4000, {60, 20}},
                 {0xC000, {110, 70}}, {0x10000 / 200, {11, 20}}};
    for (const Case& c : cases) {
        const Point got = curve_point_at(&p.r, c.fraction);
        EXPECT_EQ(c.want.x, got.x) << c.fraction;
        EXPECT_EQ(c.want.y, got.y) << c.fraction;
    }
    PathRecord empty;
    ASSERT_EQ(1, curve_init(&empty));
    // A path without points has length 0; asking for a point must give 0 instead of dividing by
    // that length.
    EXPECT_EQ(0, curve_point_at(&empty, 0x8000).x);
    curve_free(&empty);
}

TEST(CurvePath, InsertAtCountPlusOneAppendsAndBeyondFails) {
    Path p({{1, 2}, {3, 4}});
    // Valid positions are 1 to count + 1, here 1 to 3. A refused insert leaves the count as it
    // was.
    EXPECT_EQ(0, curve_insert_point(&p.r, 4, 9, 9, 0));
    EXPECT_EQ(0, curve_insert_point(&p.r, 0, 9, 9, 0));
    EXPECT_EQ(2, p.r.count);
    EXPECT_EQ(1, curve_insert_point(&p.r, 3, 5, 6, 0));
    EXPECT_EQ(curve_pack(5, 6), curve_point(&p.r, 3));
    // Inserting at the front moves the others up by one, so (1, 2) is now point 2. Reading past
    // the fourth point gives 0.
    EXPECT_EQ(1, curve_insert_point(&p.r, 1, -7, 8, 0));
    EXPECT_EQ(curve_pack(-7, 8), curve_point(&p.r, 1));
    EXPECT_EQ(curve_pack(1, 2), curve_point(&p.r, 2));
    EXPECT_EQ(0u, curve_point(&p.r, 5));
    // The constructor's curve_update came before these inserts, so the segments are out of date
    // again.
    EXPECT_EQ(1, p.r.dirty);
}

TEST(CurvePath, NearestTieGoesToTheFirstSegment) {
    // A corner: (50, 50) lies 50 from both segments' nearest points.
    Path p({{0, 0}, {100, 0}, {100, 100}});
    Point at;
    // (50, 10) is 10 from the first segment and 50 from the second. (90, 60) further down is 60
    // from the first and 10 from the second.
    EXPECT_EQ(1, curve_nearest(&p.r, 50, 10, &at));
    EXPECT_EQ(50, at.x);
    EXPECT_EQ(0, at.y);
    EXPECT_EQ(2, curve_nearest(&p.r, 90, 60, &at));
    EXPECT_EQ(100, at.x);
    EXPECT_EQ(60, at.y);
    // Equidistant from (0..100, 0) and (100, 0..100).
    Path square({{0, 0}, {100, 0}, {100, 100}});
    // Both segments have the shared corner (100, 0) as their nearest point, about 70.7 away, so
    // the lower segment number wins.
    EXPECT_EQ(1, curve_nearest(&square.r, 150, -50, &at));
    EXPECT_EQ(100, at.x);
    EXPECT_EQ(0, at.y);
}

TEST(CurvePath, TrackFollowsSegmentsAndStopsAtTheEnds) {
    Path p({{0, 0}, {100, 0}, {100, 100}});
    // The segment is both input and output: tracking starts from it and writes back the one it
    // ends on. Here it moves from 1 to 2, since (105, 50) lies beside the second segment.
    int seg = 1;
    Point at;
    EXPECT_EQ(CURVE_ON_PATH, curve_track(&p.r, 105, 50, &seg, &at));
    EXPECT_EQ(2, seg);
    EXPECT_EQ(100, at.x);
    EXPECT_EQ(50, at.y);
    // Past the end the point stays on the last one, (100, 100), and the result tells the caller
    // that the path has run out.
    EXPECT_EQ(CURVE_AT_END, curve_track(&p.r, 100, 300, &seg, &at));
    EXPECT_EQ(100, at.y);
    seg = 2;
    EXPECT_EQ(CURVE_AT_START, curve_track(&p.r, -40, -30, &seg, &at));
    EXPECT_EQ(1, seg);
    EXPECT_EQ(0, at.x);
    EXPECT_EQ(0, at.y);
    seg = 99;   // clamped to the last segment
    EXPECT_EQ(CURVE_ON_PATH, curve_track(&p.r, 100, 50, &seg, &at));
    EXPECT_EQ(2, seg);
}

TEST(CurvePath, FractionOfAPoint) {
    Path p({{0, 0}, {100, 0}, {100, 100}});
    // The length before the segment plus the distance within it, over 200: 50 gives a quarter, 100
    // + 50 gives three quarters. A segment number past the last answers the full 0x10000.
    EXPECT_EQ(0x4000, curve_fraction(&p.r, 50, 0, 1));
    EXPECT_EQ(0xC000, curve_fraction(&p.r, 100, 50, 2));
    EXPECT_EQ(0x10000, curve_fraction(&p.r, 100, 50, 3));
}

// Segments of 30000 pixels: their sum shifted by 16 passes 32 bits.
TEST(CurvePath, LongPathFractionsDoNotOverflow) {
    Path p({{-15000, 0}, {15000, 0}, {15000, 30000}, {-15000, 30000}});
    EXPECT_EQ(90000, p.r.length);
    // 60000 of 90000 pixels. Shifted by 16 that is about 3.9e9, past a signed 32-bit value; the
    // 75000 of the next check gives 4.9e9, past an unsigned one too.
    EXPECT_EQ(0x10000 * 2 / 3, curve_fraction(&p.r, 15000, 30000, 2));
    EXPECT_EQ(0x10000 * 5 / 6, curve_fraction(&p.r, 0, 30000, 3));
    const Point mid = curve_point_at(&p.r, 0x8000);
    EXPECT_EQ(15000, mid.x);
    EXPECT_EQ(15000, mid.y);
}

// ---- arcs against a floating-point model ---------------------------------

struct RefSeg {
    bool straight;
    // The centre, radius, start and sweep are filled for arcs and stay 0 for straight segments.
    // Angles are in radians, and a point on the arc is the centre plus r times (sin, cos).
    double x0, y0, x1, y1, cx, cy, r, start, sweep, length;
};

// The arguments are x before y on purpose: angle 0 points along +y and a quarter turn along +x,
// matching the sin for x and cos for y in ref_point.
double line_angle(double x0, double y0, double x1, double y1) { return std::atan2(x1 - x0, y1 - y0); }
// Shifts an angle by whole turns until it is within half a turn of ref: 270 degrees against 0
// becomes -90.
double wrap(double a, double ref) {
    while (a < ref - M_PI) a += 2 * M_PI;
    while (a > ref + M_PI) a -= 2 * M_PI;
    return a;
}

// One run of curved points, fitted by the rules in real numbers.
std::vector<RefSeg> reference(const std::vector<P>& pts) {
    // At least two points are needed, because the subtraction is unsigned.
    const size_t n = pts.size() - 1;
    std::vector<double> c(n);
    // Tangent angles at the ends of the first k chords. A chord's angle is the mean of the arc's
    // two end tangents, so each tangent follows from the one before and just t[0] is free. The
    // weighted sum picks the t[0] that makes the squared differences between tangents and chords
    // smallest. For chords at 90 and 0 degrees it is (6 * 90 - 2 * 0) / 4 = 135, then 45 and -45.
    auto tangents = [&](size_t k) {
        std::vector<double> t(k + 1);
        if (k == 1) t[0] = c[0];
        else {
            double s = 0;
            for (size_t j = 0; j < k; ++j) s += (j % 2 ? -1 : 1) * (4.0 * (k - j) - 2) * c[j];
            t[0] = s / k / 2;
        }
        for (size_t i = 0; i < k; ++i) t[i + 1] = 2 * c[i] - t[i];
        return t;
    };
    // Each chord angle is taken within half a turn of the tangent predicted from the chords before
    // it, so the angles run on without jumps. The loop must go in order, as tangents(i) reads the
    // entries already filled.
    for (size_t i = 0; i < n; ++i)
        c[i] = wrap(line_angle(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y), i ? tangents(i)[i] : 0);
    const std::vector<double> t = tangents(n);
    std::vector<RefSeg> out;
    for (size_t i = 0; i < n; ++i) {
        RefSeg s{};
        s.x0 = pts[i].x, s.y0 = pts[i].y, s.x1 = pts[i + 1].x, s.y1 = pts[i + 1].y;
        // The angle between the start tangent and the chord, which is half of what the arc turns.
        // The limit below is in 1/65536 radian.
        const double d = wrap(t[i] - c[i], 0);
        const double chord = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
        s.straight = std::abs(d) * 65536 <= CURVE_STRAIGHT_LIMIT;
        if (s.straight) {
            s.length = chord;
        } else {
            // From chord = 2 R sin d, with the sign of R telling the side of the centre. A chord
            // from (0, 0) to (100, 0) with tangent 135 and d = 45 degrees gives R = 70.7, centre
            // (50, 50), start 225 and sweep -90.
            const double R = chord / (2 * std::sin(d));
            s.r = std::abs(R);
            s.cx = s.x0 - R * std::cos(t[i]);
            s.cy = s.y0 + R * std::sin(t[i]);
            s.start = R > 0 ? t[i] + M_PI / 2 : t[i] - M_PI / 2;
            s.sweep = -2 * d;
            s.length = s.r * std::abs(s.sweep);
        }
        out.push_back(s);
    }
    return out;
}

// The model's point at fraction f, from 0 to 1, of the total length. It uses up whole segments
// first; if rounding leaves a little over after the last, the path's end point is given.
void ref_point(const std::vector<RefSeg>& segs, double f, double* x, double* y) {
    double total = 0;
    for (const RefSeg& s : segs) total += s.length;
    double e = f * total;
    for (const RefSeg& s : segs) {
        if (e > s.length) {
            e -= s.length;
            continue;
        }
        // A segment of length 0 would otherwise divide by zero.
        const double g = s.length ? e / s.length : 0;
        if (s.straight) {
            *x = s.x0 + (s.x1 - s.x0) * g, *y = s.y0 + (s.y1 - s.y0) * g;
        } else {
            const double a = s.start + g * s.sweep;
            *x = s.cx + s.r * std::sin(a), *y = s.cy + s.r * std::cos(a);
        }
        return;
    }
    *x = segs.back().x1, *y = segs.back().y1;
}

// The distance from a point to the model's curve, sampled finely.
double off_curve(const std::vector<RefSeg>& segs, double x, double y) {
    double best = 1e9;
    for (int i = 0; i <= 4000; ++i) {
        double rx, ry;
        ref_point(segs, i / 4000.0, &rx, &ry);
        best = std::min(best, std::hypot(rx - x, ry - y));
    }
    return best;
}

// Every point the path gives lies within a pixel of the model's curve; its
// place along the curve may differ a little more, as each segment's length
// is a whole number of pixels.
TEST(CurvePath, ArcsFollowTheFloatingPointModel) {
    // The last path has a single chord, whose tangent equals its direction, so it comes out
    // straight despite its curved points.
    const std::vector<std::vector<P>> paths = {
        {{40, 200, 1}, {120, 60, 1}, {260, 40, 1}, {360, 160, 1}},
        {{0, 0, 1}, {100, 0, 1}, {100, 100, 1}},
        {{300, 300, 1}, {250, 100, 1}, {20, 150, 1}, {60, 320, 1}, {200, 330, 1}},
        {{50, 50, 1}, {150, 60, 1}},
    };
    for (size_t k = 0; k < paths.size(); ++k) {
        Path p(paths[k]);
        const std::vector<RefSeg> ref = reference(paths[k]);
        double total = 0;
        for (const RefSeg& s : ref) total += s.length;
        // Allows 1.5 pixels for each segment, because the path stores whole lengths while the
        // model keeps fractions.
        EXPECT_NEAR(total, p.r.length, 1.5 * ref.size()) << k;
        for (size_t i = 0; i < ref.size(); ++i) {
            EXPECT_EQ(ref[i].straight ? 1 : 0, p.u16(static_cast<int>(i), CURVE_OFF_STRAIGHT)) << k << " " << i;
            if (!ref[i].straight) {
                EXPECT_NEAR(ref[i].r, p.u16(static_cast<int>(i), CURVE_OFF_RADIUS), 1.0) << k;
            }
        }
        // Steps of 1/32, with both ends included.
        for (int32_t f = 0; f <= 0x10000; f += 0x800) {
            const Point got = curve_point_at(&p.r, f);
            EXPECT_LE(off_curve(ref, got.x, got.y), 1.0) << "path " << k << " fraction " << f;
            double x, y;
            ref_point(ref, f / 65536.0, &x, &y);
            EXPECT_NEAR(x, got.x, 2.5) << "path " << k << " fraction " << f;
            EXPECT_NEAR(y, got.y, 2.5) << "path " << k << " fraction " << f;
        }
    }
}

TEST(CurvePath, NearestAndFractionOnAnArc) {
    // A quarter circle of radius 100 about (0, 0) from (0, 100) to (100, 0).
    const double r = 100, a = M_PI / 4;
    // The middle point is 70.7 in both directions, rounded to 71, so the fitted arcs are slightly
    // off the true circle and the checks need tolerances.
    Path p({{0, 100, 1}, {static_cast<int>(std::lround(r * std::sin(a))), static_cast<int>(std::lround(r * std::cos(a))), 1},
            {100, 0, 1}});
    Point at;
    // Towards (2, 1) from the centre: 63.4 of the 90 degrees along.
    EXPECT_EQ(2, curve_nearest(&p.r, 200, 100, &at));
    EXPECT_NEAR(89.4, at.x, 1.5);
    EXPECT_NEAR(44.7, at.y, 1.5);
    // 63.4 / 90 is 0.705 of the way, allowed to differ by one hundredth of the path.
    EXPECT_NEAR(std::atan2(2.0, 1.0) / (M_PI / 2) * 0x10000, curve_fraction(&p.r, at.x, at.y, 2), 0x10000 / 100);
    // The joint is half way whichever segment it is taken on.
    EXPECT_NEAR(0x8000, curve_fraction(&p.r, 71, 71, 1), 0x10000 / 100);
    EXPECT_NEAR(0x8000, curve_fraction(&p.r, 71, 71, 2), 0x10000 / 100);
}

// ---- stored points -----------------------------------------------------------

TEST(CurvePath, StoredPointsKeepTheirSegments) {
    Path p({{0, 0, 1}, {100, 0, 1}, {100, 100, 1}});
    const std::vector<uint8_t> stored = p.stored();
    PathRecord copy;
    ASSERT_EQ(1, curve_init(&copy));
    // No curve_update is run on the copy: the length and segments come from the stored bytes, and
    // dirty stays 0.
    ASSERT_EQ(1, curve_set_points(&copy, stored.data(), static_cast<int32_t>(stored.size())));
    EXPECT_EQ(0, copy.dirty);
    EXPECT_EQ(p.r.length, copy.length);
    const Point a = curve_point_at(&p.r, 0x5000), b = curve_point_at(&copy, 0x5000);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    curve_free(&copy);
}

TEST(CurvePath, OtherOrderPointsSwapFieldByField) {
    Path p({{-3, 7, 1}, {100, 0, 1}, {100, 100, 0}});
    std::vector<uint8_t> native = p.stored();
    std::vector<uint8_t> b = native;
    {
        // The scope ends with the block, so the store swaps during this conversion and not during
        // the byte checks after it.
        SwapScope scope(SWAP_TO_OTHER);
        ASSERT_EQ(0, curve_swap_converter(15, b.data(), static_cast<int32_t>(b.size()), SWAP_TO_OTHER));
    }
    // The position as one big-endian word: y high, x low.
    EXPECT_EQ(0x00, b[0]);
    EXPECT_EQ(0x07, b[1]);
    EXPECT_EQ(0xFF, b[2]);
    EXPECT_EQ(0xFD, b[3]);
    EXPECT_EQ(1, b[5]);   // the kind, big-endian
    {
        SwapScope scope(SWAP_FROM_OTHER);
        ASSERT_EQ(0, curve_swap_points(b.data(), static_cast<int32_t>(b.size())));
    }
    EXPECT_EQ(native, b);
    // Without the store swapping nothing changes.
    EXPECT_EQ(0, curve_swap_points(b.data(), static_cast<int32_t>(b.size())));
    EXPECT_EQ(native, b);
}

}  // namespace
