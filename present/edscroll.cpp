// Vertical scrolling of a scrolling text field (see edscroll.h).
#include "present/edscroll.h"

#include <algorithm>

#include "present/edlayout.h"
#include "present/scr.h"

using namespace pf;

namespace {

// A scroll record can exist without a bar, so code that touches the bar asks here first.
bool has_bar(const EditRecord* r) { return r->scroll && r->scroll->bar; }

// The data is the record's handle, not its address; it is looked up at every call, and nothing
// happens when no record is found.
void bar_callback(SsbBar, int position, int redraw, void* data) {
    if (EditRecord* r = ed_record(static_cast<EdHandle>(reinterpret_cast<uintptr_t>(data))))
        ed_scroll_changed(r, position, redraw);
}

// The bar draws into the operation DC while one is set.
pf::HDC operation_dc(void* data) {
    const EditRecord* r = ed_record(static_cast<EdHandle>(reinterpret_cast<uintptr_t>(data)));
    return r ? r->op_dc : 0;
}

// The added height is negative when less than the view shows: a view 300 high with -200 added
// shows 100.
int visible_height(const EditRecord* r) {
    return r->view.bottom - r->view.top + (r->scroll ? r->scroll->added_height : 0);
}

// Moves to a position through the bar (which clamps and calls back), or
// directly when there is no bar.
void apply_position(EditRecord* r, int p, int redraw) {
    if (!r->scroll) return;
    // With an added height of -200 the positions run from 0 to 200; with 0 or more, only 0 is
    // left. Callers that need the result must read the position again, since the move may have
    // been cut short.
    const int most = std::max(0, -r->scroll->added_height);
    p = std::clamp(p, 0, most);
    if (has_bar(r))
        ssb_set_pos(r->scroll->bar, p, redraw);
    else
        ed_scroll_changed(r, p, redraw);
}

// Reads the entry after the line. The table has a closing entry past the last line, so any line
// below line_count() will do.
int line_bottom(const EditRecord* r, int line) { return r->lines[static_cast<size_t>(line + 1)].top; }

void set_range(EditRecord* r) {
    // With nothing to scroll the bar keeps the range it had. Otherwise -200 gives 201, the count
    // of positions from 0 to 200.
    if (!has_bar(r) || r->scroll->added_height >= 0) return;
    ssb_set_range(r->scroll->bar, 1 - r->scroll->added_height, 1, visible_height(r), ED_SCROLL_SMALL_STEP,
                    ED_SCROLL_LARGE_STEP);
}

}  // namespace

EdScroll* ed_create_scroll(EdHandle handle, int added_height, int present, int position) {
    EditRecord* r = ed_record(handle);
    if (!r) return nullptr;
    // An earlier bar must be freed before its record is replaced. The pointer returned below
    // belongs to the edit record and dies with the next create or destroy.
    ed_destroy_scroll(handle);
    r->scroll = std::make_unique<EdScroll>();
    r->scroll->added_height = added_height;
    r->scroll->present = present;
    r->scroll->position = position;
    void* data = reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
    const ScrollDcProvider provider{operation_dc, data};
    // The bar starts one pixel above the view and ends one below the visible part, hence the - 1
    // and + 2.
    r->scroll->bar = ssb_create(r->owner, r->view.right, r->view.top - 1, ED_SCROLL_BAR_WIDTH,
                                std::max(1, r->view.bottom - r->view.top + added_height + 2), bar_callback, data,
                                &provider, ssb_get_old_style());
    // This height works out to the same added height again, unless the bar's minimum raises it;
    // the call is made for its other effects: range, place and thumb.
    ed_set_visible_height(r, added_height + r->view.bottom - r->view.top);
    return r->scroll.get();
}

void ed_destroy_scroll(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    if (!r || !r->scroll) return;
    // The bar goes first, as the scroll record holds the handle needed to free it.
    if (has_bar(r)) ssb_free(r->scroll->bar);
    r->scroll.reset();
    // Scrolling had moved these edges away from the view's; with no position left they coincide
    // again.
    r->layout.top = r->view.top;
    r->layout.bottom = r->view.bottom;
}

// A new added height changes how far the text scrolls: the bar's range
// follows it, and a position past the new end comes back to it.
void ed_scroll_set_added_height(EditRecord* r, int height) {
    if (!r->scroll) return;
    r->scroll->added_height = height;
    // The range comes before the position, so that the bar already knows its new end when it is
    // moved there. Going from -200 to -100 brings position 150 back to 100.
    set_range(r);
    const int most = std::max(0, -height);
    if (r->scroll->position > most) apply_position(r, most, 0);
}

void ed_set_visible_height(EditRecord* r, int height) {
    if (!r->scroll) return;
    const int minimum = has_bar(r) ? ssb_get_minimum(r->scroll->bar) : 1;
    // A bar cannot be shorter than its minimum, so the visible part grows to that. For a view from
    // 0 to 300, a height of 100 gives an added height of -200.
    height = std::max(height, minimum);
    r->scroll->added_height = r->view.top + height - r->view.bottom;
    set_range(r);
    // Has to follow the new added height, from which the bar's length is taken.
    ed_place_scroll_bar(r->handle);
    if (!has_bar(r)) return;
    // The layout's top lies above the view's by the distance scrolled, so this is the position the
    // bar should show.
    const int offset = r->view.top - r->layout.top;
    if (offset > 0) ssb_set_pos(r->scroll->bar, offset, 0);
    ssb_show_thumb(r->scroll->bar, ed_scroll_bar_usable(r->handle));
}

int ed_scroll_bar_present(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r && r->scrolling && r->scroll ? 1 : 0;
}

int ed_scroll_bar_usable(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    // The first test also covers an unknown handle, so r is not null when ed_text_fits reads it.
    return ed_scroll_bar_present(handle) && !ed_text_fits(r) ? 1 : 0;
}

int ed_scroll_bar_width(EdHandle handle) { return ed_scroll_bar_present(handle) ? ED_SCROLL_BAR_WIDTH : 0; }

int ed_get_scroll_pos(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    return r && r->scroll ? r->scroll->position : 0;
}

void ed_set_scroll_pos(EdHandle handle, int position, int redraw) {
    if (EditRecord* r = ed_record(handle)) apply_position(r, position, redraw);
}

void ed_get_scroll_bar_rect(EdHandle handle, RECT* out) {
    *out = RECT{};
    EditRecord* r = ed_record(handle);
    if (r && has_bar(r)) ssb_get_rect(r->scroll->bar, out);
}

void ed_place_scroll_bar(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    if (!r || !has_bar(r)) return;
    const int minimum = ssb_get_minimum(r->scroll->bar);
    // The same one-pixel overlap as at creation, with the length kept at or above the bar's
    // minimum.
    ssb_set_rect(r->scroll->bar, r->view.right, r->view.top - 1, ED_SCROLL_BAR_WIDTH,
                std::max(visible_height(r) + 2, minimum));
}

void ed_scroll_bar_set_window(EditRecord* r) {
    if (has_bar(r)) ssb_set_window(r->scroll->bar, r->owner);
}

void ed_draw_scroll_bar(EdHandle handle, HDC dc) {
    EditRecord* r = ed_record(handle);
    if (!r || !has_bar(r)) return;
    // The text may have grown or shrunk since the last drawing, so whether there is a thumb is
    // decided anew.
    ssb_show_thumb(r->scroll->bar, ed_scroll_bar_usable(handle));
    ssb_draw(r->scroll->bar, dc);
}

int ed_track_scroll_bar(EdHandle handle, HDC dc, int x, int y) {
    EditRecord* r = ed_record(handle);
    if (!r || !ed_scroll_bar_usable(handle) || !has_bar(r)) return 0;
    const int before = r->scroll->position;
    const HDC saved = r->op_dc;
    // While the mouse is tracked the bar asks operation_dc where to draw, and that hands out
    // op_dc; the old one is put back before returning.
    r->op_dc = dc;
    const int taken = ssb_mouse_down(r->scroll->bar, x, y);
    const int after = r->scroll->position;
    if (after != before) {
        // The thumb lands between lines: align a whole line with the edge
        // it moved towards.
        int move;
        if (after < before)
            move = r->lines[static_cast<size_t>(ed_first_visible_line(r))].top - r->view.top;
        else
            move = line_bottom(r, ed_last_visible_line(r)) - ed_visible_bottom(r);
        if (move) apply_position(r, after + move, 1);
    }
    r->op_dc = saved;
    return taken;
}

void ed_scroll_changed(EditRecord* r, int p, int redraw) {
    // The early return for an unchanged position also makes it harmless for the bar to report the
    // position it was just given.
    if (!r->scroll || p == r->scroll->position || !ed_ensure_window(r)) return;
    EdDc dc(r);
    // Old minus new: going from 20 to 50 shifts the lines by -30, up the screen.
    const int shift = r->scroll->position - p;
    r->layout.top = r->view.top - p;
    r->layout.bottom = r->view.bottom - p;
    // Includes the closing entry, which holds the bottom of the last line.
    for (EdLine& l : r->lines) {
        l.top += shift;
        l.baseline += shift;
    }
    // The area to redraw is the visible part of the view plus the bar beside it. A notify
    // procedure, where set, is told of it instead of the screen being invalidated here.
    RECT area = r->view;
    area.right += ED_SCROLL_BAR_WIDTH;
    area.bottom += r->scroll->added_height;
    if (r->notify)
        r->notify(r->handle, r->notify_data, &area);
    else
        scr_invalidate(area, 2);
    r->scroll->position = p;
    // Only a drag asks for the drawing at once; otherwise the area waits for the next update.
    if (redraw && ssb_drag_in_progress()) scr_update_now();
}

int ed_text_fits(const EditRecord* r) {
    if (!r->scroll || r->scroll->added_height >= 0) return 1;
    // Adding the position undoes the scrolling, so the answer does not depend on where the text
    // stands: a last top of 250 at position 50 means a bottom of 300.
    const int bottom = r->lines.back().top + r->scroll->position;
    return bottom <= ed_visible_bottom(r) ? 1 : 0;
}

int ed_visible_bottom(const EditRecord* r) {
    const int added = r->scroll ? r->scroll->added_height : 0;
    // A positive added height does not extend the text area below the view.
    return r->view.bottom + std::min(added, 0);
}

// A line cut by the top edge does not count. When all lines lie above the view the last one is
// returned, and 0 when there are none.
int ed_first_visible_line(const EditRecord* r) {
    const int n = r->line_count();
    for (int i = 0; i < n; ++i)
        if (r->lines[static_cast<size_t>(i)].top >= r->view.top) return i;
    return std::max(n - 1, 0);
}

int ed_last_visible_line(const EditRecord* r) {
    const int n = r->line_count();
    const int bottom = ed_visible_bottom(r);
    // Stops at the line that reaches or crosses the bottom edge, so the line returned may be
    // partly cut off.
    for (int i = ed_first_visible_line(r); i < n; ++i)
        if (i == n - 1 || line_bottom(r, i) >= bottom) return i;
    return std::max(n - 1, 0);
}

void ed_scroll_to_line(EditRecord* r, int line) {
    if (!r->scroll || line < 0 || line >= r->line_count()) return;
    // Lines from first to last stay where they are. One above is brought to where the first
    // visible line stood; one below has its bottom set on the visible bottom.
    const int first = ed_first_visible_line(r), last = ed_last_visible_line(r);
    int move = 0;
    if (line < first)
        move = r->lines[static_cast<size_t>(line)].top - r->lines[static_cast<size_t>(first)].top;
    else if (line > last)
        move = line_bottom(r, line) - ed_visible_bottom(r);
    if (move) apply_position(r, r->scroll->position + move, 1);
}

void ed_scroll_to_y(EditRecord* r, int y) { ed_scroll_to_line(r, ed_line_at_y(r, y)); }

int ed_scroll_caret_into_view(EditRecord* r) {
    if (!r->scroll) return 0;
    r->scroll->changed = 0;
    ed_recalc_layout(r->handle, r->op_dc, nullptr, 0, 0, 0);
    // The end of the selection that is not anchored is the one to show: sel_end when the anchor is
    // at sel_start, else sel_start.
    const int moving = r->sel_start == r->anchor[0] && r->sel_start != r->sel_end ? r->sel_end : r->sel_start;
    const int line = ed_line_of_position(r, moving);
    const int top = r->lines[static_cast<size_t>(line)].top;
    // The middle stands for the line, so a line cut at the bottom passes while its middle shows.
    // One that begins above the view is tested by its top and always scrolls.
    int y = (top + line_bottom(r, line)) / 2;
    if (top < r->view.top) y = top;
    if (y >= r->view.top && y < ed_visible_bottom(r)) return 0;
    const int before = r->scroll->position;
    ed_scroll_to_y(r, y);
    // Compared afterwards because the move may be clamped to nothing.
    return r->scroll->position != before ? 1 : 0;
}

void ed_scroll_page(EditRecord* r, int direction) {
    if (!r->scroll) return;
    apply_position(r, r->scroll->position + direction * (ed_visible_bottom(r) - r->view.top), 1);
    // Looked up after the move, since the tops have changed. Both ends and both anchors go to the
    // start of that line, leaving an empty selection there.
    const int first = r->lines[static_cast<size_t>(ed_first_visible_line(r))].first;
    r->sel_start = r->sel_end = static_cast<int16_t>(first);
    r->anchor[0] = r->anchor[1] = static_cast<int16_t>(first);
}

void ed_adjust_scroll_after_layout(EditRecord* r, int old_height) {
    if (!r->scroll) return;
    // A difference of two tops, so the scroll position cancels out; old_height must be measured
    // the same way. Text growing from 300 to 320 lowers the added height by 20 and so adds 20
    // positions.
    const int height = r->lines.back().top - r->lines.front().top;
    if (height == old_height) return;
    r->scroll->added_height += old_height - height;
    set_range(r);
}
