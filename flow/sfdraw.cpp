// SetMode, SetFill, SetFrame, SetLine, SetLayer, RGB, Line, Box and Circle,
// and the drawn shapes they make: members of the calling icon's picture
// object, so that they are layered, erased and saved like any display.
#include "flow/sfdraw.h"

#include <cstring>

#include "flow/exdisp.h"
#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "flow/exwind.h"
#include "flow/sfgen.h"
#include "present/grpobj.h"
#include "present/shapeobj.h"
#include "script/evsf.h"
#include "script/exstate.h"
#include "script/exvars.h"
#include "script/sfstrint.h"
#include "script/svid.h"

namespace {

// Holds the run-wide drawing settings that script functions change, and turns line, box and circle
// calls into members of an icon's picture object. A draw call first applies the pen rule to the
// shared attributes, then sfdraw_make_shape builds a record from them and sf_add_drawn_object
// appends it to the picture, after which the display is flushed. The settings persist between
// calls, so setters must run before the shapes they are to affect. The run state reads, replaces
// and resets the attributes through a table of hooks given to it at install.
DrawAttributes g_attrs;
// Kept apart from the attributes: fetch and apply carry only g_attrs, while reset sets both.
int32_t g_layer = 0;

int32_t int_arg(int argc, ScriptValue* argv, int i) { return sfstr_int_arg(argc, argv, i, 0); }

int32_t sf_set_mode(int argc, ScriptValue* argv) {
    const int32_t mode = int_arg(argc, argv, 0);
    // The range is checked before the narrowing, so 256 is ignored instead of becoming mode 0.
    if (mode >= 0 && mode <= 4) g_attrs.mode = static_cast<uint8_t>(mode);
    return 0;
}

int32_t sf_set_fill(int argc, ScriptValue* argv) {
    g_attrs.fill_on = static_cast<int16_t>(int_arg(argc, argv, 0));
    // With one argument the colour stays as it was, so fill can be switched off and on again
    // without naming its colour.
    if (argc > 1) g_attrs.fill_color = static_cast<uint32_t>(int_arg(argc, argv, 1));
    return 0;
}

int32_t sf_set_frame(int argc, ScriptValue* argv) {
    g_attrs.line_on = static_cast<int16_t>(int_arg(argc, argv, 0));
    if (argc > 1) g_attrs.line_color = static_cast<uint32_t>(int_arg(argc, argv, 1));
    return 0;
}

// The line width is the record's byte 1, kept as the authors set it.
int32_t sf_set_line(int argc, ScriptValue* argv) {
    g_attrs.flag = static_cast<uint8_t>(int_arg(argc, argv, 0));
    return 0;
}

int32_t sf_set_layer(int argc, ScriptValue* argv) {
    g_layer = int_arg(argc, argv, 0);
    return 0;
}

int32_t sf_rgb(int argc, ScriptValue* argv) {
    const uint32_t r = int_arg(argc, argv, 0) & 0xFF, g = int_arg(argc, argv, 1) & 0xFF, b = int_arg(argc, argv, 2) & 0xFF;
    // Red sits in the low byte: 255, 128, 0 gives 255 + 128 * 256 = 33023. Each part is masked to
    // 8 bits first, so an oversized one cannot spill into its neighbour.
    return static_cast<int32_t>(r | g << 8 | b << 16);
}

// Line, Box and Circle: the shape now, for the kernel's current icon.
int32_t draw_now(int shape, int argc, ScriptValue* argv) {
    DrawAttributes saved;
    const bool restore = sfdraw_apply_pen(int_arg(argc, argv, 0), shape, &saved);
    sfdraw_make_shape(exk_get_current_icon(), shape, int_arg(argc, argv, 1), int_arg(argc, argv, 2),
                      int_arg(argc, argv, 3), int_arg(argc, argv, 4));
    // Only a negative pen is undone. A pen of 0 or more stays in g_attrs and sizes later shapes
    // too.
    if (restore) g_attrs = saved;
    return 0;
}

int32_t sf_line(int argc, ScriptValue* argv) { return draw_now(SF_SHAPE_LINE, argc, argv); }
int32_t sf_box(int argc, ScriptValue* argv) { return draw_now(SF_SHAPE_BOX, argc, argv); }
int32_t sf_circle(int argc, ScriptValue* argv) { return draw_now(SF_SHAPE_CIRCLE, argc, argv); }

// PostPict is not available in this edition.
MemHandle sf_post_pict(int, ScriptValue*) {
    ev_set_error(SF_ERR_UNDEFINED);
    return 0;
}

// ---- the run state (module 23) ----

void fetch(uint8_t out[EXMISC_DRAWING_SIZE]) { gfx_write_attrs(g_attrs, out); }
void apply(const uint8_t in[EXMISC_DRAWING_SIZE]) { gfx_read_attrs(in, &g_attrs); }
void reset() {
    gfx_init_draw_attrs(&g_attrs);
    g_layer = 0;
}

const ExmiscDrawing kDrawing{fetch, apply, reset, sfdraw_end_interactive};

}  // namespace

DrawAttributes& sfdraw_attrs() { return g_attrs; }
int32_t sfdraw_layer() { return g_layer; }

bool sfdraw_apply_pen(int32_t pen, int shape, DrawAttributes* saved) {
    if (pen >= 0) {
        g_attrs.pen_width = g_attrs.pen_height = static_cast<int16_t>(pen);
        return false;
    }
    *saved = g_attrs;
    // The full set was copied to *saved just above, so the caller can undo every change below with
    // one assignment.
    g_attrs.mode = 4;
    if (shape == SF_SHAPE_LINE) {
        g_attrs.line_on = 1;
        g_attrs.line_color = 0;
        g_attrs.pen_width = g_attrs.pen_height = 1;
    } else {
        g_attrs.fill_on = 1;
        g_attrs.fill_color = 0;
        g_attrs.line_on = 0;
        g_attrs.pen_width = g_attrs.pen_height = 0;
    }
    return true;
}

// Works on the caller's record, which is appended as a copy, so a stack buffer will do. The
// picture is found first, then its member list, bounds and display number are updated in turn.
uint32_t sf_add_drawn_object(uint8_t* member, NodeId icon, int mode, int32_t layer) {
    if (!member || !icon) return 0;
    exwind_clear_transition();
    uint8_t* picture = exfcnpic_get_object(icon, mode, layer);
    if (!picture) return 0;
    dobj_send(member, 7, nullptr);
    DisplayMessage q;
    dobj_send(member, 25, &q);
    DisplayList members = grpobj_members(picture);
    const uint32_t id = dml_append_copy(&members, member);
    // The append takes the list by address and may change it, so the list is written back to the
    // picture even when no id came back.
    grpobj_set_members(picture, members);
    if (id) {
        Rect bounds = dobj_get_rect(picture, DOBJ_OFF_BOUNDS);
        // Empty bounds are replaced, not joined, and an empty member leaves them alone. Bounds
        // (0,0,10,10) with a member at (20,5,30,15) become (0,0,30,15).
        if (rect_is_empty(bounds)) bounds = q.rect;
        else if (!rect_is_empty(q.rect)) pf::UnionRect(&bounds, &bounds, &q.rect);
        dobj_put_rect(picture, DOBJ_OFF_BOUNDS, bounds);
        // The picture marks its grown area, so the next flush paints the
        // new member there.
        dobj_send(picture, 7, nullptr);
    }
    // The picture takes the icon's display number, and the counter moves on
    // when the icon holds the number it was given on entry.
    const int number = exdata_get_flags(icon) & EXSEQ_FLAG_MASK;
    exobj_set_seq(picture, static_cast<int16_t>(number));
    // The picture pointer is not used after this unlock; keep any further work on it above.
    dml_unlock(exobj_display_list());
    // An icon numbered 7 moves the counter on only while the counter is still 7, so further shapes
    // from that icon do not use up more numbers.
    if (!nd_is_container(icon) && number == exseq_get_counter()) exseq_next_number();
    return id;
}

int sfdraw_make_shape(NodeId icon, int shape, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!icon) return 1;
    // Layers below 1 share mode 2 and flags 0x12; layer 1 and up use mode 4 and 0x14. The two
    // choices must stay in step, while the layer itself is passed on unchanged.
    const uint16_t flags = g_layer < 1 ? 0x12 : 0x14;
    const int mode = g_layer < 1 ? 2 : 4;
    uint8_t record[LINE_RECORD_SIZE];
    if (shape == SF_SHAPE_LINE) {
        // A line keeps its two points as given, because their order carries its slope; the other
        // shapes need only the rectangle they span.
        shapeobj_init_line(record, g_attrs, Point{x1, y1}, Point{x2, y2}, flags);
    } else {
        Rect r;
        rect_from_points(x1, y1, x2, y2, &r);
        shapeobj_init_rect(record, shape == SF_SHAPE_BOX ? DOBJ_HANDLER_RECT : DOBJ_HANDLER_ELLIPSE, g_attrs, r, flags);
    }
    const uint32_t id = sf_add_drawn_object(record, icon, mode, g_layer);
    exwind_flush_display();
    // Set even when no picture was had, so a script that continues from the last point still sees
    // this call's end point.
    exvar_set_int(icon, SVID_LastX, 0, x2);
    exvar_set_int(icon, SVID_LastY, 0, y2);
    return id ? 0 : 1;
}

void sfdraw_install() {
    // Gives the attributes their starting values before the handlers and hooks can reach them.
    reset();
    exmisc_set_drawing(&kDrawing);
    evsf_set_handler(31173, {.integer = sf_set_mode});
    evsf_set_handler(31174, {.integer = sf_set_fill});
    evsf_set_handler(31175, {.integer = sf_set_frame});
    evsf_set_handler(31176, {.integer = sf_set_line});
    evsf_set_handler(31045, {.integer = sf_set_layer});
    evsf_set_handler(31177, {.integer = sf_rgb});
    evsf_set_handler(31053, {.integer = sf_line});
    evsf_set_handler(31066, {.integer = sf_box});
    evsf_set_handler(31067, {.integer = sf_circle});
    evsf_set_handler(31104, {.text = sf_post_pict});
}
