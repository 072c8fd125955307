// List boxes and combo boxes.  Both keep their items as text and data; a
// combo box shows its list in place (no drop-down window) and its text is
// the selected item's.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/backend/vkeys.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/ui/uiint.h"

namespace pf {
namespace {

DWORD style_of(HWND w) { return static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)); }

// Indices arrive unsigned, so a -1 from the sender would be a huge number; both tests together let
// through just 0 to size - 1.
bool valid(const CtlState& s, WPARAM i) { return static_cast<intptr_t>(i) >= 0 && i < s.items.size(); }

// Inserts at index (-1 = end, or sorted place with `sorted`); the index.
LRESULT insert(CtlState& s, intptr_t index, const char* text, bool sorted) {
    CtlItem item;
    item.text = text ? text : "";
    size_t at = s.items.size();
    // The sorted place is after all items that compare equal or lower, ignoring case, so
    // duplicates keep the order in which they were added. This scan relies on the items already
    // being in order.
    if (sorted) {
        at = 0;
        while (at < s.items.size() && strcasecmp(s.items[at].text.c_str(), item.text.c_str()) <= 0) ++at;
    } else if (index >= 0) {
        // An index equal to the size is allowed and appends. A larger one fails before anything
        // has changed.
        if (static_cast<size_t>(index) > s.items.size()) return LB_ERR;
        at = static_cast<size_t>(index);
    }
    s.items.insert(s.items.begin() + static_cast<long>(at), item);
    // Keeps the same item selected, not the same number: with cur 2, inserting at 1 makes it 3,
    // while inserting at 3 leaves it. A cur of -1 is below any place and stays.
    if (s.cur >= static_cast<int>(at)) ++s.cur;
    return static_cast<LRESULT>(at);
}

LRESULT find(const CtlState& s, intptr_t after, const char* text, bool exact) {
    if (!text || s.items.empty()) return LB_ERR;
    size_t n = s.items.size(), len = std::strlen(text);
    // The search begins after the given item and wraps round, so that item is tried last. With 3
    // items and after = 1 the order is 2, 0, 1. A negative or out-of-range value, or the last
    // item, starts at 0.
    size_t start = (after < 0 || static_cast<size_t>(after) >= n) ? 0 : static_cast<size_t>(after) + 1;
    for (size_t k = 0; k < n; ++k) {
        size_t i = (start + k) % n;
        const std::string& t = s.items[i].text;
        // Case is ignored both ways. Without exact only the first len bytes count, so an empty
        // text matches the first item tried.
        bool hit = exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, len) == 0;
        if (hit) return static_cast<LRESULT>(i);
    }
    return LB_ERR;
}

bool owner_drawn(HWND w) {
    return (style_of(w) & LBS_OWNERDRAWFIXED) != 0;   // CBS_OWNERDRAWFIXED has the same bit
}

// A height stored by measure() wins; otherwise the height comes from the current font and follows
// a WM_SETFONT.
int row_height(HWND w) {
    if (ui_ctl(w).item_height > 0) return ui_ctl(w).item_height;
    int avg = 0, h = 0;
    ui_font_units(ui_font_of(w), &avg, &h);
    return h;
}

// An owner-drawn list asks its parent for the row height once, as it is made.
void measure(HWND w, bool combo) {
    MEASUREITEMSTRUCT mi;
    mi.CtlType = combo ? ODT_COMBOBOX : ODT_LISTBOX;
    mi.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
    // The parent is offered the font's height and may overwrite it. SendMessage returns after the
    // parent has answered, so mi holds the reply at the next line.
    mi.itemHeight = static_cast<UINT>(row_height(w));
    SendMessage(GetParent(w), WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    // At least 1, so that row_height keeps using the stored value and rows never have zero or
    // negative height.
    ui_ctl(w).item_height = std::max(static_cast<int>(mi.itemHeight), 1);
}

void draw_item(HWND w, HDC dc, size_t i, const RECT& row, bool selected, UINT type) {
    const CtlState& s = ui_ctl(w);
    DRAWITEMSTRUCT di;
    di.CtlType = type;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
    di.itemID = static_cast<UINT>(i);
    di.itemAction = ODA_DRAWENTIRE;
    // Several rows can be selected in a multiple-selection list, but the focus mark goes only to
    // the current row, and only while the control has the focus.
    di.itemState = (selected ? ODS_SELECTED : 0) | (GetFocus() == w && static_cast<int>(i) == s.cur ? ODS_FOCUS : 0);
    di.hwndItem = w;
    di.hDC = dc;
    di.rcItem = row;
    di.itemData = s.items[i].data;
    SendMessage(GetParent(w), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

void paint(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    const CtlState& s = ui_ctl(w);
    int h = row_height(w);
    bool owner = owner_drawn(w);
    UINT type = ui_is_class(w, "combobox") ? ODT_COMBOBOX : ODT_LISTBOX;
    for (size_t i = 0; i < s.items.size(); ++i) {
        // Rows begin one pixel inside the frame, and item_at takes off the same pixel; the two
        // must change together. With a height of 16, row 2 covers 33 up to 49.
        RECT row{r.left + 1, r.top + 1 + static_cast<int>(i) * h, r.right - 1, r.top + 1 + static_cast<int>(i + 1) * h};
        // Rows lie in rising order, so the first one below the client area ends the loop.
        if (row.top >= r.bottom) break;
        // Both ways of selecting count: the single current item and the per-item flag set by
        // LB_SETSEL.
        bool selected = static_cast<int>(i) == s.cur || s.items[i].selected;
        if (owner) {
            draw_item(w, dc, i, row, selected, type);
            // The parent draws the whole row, its highlight included, so the default drawing is
            // skipped.
            continue;
        }
        if (selected) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        RECT t{row.left + 2, row.top, row.right, row.bottom};
        ui_draw_text(w, dc, s.items[i].text.c_str(), &t, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX,
                     GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    }
    EndPaint(w, &ps);
}

// Messages the two classes share, by the list-box numbers.  `handled` is
// cleared for other messages.
LRESULT common(HWND w, UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
    CtlState& s = ui_ctl(w);
    handled = true;
    switch (msg) {
    case LB_ADDSTRING:
        // Sorting is tied to the list-box class because the LBS_SORT bit has another meaning among
        // the combo-box styles.
        return insert(s, -1, reinterpret_cast<const char*>(lp), (style_of(w) & LBS_SORT) && ui_is_class(w, "listbox"));
    case LB_INSERTSTRING:
        return insert(s, static_cast<intptr_t>(wp), reinterpret_cast<const char*>(lp), false);
    case LB_DELETESTRING:
        if (!valid(s, wp)) return LB_ERR;
        s.items.erase(s.items.begin() + static_cast<long>(wp));
        // Deleting the selected item leaves no selection. Deleting one before it moves the number
        // down, so that cur 3 becomes 2 and still names the same item.
        if (s.cur == static_cast<int>(wp)) s.cur = -1;
        else if (s.cur > static_cast<int>(wp)) --s.cur;
        InvalidateRect(w, nullptr, TRUE);
        return static_cast<LRESULT>(s.items.size());
    case LB_RESETCONTENT:
        s.items.clear();
        s.cur = -1;
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case LB_GETCOUNT:
        return static_cast<LRESULT>(s.items.size());
    case LB_GETCURSEL:
        return s.cur;
    case LB_SETCURSEL:
        // -1 clears the selection, and the -1 then returned is the same value as LB_ERR. The
        // parent is not notified of selections made by message.
        if (static_cast<intptr_t>(wp) == -1) {
            s.cur = -1;
        } else {
            if (!valid(s, wp)) return LB_ERR;
            s.cur = static_cast<int>(wp);
        }
        InvalidateRect(w, nullptr, TRUE);
        return s.cur;
    case LB_GETTEXT:
        if (!valid(s, wp) || !lp) return LB_ERR;
        // Copies the terminator too, so the caller's buffer needs LB_GETTEXTLEN plus one bytes.
        // The returned length leaves the terminator out.
        std::memcpy(reinterpret_cast<char*>(lp), s.items[wp].text.c_str(), s.items[wp].text.size() + 1);
        return static_cast<LRESULT>(s.items[wp].text.size());
    case LB_GETTEXTLEN:
        return valid(s, wp) ? static_cast<LRESULT>(s.items[wp].text.size()) : LB_ERR;
    case LB_GETITEMDATA:
        // LB_ERR is -1, so an item whose data is -1 looks the same as a bad index.
        return valid(s, wp) ? static_cast<LRESULT>(s.items[wp].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(s, wp)) return LB_ERR;
        s.items[wp].data = static_cast<ULONG_PTR>(lp);
        return 0;
    case LB_FINDSTRING:
        return find(s, static_cast<intptr_t>(wp), reinterpret_cast<const char*>(lp), false);
    case LB_FINDSTRINGEXACT:
        return find(s, static_cast<intptr_t>(wp), reinterpret_cast<const char*>(lp), true);
    case WM_SETFONT:
        s.font = static_cast<HFONT>(wp);
        return 0;
    case WM_GETFONT:
        return s.font;
    case WM_PAINT:
        paint(w);
        return 0;
    case WM_NCDESTROY:
        // s refers to the state given up here and must not be used after this call.
        ui_ctl_forget(w);
        return DefWindowProc(w, msg, wp, lp);
    default:
        handled = false;
        return 0;
    }
}

// Up and down move the selection; the parent hears of the change.
bool move_selection(HWND w, WPARAM vk, UINT notify_code) {
    CtlState& s = ui_ctl(w);
    int n = static_cast<int>(s.items.size());
    if (n == 0) return false;
    int cur = s.cur;
    switch (vk) {
    // With no selection cur is -1, and both Up and Down then land on item 0.
    case VK_UP: cur = std::max(cur - 1, 0); break;
    case VK_DOWN: cur = std::min(cur + 1, n - 1); break;
    case VK_HOME: cur = 0; break;
    case VK_END: cur = n - 1; break;
    default: return false;
    }
    if (cur != s.cur) {
        s.cur = cur;
        InvalidateRect(w, nullptr, TRUE);
        if (notify_code) ui_notify(w, notify_code);
    }
    return true;
}

int item_at(HWND w, LPARAM lp) {
    // Undoes the row layout of paint(): with a height of 16, y 40 gives 39 / 16 = 2. A click below
    // the last item gives -1.
    int i = (GET_Y_LPARAM(lp) - 1) / std::max(row_height(w), 1);
    return (i >= 0 && i < static_cast<int>(ui_ctl(w).items.size())) ? i : -1;
}

// The combo box's numbers mapped onto the list box's.
UINT combo_to_list(UINT msg) {
    switch (msg) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETCURSEL: return LB_GETCURSEL;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_SETCURSEL: return LB_SETCURSEL;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    default: return 0;
    }
}

void combo_sync_text(HWND c) {
    const CtlState& s = ui_ctl(c);
    // With nothing selected the text becomes empty.
    const char* t = (s.cur >= 0 && s.cur < static_cast<int>(s.items.size())) ? s.items[static_cast<size_t>(s.cur)].text.c_str() : "";
    // The text is stored by DefWindowProc directly, without passing through the combo box's own
    // procedure.
    DefWindowProc(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t));
}

}  // namespace

LRESULT ui_listbox_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    bool handled = false;
    // The shared messages are finished here, WM_NCDESTROY among them, which is why the state is
    // looked up only after the handled test.
    LRESULT r = common(w, msg, wp, lp, handled);
    if (handled) return r;
    bool notify = style_of(w) & LBS_NOTIFY;
    CtlState& s = ui_ctl(w);
    switch (msg) {
    case WM_CREATE:
        // The height is asked for during creation, so the parent must be ready for WM_MEASUREITEM
        // before the list exists.
        if (owner_drawn(w)) measure(w, false);
        return 0;
    case WM_GETDLGCODE:
        // Claims the arrow keys, which the dialog code would otherwise use to move between
        // controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        move_selection(w, wp, notify ? LBN_SELCHANGE : 0);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(w);
        int i = item_at(w, lp);
        // Only a real change is reported. On a double click that lands on a new item the parent
        // hears LBN_SELCHANGE first and LBN_DBLCLK after it, with cur already set.
        if (i >= 0 && i != s.cur) {
            s.cur = i;
            InvalidateRect(w, nullptr, TRUE);
            if (notify) ui_notify(w, LBN_SELCHANGE);
        }
        if (msg == WM_LBUTTONDBLCLK && i >= 0 && notify) ui_notify(w, LBN_DBLCLK);
        return 0;
    }
    case LB_GETSEL:
        if (!valid(s, wp)) return LB_ERR;
        // Multiple-selection lists answer from the item's own flag, the others from the current
        // item.
        return (style_of(w) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) ? s.items[wp].selected : static_cast<int>(wp) == s.cur;
    case LB_SETSEL: {
        // In this message the index is in lp and the on or off value in wp. -1 addresses all
        // items; an index out of range matches none, changes nothing and returns LB_ERR.
        intptr_t i = static_cast<intptr_t>(lp);
        for (size_t k = 0; k < s.items.size(); ++k)
            if (i == -1 || static_cast<intptr_t>(k) == i) s.items[k].selected = wp != 0;
        InvalidateRect(w, nullptr, TRUE);
        return (i == -1 || valid(s, static_cast<WPARAM>(i))) ? 0 : LB_ERR;
    }
    case LB_GETSELCOUNT:
        if (!(style_of(w) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) return LB_ERR;
        return std::count_if(s.items.begin(), s.items.end(), [](const CtlItem& it) { return it.selected; });
    case LB_GETSELITEMS: {
        if (!(style_of(w) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) || !lp) return LB_ERR;
        auto* out = reinterpret_cast<int*>(lp);
        int n = 0;
        // wp is the number of ints the caller's array can hold. The indices come out in rising
        // order, and the return value says how many were written.
        for (size_t k = 0; k < s.items.size() && n < static_cast<int>(wp); ++k)
            if (s.items[k].selected) out[n++] = static_cast<int>(k);
        return n;
    }
    case WM_SETFOCUS:
        if (notify) ui_notify(w, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (notify) ui_notify(w, LBN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProc(w, msg, wp, lp);
    }
}

LRESULT ui_combobox_proc(HWND c, UINT msg, WPARAM wp, LPARAM lp) {
    if (UINT lm = combo_to_list(msg)) {
        bool handled = false;
        LRESULT r = common(c, lm, wp, lp, handled);
        // These three can change which item is selected, so the text is brought into line. Adding
        // or inserting only shifts the number of the selected item, and its text stays right.
        if (msg == CB_SETCURSEL || msg == CB_RESETCONTENT || msg == CB_DELETESTRING) combo_sync_text(c);
        return r;
    }
    bool handled = false;
    // Only these four go through under their own numbers. All others are passed as 0, which
    // common() leaves unhandled, so that a list-box number sent to a combo box has no effect on
    // its items.
    LRESULT r = common(c, msg == WM_SETFONT || msg == WM_GETFONT || msg == WM_PAINT || msg == WM_NCDESTROY ? msg : 0,
                       wp, lp, handled);
    if (handled) return r;
    switch (msg) {
    case WM_CREATE:
        if (owner_drawn(c)) measure(c, true);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        // CBN_SELCHANGE goes out inside move_selection, before the text is updated. A handler
        // should therefore find the choice through CB_GETCURSEL and not through the window text.
        if (move_selection(c, wp, CBN_SELCHANGE)) combo_sync_text(c);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(c);
        return 0;
    default:
        return DefWindowProc(c, msg, wp, lp);
    }
}

LRESULT ui_scrollbar_proc(HWND sb, UINT msg, WPARAM wp, LPARAM lp) {
    CtlState& s = ui_ctl(sb);
    bool vert = static_cast<DWORD>(GetWindowLong(sb, GWL_STYLE)) & SBS_VERT;
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case SBM_SETPOS: {
        int old = s.pos;
        // std::clamp needs its low bound not above the high one. The inner max sees to that: a
        // range of 5 to 0 is treated as 5 to 5.
        s.pos = std::clamp(static_cast<int>(wp), s.min, std::max(s.min, s.max));
        if (lp) InvalidateRect(sb, nullptr, TRUE);
        return old;
    }
    case SBM_GETPOS:
        return s.pos;
    case SBM_SETRANGE:
        s.min = static_cast<int>(wp);
        s.max = static_cast<int>(lp);
        // A new range may leave the old position outside it, so the position is pulled in: 80
        // becomes 50 when the range shrinks to 0 to 50.
        s.pos = std::clamp(s.pos, s.min, std::max(s.min, s.max));
        return 0;
    case SBM_GETRANGE:
        if (wp) *reinterpret_cast<int*>(wp) = s.min;
        if (lp) *reinterpret_cast<int*>(lp) = s.max;
        return 0;
    case WM_KEYDOWN: {
        // -1 means "no scroll key", since SB_LINEUP is 0 and so a valid code.
        int code = -1;
        if (wp == VK_UP || wp == VK_LEFT) code = SB_LINEUP;
        else if (wp == VK_DOWN || wp == VK_RIGHT) code = SB_LINEDOWN;
        else if (wp == VK_PRIOR) code = SB_PAGEUP;
        else if (wp == VK_NEXT) code = SB_PAGEDOWN;
        else if (wp == VK_HOME) code = SB_TOP;
        else if (wp == VK_END) code = SB_BOTTOM;
        // The bar does not move itself. The parent gets the request, with the bar's handle in lp,
        // and has to answer with SBM_SETPOS for the position to change. The style picks the
        // message; both pairs of arrow keys work either way.
        if (code >= 0) SendMessage(GetParent(sb), vert ? WM_VSCROLL : WM_HSCROLL, static_cast<WPARAM>(code), sb);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(sb, &ps);
        RECT r;
        GetClientRect(sb, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
        EndPaint(sb, &ps);
        return 0;
    }
    case WM_NCDESTROY:
        ui_ctl_forget(sb);
        return DefWindowProc(sb, msg, wp, lp);
    default:
        return DefWindowProc(sb, msg, wp, lp);
    }
}

}  // namespace pf
