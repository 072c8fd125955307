// Rect and point functions.  Rects are shared objects: InflateRect and
// OffsetRect change the rect every holder sees.  Coordinates are computed
// in two's complement, so an edge past the 32-bit range wraps instead of
// overflowing.
#include <algorithm>

#include "script/list.h"
#include "script/sflistint.h"

namespace {

int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

bool rect_of(int argc, const ScriptValue* argv, int i, int32_t c[4]) {
    return i < argc && ev_type(&argv[i]) == EV_RECT && list_value_coords(&argv[i], c) == 4;
}
bool point_of(int argc, const ScriptValue* argv, int i, int32_t c[4]) {
    return i < argc && ev_type(&argv[i]) == EV_POINT && list_value_coords(&argv[i], c) == 2;
}

int32_t int_of(const ScriptValue* v) { return sflist_int_of(v); }

ScriptValue* make(uint8_t kind, const int32_t c[4], ScriptValue* result) {
    if (list_value_new(kind, 0, result)) list_value_set_coords(result, c);
    return result;
}

// Moves the rect's edges: left and top by -dx, -dy and right and bottom by
// +dx, +dy (inflate), or all by +dx, +dy (offset).
int32_t move_edges(int argc, ScriptValue* argv, bool inflate) {
    int32_t c[4];
    if (!rect_of(argc, argv, 0, c)) return -1;
    int32_t dx = argc > 1 ? int_of(&argv[1]) : 0, dy = argc > 2 ? int_of(&argv[2]) : 0;
    c[0] = inflate ? wrap_sub(c[0], dx) : wrap_add(c[0], dx);
    c[1] = inflate ? wrap_sub(c[1], dy) : wrap_add(c[1], dy);
    c[2] = wrap_add(c[2], dx);
    c[3] = wrap_add(c[3], dy);
    return list_value_set_coords(&argv[0], c) == 0 ? 0 : -1;
}

// The rect of two rects' edges: the inner edges (intersect) or the outer.
ScriptValue* combine(ScriptValue* result, int argc, ScriptValue* argv, bool inner) {
    ev_value_clear(result);
    int32_t a[4], b[4];
    if (!rect_of(argc, argv, 0, a) || !rect_of(argc, argv, 1, b)) return result;
    auto low = [&](int32_t x, int32_t y) { return inner ? std::max(x, y) : std::min(x, y); };
    auto high = [&](int32_t x, int32_t y) { return inner ? std::min(x, y) : std::max(x, y); };
    const int32_t c[4] = {low(a[0], b[0]), low(a[1], b[1]), high(a[2], b[2]), high(a[3], b[3])};
    return make(EV_RECT, c, result);
}

}  // namespace

// Rect(point1, point2) normalised, or Rect(left, top, right, bottom) as given.
ScriptValue* sf_rect(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    int32_t p[4], q[4];
    if (argc == 2 && point_of(argc, argv, 0, p) && point_of(argc, argv, 1, q)) {
        const int32_t c[4] = {std::min(p[0], q[0]), std::min(p[1], q[1]), std::max(p[0], q[0]), std::max(p[1], q[1])};
        return make(EV_RECT, c, result);
    }
    if (argc != 4) return result;
    const int32_t c[4] = {int_of(&argv[0]), int_of(&argv[1]), int_of(&argv[2]), int_of(&argv[3])};
    return make(EV_RECT, c, result);
}

ScriptValue* sf_point(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    const int32_t c[4] = {argc > 0 ? int_of(&argv[0]) : 0, argc > 1 ? int_of(&argv[1]) : 0, 0, 0};
    return make(EV_POINT, c, result);
}

int32_t sf_inflate_rect(int argc, ScriptValue* argv) { return move_edges(argc, argv, true); }
int32_t sf_offset_rect(int argc, ScriptValue* argv) { return move_edges(argc, argv, false); }

int32_t sf_point_in_rect(int argc, ScriptValue* argv) {
    int32_t r[4], p[4];
    if (!rect_of(argc, argv, 0, r) || !point_of(argc, argv, 1, p)) return 0;
    return r[0] <= p[0] && p[0] <= r[2] && r[1] <= p[1] && p[1] <= r[3] ? 1 : 0;
}

ScriptValue* sf_intersect(ScriptValue* result, int argc, ScriptValue* argv) { return combine(result, argc, argv, true); }
ScriptValue* sf_union_rect(ScriptValue* result, int argc, ScriptValue* argv) { return combine(result, argc, argv, false); }
