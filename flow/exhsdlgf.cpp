// The Find Word palette: opening it for a Find link, its procedures for
// dialogs 100 and 101, the set-up layout with the piece's labels, the
// minimum size and the search run that fills the hit list.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "flow/exhsdlg.h"
#include "flow/exhylk.h"
#include "flow/sficon.h"
#include "present/font.h"
#include "present/gfx.h"
#include "script/ev.h"
#include "script/exeval.h"
#include "script/exvar.h"
#include "script/sfsvc.h"
#include "shell/dlg.h"
#include "shell/str.h"
#include "shell/wnd.h"
#include "store/open.h"

namespace {

constexpr int I_FIND = 1, I_CANCEL = 2, I_TEXT = 3, I_LIST = 4, I_GO = 5, I_PAUSE = 6, I_PROGRESS = 7,
              I_TEXT_LABEL = 8, I_LIST_LABEL = 9, I_CONTEXT = 10;
constexpr int kTextSize = 128;   // the search text with its terminator
constexpr int kTitleSize = 410;
// Root property: the search stays within the enclosing framework, and the
// highlight stays after the dialog closes.
constexpr uint32_t PROP_KEEP_HIGHLIGHT = 0x2020204;

// Both dialogs share this one copy of the link, since opening either kind closes the other. It
// counts only while g_have_request is set; otherwise find_proc works with an empty LinkRecord and
// exhsdlg_request answers null.
LinkRecord g_request;
bool g_have_request = false;

std::string title_of(NodeId page) {
    char t[kTitleSize + 1];
    sficon_short_title(page, t, sizeof t);
    return t;
}

// Hits in the order of their pages' titles, without case; a page's own
// hits stay together in the order of their places.
int compare_hits(const void* a, const void* b, uint32_t) {
    // Pages with equal titles are told apart by id, so the hits of two pages never interleave;
    // drop_repeated_pages relies on this, as it compares neighbours only. Two pages both titled
    // "Intro", ids 5 and 9, sort as 5, 5, 9, whatever the order of the finds.
    const SfFoundPage x = exhylk_read_entry(static_cast<const uint8_t*>(a));
    const SfFoundPage y = exhylk_read_entry(static_cast<const uint8_t*>(b));
    if (x.page != y.page) {
        const int c = strcasecmp(title_of(static_cast<NodeId>(x.page)).c_str(),
                                 title_of(static_cast<NodeId>(y.page)).c_str());
        if (c) return c;
        return x.page < y.page ? -1 : 1;
    }
    if (x.ordinal != y.ordinal) return x.ordinal < y.ordinal ? -1 : 1;
    return x.first < y.first ? -1 : x.first > y.first ? 1 : 0;
}

// Frees the old table before making the next, so each search starts empty. On false there is no
// table to fill, and the callers skip the layout or the search.
bool new_hits(FindArea* area) {
    wbs_free(&area->hits);
    return wbs_create(&area->hits, EXHYLK_FOUND_SIZE, compare_hits) != 0;
}

int client_height(pf::HWND w) {
    pf::RECT r{};
    pf::GetClientRect(w, &r);
    // A client rectangle starts at 0,0, so its bottom is the height.
    return r.bottom;
}

// The preset search text of the link; a search at once when asked.
void preset(pf::HWND d, const LinkRecord* request, FindArea* area) {
    if (!request->expression_icon) return;
    ScriptValue value;
    ev_value_clear(&value);
    // A nonzero answer means the evaluation failed; the text item is then left as it is and no
    // search starts.
    if (exeval_eval_property(static_cast<NodeId>(request->expression_icon), request->expression_property, &value, 0)) {
        ev_value_free(&value);
        return;
    }
    ev_value_convert(&value, EV_STRING);
    const char* text = exvar_lock_text(&value);
    dlg_set_item_text(d, I_TEXT, text ? text : "");
    // Decided while the value is still locked, because text points into it; the search itself
    // waits until the value is freed and reads the text back from the item.
    const bool run = text && *text && request->search_at_once;
    exvar_unlock_text(&value);
    ev_value_free(&value);
    if (run) exhsdlg_run_search(d, request, area);
}

// Rebuilds the list box from the sorted table, whose entries count from 1. The lines get an empty
// string and carry the entry's first four bytes as their data, because their looks come from the
// DLGN_DRAW notice. Redrawing is off meanwhile so that the list is painted once.
void fill_list(pf::HWND d, FindArea* area) {
    const uint32_t n = wbs_get_count(&area->hits);
    dlg_set_item_redraw(d, I_LIST, 0);
    dlg_clear_list(d, I_LIST);
    for (uint32_t i = 1; i <= n; ++i) {
        uint8_t e[EXHYLK_FOUND_SIZE];
        if (wbs_get_item(&area->hits, i, e)) dlg_add_list_item(d, I_LIST, "", mem_get_u32(e));
    }
    dlg_set_item_redraw(d, I_LIST, 1);
}

// Dialog 100 lists a page once: later records of the page go.
void drop_repeated_pages(FindArea* area) {
    // Needs a sorted table. After a deletion i stays, since the next entry has moved into its
    // place: for pages A, A, B the second A goes at i = 2, then A and B differ and i becomes 3,
    // past the count of 2. A failed read or delete ends the loop, which could otherwise repeat for
    // ever.
    uint32_t i = 2;
    while (i <= wbs_get_count(&area->hits)) {
        uint8_t a[EXHYLK_FOUND_SIZE], b[EXHYLK_FOUND_SIZE];
        if (!wbs_get_item(&area->hits, i - 1, a) || !wbs_get_item(&area->hits, i, b)) break;
        if (mem_get_u32(a) == mem_get_u32(b)) {
            if (!wbs_delete(&area->hits, i)) break;
        } else {
            ++i;
        }
    }
}

void on_command(pf::HWND d, DialogMessage* m, FindArea* area, const LinkRecord* request) {
    switch (m->item) {
    case I_FIND: exhsdlg_run_search(d, request, area); break;
    case I_LIST:
        if (m->notify == DLGN_DOUBLE) exhsdlg_go_to_selection(d, I_LIST, request->call ? 1 : 0, 0);
        break;
    case I_GO: exhsdlg_go_to_selection(d, I_LIST, request->call ? 1 : 0, 0); break;
    case I_PAUSE: {
        const int now = exhylk_toggle_search_pause();
        // The button names what a press will do next: '9' while the search runs (1), ':' while it
        // is paused (-1). With no search (0) the label stays. Shrink is 0 because the layout has
        // already made room for both texts.
        if (now) exhsdlg_set_label(d, I_PAUSE, now == 1 ? '9' : ':', 0, nullptr);
        break;
    }
    default: break;
    }
}

// A draw notice of the progress text outlines the rectangle it names with
// the pen a fresh DC of the palette holds.
void outline_progress(pf::HWND d, const DlgItemDraw* draw) {
    if (!draw) return;
    pf::HDC dc = pf::GetDC(d);
    if (!dc) return;
    gfx_frame_rect(dc, Rect{draw->rect[0], draw->rect[1], draw->rect[2], draw->rect[3]});
    pf::ReleaseDC(d, dc);
}

// Serves both dialogs; words picks the context kind, which also changes where the hit lines are
// drawn. The request is copied for each message, so a link stored by exhsdlg_open_find takes
// effect from the next message on.
int find_proc(int code, DialogMessage* m, bool words) {
    const int kind = words ? EXHYLK_DIALOG_FIND_CONTEXT : EXHYLK_DIALOG_FIND;
    auto* area = m->dialog ? static_cast<FindArea*>(dlg_get_user_area(m->dialog)) : nullptr;
    const LinkRecord request = g_have_request ? g_request : LinkRecord{};
    pf::HWND d = m->dialog;
    // A remembered place replaces the default one.
    if ((code == DLGM_PLACE || code == DLGM_CLOSING) && exhsdlg_place(kind, m, code)) return 0;
    switch (code) {
    case DLGM_INIT:
        if (area && new_hits(area)) {
            area->last_percent = -1;
            // What remains of the client height without the list: 260 high with a list of 140
            // gives 120. It must be set before the layout, which works out the minimum height from
            // it.
            area->fixed_height = client_height(d) - (dlg_get_item_rect(d, I_LIST).bottom - dlg_get_item_rect(d, I_LIST).top);
            exhsdlg_layout_find(d, kind, &request, area);
        }
        return dlg_default_proc(code, m);
    // Reached only when exhsdlg_place answers 0 for this code; any other answer would skip the
    // clean-up here. The empty search with no callback is made before the hit table is freed.
    case DLGM_CLOSING:
        exhylk_find_text("", 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0);
        if (area) wbs_free(&area->hits);
        g_have_request = false;
        if (!nd_get_prop(static_cast<NodeId>(m->context), PROP_KEEP_HIGHLIGHT)) exhylk_clear_highlight();
        return dlg_default_proc(code, m);
    case DLGM_COMMAND:
        if (m->item == I_LIST && m->notify == DLGN_MEASURE) return exhsdlg_get_line_height(pf::GetDlgItem(d, I_LIST));
        if (m->item == I_LIST && m->notify == DLGN_DRAW) {
            auto* draw = static_cast<DlgItemDraw*>(m->pointer);
            if (!words) {
                exhsdlg_draw_hit_line(draw, 2, 0, area);
            } else {
                // Item rectangles are in dialog coordinates but a line is drawn in the list's own,
                // so the list's left edge is taken off. With the list at 10, its label at 12 and
                // the context at 90, the title starts at 4 and the context at 80.
                const int list = dlg_get_item_rect(d, I_LIST).left;
                exhsdlg_draw_hit_line(draw, dlg_get_item_rect(d, I_LIST_LABEL).left - list + 2,
                                      dlg_get_item_rect(d, I_CONTEXT).left - list, area);
            }
            return 0;
        }
        if (m->item == I_PROGRESS && m->notify == DLGN_DRAW) {
            outline_progress(d, static_cast<const DlgItemDraw*>(m->pointer));
            return 0;
        }
        if (m->item == I_FIND || m->item == I_LIST || m->item == I_GO || m->item == I_PAUSE) {
            if (area) on_command(d, m, area, &request);
            return 0;
        }
        return dlg_default_proc(code, m);
    case 11:
        return 0;
    case DLGM_SIZE:
        // Passes on only the change since the last layout, which is why last_width and last_height
        // must match the items' present positions.
        if (area) exhsdlg_resize_find(d, m->first - area->last_width, m->second - area->last_height, area);
        return 0;
    case DLGM_MIN_TRACK:
        if (auto* p = static_cast<int32_t*>(m->pointer); p && area) {
            p[0] = area->min_width;
            p[1] = area->min_height;
        }
        return 0;
    case DLGM_KEEP_OTHERS:
        return 2;
    case DLGM_CLOSE:
        dlg_close(d, I_CANCEL, 1);
        return 0;
    case DLGM_USER_SIZE:
        return static_cast<int>(sizeof(FindArea));
    default:
        return dlg_default_proc(code, m);
    }
}

}  // namespace

int exhsdlg_find_proc(int code, DialogMessage* m) { return find_proc(code, m, false); }
int exhsdlg_find_word_proc(int code, DialogMessage* m) { return find_proc(code, m, true); }

const LinkRecord* exhsdlg_request() { return g_have_request ? &g_request : nullptr; }

pf::HWND exhsdlg_open_find(const LinkRecord* link) {
    if (!link) return 0;
    const int kind = link->in_context ? EXHYLK_DIALOG_FIND_CONTEXT : EXHYLK_DIALOG_FIND;
    const int other = kind == EXHYLK_DIALOG_FIND ? EXHYLK_DIALOG_FIND_CONTEXT : EXHYLK_DIALOG_FIND;
    // The other dialog is closed before the new request is stored, because its DLGM_CLOSING clears
    // g_have_request.
    if (pf::HWND o = wnd_find_by_kind(static_cast<uint16_t>(other))) dlg_close(o, I_CANCEL, 0);
    g_request = *link;
    g_have_request = true;
    // An open dialog keeps its text, labels and hits; only the request behind it has changed.
    if (pf::HWND d = wnd_find_by_kind(static_cast<uint16_t>(kind))) {
        wnd_bring_to_top(d);
        return d;
    }
    return dlg_open(kind, static_cast<uint32_t>(nd_make_id(OPEN_PIECE_SLOT, 1)), nullptr, 0);
}

// Room for three list lines plus all that is not list: lines of 16, margins of 24 and 4 and a
// fixed height of 120 give 48 + 28 + 2 + 120 = 198. With store the limits for DLGM_MIN_TRACK are
// kept too; the width repeats the Find button's left gap to the right of Cancel, so the buttons
// must already be in their final places.
int exhsdlg_min_size(pf::HWND d, int32_t size[2], int store, FindArea* area) {
    pf::RECT margins{};
    wnd_get_frame_margins(d, &margins);
    const pf::RECT text = dlg_get_item_rect(d, I_TEXT);
    int32_t width = margins.left + margins.right + text.left + text.right;
    const int32_t height = 3 * exhsdlg_get_line_height(pf::GetDlgItem(d, I_LIST)) + margins.top + margins.bottom + 2 +
                           area->fixed_height;
    if (store) {
        area->min_height = height;
        area->min_width = margins.left + margins.right + dlg_get_item_rect(d, I_FIND).left +
                          dlg_get_item_rect(d, I_CANCEL).right;
    }
    width = std::max(width, area->min_width);
    size[0] = width;
    size[1] = height;
    return width;
}

void exhsdlg_layout_find(pf::HWND d, int kind, const LinkRecord* request, FindArea* area) {
    char caption[kTitleSize];
    exhsdlg_get_label(static_cast<NodeId>(dlg_get_context(d)), '+', caption, sizeof caption);
    pf::SetWindowText(d, caption);
    exhsdlg_set_label(d, I_TEXT_LABEL, ',', 1, nullptr);
    exhsdlg_set_label(d, I_LIST_LABEL, '-', 1, nullptr);
    // shift gathers the width changes from left to right, and each button moves by the sum of
    // those before it. If Find grows by 10 and Go shrinks by 4, Go moves by 10 and Pause by 6. The
    // final sum is what the window must widen by.
    int shift = exhsdlg_set_label(d, I_FIND, '.', 1, nullptr);
    const int go = exhsdlg_set_label(d, I_GO, '/', 1, nullptr);
    exhsdlg_move_item(d, I_GO, shift, 0);
    shift += go;
    // The Pause button is wide enough for either of its labels.
    const int resume = exhsdlg_set_label(d, I_PAUSE, ':', 1, nullptr);
    // Without shrink this label can only widen the button further, so the wider of the two wins:
    // from 60, needs of 70 and 64 change it by 10 and then 0. Coming last, it is also the text
    // left showing.
    const int pause = exhsdlg_set_label(d, I_PAUSE, '9', 0, nullptr);
    exhsdlg_move_item(d, I_PAUSE, shift, 0);
    shift += resume + pause;
    dlg_enable_item(d, I_PAUSE, 0);
    const int cancel = exhsdlg_set_label(d, I_CANCEL, '0', 1, nullptr);
    exhsdlg_move_item(d, I_CANCEL, shift, 0);
    shift += cancel;
    int32_t size[2];
    exhsdlg_min_size(d, size, 1, area);
    pf::RECT w{}, c{};
    pf::GetWindowRect(d, &w);
    pf::GetClientRect(d, &c);
    int dw = shift, dh = 0;
    int32_t place[4];
    const bool remembered = exhylk_get_dialog_place(static_cast<NodeId>(dlg_get_context(d)), kind, place) != 0;
    if (remembered) {
        exhsdlg_min_size(d, size, 0, area);
        // The remembered size replaces the change the labels asked for, but never goes below the
        // minimum: 300 remembered, 340 needed and a window now 320 wide give 20.
        dw = std::max(place[2], size[0]) - (w.right - w.left);
        dh = std::max(place[3], size[1]) - (w.bottom - w.top);
    }
    // The width is recorded as already changed, because the list is widened directly below; the
    // height is the old one, so a following DLGM_SIZE still finds the difference in height to hand
    // out.
    area->last_width = dw + c.right;
    area->last_height = c.bottom;
    if (dw || dh) {
        exhsdlg_grow_item(d, I_LIST, dw, 0);
        wnd_set_size(d, (w.right - w.left) + dw, (w.bottom - w.top) + dh);
        // The default place was taken for the template's size: taken
        // again for the size the labels gave.
        if (!remembered) {
            DialogMessage again{};
            again.kind = static_cast<int16_t>(kind);
            again.dialog = d;
            again.context = dlg_get_context(d);
            dlg_default_proc(DLGM_PLACE_DEFAULT, &again);
        }
    }
    // The frame drawn at the template's size goes with the new size.
    pf::RedrawWindow(d, nullptr, 0, pf::RDW_FRAME | pf::RDW_INVALIDATE | pf::RDW_ERASE | pf::RDW_ALLCHILDREN);
    // Comes after the layout because it may start a search at once, which fills the list.
    preset(d, request, area);
    pf::SendMessage(pf::GetDlgItem(d, I_PROGRESS), pf::WM_SETFONT, font_slot_handle(1), 0);
}

void exhsdlg_run_search(pf::HWND d, const LinkRecord* request, FindArea* area) {
    char text[kTextSize] = {};
    dlg_get_item_text(d, I_TEXT, text, sizeof text);
    dlg_enable_item(d, I_PAUSE, 1);
    // With an empty text the test stops before new_hits, so the earlier table and list stay.
    if (text[0] && new_hits(area)) {
        dlg_clear_list(d, I_LIST);
        const NodeId scope = request->framework_only
                                 ? hyperlk_enclosing_framework(static_cast<NodeId>(request->source))
                                 : 0;
        // Turns the link's search type into that of exhylk_find_text: 0 gives both, 1 keywords, 2
        // and 3 text. The mask keeps the index inside the table.
        static const int kTypes[] = {2, 1, 0, 0};
        const int type = kTypes[request->search_type & 3];
        dlg_set_item_text(d, I_PROGRESS, "");
        dlg_show_item(d, I_PROGRESS, 1);
        area->last_percent = -1;
        area->shown = 0;
        const int every = request->in_context ? 1 : 0;
        exhylk_find_text(text, scope, type, str_dbcs, every, 1, 1, exhsdlg_hit_callback,
                         reinterpret_cast<void*>(static_cast<uintptr_t>(d)), 1);
        area->shown = 1;
        if (pf::IsWindow(d) && wbs_get_count(&area->hits)) {
            // Sorting comes first, as it brings a page's hits together for drop_repeated_pages;
            // the list is filled last, from what is left.
            wbs_sort(&area->hits, 0);
            if (!every) drop_repeated_pages(area);
            fill_list(d, area);
            dlg_set_list_selection(d, I_LIST, 1);
            // Selects the whole search text, so that typing replaces it.
            dlg_select_edit_text(d, I_TEXT, 0, 32767);
        }
    }
    // At 100 percent nothing is left to pause; a search still going on in the background keeps the
    // button enabled.
    if (exhylk_get_search_percent() == 100) dlg_enable_item(d, I_PAUSE, 0);
}
