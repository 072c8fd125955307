// Line, rectangle and ellipse display objects (see shapeobj.h).
#include "present/shapeobj.h"

#include "present/color.h"
#include "present/hit.h"
#include "present/scr.h"

using namespace pf;

namespace {

// Answers display messages for lines, rectangles and ellipses, whose attributes and geometry are
// read from a byte record each time they are needed. Each proc handles the codes that differ for
// its shape and passes the others on: the ellipse to the rectangle, the rectangle and the line to
// the default proc. To draw, a shape clips the dc to its own draw list, paints, and removes the
// clip. A line also stores its two ends and an anchor beside its bounds, and these must be changed
// together.
enum : int {
    kDraw = 0, kHit = 1, kMarkDraw = 7, kMarkErase = 8, kSetBounds = 11, kSaveBounds = 13, kGetBounds = 25,
    kFilledOpaque = 32, kPenWidth = 41, kQuery42 = 42, kQuery43 = 43,
};

DrawAttributes attrs_of(const uint8_t* r) {
    DrawAttributes a;
    gfx_read_attrs(r + SHAPE_OFF_ATTRS, &a);
    return a;
}

Point point_at(const uint8_t* r, int offset) {
    return Point{static_cast<int32_t>(mem_get_u32(r + offset)), static_cast<int32_t>(mem_get_u32(r + offset + 4))};
}

void put_point(uint8_t* r, int offset, Point p) {
    mem_put_u32(r + offset, static_cast<uint32_t>(p.x));
    mem_put_u32(r + offset + 4, static_cast<uint32_t>(p.y));
}

// Gives the pointer a tolerance of 2 pixels each way: x 100 is tested as 98 to 102.
Rect probe_of(const DisplayMessage* m) { return Rect{m->x - 2, m->y - 2, m->x + 2, m->y + 2}; }

// A hit is answered with -1 and the record left in the message's argument; a miss leaves the
// message untouched.
int32_t hit_answer(uint8_t* r, DisplayMessage* m, int hit) {
    if (!hit) return 0;
    m->argument = r;
    return -1;
}

// What a line touches: its points' rect grown by the pen and arrowheads.
Rect line_extent(const uint8_t* r) {
    const DrawAttributes a = attrs_of(r);
    const Point s = point_at(r, LINE_OFF_START), e = point_at(r, LINE_OFF_END);
    Rect out;
    gfx_line_bounds(&out, s.x, s.y, e.x, e.y, a.pen_width, a.arrows);
    return out;
}

// Works on the full extent, so pen and arrowheads are included, and cuts it to the presentation
// area. The offset chooses the list: draw or erase.
void mark_line(uint8_t* r, int offset) {
    Rect b = line_extent(r);
    scr_cut_to_area(&b);
    dobj_add_update(r, offset, b);
}

// Draws when the draw list, cut to `cut`, selects anything.
bool clip_to_draw_list(uint8_t* r, const Rect& cut, HDC dc) {
    // When this is false nothing is to be drawn. When it is true the clip stays in the dc, and the
    // caller must remove it after drawing.
    return dc && rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &cut, dc);
}

void set_line_rect(uint8_t* r, const DisplayMessage* m) {
    Point s = point_at(r, LINE_OFF_START), e = point_at(r, LINE_OFF_END);
    if (m->word == LINE_MOVE_START) {
        s = Point{m->x, m->y};
    } else if (m->word == LINE_MOVE_END) {
        e = Point{m->x, m->y};
    } else {
        // A resize puts the start at the stored anchor of the new rectangle and the end at the
        // opposite one, so the line keeps its direction.
        const int anchor = mem_get_u16(r + LINE_OFF_ANCHOR);
        const Rect& q = m->rect;
        s = rect_get_anchor_point(q.left, q.top, q.right, q.bottom, anchor);
        e = rect_get_anchor_point(q.left, q.top, q.right, q.bottom, rect_opposite_anchor(anchor));
    }
    put_point(r, LINE_OFF_START, s);
    put_point(r, LINE_OFF_END, e);
    // Worked out again because dragging one end past the other changes the corner the start lies
    // in; a stale anchor would turn the line at the next resize.
    mem_put_u16(r + LINE_OFF_ANCHOR, static_cast<uint16_t>(rect_get_corner_anchor(s.x, s.y, e.x, e.y)));
    Rect b;
    rect_from_points(s.x, s.y, e.x, e.y, &b);
    // The bounds hold the bare ends; pen and arrowheads are added only by line_extent.
    dobj_put_rect(r, DOBJ_OFF_BOUNDS, b);
}

}  // namespace

int32_t lineobj_proc(uint8_t* r, int code, DisplayMessage* m) {
    switch (code) {
    case kDraw:
        // Clips to the extent rather than the bounds, which would cut off a thick pen or the
        // arrowheads.
        if (m && clip_to_draw_list(r, line_extent(r), m->dc)) {
            const Point s = point_at(r, LINE_OFF_START), e = point_at(r, LINE_OFF_END);
            gfx_draw_line(m->dc, attrs_of(r), s.x, s.y, e.x, e.y, color_get_background());
            // A null region removes the clip, so the next object drawn on this dc is not limited
            // by it.
            SelectClipRgn(m->dc, 0);
        }
        return 0;
    case kHit:
        if (!m) return 0;
        return hit_answer(r, m, hit_segment(probe_of(m), point_at(r, LINE_OFF_START), point_at(r, LINE_OFF_END),
                                            attrs_of(r).pen_width));
    case kMarkDraw: mark_line(r, DOBJ_OFF_DRAW); return 0;
    case kMarkErase: mark_line(r, DOBJ_OFF_ERASE); return 0;
    case kSetBounds:
        if (m) set_line_rect(r, m);
        return 0;
    // Saves the bare bounds, unlike kGetBounds below, which answers the extent with pen and
    // arrowheads.
    case kSaveBounds: dobj_put_rect(r, DOBJ_OFF_SAVED, dobj_get_rect(r, DOBJ_OFF_BOUNDS)); return 0;
    case kGetBounds:
        if (m) m->rect = line_extent(r);
        return 0;
    case kPenWidth: return attrs_of(r).pen_width;
    default: return dobj_default_proc(r, code, m);
    }
}

int32_t rectobj_proc(uint8_t* r, int code, DisplayMessage* m) {
    switch (code) {
    case kDraw: {
        const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        if (m && clip_to_draw_list(r, b, m->dc)) {
            gfx_draw_rect(m->dc, attrs_of(r), b.left, b.top, b.right, b.bottom, color_get_background());
            SelectClipRgn(m->dc, 0);
        }
        return 0;
    }
    case kHit: {
        if (!m) return 0;
        const DrawAttributes a = attrs_of(r);
        return hit_answer(r, m, hit_rect(probe_of(m), dobj_get_rect(r, DOBJ_OFF_BOUNDS), HitPen{a.pen_width, a.pen_height},
                                         a.fill_on));
    }
    case kFilledOpaque: {
        // Only a plain rectangle, filled, in an opaque mode covers its bounds.
        const DrawAttributes a = attrs_of(r);
        // The handler is checked because ellipses pass this code on to here, and an ellipse leaves
        // the corners of its bounds uncovered.
        return mem_get_u32(r + DOBJ_OFF_HANDLER) == DOBJ_HANDLER_RECT && a.fill_on && (a.mode == 0 || a.mode == 4);
    }
    case kPenWidth: return attrs_of(r).pen_width;
    case kQuery42: return 1;
    case kQuery43: return 0;
    default: return dobj_default_proc(r, code, m);
    }
}

int32_t ellipseobj_proc(uint8_t* r, int code, DisplayMessage* m) {
    switch (code) {
    case kDraw: {
        const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        if (m && clip_to_draw_list(r, b, m->dc)) {
            gfx_draw_ellipse(m->dc, attrs_of(r), b.left, b.top, b.right, b.bottom, color_get_background());
            SelectClipRgn(m->dc, 0);
        }
        return 0;
    }
    case kHit: {
        if (!m) return 0;
        const DrawAttributes a = attrs_of(r);
        return hit_answer(r, m, hit_ellipse(probe_of(m), dobj_get_rect(r, DOBJ_OFF_BOUNDS),
                                            HitPen{a.pen_width, a.pen_height}, a.fill_on));
    }
    // Pen width, the opaque test and the two queries are answered by the rectangle's code, which
    // hands on what it does not know. A change there therefore reaches ellipses too.
    default: return rectobj_proc(r, code, m);
    }
}

// The caller picks the handler, so one function sets up any shape that needs only bounds and
// attributes. The buffer must hold SHAPE_RECORD_SIZE bytes.
void shapeobj_init_rect(uint8_t* out, uint32_t handler_id, const DrawAttributes& a, const Rect& r, uint16_t flags) {
    dobj_init_record(out, SHAPE_RECORD_SIZE, handler_id, flags, r);
    gfx_write_attrs(a, out + SHAPE_OFF_ATTRS);
}

// The buffer must hold LINE_RECORD_SIZE bytes. Bounds and anchor are derived from the two ends
// just as set_line_rect does it, so a new line and a moved one follow the same rules.
void shapeobj_init_line(uint8_t* out, const DrawAttributes& a, Point start, Point end, uint16_t flags) {
    Rect b;
    rect_from_points(start.x, start.y, end.x, end.y, &b);
    dobj_init_record(out, LINE_RECORD_SIZE, DOBJ_HANDLER_LINE, flags, b);
    gfx_write_attrs(a, out + SHAPE_OFF_ATTRS);
    put_point(out, LINE_OFF_START, start);
    put_point(out, LINE_OFF_END, end);
    mem_put_u16(out + LINE_OFF_ANCHOR, static_cast<uint16_t>(rect_get_corner_anchor(start.x, start.y, end.x, end.y)));
    // Clears the two bytes after the anchor, so they do not keep whatever the buffer held before.
    mem_put_u16(out + LINE_OFF_ANCHOR + 2, 0);
}

Point lineobj_start(const uint8_t* r) { return point_at(r, LINE_OFF_START); }
Point lineobj_end(const uint8_t* r) { return point_at(r, LINE_OFF_END); }
