// The navigation palettes' shared parts: labels, item layout, remembered
// places, going to a chosen page, the Recent Pages procedure, and the Find
// dialog's hit list (the per-hit callback and the owner-drawn lines).
#include "flow/exhsdlg.h"

#include <algorithm>
#include <cstring>

#include "flow/exhist.h"
#include "flow/exhylk.h"
#include "flow/fnd.h"
#include "flow/sficon.h"
#include "platform/gdi/gdi.h"
#include "present/font.h"
#include "script/sfsvc.h"
#include "shell/dlg.h"
#include "shell/mainwnd.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/wnd.h"
#include "store/open.h"

namespace {

// The built-in labels are fetched with this number plus the index from label_index, so the order
// of kKeys must stay in step with the order of those strings.
constexpr int kLabelBase = 7164;
// Counts the terminator where it sizes a label buffer; page_title adds one more byte.
constexpr int kTitleSize = 410;
constexpr int kContextLength = 256;
// Root icon-type part: the history count (bytes 5-6) and byte 2 bit 2,
// which closes a palette once its page is reached.
constexpr uint32_t PROP_RECENT_COUNT = 0x4050002;
constexpr uint32_t PROP_CLOSE_AFTER_GO = 0x2020204;
// Item numbers belong to their own dialog: 3 is the list of Recent Pages, while 4, 6 and 7 are
// items of the Find dialog.
constexpr int RECENT_LIST = 3, FIND_LIST = 4, FIND_PROGRESS = 7, FIND_PAUSE = 6;

// Key characters in label order: n = index.
constexpr char kKeys[] = {'*', '+', ',', '-', '.', '/', '0', '1', '9', ':'};

// Turns a label key into its place in kKeys: '9' gives 8, not 9. An unknown key gives 0, the same
// index as '*'.
int label_index(int key) {
    for (int n = 0; n < static_cast<int>(sizeof kKeys); ++n)
        if (kKeys[n] == key) return n;
    return 0;
}

// A dialog opened without a context falls back to record 1 of the piece's slot.
NodeId root_of(const DialogMessage* m) {
    return m->context ? static_cast<NodeId>(m->context) : nd_make_id(OPEN_PIECE_SLOT, 1);
}

std::string page_title(NodeId page) {
    char title[kTitleSize + 1];
    sficon_short_title(page, title, sizeof title);
    return title;
}

// Measures in the item's own font, because a fresh DC starts with the system font. WM_GETFONT
// answers 0 for an item that uses that default, and then nothing is selected. Gives -1 without a
// DC, which exhsdlg_set_label takes as "leave the size alone".
int text_width(pf::HWND item, const char* text) {
    pf::HDC dc = pf::GetDC(item);
    if (!dc) return -1;
    auto font = static_cast<pf::HGDIOBJ>(pf::SendMessage(item, pf::WM_GETFONT, 0, 0));
    pf::HGDIOBJ old = font ? pf::SelectObject(dc, font) : 0;
    pf::SIZE size{};
    pf::GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
    if (old) pf::SelectObject(dc, old);
    pf::ReleaseDC(item, dc);
    return size.cx;
}

}  // namespace

// ---- labels and layout -----------------------------------------------------------

int exhsdlg_get_label(NodeId root, int key, char* buffer, int size) {
    // Without room for even the terminator the buffer stays untouched; from here on it always
    // holds a terminated string.
    if (size < 1) return 0;
    buffer[0] = 0;
    // The root's own attribute, looked up by the key character, wins over the built-in label, even
    // when it yields an empty one. The block is a copy that this function must free.
    if (MemHandle block = nd_copy_attr(root, static_cast<uint16_t>(key))) {
        const auto* p = static_cast<const char*>(mem_lock(block));
        // The length is bounded by the block's size, since the attribute's text may lack a
        // terminator.
        const auto n = static_cast<int>(p ? strnlen(p, static_cast<size_t>(mem_get_size(block))) : 0);
        // A text longer than the buffer gives an empty label.
        if (p && n < size) {
            std::memcpy(buffer, p, static_cast<size_t>(n));
            buffer[n] = 0;
        }
        if (p) mem_unlock(block);
        mem_free(block);
        return static_cast<int>(std::strlen(buffer));
    }
    str_load(buffer, size, kLabelBase, label_index(key));
    return static_cast<int>(std::strlen(buffer));
}

// Sets the label and fits the item's width to it, moving only the right edge. Returns the change
// in width, so that a caller can shift or grow its neighbours. `out`, if given, receives the final
// rectangle even when the text could not be measured.
int exhsdlg_set_label(pf::HWND d, int item, int key, int shrink, pf::RECT* out) {
    char label[kTitleSize];
    exhsdlg_get_label(static_cast<NodeId>(dlg_get_context(d)), key, label, sizeof label);
    dlg_set_item_text(d, item, label);
    pf::RECT r = dlg_get_item_rect(d, item);
    int change = 0;
    const int width = text_width(pf::GetDlgItem(d, item), label);
    if (width >= 0) {
        // The text gets 16 pixels of room. A text 60 wide in an item 100 wide wants 76, a change
        // of -24, which is taken only with `shrink`; otherwise the width stays 100 and the change
        // is 0.
        const int wanted = width + 16;
        change = wanted - (r.right - r.left);
        if (change < 0 && !shrink) change = 0;
        r.right += change;
        dlg_set_item_rect(d, item, r);
    }
    if (out) *out = r;
    return change;
}

// An item the dialog does not have is skipped, so callers may pass fixed item numbers.
void exhsdlg_move_item(pf::HWND d, int item, int dx, int dy) {
    pf::RECT r = dlg_get_item_rect(d, item);
    if (!pf::GetDlgItem(d, item)) return;
    pf::OffsetRect(&r, dx, dy);
    dlg_set_item_rect(d, item, r);
}

void exhsdlg_grow_item(pf::HWND d, int item, int dx, int dy) {
    pf::RECT r = dlg_get_item_rect(d, item);
    if (!pf::GetDlgItem(d, item)) return;
    r.right += dx;
    r.bottom += dy;
    dlg_set_item_rect(d, item, r);
}

// Font slot 1 is the one that page titles and plain context are drawn in; 2 pixels are added to
// its height. The fallback of 16 serves when the slot reports no height. The window is not
// consulted.
int exhsdlg_get_line_height(pf::HWND) {
    const int h = font_slot_line_height(1);
    return h > 0 ? h + 2 : 16;
}

// Client height that keeps three lines visible: with the list's top at 10 and lines of 16 this is
// 10 + 48 = 58.
int exhsdlg_list_min_height(pf::HWND d) {
    const pf::RECT r = dlg_get_item_rect(d, RECENT_LIST);
    return r.top + 3 * exhsdlg_get_line_height(pf::GetDlgItem(d, RECENT_LIST));
}

// ---- places and going ------------------------------------------------------------

int exhsdlg_place(int kind, DialogMessage* m, int code) {
    // Closing stores left, top, width and height. It returns 0, as when nothing is remembered, so
    // that the caller goes on with its normal handling; 1 means the window was placed.
    if (code == DLGM_CLOSING) {
        pf::RECT w{};
        pf::GetWindowRect(m->dialog, &w);
        const int32_t place[4] = {w.left, w.top, w.right - w.left, w.bottom - w.top};
        exhylk_set_dialog_place(kind, place);
        return 0;
    }
    int32_t place[4];
    if (!exhylk_get_dialog_place(root_of(m), kind, place)) return 0;
    // Only the position is applied here. The size at place[2] and place[3] is left to the dialog's
    // own creation code, as in create_recent.
    pf::SetWindowPos(m->dialog, 0, place[0], place[1], 0, 0, pf::SWP_NOSIZE | pf::SWP_NOZORDER | pf::SWP_NOACTIVATE);
    return 1;
}

// Selections count from 1, and 0 means none. The line's data is the page id stored when the list
// was filled, and it is checked again because it must still name a page before the jump.
void exhsdlg_go_to_selection(pf::HWND d, int item, int call, int back) {
    const int selected = dlg_get_list_selection(d, item);
    if (!selected) return;
    const auto page = static_cast<NodeId>(dlg_get_list_data(d, item, selected));
    if (!hyperlk_is_page(page)) return;
    if (pf::HWND main = main_get_window()) pf::SetActiveWindow(main);
    exhylk_go(page, call, back);
    // Closing comes last, since the root is read from the dialog's context and the dialog must
    // still exist for that.
    if (nd_get_prop(static_cast<NodeId>(dlg_get_context(d)), PROP_CLOSE_AFTER_GO)) dlg_close(d, 2, 0);
}

// ---- Recent Pages ------------------------------------------------------------------

void exhsdlg_fill_recent(pf::HWND d, int item, int set_title) {
    const auto root = static_cast<NodeId>(dlg_get_context(d));
    if (set_title) {
        char title[kTitleSize];
        exhsdlg_get_label(root, '*', title, sizeof title);
        pf::SetWindowText(d, title);
    }
    dlg_clear_list(d, item);
    const uint32_t limit = nd_get_prop(root, PROP_RECENT_COUNT);
    // A limit of 0 means no limit; the history itself then ends the loop by answering 0 past its
    // oldest page. Counting from 1 puts the latest page at the top.
    for (uint32_t n = 1; limit == 0 || n <= limit; ++n) {
        const uint32_t page = exhist_get_page(n);
        if (!page) break;
        dlg_add_list_item(d, item, page_title(static_cast<NodeId>(page)).c_str(), page);
    }
}

// Refills an open palette after the history changed and leaves its title alone; does nothing when
// the palette is closed.
void exhsdlg_refresh_recent() {
    if (pf::HWND d = wnd_find_by_kind(EXHYLK_DIALOG_RECENT)) exhsdlg_fill_recent(d, RECENT_LIST, 0);
}

namespace {

// Creation: the list fills, and a remembered size is taken (at least
// the minimum height), the window following the list.
void create_recent(DialogMessage* m) {
    pf::HWND d = m->dialog;
    exhsdlg_fill_recent(d, RECENT_LIST, 1);
    int32_t place[4];
    if (!exhylk_get_dialog_place(root_of(m), EXHYLK_DIALOG_RECENT, place)) return;
    pf::RECT w{}, c{};
    pf::GetWindowRect(d, &w);
    pf::GetClientRect(d, &c);
    // A client rectangle starts at 0,0, so its right and bottom are its size. A window of 200 by
    // 300 with a client area of 192 by 270 has a frame of 8 by 30.
    const int frame_w = (w.right - w.left) - c.right, frame_h = (w.bottom - w.top) - c.bottom;
    // A remembered size may be too small for the present font, so it is raised: a list minimum of
    // 58 and a frame height of 30 give at least 58 + 30 + 4 = 92.
    const int height = std::max(place[3], exhsdlg_list_min_height(d) + frame_h + 4);
    const int width = std::max(place[2], frame_w + 40);
    wnd_set_size(d, width, height);
}

// The list's left margin is reused at the right and the bottom: with left at 6, a client area of
// 200 by 150 puts the right edge at 194 and the bottom at 144. The list never gets smaller than 8
// by 8.
void resize_recent(pf::HWND d, int width, int height) {
    pf::RECT r = dlg_get_item_rect(d, RECENT_LIST);
    r.right = std::max(r.left + 8, width - r.left);
    r.bottom = std::max(r.top + 8, height - r.left);
    dlg_set_item_rect(d, RECENT_LIST, r);
}

}  // namespace

// Cases that break, and codes not listed, continue into dlg_default_proc; cases that return have
// dealt with the message fully. Creation therefore fills the list first and still gets the default
// handling, and closing does so after its place is stored.
int exhsdlg_recent_proc(int code, DialogMessage* m) {
    // A remembered place replaces the default one.
    if ((code == DLGM_PLACE || code == DLGM_CLOSING) && exhsdlg_place(EXHYLK_DIALOG_RECENT, m, code)) return 0;
    switch (code) {
    case DLGM_INIT:
        create_recent(m);
        break;
    case DLGM_COMMAND:
        if (m->item == RECENT_LIST && m->notify == DLGN_DOUBLE) {
            exhsdlg_go_to_selection(m->dialog, RECENT_LIST, 0, 1);
            return 0;
        }
        break;
    case DLGM_MIN_TRACK:
        // Only the height, p[1], is limited. It is a window height, so the frame is added to the
        // list's client minimum.
        if (auto* p = static_cast<int32_t*>(m->pointer)) {
            pf::RECT w{}, c{};
            pf::GetWindowRect(m->dialog, &w);
            pf::GetClientRect(m->dialog, &c);
            p[1] = exhsdlg_list_min_height(m->dialog) + (w.bottom - w.top) - c.bottom;
        }
        return 0;
    case DLGM_SIZE:
        resize_recent(m->dialog, m->first, m->second);
        return 0;
    case DLGM_KEEP_OTHERS:
        return 2;
    case DLGM_CLOSE:
        dlg_close(m->dialog, 2, 1);
        return 0;
    default:
        break;
    }
    return dlg_default_proc(code, m);
}

// At most one such palette is opened. If it is already up it is only raised and keeps the root it
// was opened with; a new one gets the root as its context, from which the fill and the jump read
// it back.
pf::HWND exhsdlg_open_recent(NodeId root) {
    if (pf::HWND d = wnd_find_by_kind(EXHYLK_DIALOG_RECENT)) {
        wnd_bring_to_top(d);
        return d;
    }
    return dlg_open(EXHYLK_DIALOG_RECENT, static_cast<uint32_t>(root), nullptr, 0);
}

// ---- the Find dialog's hits -----------------------------------------------------------

namespace {

FindArea* area_of(pf::HWND d) { return static_cast<FindArea*>(dlg_get_user_area(d)); }

// The figure only rises: a value equal to or below the last one shown is ignored, which also
// spares redrawing the text for every hit.
void show_percent(pf::HWND d, FindArea* area, SearchContext* c) {
    const int32_t p = fnd_percent_done(c);
    if (p <= area->last_percent) return;
    area->last_percent = p;
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", p);
    dlg_set_item_text(d, FIND_PROGRESS, text);
}

// An entry begins with its page number, so the first 32 bits are enough for the comparison. Table
// items count from 1.
bool page_in_hits(FindArea* area, int32_t page) {
    const uint32_t n = wbs_get_count(&area->hits);
    for (uint32_t i = 1; i <= n; ++i) {
        uint8_t e[EXHYLK_FOUND_SIZE];
        if (wbs_get_item(&area->hits, i, e) && static_cast<int32_t>(mem_get_u32(e)) == page) return true;
    }
    return false;
}

}  // namespace

// Called for each hit, for progress alone (`hit` null) and at the end (`c` null); `data` carries
// the dialog's window handle. It answers 0 only when the dialog has no area, and 1 even for a hit
// that is dropped.
int exhsdlg_hit_callback(SearchContext* c, const SfFoundPage* hit, void* data) {
    auto d = static_cast<pf::HWND>(reinterpret_cast<uintptr_t>(data));
    FindArea* area = area_of(d);
    if (!area) return 0;
    if (!c) {
        // The search ended.
        dlg_enable_item(d, FIND_PAUSE, 0);
        return 1;
    }
    if (hit) {
        // The hit is the caller's and const, so the page is replaced in a copy.
        SfFoundPage entry = *hit;
        if (c->report_pages) {
            const NodeId page = hyperlk_page_of(static_cast<NodeId>(hit->icon));
            if (!page) return 1;
            entry.page = static_cast<int32_t>(page);
        }
        // With the list on show and positions not wanted, a page is listed once: a second hit on
        // it is dropped here, before either list or the count changes.
        if (area->shown && !c->positions && page_in_hits(area, entry.page)) return 1;
        // A hit the found list refuses leaves nothing behind.
        if (!exhylk_add_found(&entry)) return 1;
        uint8_t e[EXHYLK_FOUND_SIZE];
        exhylk_write_entry(e, entry);
        if (!wbs_append(&area->hits, e)) return 1;
        exhylk_set_match_count(exhylk_get_match_count() + 1);
        // Until the list is shown, hits only gather in the table. Afterwards each new one may sort
        // in anywhere, so the table is sorted again and all lines are renewed.
        if (area->shown) {
            wbs_sort(&area->hits, 0);
            const uint32_t n = wbs_get_count(&area->hits);
            // The list box shows the table's order: rebuilt from it.
            dlg_set_item_redraw(d, FIND_LIST, 0);
            // The lines carry empty text because exhsdlg_draw_hit_line takes their content from
            // the table by line number; list and table must therefore keep the same order. Their
            // data is the page. Redrawing is off meanwhile so that the refill does not flicker.
            dlg_clear_list(d, FIND_LIST);
            for (uint32_t i = 1; i <= n; ++i) {
                uint8_t x[EXHYLK_FOUND_SIZE];
                if (wbs_get_item(&area->hits, i, x)) dlg_add_list_item(d, FIND_LIST, "", mem_get_u32(x));
            }
            dlg_set_item_redraw(d, FIND_LIST, 1);
        }
    }
    show_percent(d, area, c);
    return 1;
}

// ---- hit lines ---------------------------------------------------------------------------

int exhsdlg_draw_run(const DlgItemDraw* draw, int x, int width, int slot, const char* text, int length) {
    // `x` and `width` both count from the rectangle's left edge, so `width` is a right limit and
    // not the run's own length. In a rectangle from 10 to 300, x 20 and width 100 give a run from
    // 30 to 110; width 0 lets it reach 300. Coordinates are kept within a signed 16-bit range.
    const int left = std::min(draw->rect[0] + x, 32767);
    const int right = width > 0 ? std::min(draw->rect[0] + width, 32767) : draw->rect[2];
    const int text_w = font_slot_text_width(draw->dc, slot, text, length);
    pf::RECT fill{left, draw->rect[1], std::min(left + text_w, right), draw->rect[3]};
    pf::COLORREF back = pf::GetSysColor(draw->selected ? pf::COLOR_HIGHLIGHT : pf::COLOR_WINDOW);
    if (fill.right > fill.left) {
        pf::HBRUSH brush = pf::CreateSolidBrush(back);
        pf::FillRect(draw->dc, &fill, brush);
        pf::DeleteObject(brush);
    }
    // The text is centred in the line: with the top at 40, a line of 20, a font height of 14 and
    // an ascent of 11, the baseline is 40 + 3 + 11 = 54.
    const int line = draw->rect[3] - draw->rect[1];
    // The slot's text is drawn on its baseline.
    const int y = draw->rect[1] + (line - font_slot_line_height(slot)) / 2 + font_slot_ascent(slot);
    pf::HRGN clip = pf::CreateRectRgn(left, draw->rect[1], right, draw->rect[3]);
    // The DC works with a copy of the region, so the handle can be deleted below; selecting 0
    // takes the clipping off for the next run.
    pf::SelectClipRgn(draw->dc, clip);
    pf::SetBkMode(draw->dc, pf::TRANSPARENT);
    pf::SetTextColor(draw->dc, pf::GetSysColor(draw->selected ? pf::COLOR_HIGHLIGHTTEXT : pf::COLOR_WINDOWTEXT));
    font_slot_text_out(draw->dc, slot, left, y, text, length);
    pf::SelectClipRgn(draw->dc, 0);
    pf::DeleteObject(clip);
    // The full text width counts even when the run was clipped. The result is again relative to
    // the rectangle, ready to be the next run's `x`.
    return x + text_w;
}

// Shortens a snippet word by word from its longer side and never cuts into the match, so the
// result can still be too wide once only the match is left. `match_at` is updated to the match's
// new offset.
std::string exhsdlg_fit_snippet(pf::HDC dc, const std::string& text, int32_t* match_at, int32_t match_length,
                                int width) {
    std::string s = text;
    int32_t at = match_at ? *match_at : 0;
    auto fits = [&] { return font_slot_text_width(dc, 1, s.c_str(), static_cast<int>(s.size())) <= width; };
    // Strips blanks and punctuation at both ends, stopping at the match. Each character taken from
    // the front moves the match's offset back by one.
    auto trim = [&] {
        while (!s.empty() && at > 0 && std::strchr(" \t.,;:!?", s.front())) {
            s.erase(0, 1);
            --at;
        }
        while (!s.empty() && static_cast<int32_t>(s.size()) > at + match_length && std::strchr(" \t.,;:!?", s.back()))
            s.pop_back();
    };
    trim();
    while (!fits()) {
        // Characters before and after the match decide which side gives way; a tie takes the tail.
        // In "see the red fox jumps" with "red" at 8, 8 stand before and 10 after, so "jumps"
        // goes; then 8 against 4 drops "see" and the match moves to 4.
        const int32_t before = at, after = static_cast<int32_t>(s.size()) - at - match_length;
        if (before <= 0 && after <= 0) break;
        if (after >= before) {
            // The last word goes.
            size_t cut = s.find_last_of(' ');
            // With no space left behind the match, everything after it goes at once.
            if (cut == std::string::npos || static_cast<int32_t>(cut) < at + match_length) cut = static_cast<size_t>(at + match_length);
            s.resize(cut);
        } else {
            size_t cut = s.find(' ');
            // With no space before the match, all the text in front of it goes. `before` is above
            // 0 in this branch, so at - 1 cannot be negative.
            if (cut == std::string::npos || static_cast<int32_t>(cut) >= at) cut = static_cast<size_t>(at - 1);
            s.erase(0, cut + 1);
            at -= static_cast<int32_t>(cut + 1);
        }
        trim();
    }
    if (match_at) *match_at = at;
    return s;
}

void exhsdlg_draw_hit_line(const DlgItemDraw* draw, int x, int indent, FindArea* area) {
    // The flag keeps a nested call from drawing while a line is in progress; every path past this
    // point must reach the reset at the end.
    if (!draw || !area || area->drawing) return;
    area->drawing = 1;
    // The whole line is painted first, so a line without an entry comes out blank and the gaps
    // between runs have the right colour.
    pf::RECT line{draw->rect[0], draw->rect[1], draw->rect[2], draw->rect[3]};
    pf::HBRUSH brush = pf::CreateSolidBrush(pf::GetSysColor(draw->selected ? pf::COLOR_HIGHLIGHT : pf::COLOR_WINDOW));
    pf::FillRect(draw->dc, &line, brush);
    pf::DeleteObject(brush);
    uint8_t e[EXHYLK_FOUND_SIZE];
    // The list shows the table in its order: line n is entry n.
    const auto n = static_cast<uint32_t>(draw->item);
    if (n && wbs_get_item(&area->hits, n, e)) {
        const SfFoundPage hit = exhylk_read_entry(e);
        const std::string title = page_title(static_cast<NodeId>(hit.page));
        // With an indent the title stops 8 pixels short of the context column; without one it has
        // the whole line and no context follows.
        exhsdlg_draw_run(draw, x, indent > 0 ? indent - 8 : 0, 1, title.c_str(), static_cast<int>(title.size()));
        if (indent > 0 && hit.how != FND_HIT_KEYWORDS && hit.ordinal >= 0) {
            // The line's own entry gives the context.
            const int32_t first = hit.first, last = hit.last;
            int32_t at = -1;
            std::string context = exhylk_snippet(exhylk_entry_text(hit), first, last, kContextLength - 1, &at);
            if (at >= 0) {
                // `first` and `last` are both part of the match, hence the + 1: 40 to 44 is 5
                // characters. A snippet of 20 characters with the match at 18 leaves only 2 of
                // them.
                const int32_t length =
                    std::max(0, std::min(last - first + 1, static_cast<int32_t>(context.size()) - at));
                const int width = (draw->rect[2] - draw->rect[0]) - indent - 20;
                context = exhsdlg_fit_snippet(draw->dc, context, &at, length, width);
                // Three runs follow one another, each starting where the last ended: plain text,
                // the match in font slot 2, and plain text again.
                int cx = indent;
                cx = exhsdlg_draw_run(draw, cx, 0, 1, context.c_str(), at);
                cx = exhsdlg_draw_run(draw, cx, 0, 2, context.c_str() + at, length);
                exhsdlg_draw_run(draw, cx, 0, 1, context.c_str() + at + length,
                                 static_cast<int>(context.size()) - at - length);
            }
        }
    }
    area->drawing = 0;
}

void exhsdlg_resize_find(pf::HWND d, int dx, int dy, FindArea* area) {
    if (!area) return;
    const pf::RECT list = dlg_get_item_rect(d, FIND_LIST);
    const int min_list = 3 * exhsdlg_get_line_height(pf::GetDlgItem(d, FIND_LIST)) + 2;
    // The list keeps at least three lines. At 100 high with a minimum of 56, a dy of -60 gives 56,
    // so the change is -44, and the items below move by that and not by dy.
    const int height = std::max(static_cast<int>(list.bottom - list.top) + dy, min_list);
    const int change = height - (list.bottom - list.top);
    exhsdlg_grow_item(d, FIND_LIST, dx, change);
    for (int item : {1, 2, 6, 5}) exhsdlg_move_item(d, item, 0, change);
    // The full dx and dy are recorded, even when the list was held at its minimum, so these fields
    // follow the requested size and not the list's.
    area->last_width += dx;
    area->last_height += dy;
}

// Ties each dialog kind to its procedure; the Recent Pages messages reach exhsdlg_recent_proc
// through this.
void exhsdlg_install() {
    dlg_set_callback(EXHYLK_DIALOG_FIND, exhsdlg_find_proc);
    dlg_set_callback(EXHYLK_DIALOG_FIND_CONTEXT, exhsdlg_find_word_proc);
    dlg_set_callback(EXHYLK_DIALOG_RECENT, exhsdlg_recent_proc);
}
