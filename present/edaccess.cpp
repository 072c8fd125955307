// The small accessors of edit records: text, selection, rectangles,
// options and the owner window.
#include <algorithm>
#include <cstring>

#include "present/ed.h"
#include "present/edlayout.h"
#include "present/edscroll.h"
#include "present/scr.h"

using namespace pf;

int ed_get_length(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r ? r->length() : 0;
}

MemHandle ed_copy_text(EdHandle handle, int start, int end) {
    EditRecord* r = ed_record(handle);
    if (!r) return 0;
    // The end is clamped against the clamped start, so a reversed range becomes empty: with length
    // 10, [4, 2) turns into [4, 4) and yields a block holding just the NUL.
    start = std::clamp(start, 0, r->length());
    end = std::clamp(end, start, r->length());
    // The extra byte is the terminator, already zero through MEM_ZEROINIT. The block passes to the
    // caller.
    MemHandle h = mem_alloc(end - start + 1, MEM_MOVEABLE | MEM_ZEROINIT);
    if (char* p = static_cast<char*>(mem_lock(h))) {
        std::memcpy(p, r->text.data() + start, static_cast<size_t>(end - start));
        mem_unlock(h);
    }
    return h;
}

int ed_get_text(EdHandle handle, int start, int end, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    // Terminated before the handle is looked up, so a dead handle still leaves an empty string in
    // the buffer.
    buffer[0] = 0;
    EditRecord* r = ed_record(handle);
    if (!r) return 0;
    start = std::clamp(start, 0, r->length());
    end = std::clamp(end, start, r->length());
    // One byte is kept for the NUL: a range of 20 bytes into a buffer of 8 copies 7.
    const int n = std::min(end - start, size - 1);
    std::memcpy(buffer, r->text.data() + start, static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

void ed_get_selection(EdHandle handle, int* start, int* end) {
    EditRecord* r = ed_record(handle);
    *start = r ? r->sel_start : 0;
    *end = r ? r->sel_end : 0;
}

void ed_get_layout_rect(EdHandle handle, RECT* out) {
    EditRecord* r = ed_record(handle);
    *out = r ? r->layout : RECT{};
}

void ed_get_view_rect(EdHandle handle, RECT* out) {
    EditRecord* r = ed_record(handle);
    *out = r ? r->view : RECT{};
}

// Stores the rectangle only; the lines are not marked for a new layout, unlike in
// ed_set_layout_rect.
void ed_set_view_rect(EdHandle handle, const RECT* rect) {
    if (EditRecord* r = ed_record(handle)) r->view = *rect;
}

void ed_set_layout_rect(EdHandle handle, const RECT* rect) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    const RECT old = r->layout;
    const bool same_width = rect->right - rect->left == old.right - old.left;
    // A bottom of ED_NO_BOTTOM counts as an unchanged height, so an open-ended rectangle can still
    // qualify as a move.
    const bool same_height = rect->bottom - rect->top == old.bottom - old.top || rect->bottom == ED_NO_BOTTOM;
    // A move is recorded only over a finished layout. With edits waiting, or an earlier move not
    // yet applied, everything is laid out again, because the pending shift holds a single step and
    // would be overwritten.
    if (same_width && same_height && r->first_dirty == ED_DIRTY_NONE) {
        // A pure move: the next layout only shifts the lines.
        r->first_dirty = ED_DIRTY_MOVED;
        // Measured from the old rectangle: a left edge going from 10 to 25 gives 15. The next
        // ed_mark_dirty adds the shift to the lines if layout has not done so.
        r->pending_dx = rect->left - old.left;
        r->pending_dy = rect->top - old.top;
    } else {
        r->first_dirty = ED_DIRTY_ALL;
    }
    r->layout = *rect;
}

void ed_invalidate_layout(EdHandle handle) {
    if (EditRecord* r = ed_record(handle)) r->first_dirty = ED_DIRTY_ALL;
}

void ed_get_outer_rect(EdHandle handle, RECT* out) {
    EditRecord* r = ed_record(handle);
    if (!r) {
        *out = RECT{};
        return;
    }
    *out = r->view;
    // The frame grows all four sides, then the bar widens the right and the added height lowers
    // the bottom. A view of (0, 0, 100, 50) with frame width 2, no bar and added height 4 gives
    // (-1, -1, 101, 55).
    if (ed_frame_outside(handle)) InflateRect(out, 1, 1);
    if (ed_scroll_bar_present(handle)) out->right += ED_SCROLL_BAR_WIDTH;
    out->bottom += ed_get_added_height(handle);
}

int ed_get_added_height(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r && r->scroll ? r->scroll->added_height : 0;
}

void ed_set_added_height(EdHandle handle, int height) {
    EditRecord* r = ed_record(handle);
    if (r) ed_scroll_set_added_height(r, height);
}

void ed_get_field_rect(EdHandle handle, RECT* out) {
    EditRecord* r = ed_record(handle);
    if (!r) {
        *out = RECT{};
        return;
    }
    *out = r->view;
    // Goes by the scroll record, not by whether a bar is present as ed_get_outer_rect does, and
    // leaves out the frame pixel.
    if (r->scroll) out->right += ED_SCROLL_BAR_WIDTH;
    out->bottom += ed_get_added_height(handle);
}

void ed_set_field_rect(EdHandle handle, const RECT* rect) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    RECT v = *rect;
    // Undoes ed_get_field_rect term by term, so reading the field rectangle and setting it back
    // leaves the view as it was. The two must change together.
    if (r->scroll) v.right -= ED_SCROLL_BAR_WIDTH;
    v.bottom -= ed_get_added_height(handle);
    r->view = v;
}

int ed_frame_outside(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r && (r->frame_width > 1 || r->scrolling) ? 1 : 0;
}

int ed_get_frame_width(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r ? r->frame_width : 0;
}

int ed_get_mode(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r ? r->draw_mode : 0;
}

int ed_is_active(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r ? r->active : 0;
}

int ed_is_scrolling(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r ? r->scrolling : 0;
}

// Nonzero only while an operation has a DC set, for instance during the life of an EdDc.
HDC ed_get_operation_dc(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r ? r->op_dc : 0;
}

int ed_get_indent_at_selection(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    if (!r) return 0;
    EdParaFormat f;
    ed_paragraph_format_at(r, r->sel_start, &f);
    return f.indent;
}

void ed_set_owner_window(EdHandle handle, HWND window) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    r->owner = window;
    // The old DC came from the former window; with 0 here the next EdDc takes one from the new
    // owner.
    r->op_dc = 0;
    // The scroll bar draws into the same window.
    ed_ensure_window(r);
}

int ed_ensure_window(EditRecord* r) {
    // An owner that is unset or already destroyed is replaced by the screen window. The bar is
    // then told in either case, so it follows the record's owner.
    if (!r->owner || !IsWindow(r->owner)) r->owner = scr_get_window();
    ed_scroll_bar_set_window(r);
    return r->owner ? 1 : 0;
}

void ed_set_scroll_notify(EdHandle handle, EdScrollNotify notify, void* data) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    r->notify = notify;
    r->notify_data = data;
}

void ed_set_scroll_notify_data(EdHandle handle, void* data) {
    EditRecord* r = ed_record(handle);
    // Data is kept only beside an installed callback; without one the call changes nothing.
    if (r && r->notify) r->notify_data = data;
}
