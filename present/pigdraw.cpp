// Drawing PIG streams: the drawing table, the shapes and pig_draw.
#include "present/pigdraw.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <vector>

using namespace pf;

namespace {

// The origin that puts a placement corner at a position.  Positions come
// from saved displays and expressions and may lie anywhere in 32 bits: the
// difference is taken in 64 bits and kept in range (such a graphic lies
// off any surface either way).
int origin_between(int32_t corner, int32_t position) {
    const int64_t d = static_cast<int64_t>(corner) - position;
    return static_cast<int>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

PigTable g_table;
bool g_table_built = false;
// The mode 3 colour; while `source` is set the colour has not been read.
PigBackground g_background{RGB(255, 255, 255), nullptr};

COLORREF current_background() {
    if (g_background.source) g_background = PigBackground{g_background.source(), nullptr};
    return g_background.color;
}

// The colour handed to the drawing primitives: they read it in mode 3
// only, so other shapes leave a pending colour unread.
COLORREF shape_background(const PigStream* s) {
    return s->attrs->draw.mode == 3 ? current_background() : g_background.color;
}

PigDrawState& st(PigStream* s) { return *static_cast<PigDrawState*>(s->reader); }

int visible_all(const Rect* rect, void*, Rect* out) {
    *out = *rect;
    return 1;
}

void second_nothing(PigStream*, void*) {}

// Whether the walk draws a shape with bounds `r`.  A walk with no test of
// its own draws every shape: asking visible_all would only copy a
// rectangle whose fields were stored just before, which the processor
// cannot forward to the wider load of the copy.
bool offer(PigStream* s, const Rect& r) {
    const PigDrawState& d = st(s);
    if (d.visible == visible_all) return true;
    Rect out;
    return d.visible(&r, d.user, &out) != 0;
}

int on_rect(PigStream* s) {
    const Rect r = pig_rect(s, 2);
    if (offer(s, r)) gfx_draw_rect(st(s).dc, s->attrs->draw, r.left, r.top, r.right, r.bottom, shape_background(s));
    return 0;
}

int on_ellipse(PigStream* s) {
    const Rect r = pig_rect(s, 2);
    if (offer(s, r))
        gfx_draw_ellipse(st(s).dc, s->attrs->draw, r.left, r.top, r.right, r.bottom, shape_background(s));
    return 0;
}

int on_round_rect(PigStream* s) {
    const Rect r = pig_rect(s, 2);
    if (offer(s, r))
        gfx_draw_round_rect(st(s).dc, s->attrs->draw, r.left, r.top, r.right, r.bottom, pig_u16(s, 10),
                            pig_u16(s, 12), shape_background(s));
    return 0;
}

int on_line(PigStream* s) {
    const DrawAttributes& a = s->attrs->draw;
    const int x1 = pig_i16(s, 2), y1 = pig_i16(s, 4), x2 = pig_i16(s, 6), y2 = pig_i16(s, 8);
    Rect r;
    gfx_line_bounds(&r, x1, y1, x2, y2, a.pen_width, a.arrows);
    if (offer(s, r)) gfx_draw_line(st(s).dc, a, x1, y1, x2, y2, shape_background(s));
    return 0;
}

// Pies and arcs: bounding rect at 2, start point at 10, end point at 14.
int on_curve(PigStream* s, bool pie) {
    const Rect r = pig_rect(s, 2);
    if (!offer(s, r)) return 0;
    const int xs = pig_i16(s, 10), ys = pig_i16(s, 12), xe = pig_i16(s, 14), ye = pig_i16(s, 16);
    const COLORREF back = shape_background(s);
    if (pie) gfx_draw_pie(st(s).dc, s->attrs->draw, r.left, r.top, r.right, r.bottom, xs, ys, xe, ye, back);
    else gfx_draw_arc(st(s).dc, s->attrs->draw, r.left, r.top, r.right, r.bottom, xs, ys, xe, ye, back);
    return 0;
}
int on_pie(PigStream* s) { return on_curve(s, true); }
int on_arc(PigStream* s) { return on_curve(s, false); }

int on_polygon(PigStream* s) {
    if (!pig_field_ok(s, 16, 0)) return PIG_ERR_DAMAGED;
    const int n = pig_u16(s, 14);
    if (!pig_field_ok(s, 16, 4u * n)) return PIG_ERR_DAMAGED;
    if (!offer(s, pig_rect(s, 6))) return 0;
    std::vector<POINT> pts;
    pts.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i < n; ++i) pts.push_back(POINT{pig_i16(s, 16 + 4 * i), pig_i16(s, 18 + 4 * i)});
    const bool close = (s->attrs->draw.flag & PIG_FLAG_CLOSE) && n > 0 &&
                       (pts.front().x != pts.back().x || pts.front().y != pts.back().y);
    if (close) pts.push_back(pts.front());
    gfx_draw_polygon(st(s).dc, s->attrs->draw, pts.data(), static_cast<int>(pts.size()), shape_background(s));
    return 0;
}

int on_app(PigStream* s) {
    if (!st(s).app) return 0;
    if (!pig_field_ok(s, 6, 2)) return PIG_ERR_DAMAGED;
    st(s).app(s->record, pig_u16(s, 6), st(s).user, st(s).visible);
    return 0;
}

int on_inline_bitmap(PigStream* s) {
    PigBitmap b;
    const int r = pig_record_bitmap(s, &b);
    return r ? r : pig_draw_bitmap(s, b);
}

int on_stored_bitmap(PigStream* s) {
    PigBitmap b;
    const int r = pig_record_bitmap(s, &b);
    if (r) return r;
    PigObject o;
    if (!pig_load_stored(s, &o)) return PIG_ERR_NO_OBJECT;
    int result = pig_stored_bitmap(s, o.data, o.size, &b);
    if (!result) result = pig_draw_bitmap(s, b);
    pig_release_stored(o);
    return result;
}

// The drawing table's slots a walk sets for itself.
struct WalkSlots {
    PigHandler text, ole, picture, index_map;
};

void build_table() {
    pig_base_table(&g_table);
    PigHandler* h = g_table.slot;
    h[PIG_OP_APP] = on_app;
    h[PIG_OP_STORED_BITMAP] = on_stored_bitmap;
    h[PIG_OP_BITMAP] = on_inline_bitmap;
    h[PIG_OP_RECT] = on_rect;
    h[PIG_OP_LINE] = on_line;
    h[PIG_OP_ELLIPSE] = on_ellipse;
    h[PIG_OP_ROUND_RECT] = on_round_rect;
    h[PIG_OP_PIE] = on_pie;
    h[PIG_OP_ARC] = on_arc;
    h[PIG_OP_POLYGON] = on_polygon;
    g_table_built = true;
}

}  // namespace

COLORREF pig_set_draw_background(COLORREF color) {
    const COLORREF old = current_background();
    g_background = PigBackground{color, nullptr};
    return old;
}

PigBackground pig_set_draw_background_source(COLORREF (*source)()) {
    const PigBackground old = g_background;
    g_background = PigBackground{0, source};
    return old;
}

void pig_restore_draw_background(const PigBackground& saved) { g_background = saved; }

COLORREF pig_get_draw_background() { return current_background(); }

const PigTable* pig_draw_table() {
    if (!g_table_built) build_table();
    return &g_table;
}

int pig_draw(const PigDrawRequest& q) { return pig_draw_with(q, nullptr); }

int pig_draw_with(const PigDrawRequest& q, const PigTable* walk_table) {
    PigStream s;
    PigDrawState d;
    // A missing block is 3; a damaged header keeps its 11.
    if (const int r = pig_open(q.block, q.caller_value, &s)) return r == PIG_ERR_NO_BLOCK ? PIG_ERR_OPEN : r;
    // A walk without a dc only prepares (the cached pass); it has no origin.
    const bool own_origin = !q.caller_sets_origin && q.dc;
    if (!g_table_built) build_table();
    pig_init_attrs(&d.attrs);
    d.dc = q.dc;
    d.user = q.user;
    d.visible = q.visible ? q.visible : visible_all;
    d.second = q.second ? q.second : second_nothing;
    d.word = q.word;
    d.app = q.app;
    s.attrs = &d.attrs;
    s.reader = &d;
    const Rect place = pig_placement(&s);
    const POINT at = q.position ? *q.position : POINT{s.bounds.left, s.bounds.top};
    const POINT saved = own_origin ? gfx_swap_origin(q.dc, origin_between(place.left, at.x),
                                                     origin_between(place.top, at.y))
                                   : POINT{};
    // The walk's own slots, put back afterwards (a nested walk sets its own);
    // only these change, so only these are kept, not the whole table.
    PigHandler* slot = g_table.slot;
    const WalkSlots kept{slot[PIG_OP_TEXT], slot[PIG_OP_OLE], slot[PIG_OP_PICTURE], slot[PIG_OP_INDEX_MAP]};
    slot[PIG_OP_TEXT] = q.caller_sets_origin ? nullptr : q.text;
    slot[PIG_OP_OLE] = q.ole;
    slot[PIG_OP_PICTURE] = q.picture;
    if (q.caller_sets_origin) slot[PIG_OP_INDEX_MAP] = nullptr;
    const int result = pig_run(&s, walk_table ? walk_table : &g_table, PIG_LIMIT);
    slot[PIG_OP_TEXT] = kept.text;
    slot[PIG_OP_OLE] = kept.ole;
    slot[PIG_OP_PICTURE] = kept.picture;
    slot[PIG_OP_INDEX_MAP] = kept.index_map;
    pig_close(&s, nullptr);
    pig_free_attrs(&d.attrs);
    if (own_origin) gfx_set_origin(q.dc, saved.x, saved.y);
    return result;
}
