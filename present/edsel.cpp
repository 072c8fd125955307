// The selection of an edit record, its highlight, the caret, mouse
// selection and activation (see edsel.h).
#include <algorithm>

#include "platform/ui/caret.h"
#include "platform/ui/imm.h"
#include "present/eddraw.h"
#include "present/edlayout.h"
#include "present/edscroll.h"
#include "present/edselint.h"
#include "shell/str.h"

using namespace pf;

namespace {

// One caret for the process: the window and client position it was put at.
HWND g_caret_window = 0;
// Client position of the last caret; it is not reset when the caret goes, only the window becomes
// 0.
POINT g_caret_pos{0, 0};

int16_t i16(int v) { return static_cast<int16_t>(v); }

// Only a record whose caret_shown is set destroys the caret. The process has just one, so a record
// that shows none must leave it alone.
void drop_caret(EditRecord* r) {
    if (!r->caret_shown) return;
    DestroyCaret();
    r->caret_shown = 0;
    g_caret_window = 0;
}

// Inverts what differs between the old and the new selection: the new one
// after an empty one; the two stretches between their starts and between
// their ends when they overlap; else the old and then the new.
void invert_change(EditRecord* r, HDC dc, int os, int oe, int ns, int ne) {
    if (os == oe) {
        ed_invert_clipped(r, dc, ns, ne);
    } else if (ns != ne && ns < oe && os < ne) {
        // For an old selection 2..8 and a new one 5..10 this inverts 2..5 and then 8..10. The
        // shared part 5..8 is never touched, so it does not flicker.
        ed_invert_clipped(r, dc, std::min(os, ns), std::max(os, ns));
        ed_invert_clipped(r, dc, std::min(oe, ne), std::max(oe, ne));
    } else {
        ed_invert_clipped(r, dc, os, oe);
        ed_invert_clipped(r, dc, ns, ne);
    }
}

// Common end of the mouse and selection calls. The order matters: the highlight changes while the
// record still holds the old range, then the new range is stored, then the caret is placed from
// it.
void set_selection(EditRecord* r, int start, int end) {
    const int n = r->length();
    // An inactive record shows neither highlight nor caret, so storing the range is enough. The
    // end may be larger than the text and is cut to its length.
    if (!r->active && start == 0 && end >= n) {
        r->sel_start = 0;
        r->sel_end = i16(n);
        return;
    }
    start = std::clamp(start, 0, n);
    // The end is clamped against the clamped start, so a reversed pair becomes an empty selection:
    // with 10 characters, (7, 3) gives 7..7.
    end = std::clamp(end, start, n);
    if (r->active) {
        EdDc dc(r);
        invert_change(r, dc.dc, r->sel_start, r->sel_end, start, end);
    }
    r->sel_start = i16(start);
    r->sel_end = i16(end);
    ed_update_caret_of(r);
}

int hit_nearest(EditRecord* r, int x, int y) {
    const int c = ed_hit_test(r->handle, r->op_dc, x, y, ED_HIT_NEAREST, nullptr);
    return std::clamp(c, 0, r->length());
}

// The scroll record follows a point being dragged to.
void follow(EditRecord* r, int c) {
    if (!r->scroll || !r->scrolling) return;
    RECT p{};
    ed_point_of_position(r, c, &p, 0);
    ed_scroll_to_y(r, p.top);
}

}  // namespace

RECT ed_shown_view(const EditRecord* r) {
    RECT v = r->view;
    // A negative added height cuts the view: a bottom of 300 with -100 shows down to 200.
    if (r->scroll) v.bottom += r->scroll->added_height;
    return v;
}

void ed_invert_clipped(EditRecord* r, HDC dc, int start, int end) {
    if (!dc || start >= end) return;
    const RECT v = ed_shown_view(r);
    // The clip is part of the DC's state and the DC may belong to the caller, so it is saved and
    // put back around the inversion.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, v.left, v.top, v.right, v.bottom);
    ed_invert_range(r, dc, start, end);
    RestoreDC(dc, saved);
}

void ed_update_caret_of(EditRecord* r) {
    // The window is asked for last, only for an active record with an empty selection.
    if (!r->active || r->sel_start != r->sel_end || !ed_ensure_window(r)) {
        drop_caret(r);
        return;
    }
    EdDc dc(r);
    RECT p{};
    ed_point_of_position(r, r->sel_start, &p, 0);
    const RECT v = ed_shown_view(r);
    // Only the caret's top left point is tested, so a line cut off by the lower edge still gets
    // its caret.
    if (p.left < v.left || p.left >= v.right || p.top < v.top || p.top >= v.bottom) {
        drop_caret(r);
        return;
    }
    POINT org{0, 0};
    // The point is in the DC's logical coordinates while the caret wants client ones: with a
    // window origin of 20, a left of 120 becomes 100.
    if (dc.dc) GetWindowOrgEx(dc.dc, &org);
    // Whatever caret exists (this record's or another's) makes way.
    DestroyCaret();
    r->caret_shown = 0;
    // The flag is already cleared here, so a failed creation leaves the record without a caret.
    // The height is kept at 1 or more for a line without height.
    if (!CreateCaret(r->owner, 0, 1, std::max<int>(p.bottom - p.top, 1))) return;
    g_caret_window = r->owner;
    g_caret_pos = POINT{p.left - org.x, p.top - org.y};
    SetCaretPos(g_caret_pos.x, g_caret_pos.y);
    ShowCaret(r->owner);
    r->caret_shown = 1;
}

void ed_update_caret(EdHandle handle, HDC dc) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    EdCallDc call(r, dc);
    ed_update_caret_of(r);
}

void ed_hide_caret(EdHandle handle) {
    if (EditRecord* r = ed_record(handle)) drop_caret(r);
}

HWND ed_caret_window() { return g_caret_window; }
POINT ed_caret_position() { return g_caret_pos; }

void ed_set_selection(EdHandle handle, HDC dc, int start, int end) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    EdCallDc call(r, dc);
    set_selection(r, start, end);
}

void ed_mouse_down(EdHandle handle, HDC dc, int x, int y, int extend, int word_mode) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    EdCallDc call(r, dc);
    r->word_mode = word_mode;
    const int c = hit_nearest(r, x, y);
    int s = r->sel_start, e = r->sel_end;
    if (extend) {
        // The end nearer to the click moves and the other becomes the anchor. For 4..10 the middle
        // is 7: a click at 7 moves the start and anchors 10, a click at 12 moves the end and
        // anchors 4.
        if (c <= (s + e) / 2) {
            s = word_mode ? ed_word_boundary(r, c, 0, ED_WORD_PUNCT) : c;
            r->anchor[0] = r->anchor[1] = i16(e);
        } else {
            e = word_mode ? ed_word_boundary(r, c, 1, ED_WORD_PUNCT) : c;
            r->anchor[0] = r->anchor[1] = i16(s);
        }
    } else if (word_mode) {
        s = ed_word_boundary(r, c, 0, ED_WORD_PUNCT);
        e = ed_word_boundary(r, c, 1, ED_WORD_PUNCT);
        // Both ends of the word are kept as anchors, so a later drag in either direction keeps the
        // whole word selected.
        r->anchor[0] = i16(s);
        r->anchor[1] = i16(e);
    } else {
        s = e = c;
        r->anchor[0] = r->anchor[1] = i16(c);
    }
    set_selection(r, s, e);
}

void ed_mouse_drag(EdHandle handle, HDC dc, int x, int y) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    EdCallDc call(r, dc);
    int c = hit_nearest(r, x, y);
    follow(r, c);
    if (r->word_mode) c = ed_word_boundary(r, c, c < r->anchor[0] ? 0 : 1, ED_WORD_PUNCT);
    // With anchors 4 and 9, dragging to 2 selects 2..9, to 12 selects 4..12, and anywhere between
    // them leaves 4..9.
    set_selection(r, std::min<int>(r->anchor[0], c), std::max<int>(r->anchor[1], c));
}

void ed_activate(EdHandle handle, HDC dc, int active) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    EdCallDc call(r, dc);
    // Reduced to 0 or 1 because it is compared with the stored flag below.
    active = active ? 1 : 0;
    if (active && r->origin != 1) {
        // A text laid out with another platform's metrics is laid out anew.
        r->first_dirty = ED_DIRTY_ALL;
        r->origin = 1;
    }
    // Inverting twice restores the pixels, so the same call shows and hides the highlight. It must
    // run only on a real change, or a repeated activation would wipe the highlight out.
    if (active != r->active) {
        r->active = active;
        EdDc use(r);
        ed_invert_clipped(r, use.dc, r->sel_start, r->sel_end);
    }
    ed_update_caret_of(r);
    if (str_dbcs) WINNLSEnableIME(0, active);
}
