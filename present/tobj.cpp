// Text display objects (see tobj.h).
#include "present/tobj.h"

#include <cstdlib>

#include "present/eddraw.h"
#include "present/edlayout.h"
#include "present/edpack.h"
#include "present/edscroll.h"
#include "present/edsel.h"
#include "present/gfx.h"
#include "present/rl.h"
#include "present/scr.h"

using namespace pf;

namespace {

// Connects display-list records to the edit records whose handles they hold. tobj_handle_message
// takes each message for a record and either serves it here or passes it to dobj_default_proc.
// Changes to the text go through tobj_relayout, which lays it out, updates the stored bounds and
// puts the changed area in the record's draw or erase list; painting comes with a draw message.
// Resizing goes through tobj_set_bounds. The state shared by all records is the table of embed
// operations and the flag for a scroll-bar drag.
enum : int {
    kDraw = 0, kHit = 1, kPress = 6, kMarkDraw = 7, kMarkErase = 8, kGiveErase = 9, kSetBounds = 11, kFree = 12,
    kUpdate = 20, kSetValue = 21, kGetBounds = 25, kQuery49 = 49, kRedraw = 60, kSetLevel = 77,
};

// A copy of the caller's table, so that table need not outlive tobj_set_embed_ops. A null member
// means the operation is skipped.
TobjEmbedOps g_embed;
bool g_tracking = false;   // a scroll bar of a text object is being dragged

Rect outer_of(EdHandle h) {
    RECT o{};
    ed_get_outer_rect(h, &o);
    return o;
}

// The view that an outer rectangle stands for (the frame, scroll bar and
// added height taken off again).
RECT view_of_outer(EdHandle h, const Rect& outer) {
    // The steps undo the outer rectangle from outside in. A framed outer of (0, 0, 100, 50)
    // shrinks to (1, 1, 99, 49), then loses the bar's width on the right and the added height at
    // the bottom.
    RECT v = outer;
    if (ed_frame_outside(h)) InflateRect(&v, -1, -1);
    v.right -= ed_scroll_bar_present(h) ? ED_SCROLL_BAR_WIDTH : 0;
    v.bottom -= ed_get_added_height(h);
    return v;
}

// Texts in modes 0 and 4 have their changes put in the draw list; the other modes use the erase
// list.
bool marks_draw(EdHandle h) {
    const int mode = ed_get_mode(h);
    return mode == 0 || mode == 4;
}

void add_to_list(uint8_t* r, int offset, Rect area) {
    scr_cut_to_area(&area);
    dobj_add_update(r, offset, area);
}

// The frame of a scrolling or framed text: a one-pixel black outline
// around the field (the view with its scroll bar and added height) grown
// by one, its right edge one pixel in.  It lies on the edge of the outer
// rectangle, which grows to hold it (ed_frame_outside), inside the clip.
void draw_frame(HDC dc, EdHandle h) {
    // A scrolling text gets its outline whatever its frame width; a text that does not scroll goes
    // without one when the width is 1.
    if (ed_get_frame_width(h) == 1 && !ed_is_scrolling(h)) return;
    RECT bounds{};
    ed_get_field_rect(h, &bounds);
    DrawAttributes a;
    gfx_init_draw_attrs(&a);
    a.mode = 4;
    a.fill_on = 0;
    a.line_on = a.pen_width = a.pen_height = 1;
    a.line_color = 0;
    for (uint8_t& b : a.line_pattern) b = 0;
    // A field of (10, 20, 110, 70) gives (9, 19, 110, 71): three edges move out by one and the
    // right edge is passed as it is.
    gfx_draw_rect(dc, a, bounds.left - 1, bounds.top - 1, bounds.right, bounds.bottom + 1, 0xFFFFFF);
}

int32_t draw(uint8_t* r, DisplayMessage* m) {
    const EdHandle h = tobj_edit(r);
    if (!h || !m->dc) return 0;
    // The text is painted when the message carries level 2 or 4, or when the object itself has the
    // level 8 flag.
    if (!(m->word & (DOBJ_LEVEL2 | DOBJ_LEVEL4)) && !(dobj_flags(r) & DOBJ_LEVEL8)) return 0;
    Rect cut = outer_of(h);
    scr_cut_to_area(&cut);
    if (rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &cut, m->dc)) {
        ed_draw(h, m->dc, nullptr);
        draw_frame(m->dc, h);
        if (ed_is_scrolling(h)) ed_draw_scroll_bar(h, m->dc);
        // Removes the clip altogether, so that later drawing on this DC is not confined to this
        // text's area.
        SelectClipRgn(m->dc, 0);
    }
    // The caret goes with the screen pass: drawing over it hid it.
    if (ed_is_active(h) && (m->word & DOBJ_LEVEL8)) ed_update_caret(h, m->dc);
    return 0;
}

// A hit returns -1 and leaves the record in m->argument; a miss returns 0 and leaves the message
// untouched. The right and bottom edges count as outside.
int32_t hit(uint8_t* r, DisplayMessage* m) {
    const EdHandle h = tobj_edit(r);
    if (!h) return 0;
    const Rect o = outer_of(h);
    if (m->x < o.left || m->x >= o.right || m->y < o.top || m->y >= o.bottom) return 0;
    const int mode = ed_get_mode(h);
    // In modes 0 and 4, and for scrolling texts, any point of the outer rectangle is a hit.
    // Elsewhere the point must also be on a word, so gaps in the text let the press through.
    const bool whole = mode == 0 || mode == 4 || ed_is_scrolling(h);
    if (!whole && !tobj_word_at_point(r, m->x, m->y, nullptr, nullptr, nullptr, 0)) return 0;
    m->argument = r;
    return -1;
}

// Called back while the bar is dragged, with the record that press or tobj_handle_message last set
// as data.
void scrolled(EdHandle h, void* data, const RECT* area) {
    auto* r = static_cast<uint8_t*>(data);
    if (!r || !area) return;
    add_to_list(r, marks_draw(h) ? DOBJ_OFF_DRAW : DOBJ_OFF_ERASE, *area);
}

int32_t press(uint8_t* r, DisplayMessage* m) {
    const EdHandle h = tobj_edit(r);
    if (!h || !ed_scroll_bar_usable(h)) return dobj_default_proc(r, kPress, m);
    RECT bar{};
    ed_get_scroll_bar_rect(h, &bar);
    if (m->x < bar.left || m->x >= bar.right || m->y < bar.top || m->y >= bar.bottom)
        return dobj_default_proc(r, kPress, m);
    const HWND win = scr_get_window();
    // A DC is borrowed from the window only when the message brings none, and only a borrowed one
    // is released below.
    const HDC dc = m->dc ? m->dc : scr_get_dc(win);
    if (!dc) return 0;
    ed_set_scroll_notify(h, scrolled, r);
    g_tracking = true;
    // The record can move during the drag, so r may be stale once this returns; the lines after it
    // use h and m instead.
    ed_track_scroll_bar(h, dc, m->x, m->y);
    g_tracking = false;
    // Cleared at once, since the edit record would otherwise keep a pointer to a record that can
    // move or go away.
    ed_set_scroll_notify(h, nullptr, nullptr);
    if (!m->dc) scr_release_dc(win, dc);
    return 1;
}

}  // namespace

// Null puts back an empty table, which turns both operations off.
void tobj_set_embed_ops(const TobjEmbedOps* ops) { g_embed = ops ? *ops : TobjEmbedOps{}; }
const TobjEmbedOps* tobj_embed_ops() { return &g_embed; }

int tobj_load_text(MemHandle stored, int file, HWND owner, uint8_t* r) {
    const EdHandle h = stored ? ed_unpack_handle(stored, file, owner) : 0;
    // Stored even when it is 0, so a failed load leaves a record that the other functions treat as
    // having no text.
    mem_put_u32(r + TOBJ_OFF_EDIT, h);
    if (!h) return 0;
    mem_put_u32(r + TOBJ_OFF_AUTO_HEIGHT, ed_is_scrolling(h) ? 0 : 1);
    return 1;
}

MemHandle tobj_pack_text(const uint8_t* r, int32_t* size) {
    *size = 0;
    const EdHandle h = tobj_edit(r);
    return h ? ed_pack(h, 0, ed_get_length(h), size) : 0;
}

int tobj_word_at_point(const uint8_t* r, int x, int y, int* line, int* paragraph, char* word, int size) {
    const EdHandle h = tobj_edit(r);
    if (!h) return 0;
    const HWND win = scr_get_window();
    const HDC dc = scr_get_dc(win);
    const int on = ed_word_at_point(h, dc, x, y, line, paragraph, word, size);
    if (dc) scr_release_dc(win, dc);
    return on;
}

int tobj_relayout(uint8_t* r, HDC dc) {
    const EdHandle h = tobj_edit(r);
    if (!h) return 0;
    Rect bounds = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    // Taken before the bounds are rewritten, because the comparison below needs the height from
    // before this layout.
    const int old_bottom = bounds.bottom;
    RECT changed{};
    const int bottom = ed_recalc_layout(h, dc, &changed, 0, 0, 0);
    const int error = ed_layout_error();
    // The view's bottom follows the text, and the bounds are then derived from the new view, frame
    // included. After a layout error both stay as they were.
    if (mem_get_u32(r + TOBJ_OFF_AUTO_HEIGHT) && !error) {
        RECT view{};
        ed_get_view_rect(h, &view);
        view.bottom = bottom;
        ed_set_view_rect(h, &view);
        bounds = outer_of(h);
        dobj_put_rect(r, DOBJ_OFF_BOUNDS, bounds);
    }
    if (changed.right <= changed.left || changed.bottom <= changed.top) return error;
    const bool shorter = bounds.bottom < old_bottom;
    const int list = marks_draw(h) && !shorter ? DOBJ_OFF_DRAW : DOBJ_OFF_ERASE;
    Rect area = changed;
    // If the bottom moves up from 120 to 100, the marked area is stretched down to 120 and goes to
    // the erase list in every mode, so the strip the text has left is cleared too.
    if (shorter) area.bottom = std::max<int>(area.bottom, old_bottom);
    add_to_list(r, list, area);
    if (ed_is_scrolling(h)) {
        RECT bar{};
        ed_get_scroll_bar_rect(h, &bar);
        if (bar.right > bar.left) add_to_list(r, list, bar);
    }
    return error;
}

int tobj_set_bounds(uint8_t* r, const Rect& rect) {
    const EdHandle h = tobj_edit(r);
    if (!h) return 0;
    const bool scrolling = ed_is_scrolling(h) != 0;
    const int bar = ed_scroll_bar_present(h) ? ED_SCROLL_BAR_WIDTH : 0;
    Rect nr = rect;
    const int indent = std::abs(ed_get_indent_at_selection(h));
    const int bar_room = scrolling ? ED_SCROLL_BAR_WIDTH : 0;
    // With an indent of 10 and no scrolling, a width of 25 leaves 15 for text, so the right edge
    // moves to left + 30.
    if (nr.right - nr.left - indent - bar_room < 20) nr.right = nr.left + indent + bar_room + 20;
    const Rect old = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    RECT layout{}, view{};
    ed_get_layout_rect(h, &layout);
    ed_get_view_rect(h, &view);
    // The left edge shifts as far as the bounds do: a move from 10 to 40 adds 30. The top is
    // raised by the scroll position, and the right keeps its distance from the view's right edge.
    // The bottom is left open for the layout to find.
    const RECT next{layout.left + (nr.left - old.left), nr.top - (scrolling ? ed_get_scroll_pos(h) : 0),
                    nr.right + (layout.right - view.right) - bar, ED_NO_BOTTOM};
    ed_set_layout_rect(h, &next);
    RECT v = view_of_outer(h, nr);
    ed_set_view_rect(h, &v);
    const int height_change = (nr.bottom - nr.top) - (old.bottom - old.top);
    if (scrolling && height_change) {
        // A scrolling text takes a change of height as added height. Growing from 100 to 130 adds
        // 30, which view_of_outer takes off again, so the view itself keeps its height; that is
        // why the view is derived a second time.
        const int added = ed_get_added_height(h) + height_change;
        ed_set_added_height(h, added);
        if (ed_get_scroll_pos(h) != 0 && added > 0) ed_set_scroll_pos(h, 0, 0);
        v = view_of_outer(h, nr);
        ed_set_view_rect(h, &v);
    }
    const HWND win = scr_get_window();
    const HDC dc = scr_get_dc(win);
    const int bottom = ed_recalc_layout(h, dc, nullptr, 0, 0, 0);
    // Read straight after the layout, before other calls are made.
    const int error = ed_layout_error();
    if (dc) scr_release_dc(win, dc);
    if (error) return error;
    // An auto-height text ignores the requested bottom: the layout decides it, and the bounds to
    // be stored are rebuilt from the view.
    if (mem_get_u32(r + TOBJ_OFF_AUTO_HEIGHT)) {
        RECT tv{};
        ed_get_view_rect(h, &tv);
        tv.bottom = bottom;
        ed_set_view_rect(h, &tv);
        nr = outer_of(h);
    }
    dobj_put_rect(r, DOBJ_OFF_BOUNDS, nr);
    v = view_of_outer(h, nr);
    ed_set_view_rect(h, &v);
    // Comes last because the bar is placed once the view is final.
    if (scrolling) ed_place_scroll_bar(h);
    return 0;
}

// Moves only the bottom edge of the stored bounds; it neither lays the text out nor marks anything
// for repainting.
void tobj_set_added_height(uint8_t* r, int height) {
    const EdHandle h = tobj_edit(r);
    if (!h) return;
    ed_set_added_height(h, height);
    RECT view{};
    ed_get_view_rect(h, &view);
    Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    b.bottom = view.bottom + height;
    dobj_put_rect(r, DOBJ_OFF_BOUNDS, b);
}

int32_t tobj_handle_message(uint8_t* r, int code, DisplayMessage* m) {
    DisplayMessage blank;
    // A blank message stands in for a null one, so the cases can read and write m without a test.
    if (!m) m = &blank;
    const EdHandle h = tobj_edit(r);
    // Objects move inside their list: the notification follows this one.
    if (g_tracking && h) ed_set_scroll_notify_data(h, r);
    switch (code) {
    case kDraw: return draw(r, m);
    case kHit: return hit(r, m);
    case kPress: return press(r, m);
    case kMarkDraw:
    case kMarkErase:
        if (h) add_to_list(r, code == kMarkDraw ? DOBJ_OFF_DRAW : DOBJ_OFF_ERASE, outer_of(h));
        return 0;
    case kGiveErase: {
        const uint16_t f = dobj_flags(r);
        // Laid out before the default handler runs, so that areas marked by the layout are already
        // in the lists it works on.
        if (h && (f & DOBJ_DRAWS) && ((m->word & (DOBJ_LEVEL2 | DOBJ_LEVEL4)) || (f & DOBJ_LEVEL8))) tobj_relayout(r, m->dc);
        return dobj_default_proc(r, code, m);
    }
    case kSetBounds: {
        const Rect old = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        if (tobj_set_bounds(r, m->rect) == ED_LAYOUT_TOO_MANY) tobj_set_bounds(r, old);
        return 0;
    }
    case kFree:
        ed_destroy(h);
        // Zeroed before the default handler runs, so that a later message finds no text instead of
        // a destroyed handle.
        mem_put_u32(r + TOBJ_OFF_EDIT, 0);
        return dobj_default_proc(r, code, m);
    case kUpdate:
        if (h && g_embed.update_text) g_embed.update_text(ed_record(h), m->target_id, m->word);
        // The operation may have changed the text's length, so the layout, bounds and marked areas
        // are brought up to date here.
        tobj_relayout(r, m->dc);
        return 0;
    case kSetValue:
        if (h && g_embed.set_value) g_embed.set_value(ed_record(h), m->word, m->argument);
        tobj_relayout(r, m->dc);
        return 0;
    case kGetBounds:
        // The edit record's own geometry is preferred; the stored bounds serve once the text has
        // been freed.
        m->rect = h ? outer_of(h) : dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        return 0;
    case kQuery49: return 2;
    case kRedraw:
        if (!h || ed_is_active(h)) return dobj_default_proc(r, code, m);
        // An inactive text is laid out and painted at once, without marking an area; draw still
        // applies its level test.
        ed_recalc_layout(h, m->dc, nullptr, 0, 1, 0);
        return draw(r, m);
    case kSetLevel:
        if (m->word == 2 || m->word == 4) return 1;
        return dobj_default_proc(r, code, m);
    default: return dobj_default_proc(r, code, m);
    }
}
