// Item and list helpers of the dialog framework.  Missing items are
// ignored; list errors read as 0 and indexes are 1-based.
#include <strings.h>

#include "platform/gdi/gdi.h"
#include "platform/ui/dlg.h"
#include "shell/dlg.h"

namespace {

// The zeroed buffer leaves an empty name when the class cannot be read, so the item counts as no
// combo box. Window class names ignore case, hence strcasecmp.
bool is_combo(pf::HWND w) {
    char cls[32] = {};
    pf::GetClassName(w, cls, sizeof cls);
    return strcasecmp(cls, "combobox") == 0;
}

bool is_list(pf::HWND w) {
    char cls[32] = {};
    pf::GetClassName(w, cls, sizeof cls);
    return strcasecmp(cls, "listbox") == 0 || strcasecmp(cls, "buttonlistbox") == 0;
}

// A list-box message, or its combo-box twin for a combo box.
pf::LRESULT list_send(pf::HWND w, pf::UINT lb, pf::UINT cb, pf::WPARAM wp, pf::LPARAM lp) {
    if (is_combo(w)) return pf::SendMessage(w, cb, wp, lp);
    if (is_list(w)) return pf::SendMessage(w, lb, wp, lp);
    // An item of another class is sent nothing. LB_ERR is negative, so callers treat it like a
    // failed list message.
    return pf::LB_ERR;
}

// Corners relative to the dialog's client area are what MoveWindow expects for a child, so a
// rectangle read here can be handed back to dlg_set_item_rect unchanged.
pf::RECT client_rect_of(pf::HWND d, pf::HWND item) {
    pf::RECT r{};
    pf::GetWindowRect(item, &r);
    pf::POINT a{r.left, r.top}, b{r.right, r.bottom};
    pf::ScreenToClient(d, &a);
    pf::ScreenToClient(d, &b);
    return pf::RECT{a.x, a.y, b.x, b.y};
}

}  // namespace

void dlg_enable_item(pf::HWND d, int id, int on) {
    if (pf::HWND w = pf::GetDlgItem(d, id)) pf::EnableWindow(w, on != 0);
}

int dlg_is_item_enabled(pf::HWND d, int id) {
    pf::HWND w = pf::GetDlgItem(d, id);
    return w && pf::IsWindowEnabled(w) ? 1 : 0;
}

// Reads the item's own WS_VISIBLE bit rather than asking whether it can be seen, so an item marked
// visible counts as such even while its dialog is hidden.
int dlg_is_item_visible(pf::HWND d, int id) {
    pf::HWND w = pf::GetDlgItem(d, id);
    return w && (static_cast<pf::DWORD>(pf::GetWindowLong(w, pf::GWL_STYLE)) & pf::WS_VISIBLE) ? 1 : 0;
}

void dlg_show_item(pf::HWND d, int id, int show) {
    if (pf::HWND w = pf::GetDlgItem(d, id)) pf::ShowWindow(w, show ? pf::SW_SHOW : pf::SW_HIDE);
}

// A missing item gives an all-zero rectangle, which dlg_get_item_pos passes on as the point 0,0.
pf::RECT dlg_get_item_rect(pf::HWND d, int id) {
    pf::HWND w = pf::GetDlgItem(d, id);
    return w ? client_rect_of(d, w) : pf::RECT{};
}

pf::POINT dlg_get_item_pos(pf::HWND d, int id) {
    pf::RECT r = dlg_get_item_rect(d, id);
    return pf::POINT{r.left, r.top};
}

void dlg_set_item_rect(pf::HWND d, int id, const pf::RECT& r) {
    // MoveWindow wants a size, not a far corner: {10, 20, 110, 45} becomes 100 by 25 at 10,20.
    if (pf::HWND w = pf::GetDlgItem(d, id)) pf::MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, pf::TRUE);
}

void dlg_invalidate_item(pf::HWND d, int id, int erase) {
    if (pf::HWND w = pf::GetDlgItem(d, id)) pf::InvalidateRect(w, nullptr, erase != 0);
}

void dlg_set_item_text(pf::HWND d, int id, const char* text) { pf::SetDlgItemText(d, id, text ? text : ""); }

int dlg_get_item_text(pf::HWND d, int id, char* buffer, int size) {
    return static_cast<int>(pf::GetDlgItemText(d, id, buffer, size));
}

// As EM_SETSEL defines it, from 0 and to -1 select the whole text. The caret is scrolled into view
// afterwards, since it must follow the new selection.
void dlg_select_edit_text(pf::HWND d, int id, int from, int to) {
    pf::SendDlgItemMessage(d, id, pf::EM_SETSEL, static_cast<pf::WPARAM>(from), to);
    pf::SendDlgItemMessage(d, id, pf::EM_SCROLLCARET, 0, 0);
}

void dlg_set_item_redraw(pf::HWND d, int id, int on) {
    pf::HWND w = pf::GetDlgItem(d, id);
    if (!w) return;
    pf::SendMessage(w, pf::WM_SETREDRAW, on != 0, 0);
    // Changes made while redrawing was off were not painted, so the whole item is invalidated and
    // painted at once when it comes back on.
    if (on) {
        pf::InvalidateRect(w, nullptr, pf::TRUE);
        pf::UpdateWindow(w);
    }
}

int dlg_find_default_button(pf::HWND d) {
    for (pf::HWND c = pf::GetWindow(d, pf::GW_CHILD); c; c = pf::GetWindow(c, pf::GW_HWNDNEXT)) {
        char cls[32] = {};
        pf::GetClassName(c, cls, sizeof cls);
        pf::DWORD style = static_cast<pf::DWORD>(pf::GetWindowLong(c, pf::GWL_STYLE));
        // The button type is a number within the masked bits, not a flag. Testing the bit alone
        // would also accept an automatic check box, whose type 3 contains the bit of type 1.
        if (strcasecmp(cls, "button") == 0 && (style & pf::BS_TYPEMASK) == pf::BS_DEFPUSHBUTTON)
            return pf::GetDlgCtrlID(c);
    }
    return 0;
}

int dlg_add_list_item(pf::HWND d, int id, const char* text, uintptr_t data) {
    pf::HWND w = pf::GetDlgItem(d, id);
    if (!w) return 0;
    pf::LRESULT i = list_send(w, pf::LB_ADDSTRING, pf::CB_ADDSTRING, 0, reinterpret_cast<pf::LPARAM>(text ? text : ""));
    if (i < 0) return 0;
    // The data goes to the position the list reported, because a sorted list may not put the new
    // text last. Position 0 is returned as 1, leaving 0 free to mean failure.
    list_send(w, pf::LB_SETITEMDATA, pf::CB_SETITEMDATA, static_cast<pf::WPARAM>(i), static_cast<pf::LPARAM>(data));
    return static_cast<int>(i) + 1;
}

uintptr_t dlg_get_list_data(pf::HWND d, int id, int index) {
    pf::HWND w = pf::GetDlgItem(d, id);
    if (!w || index < 1) return 0;
    pf::LRESULT v = list_send(w, pf::LB_GETITEMDATA, pf::CB_GETITEMDATA, static_cast<pf::WPARAM>(index - 1), 0);
    // Stored data equal to LB_ERR cannot be told from an error and also reads as 0.
    return v == pf::LB_ERR ? 0 : static_cast<uintptr_t>(v);
}

int dlg_get_list_selection(pf::HWND d, int id) {
    pf::HWND w = pf::GetDlgItem(d, id);
    if (!w) return 0;
    if (is_list(w)) {
        pf::DWORD style = static_cast<pf::DWORD>(pf::GetWindowLong(w, pf::GWL_STYLE));
        // In a multiple-selection list LB_GETCURSEL reports the item with the focus, selected or
        // not. The selection is therefore counted first, and anything but exactly one selected
        // item reads as 0. If the fetch leaves sel at -1, the result is 0 too.
        if (style & (pf::LBS_MULTIPLESEL | pf::LBS_EXTENDEDSEL)) {
            if (pf::SendMessage(w, pf::LB_GETSELCOUNT, 0, 0) != 1) return 0;
            int sel = -1;
            pf::SendMessage(w, pf::LB_GETSELITEMS, 1, reinterpret_cast<pf::LPARAM>(&sel));
            return sel + 1;
        }
    }
    pf::LRESULT i = list_send(w, pf::LB_GETCURSEL, pf::CB_GETCURSEL, 0, 0);
    return i < 0 ? 0 : static_cast<int>(i) + 1;
}

// Index 0 is sent as -1, which clears the selection. LB_SETCURSEL is meant for single-selection
// lists only.
void dlg_set_list_selection(pf::HWND d, int id, int index) {
    if (pf::HWND w = pf::GetDlgItem(d, id))
        list_send(w, pf::LB_SETCURSEL, pf::CB_SETCURSEL, static_cast<pf::WPARAM>(index - 1), 0);
}

void dlg_clear_list(pf::HWND d, int id) {
    if (pf::HWND w = pf::GetDlgItem(d, id)) list_send(w, pf::LB_RESETCONTENT, pf::CB_RESETCONTENT, 0, 0);
}

// An item at {10, 20, 110, 45} is hidden at {-110, -45, -10, -20}; negating and swapping the edges
// again restores it with its size unchanged. The sign of the left edge is the only record of the
// state, so a shown item must not have a negative left edge.
void dlg_show_item_offscreen(pf::HWND d, int id, int show, int enable, int erase) {
    pf::HWND w = pf::GetDlgItem(d, id);
    if (!w) return;
    pf::RECT r = dlg_get_item_rect(d, id);
    // Hidden items sit at the mirror image of their place in negative
    // coordinates, so showing one mirrors it back.
    bool hidden = r.left < 0;
    // An item already on the wanted side is not moved, as mirroring it again would undo the state;
    // only its enabling is brought up to date.
    if ((show != 0) == !hidden) {
        pf::EnableWindow(w, show && enable);
        return;
    }
    pf::RECT m{-r.right, -r.bottom, -r.left, -r.top};
    pf::MoveWindow(w, m.left, m.top, m.right - m.left, m.bottom - m.top, erase != 0);
    // A hidden item keeps its visible style, so it is disabled to keep the keyboard from reaching
    // it off screen.
    pf::EnableWindow(w, show && enable);
    // r still holds the place the item has left, so hiding an item repaints the dialog background
    // there.
    if (erase) pf::InvalidateRect(d, &r, pf::TRUE);
}

void dlg_draw_separator(pf::HDC dc, const pf::RECT& r, int vertical) {
    constexpr int kHighlight = 20;
    // The dark line is one pixel wide on the left or top edge of r, with the light one just beside
    // it: a vertical separator at left 50 fills columns 50 and 51. The brushes belong to the
    // system and must not be deleted.
    pf::RECT dark = vertical ? pf::RECT{r.left, r.top, r.left + 1, r.bottom} : pf::RECT{r.left, r.top, r.right, r.top + 1};
    pf::RECT light = dark;
    pf::OffsetRect(&light, vertical ? 1 : 0, vertical ? 0 : 1);
    pf::FillRect(dc, &dark, pf::GetSysColorBrush(pf::COLOR_BTNSHADOW));
    pf::FillRect(dc, &light, pf::GetSysColorBrush(kHighlight));
}

void dlg_send_user1(pf::HWND d, int id, int value) {
    // The value is cut to 16 bits and sign-extended, so -1 arrives with all bits set.
    pf::SendDlgItemMessage(d, id, pf::WM_USER + 1, static_cast<pf::WPARAM>(static_cast<int16_t>(value)), 0);
}
