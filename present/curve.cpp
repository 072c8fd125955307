// Paths (see curve.h).
#include "present/curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "present/gfx.h"
#include "shell/fix.h"
#include "store/swap.h"

namespace {

// A path is a list of points in a movable block, joined by straight lines and circular arcs that
// meet smoothly at points of nonzero kind. Records are decoded into this form, worked on and
// encoded back. Inserting a point just marks the path dirty; curve_update then refits the segments
// and the total length, and the position queries call it before they read. Each segment's data
// lives in the point that starts it, so the last point's segment fields count for nothing. Angles
// are 16.16 radians, and segment numbers given to callers start at 1.
struct Pt {
    int32_t x = 0, y = 0;
    uint16_t kind = 0, straight = 0;
    int32_t tangent = 0, chord = 0;
    int32_t cx = 0, cy = 0;
    uint16_t radius = 0;
    int32_t start = 0, sweep = 0;
    uint16_t length = 0;
};

Pt decode(const uint8_t* p) {
    Pt t;
    const Point pos = curve_unpack(mem_get_u32(p + CURVE_OFF_POS)), c = curve_unpack(mem_get_u32(p + CURVE_OFF_CENTRE));
    t.x = pos.x, t.y = pos.y;
    t.kind = mem_get_u16(p + CURVE_OFF_KIND);
    t.straight = mem_get_u16(p + CURVE_OFF_STRAIGHT);
    t.tangent = static_cast<int32_t>(mem_get_u32(p + CURVE_OFF_TANGENT));
    t.chord = static_cast<int32_t>(mem_get_u32(p + CURVE_OFF_CHORD));
    t.cx = c.x, t.cy = c.y;
    t.radius = mem_get_u16(p + CURVE_OFF_RADIUS);
    t.start = static_cast<int32_t>(mem_get_u32(p + CURVE_OFF_START));
    t.sweep = static_cast<int32_t>(mem_get_u32(p + CURVE_OFF_SWEEP));
    t.length = mem_get_u16(p + CURVE_OFF_LENGTH);
    return t;
}

void encode(const Pt& t, uint8_t* p) {
    mem_put_u32(p + CURVE_OFF_POS, curve_pack(t.x, t.y));
    mem_put_u16(p + CURVE_OFF_KIND, t.kind);
    mem_put_u16(p + CURVE_OFF_STRAIGHT, t.straight);
    mem_put_u32(p + CURVE_OFF_TANGENT, static_cast<uint32_t>(t.tangent));
    mem_put_u32(p + CURVE_OFF_CHORD, static_cast<uint32_t>(t.chord));
    mem_put_u32(p + CURVE_OFF_CENTRE, curve_pack(t.cx, t.cy));
    mem_put_u16(p + CURVE_OFF_RADIUS, t.radius);
    mem_put_u32(p + CURVE_OFF_START, static_cast<uint32_t>(t.start));
    mem_put_u32(p + CURVE_OFF_SWEEP, static_cast<uint32_t>(t.sweep));
    mem_put_u16(p + CURVE_OFF_LENGTH, t.length);
}

std::vector<Pt> load(const PathRecord* path) {
    std::vector<Pt> out;
    const auto* p = path->points ? static_cast<const uint8_t*>(mem_lock(path->points)) : nullptr;
    if (!p) return out;
    // The count is held to what the block can contain, so a count that is too large does not read
    // past its end.
    const int32_t n = std::min<int32_t>(path->count, mem_get_size(path->points) / CURVE_POINT_SIZE);
    for (int32_t i = 0; i < n; ++i) out.push_back(decode(p + i * CURVE_POINT_SIZE));
    mem_unlock(path->points);
    return out;
}

// Does not resize: the block must already have room for pts. curve_insert_point grows it first,
// and curve_update writes back as many points as it loaded.
void store(PathRecord* path, const std::vector<Pt>& pts) {
    auto* p = static_cast<uint8_t*>(mem_lock(path->points));
    if (!p) return;
    for (size_t i = 0; i < pts.size(); ++i) encode(pts[i], p + i * CURVE_POINT_SIZE);
    mem_unlock(path->points);
}

// v / 65536 rounded, halves away from zero.
int64_t round16(int64_t v) { return v >= 0 ? (v + 0x8000) >> 16 : -((-v + 0x8000) >> 16); }
int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// The product of a whole number and a 16.16 value, rounded to a whole number.
int32_t times(int64_t whole, Fixed f) { return clamp32(round16(whole * f)); }

// The length field has 16 bits, so longer distances stop at 65535; fractions are cut off.
uint16_t distance(const Pt& a, const Pt& b) {
    return static_cast<uint16_t>(std::min(dist_points(a.x, a.y, b.x, b.y), 65535.0));
}

// Angle 0 points towards growing y and a quarter turn towards growing x: with centre (100, 100)
// and radius 50 they give (100, 150) and (150, 100).
Point on_arc(const Pt& s, Fixed angle) {
    return Point{clamp32(s.cx + int64_t{times(s.radius, fix_sin(angle))}),
                 clamp32(s.cy + int64_t{times(s.radius, fix_sin(static_cast<Fixed>(int64_t{angle} + kFixHalfPi)))})};
}

// The arc fields keep their old values, so readers must test straight before they use the centre,
// radius or sweep.
void make_straight(Pt& p, const Pt& next) {
    p.straight = 1;
    p.length = distance(p, next);
}

// Start tangent of a run of n chords (n >= 2 averages them, alternating).
Fixed start_tangent(const std::vector<Fixed>& c, size_t n) {
    if (n == 1) return c[0];
    int64_t sum = 0;
    for (size_t j = 0; j < n; ++j) {
        // The weights fall by 4 from 4n - 2 to 2. The shift by 6 here and the 32 below leave a
        // half: for two chords the result is (3 c0 - c1) / 2, so chords at 0 and 90 degrees start
        // at -45.
        const int64_t term = (4 * static_cast<int64_t>(n - j) - 2) * (c[j] >> 6);
        sum += j % 2 ? -term : term;
    }
    return clamp32((sum / static_cast<int64_t>(n)) * 32);
}

// Tangents t_0..t_n of the first n chords: each arc's end tangent mirrors
// its start tangent about its chord.
std::vector<Fixed> tangents(const std::vector<Fixed>& c, size_t n) {
    std::vector<Fixed> t(n + 1);
    t[0] = start_tangent(c, n);
    // A chord at 30 degrees entered at 10 is left at 50, 20 degrees off on either side. That end
    // tangent starts the next arc, which makes the joint smooth.
    for (size_t i = 0; i < n; ++i) t[i + 1] = clamp32(2 * int64_t{c[i]} - t[i]);
    return t;
}

// One segment of a run: straight within the limit, else an arc.
void fit_segment(Pt& p, const Pt& next, Fixed t, Fixed c) {
    p.tangent = t;
    p.chord = c;
    // The offset between tangent and chord is brought near 0, since the two may lie whole turns
    // apart.
    const Fixed d = fix_wrap_angle(clamp32(int64_t{t} - c), 0);
    const Fixed s = fix_sin(d);
    const double chord = dist_points(p.x, p.y, next.x, next.y);
    // Half the chord divided by the sine of the offset, with the sine in 16.16. A chord of 100 at
    // 30 degrees has s = 32768 and so a radius of 100. The sign tells on which side the centre
    // lies.
    const double r = s ? chord * 32768.0 / s : 0;
    // An offset whose sine is 0 (half a turn), or a radius beyond its
    // 16-bit field, is drawn straight.
    if (std::abs(d) <= CURVE_STRAIGHT_LIMIT || !s || std::abs(r) > 65535.0) {
        make_straight(p, next);
        return;
    }
    const int32_t R = static_cast<int32_t>(std::lround(r));
    // The centre lies at right angles to the tangent, placed so that on_arc at the start angle
    // gives this point again.
    const int64_t cx = p.x - int64_t{times(R, fix_sin(clamp32(int64_t{t} + kFixHalfPi)))};
    const int64_t cy = p.y + int64_t{times(R, fix_sin(t))};
    // The centre is stored as two 16-bit numbers: a flatter arc is straight.
    if (cx < INT16_MIN || cx > INT16_MAX || cy < INT16_MIN || cy > INT16_MAX) {
        make_straight(p, next);
        return;
    }
    p.straight = 0;
    p.radius = static_cast<uint16_t>(std::abs(R));
    p.cx = static_cast<int32_t>(cx);
    p.cy = static_cast<int32_t>(cy);
    // The radius is stored without its sign, so for a negative one the start angle turns by half a
    // circle instead.
    p.start = clamp32(R > 0 ? int64_t{t} + kFixHalfPi : int64_t{t} - kFixHalfPi);
    // An arc turns through twice the offset between tangent and chord. If t and c lie a whole turn
    // apart, that adds two turns here, which is why the corrections take off two turns and not
    // one.
    int64_t sweep = -2 * (int64_t{t} - c);
    if (sweep > kFixTwoPi) sweep -= 2 * int64_t{kFixTwoPi};
    if (sweep < -kFixTwoPi) sweep += 2 * int64_t{kFixTwoPi};
    p.sweep = clamp32(sweep);
    // Radius times sweep in radians: radius 100 over 60 degrees gives 105.
    p.length = static_cast<uint16_t>(std::min<int64_t>(round16(int64_t{p.radius} * std::abs(sweep)), 65535));
}

// Fits the run pts[first..last] (the last point only ends it).
void fit_run(std::vector<Pt>& pts, size_t first, size_t last) {
    const size_t n = last - first;
    std::vector<Fixed> c(n);
    for (size_t i = 0; i < n; ++i) {
        const Pt& a = pts[first + i];
        const Pt& b = pts[first + i + 1];
        // Each chord angle is taken near the tangent the run so far predicts.
        const Fixed predicted = i == 0 ? 0 : tangents(c, i)[i];
        // Without this, chords at 170 and -170 degrees would seem to turn by 340. The prediction
        // after the first is 170, so the second is read as 190.
        c[i] = fix_wrap_angle(fix_get_line_angle(a.x, a.y, b.x, b.y), predicted);
    }
    const std::vector<Fixed> t = tangents(c, n);
    for (size_t i = 0; i < n; ++i) fit_segment(pts[first + i], pts[first + i + 1], t[i], c[i]);
}

void recompute(std::vector<Pt>& pts) {
    const size_t n = pts.size();
    size_t run = SIZE_MAX;
    for (size_t i = 0; i < n; ++i) {
        if (pts[i].kind) {
            // The run starts one point earlier, because the segment leading to a smooth point is
            // part of the curve. This replaces the straight fit that the earlier point got in its
            // own turn.
            if (run == SIZE_MAX) run = i ? i - 1 : i;
            continue;
        }
        // A point of kind 0 ends the run and starts afresh. Kinds 0, 1, 1, 0, 0 give one run over
        // the first three segments, then a straight line.
        if (run != SIZE_MAX) fit_run(pts, run, i);
        run = SIZE_MAX;
        pts[i].tangent = 0;
        if (i + 1 < n) make_straight(pts[i], pts[i + 1]);
    }
    // A run still open at the end closes on the last point; a lone point has no segment to fit.
    if (run != SIZE_MAX && run + 1 < n) fit_run(pts, run, n - 1);
}

int32_t total_of(const std::vector<Pt>& pts) {
    int64_t sum = 0;
    // Stops before the last point, whose length belongs to no segment.
    for (size_t i = 0; i + 1 < pts.size(); ++i) sum += pts[i].length;
    return clamp32(sum);
}

// The update must come before the load, or the copy would hold the old fit.
std::vector<Pt> updated(PathRecord* path) {
    curve_update(path);
    return load(path);
}

// The nearest point of segment i (to pts[i + 1]): 0 before its start, 1
// within, 2 beyond its end.
int nearest_on(const std::vector<Pt>& pts, size_t i, int32_t x, int32_t y, Point* out) {
    const Pt& s = pts[i];
    const Pt& e = pts[i + 1];
    if (s.straight) {
        const Point f = dist_foot_on_line(s.x, s.y, e.x, e.y, x, y);
        // One unit of slack on each side keeps the foot of a level or upright line from falling
        // outside its narrow box.
        if (f.x >= std::min(s.x, e.x) - 1 && f.x <= std::max(s.x, e.x) + 1 && f.y >= std::min(s.y, e.y) - 1 &&
            f.y <= std::max(s.y, e.y) + 1) {
            *out = f;
            return CURVE_ON_PATH;
        }
        const bool start = dist_squared(s.x, s.y, x, y) < dist_squared(e.x, e.y, x, y);
        *out = start ? Point{s.x, s.y} : Point{e.x, e.y};
        return start ? CURVE_AT_START : CURVE_AT_END;
    }
    // Angles are taken around the middle of the arc, so the part of the circle outside it is split
    // evenly between the two ends. With start 0 and sweep 90 degrees, 300 reads as -60 and goes to
    // the start, while 200 goes to the end.
    const Fixed mid = clamp32(int64_t{s.start} + s.sweep / 2);
    const Fixed a = fix_wrap_angle(fix_get_line_angle(s.cx, s.cy, x, y), mid);
    const int64_t off = int64_t{a} - s.start;
    const bool same_sign = s.sweep >= 0 ? off >= 0 : off <= 0;
    if (same_sign && std::abs(off) <= std::abs(int64_t{s.sweep})) {
        *out = on_arc(s, a);
        return CURVE_ON_PATH;
    }
    if (!same_sign) {
        *out = Point{s.x, s.y};
        return CURVE_AT_START;
    }
    *out = Point{e.x, e.y};
    return CURVE_AT_END;
}

}  // namespace

void curve_read_record(const uint8_t* b, PathRecord* out) {
    out->count = mem_get_u16(b);
    out->length = static_cast<int32_t>(mem_get_u32(b + 4));
    out->dirty = mem_get_u16(b + 10);
    out->points = static_cast<MemHandle>(mem_get_u32(b + 12));
}

void curve_write_record(const PathRecord& p, uint8_t* b) {
    // Clears the gaps between the fields, which curve_read_record does not read.
    std::memset(b, 0, CURVE_RECORD_SIZE);
    mem_put_u16(b, p.count);
    mem_put_u32(b + 4, static_cast<uint32_t>(p.length));
    mem_put_u16(b + 10, p.dirty);
    mem_put_u32(b + 12, static_cast<uint32_t>(p.points));
}

int curve_init(PathRecord* path) {
    *path = PathRecord{};
    // An empty block is enough, since curve_insert_point grows it.
    path->points = mem_alloc(0, MEM_MOVEABLE | MEM_ZEROINIT);
    return path->points ? 1 : 0;
}

void curve_free(PathRecord* path) {
    if (path->points) mem_free(path->points);
    *path = PathRecord{};
}

// Points are taken as already fitted, so dirty is cleared and just the total is summed again. A
// partial record at the end is ignored, and the count stops at the 16-bit limit.
int curve_set_points(PathRecord* path, const uint8_t* points, int32_t bytes) {
    const int32_t n = std::clamp<int32_t>(bytes / CURVE_POINT_SIZE, 0, 0xFFFF);
    MemHandle copy = mem_alloc(n * CURVE_POINT_SIZE, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!copy) return 0;
    if (n) {
        auto* p = static_cast<uint8_t*>(mem_lock(copy));
        std::memcpy(p, points, static_cast<size_t>(n) * CURVE_POINT_SIZE);
        mem_unlock(copy);
    }
    // The old block goes after the copy has succeeded, so a failed allocation leaves the path
    // unchanged.
    if (path->points) mem_free(path->points);
    path->points = copy;
    path->count = static_cast<uint16_t>(n);
    path->dirty = 0;
    path->length = total_of(load(path));
    return 1;
}

// The caller gets a block of its own, up to date with the last edits; bytes stays 0 if there are
// no points or no memory.
MemHandle curve_get_points(PathRecord* path, int32_t* bytes) {
    *bytes = 0;
    if (!path->count || !path->points) return 0;
    curve_update(path);
    const int32_t n = path->count * CURVE_POINT_SIZE;
    MemHandle out = mem_alloc(n, MEM_MOVEABLE);
    const void* src = out ? mem_lock(path->points) : nullptr;
    if (!src) return out ? mem_free(out) : 0;
    std::memcpy(mem_lock(out), src, static_cast<size_t>(n));
    mem_unlock(out);
    mem_unlock(path->points);
    *bytes = n;
    return out;
}

int curve_swap_points(uint8_t* points, int32_t bytes) {
    // The list follows the field order of encode; a change to the record must be made in both.
    static const uint8_t kPoint[] = {SWAP_U32, SWAP_U16, SWAP_U16, SWAP_U32, SWAP_U32, SWAP_U32,
                                     SWAP_U16, SWAP_U32, SWAP_U32, SWAP_U16, SWAP_END};
    if (bytes < 0) return SWAP_ERR_DAMAGED;
    return swap_fix_records(points, kPoint, bytes / CURVE_POINT_SIZE, points + bytes);
}

int curve_swap_converter(uint16_t, uint8_t* data, int32_t length, int) { return curve_swap_points(data, length); }

int curve_insert_point(PathRecord* path, int position, int32_t x, int32_t y, int kind) {
    // Position 1 puts the point first and count + 1 appends it. A full 16-bit count takes no more.
    if (position < 1 || position > path->count + 1 || path->count == 0xFFFF) return 0;
    std::vector<Pt> pts = load(path);
    Pt p;
    p.x = static_cast<int16_t>(x), p.y = static_cast<int16_t>(y);
    p.kind = static_cast<uint16_t>(kind);
    pts.insert(pts.begin() + (position - 1), p);
    const int32_t size = static_cast<int32_t>(pts.size()) * CURVE_POINT_SIZE;
    if (!path->points) path->points = mem_alloc(size, MEM_MOVEABLE | MEM_ZEROINIT);
    else if (!mem_realloc(path->points, size, MEM_MOVEABLE | MEM_ZEROINIT)) return 0;
    if (!path->points) return 0;
    path->count = static_cast<uint16_t>(pts.size());
    store(path, pts);
    // The fit is left to the next query, so a series of inserts costs one refit.
    path->dirty = 1;
    return 1;
}

// Reads without an update, since refitting does not move the points themselves.
uint32_t curve_point(const PathRecord* path, int n) {
    if (n < 1 || n > path->count) return 0;
    const std::vector<Pt> pts = load(path);
    if (n > static_cast<int>(pts.size())) return 0;
    return curve_pack(pts[n - 1].x, pts[n - 1].y);
}

void curve_update(PathRecord* path) {
    if (!path->dirty) return;
    std::vector<Pt> pts = load(path);
    // Fewer than two points have no segment to fit, and the total becomes 0.
    if (pts.size() >= 2) {
        recompute(pts);
        store(path, pts);
    }
    path->length = total_of(pts);
    path->dirty = 0;
}

Point curve_point_at(PathRecord* path, int32_t fraction) {
    const std::vector<Pt> pts = updated(path);
    if (pts.empty()) return Point{0, 0};
    if (pts.size() == 1 || fraction == 0) return Point{pts[0].x, pts[0].y};
    // With lengths 100 and 50, fraction 0xC000 gives 113, which is 13 into the second segment. A
    // distance equal to a segment's length moves on to the next, so empty segments are passed
    // over.
    int64_t e = round16(int64_t{fraction} * path->length);
    size_t i = 0;
    for (; i + 1 < pts.size() && e >= pts[i].length; ++i) e -= pts[i].length;
    const Pt& s = pts[i];
    // Fractions of 0x10000 and more run off the list and give the last point; a negative one gives
    // the first.
    if (i + 1 >= pts.size()) return Point{s.x, s.y};
    if (!s.length || e < 0) return Point{s.x, s.y};
    // The share of this segment in 16.16, which scales the line's offsets or the arc's sweep.
    const int64_t g = e * 65536 / s.length;
    if (s.straight) {
        const Pt& n = pts[i + 1];
        return Point{clamp32(s.x + round16((int64_t{n.x} - s.x) * g)), clamp32(s.y + round16((int64_t{n.y} - s.y) * g))};
    }
    return on_arc(s, clamp32(int64_t{s.start} + fix_mul(static_cast<Fixed>(g), s.sweep)));
}

int curve_nearest(PathRecord* path, int32_t x, int32_t y, Point* out) {
    const std::vector<Pt> pts = updated(path);
    if (pts.empty()) {
        *out = Point{x, y};
        return 0;
    }
    *out = Point{pts[0].x, pts[0].y};
    if (pts.size() == 1) return 1;
    int best = 1;
    // Squared distances: if nothing lies nearer than 32768 units, the first point and segment 1
    // stand.
    int64_t least = 0x40000000;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        Point p;
        nearest_on(pts, i, x, y, &p);
        const int64_t d = dist_squared(p.x, p.y, x, y);
        // On a tie the earlier segment wins, as at a corner that two segments share.
        if (d < least) {
            least = d;
            best = static_cast<int>(i + 1);
            *out = p;
        }
    }
    return best;
}

// Walks from the caller's segment to its neighbours instead of searching the whole path, so where
// a path crosses itself the result stays on the branch being followed. The segment is written back
// for the next call.
int curve_track(PathRecord* path, int32_t x, int32_t y, int* segment, Point* out) {
    const std::vector<Pt> pts = updated(path);
    if (pts.size() < 2) {
        *out = Point{x, y};
        *segment = 1;
        return CURVE_AT_END;
    }
    const int last = static_cast<int>(pts.size()) - 1;
    int seg = std::clamp(*segment, 1, last);
    bool forward = false, backward = false;
    for (;;) {
        const int r = nearest_on(pts, static_cast<size_t>(seg - 1), x, y, out);
        if (r == CURVE_ON_PATH) break;
        if (r == CURVE_AT_END) {
            if (seg == last) {
                *out = Point{pts[last].x, pts[last].y};
                *segment = seg;
                return CURVE_AT_END;
            }
            // Having come backwards and now lying past this segment's end, the position is in the
            // wedge at a corner. Stopping there gives the corner itself; going on would swing
            // between the two segments forever.
            if (backward) break;
            forward = true;
            ++seg;
        } else {
            if (forward) break;
            if (seg == 1) {
                *out = Point{pts[0].x, pts[0].y};
                *segment = seg;
                return CURVE_AT_START;
            }
            backward = true;
            --seg;
        }
    }
    *segment = seg;
    return CURVE_ON_PATH;
}

// Roughly the inverse of curve_point_at. The position should lie on the given segment, as
// curve_track leaves it. Too few points, a segment past the end or a path of no length count as
// the end, 0x10000.
int32_t curve_fraction(PathRecord* path, int32_t x, int32_t y, int segment) {
    const std::vector<Pt> pts = updated(path);
    if (pts.size() < 2 || segment >= static_cast<int>(pts.size()) || path->length <= 0) return 0x10000;
    if (segment < 1) segment = 1;
    // Summed in 64 bits: a long path's length shifted by 16 overflows 32.
    int64_t sum = 0;
    for (int i = 0; i + 1 < segment; ++i) sum += pts[static_cast<size_t>(i)].length;
    const Pt& s = pts[static_cast<size_t>(segment - 1)];
    if (s.straight) {
        sum += static_cast<int64_t>(dist_points(s.x, s.y, x, y));
    } else {
        // The angle is read near the arc's start, and its distance from there times the radius is
        // the length covered.
        const Fixed a = fix_wrap_angle(fix_get_line_angle(s.cx, s.cy, x, y), s.start);
        sum += round16(std::abs(int64_t{a} - s.start) * s.radius);
    }
    // With lengths 100 and 50, a position 25 into the second segment gives 125 / 150, or 54613.
    return clamp32((sum << 16) / path->length);
}
