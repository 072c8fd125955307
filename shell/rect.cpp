// Rectangle geometry.  Coordinates are computed in 64 bits and stored back
// in 32, so extreme rectangles wrap instead of overflowing.
#include "shell/rect.h"

#include <utility>

namespace {

// Keeps the low 32 bits: 2147483648 becomes -2147483648.
int32_t narrow(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The division rounds toward zero, so -3 and 0 give -1, not -2.
int32_t half_sum(int32_t a, int32_t b) { return narrow((static_cast<int64_t>(a) + b) / 2); }

// One coordinate from [s0, s1] onto [t0, t1] (truncating).
int32_t map_coord(int32_t v, int32_t s0, int32_t s1, int32_t t0, int32_t t1) {
    int64_t sw = static_cast<int64_t>(s1) - s0;
    int64_t tw = static_cast<int64_t>(t1) - t0;
    // An empty source range would divide by zero. With an empty target too, the distance from the
    // start is kept: 12 from [10, 10] onto [50, 50] gives 52.
    if (sw == 0) {
        sw = 1;
        if (tw == 0) tw = 1;
    }
    // Multiplying before dividing keeps the fraction: 5 from [0, 10] onto [100, 200] is 100 + 500
    // / 10 = 150. A reversed target (t0 > t1) works too, which the flips rely on.
    return narrow(t0 + (static_cast<int64_t>(v) - s0) * tw / sw);
}

bool in(int anchor, int a, int b, int c) { return anchor == a || anchor == b || anchor == c; }

}  // namespace

void rect_get_center(const Rect& r, Point* out) {
    out->x = half_sum(r.left, r.right);
    out->y = half_sum(r.top, r.bottom);
}

// Moves without resizing: 0..5 has centre 2, so centring it at 10 shifts it by 8 to 8..13.
void rect_center_at(const Point& p, Rect* r) {
    Point c;
    rect_get_center(*r, &c);
    crect_offset(r, narrow(static_cast<int64_t>(p.x) - c.x), narrow(static_cast<int64_t>(p.y) - c.y));
}

// The coordinates come by value, so `out` may be the rectangle they were read from.
void rect_from_points(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rect* out) {
    out->left = x1 < x2 ? x1 : x2;
    out->right = x1 < x2 ? x2 : x1;
    out->top = y1 < y2 ? y1 : y2;
    out->bottom = y1 < y2 ? y2 : y1;
}

void rect_move_to(int32_t x, int32_t y, Rect* r) { crect_move_to(r, x, y); }

void rect_keep_inside(Rect* r, const Rect& b) {
    int64_t dx = 0, dy = 0;
    // A rectangle wider than the bounds is aligned to their left edge and sticks out on the right.
    // One that fits moves just far enough: 90..120 in 0..100 shifts by -20 to 70..100.
    if (static_cast<int64_t>(r->right) - r->left > static_cast<int64_t>(b.right) - b.left || r->left < b.left)
        dx = static_cast<int64_t>(b.left) - r->left;
    else if (r->right > b.right)
        dx = static_cast<int64_t>(b.right) - r->right;
    if (static_cast<int64_t>(r->bottom) - r->top > static_cast<int64_t>(b.bottom) - b.top || r->top < b.top)
        dy = static_cast<int64_t>(b.top) - r->top;
    else if (r->bottom > b.bottom)
        dy = static_cast<int64_t>(b.bottom) - r->bottom;
    crect_offset(r, narrow(dx), narrow(dy));
}

// Inverted rectangles count as empty too.
int rect_is_empty(const Rect& r) { return !(r.left < r.right && r.top < r.bottom); }

// Cuts where rect_keep_inside moves, so the size can shrink: 120..150 in 0..100 collapses to
// 100..100.
void rect_clamp_into(const Rect& b, Rect* r) {
    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
    r->left = clamp(r->left, b.left, b.right);
    r->right = clamp(r->right, b.left, b.right);
    r->top = clamp(r->top, b.top, b.bottom);
    r->bottom = clamp(r->bottom, b.top, b.bottom);
}

// A shared edge or corner counts as touching.
int rect_touches(const Rect& a, const Rect& b) {
    return !(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
}

void rect_map(Rect* r, const Rect& s, const Rect& t, int flip) {
    int32_t tl = t.left, tr = t.right, tt = t.top, tb = t.bottom;
    if (flip & kFlipX) std::swap(tl, tr);
    if (flip & kFlipY) std::swap(tt, tb);
    int32_t x1 = map_coord(r->left, s.left, s.right, tl, tr);
    int32_t x2 = map_coord(r->right, s.left, s.right, tl, tr);
    int32_t y1 = map_coord(r->top, s.top, s.bottom, tt, tb);
    int32_t y2 = map_coord(r->bottom, s.top, s.bottom, tt, tb);
    // A flip makes the mapped edges change places, so they are put in order again: 2..4 from 0..10
    // onto 0..100 with kFlipX gives 80 and 60, stored as 60..80.
    rect_from_points(x1, y1, x2, y2, r);
}

void rect_map_point(Point* p, const Rect& s, const Rect& t, int flip) {
    int32_t tl = t.left, tr = t.right, tt = t.top, tb = t.bottom;
    if (flip & kFlipX) std::swap(tl, tr);
    if (flip & kFlipY) std::swap(tt, tb);
    p->x = map_coord(p->x, s.left, s.right, tl, tr);
    p->y = map_coord(p->y, s.top, s.bottom, tt, tb);
}

int rect_flip_flags(int32_t dx, int32_t dy, int anchor, int32_t limit_x, int32_t limit_y) {
    int flags = 0;
    // Left anchors flip above the limit, right anchors at or below it: with limit_x 50, a dx of 50
    // flips anchor 3 and a dx of 51 flips anchor 1. A dx of 0 never flips.
    if (dx != 0 && ((limit_x < dx && in(anchor, 1, 7, 8)) || (!(limit_x < dx) && in(anchor, 3, 4, 5))))
        flags |= kFlipX;
    // Here the limit itself belongs to the top anchors; the bottom ones flip strictly below it.
    if (dy != 0 && ((dy < limit_y && in(anchor, 5, 6, 7)) || (!(dy < limit_y) && in(anchor, 1, 2, 3))))
        flags |= kFlipY;
    return flags;
}

int rect_opposite_anchor(int anchor) {
    if (anchor < 1 || anchor > 8) return 0;
    // Opposite anchors are four apart, so 1 gives 5 and 5 gives 1.
    return anchor <= 4 ? anchor + 4 : anchor - 4;
}

Point rect_get_anchor_point(int32_t left, int32_t top, int32_t right, int32_t bottom, int anchor) {
    switch (anchor) {
    case 1: return {left, top};
    // Side anchors fix one coordinate; the 0 in the other is a filler, not the middle of the edge.
    case 2: return {0, top};
    case 3: return {right, top};
    case 4: return {right, 0};
    case 5: return {right, bottom};
    case 6: return {0, bottom};
    case 7: return {left, bottom};
    case 8: return {left, 0};
    default: return {0, 0};
    }
}

// Tells which corner the first point forms against the second: (10, 5) against (3, 9) is
// top-right, 3. Ties count as left and top.
int rect_get_corner_anchor(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    bool left = x1 <= x2, top = y1 <= y2;
    if (top) return left ? 1 : 3;
    return left ? 7 : 5;
}

void crect_offset(Rect* r, int32_t dx, int32_t dy) {
    r->left = narrow(static_cast<int64_t>(r->left) + dx);
    r->right = narrow(static_cast<int64_t>(r->right) + dx);
    r->top = narrow(static_cast<int64_t>(r->top) + dy);
    r->bottom = narrow(static_cast<int64_t>(r->bottom) + dy);
}

void crect_move_to(Rect* r, int32_t x, int32_t y) {
    // Both distances are worked out before crect_offset changes the rectangle.
    crect_offset(r, narrow(static_cast<int64_t>(x) - r->left), narrow(static_cast<int64_t>(y) - r->top));
}
