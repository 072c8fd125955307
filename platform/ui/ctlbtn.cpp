// Buttons (push, default push, check box, radio button, group box, owner
// drawn) and statics (text and icon).
#include <algorithm>
#include <string>

#include "platform/backend/vkeys.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/ui/uiint.h"

namespace pf {
namespace {

// The kind is a number held in the low bits of the style, not a set of flags, so callers compare
// it with == after masking. It is read from the window each time, which lets a BM_SETSTYLE take
// effect at the next paint or click.
DWORD kind_of(HWND b) { return static_cast<DWORD>(GetWindowLong(b, GWL_STYLE)) & BS_TYPEMASK; }

bool is_radio(DWORD k) { return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON; }
bool is_check(DWORD k) { return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE; }

// An auto radio button checks itself and clears the others of its group.
void check_radio(HWND b) {
    // The walk starts at b and goes round its dialog group, so coming back to b means that every
    // other member has been seen. The count of 1000 ends the loop should the walk never return to
    // b. Members that are not radio buttons are passed over, and the marks change through
    // BM_SETCHECK so that each button also repaints itself.
    HWND dlg = GetParent(b);
    HWND c = b;
    for (int guard = 0; guard < 1000; ++guard) {
        c = GetNextDlgGroupItem(dlg, c, FALSE);
        if (!c || c == b) break;
        if (ui_is_class(c, "button") && is_radio(kind_of(c))) SendMessage(c, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    SendMessage(b, BM_SETCHECK, BST_CHECKED, 0);
}

// Shared end of a mouse click, a space and BM_CLICK. Only the auto kinds change their own mark
// here; a plain check box or radio button just reports the click and keeps its state until someone
// sends BM_SETCHECK.
void click(HWND b) {
    DWORD k = kind_of(b);
    CtlState& s = ui_ctl(b);
    // Any non-zero state goes back to unchecked. The three-state kind below steps 0, 1, 2 and then
    // 0 again.
    if (k == BS_AUTOCHECKBOX) s.check = s.check ? BST_UNCHECKED : BST_CHECKED;
    else if (k == BS_AUTO3STATE) s.check = (s.check + 1) % 3;
    else if (k == BS_AUTORADIOBUTTON) check_radio(b);
    InvalidateRect(b, nullptr, TRUE);
    // The parent is told last, so a handler that asks for BM_GETCHECK gets the new state.
    ui_notify(b, BN_CLICKED);
}

COLORREF text_colour(HWND w) { return GetSysColor(IsWindowEnabled(w) ? COLOR_BTNTEXT : COLOR_GRAYTEXT); }

void fill(HDC dc, const RECT& r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

// A raised (or, pushed, sunken) edge: light above and left, dark below
// and right.
void edge(HDC dc, const RECT& r, bool sunken) {
    // Sunken is the same drawing with the two colours swapped.
    int light = sunken ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT, dark = sunken ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW;
    fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, light);
    fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, light);
    // The dark sides are painted after the light ones and so own the top right and bottom left
    // corner pixels. RECT excludes its right and bottom, hence the - 1.
    fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, dark);
    fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, dark);
}

// Leaves the whole look to the parent. SendMessage returns only when the parent has drawn, so the
// structure can live on the stack and the DC is still open while it is used.
void draw_owner(HWND b, HDC dc, const RECT& r) {
    DRAWITEMSTRUCT di;
    di.CtlType = ODT_BUTTON;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(b));
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = (ui_ctl(b).pushed ? ODS_SELECTED : 0) | (GetFocus() == b ? ODS_FOCUS : 0) |
                   (IsWindowEnabled(b) ? 0 : ODS_DISABLED);
    di.hwndItem = b;
    di.hDC = dc;
    di.rcItem = r;
    SendMessage(GetParent(b), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

// Also the fallback for kinds that paint_button doesn't single out. r is taken by value because
// the default button's frame shrinks it by one pixel on each side, and the edge, text and focus
// frame must then fit inside.
void draw_push(HWND b, HDC dc, RECT r, DWORD k) {
    fill(dc, r, COLOR_BTNFACE);
    if (k == BS_DEFPUSHBUTTON) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    edge(dc, r, ui_ctl(b).pushed);
    std::string text = ui_text_of(b);
    RECT t = r;
    // The text shifts by one pixel down and right with the sunken edge, which gives the pressed
    // look.
    if (ui_ctl(b).pushed) OffsetRect(&t, 1, 1);
    ui_draw_text(b, dc, text.c_str(), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, text_colour(b));
    if (GetFocus() == b) {
        RECT f{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        FrameRect(dc, &f, GetSysColorBrush(COLOR_BTNSHADOW));
    }
}

void draw_check(HWND b, HDC dc, const RECT& r, DWORD k) {
    fill(dc, r, COLOR_BTNFACE);
    // The box is 13 by 13 pixels, centred on the height. With a client area 20 high, mid is 10,
    // the box runs from 4 to 17 and the mark, inset by 3, from 7 to 14.
    int mid = (r.top + r.bottom) / 2;
    RECT box{r.left, mid - 6, r.left + 13, mid + 7};
    fill(dc, box, COLOR_WINDOW);
    FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    // Any non-zero state gets the mark, so states 1 and 2 are drawn alike.
    if (ui_ctl(b).check) {
        RECT mark{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
        if (is_radio(k)) {
            HGDIOBJ old_brush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOWTEXT));
            HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
            Ellipse(dc, mark.left, mark.top, mark.right + 1, mark.bottom + 1);
            // The DC gets its earlier pen and brush back before the text is drawn and the paint
            // ends.
            SelectObject(dc, old_pen);
            SelectObject(dc, old_brush);
        } else {
            fill(dc, mark, COLOR_WINDOWTEXT);
        }
    }
    std::string text = ui_text_of(b);
    RECT t{box.right + 4, r.top, r.right, r.bottom};
    ui_draw_text(b, dc, text.c_str(), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE, text_colour(b));
    if (GetFocus() == b) {
        RECT f{t.left - 1, mid - 8, r.right, mid + 8};
        FrameRect(dc, &f, GetSysColorBrush(COLOR_BTNSHADOW));
    }
}

void draw_group(HWND b, HDC dc, const RECT& r) {
    // The frame starts 6 pixels down so that its top line runs behind the caption. The order
    // matters: frame first, then a gap cleared in it, then the text in the gap.
    RECT frame{r.left, r.top + 6, r.right, r.bottom};
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
    std::string text = ui_text_of(b);
    if (text.empty()) return;
    RECT t{r.left + 8, r.top, r.right - 8, r.top + 14};
    RECT need = t;
    // DT_CALCRECT draws nothing and only sets need to the size of the text, which is why the
    // colour can be 0. If need comes back as 8 to 50, the gap is cleared from 6 to 52.
    ui_draw_text(b, dc, text.c_str(), &need, DT_LEFT | DT_SINGLELINE | DT_CALCRECT, 0);
    RECT gap{need.left - 2, r.top, need.right + 2, r.top + 12};
    fill(dc, gap, COLOR_BTNFACE);
    ui_draw_text(b, dc, text.c_str(), &t, DT_LEFT | DT_SINGLELINE, text_colour(b));
}

void paint_button(HWND b) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(b, &ps);
    RECT r;
    GetClientRect(b, &r);
    // The kinds are tested from special to general, and draw_push takes whatever is left. All
    // drawing has to stay between BeginPaint and EndPaint.
    DWORD k = kind_of(b);
    if (k == BS_OWNERDRAW) draw_owner(b, dc, r);
    else if (k == BS_GROUPBOX) draw_group(b, dc, r);
    else if (is_radio(k) || is_check(k)) draw_check(b, dc, r, k);
    else draw_push(b, dc, r, k);
    EndPaint(b, &ps);
}

// The standard icons as the player's alerts show them: a coloured disc
// with its sign.
void draw_icon(HWND s, HDC dc, HICON icon, const RECT& area) {
    struct Look {
        HICON id;
        COLORREF disc, ink;
        const char* sign;
    };
    static const Look looks[] = {{32513, RGB(200, 0, 0), RGB(255, 255, 255), "X"},
                                 {32514, RGB(0, 64, 200), RGB(255, 255, 255), "?"},
                                 {32515, RGB(240, 200, 0), RGB(0, 0, 0), "!"},
                                 {32516, RGB(0, 64, 200), RGB(255, 255, 255), "i"}};
    // The disc is at most 32 pixels wide and shrinks to the smaller side of the area: 40 by 20
    // gives 20. Right and bottom serve as width and height because a client rectangle starts at 0,
    // 0.
    int side = std::min({32, static_cast<int>(area.right), static_cast<int>(area.bottom)});
    for (const Look& l : looks) {
        // An icon that is not in the table draws nothing and leaves just the background.
        if (l.id != icon) continue;
        HBRUSH brush = CreateSolidBrush(l.disc);
        HGDIOBJ old_brush = SelectObject(dc, brush);
        HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
        Ellipse(dc, 0, 0, side, side);
        SelectObject(dc, old_pen);
        // The brush must be out of the DC before it is deleted, since GDI does not delete an
        // object that is still selected.
        SelectObject(dc, old_brush);
        DeleteObject(brush);
        RECT t{0, 0, side, side};
        ui_draw_text(s, dc, l.sign, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, l.ink);
    }
}

// Tells the dialog code how to treat the button: which one is the default, which could become it,
// and which are radio buttons. A group box answers as a static, as it takes no input.
UINT button_code(HWND b) {
    DWORD k = kind_of(b);
    if (k == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (k == BS_PUSHBUTTON || k == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (is_radio(k)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
    if (k == BS_GROUPBOX) return DLGC_STATIC;
    return DLGC_BUTTON;
}

}  // namespace

LRESULT ui_button_proc(HWND b, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_GETDLGCODE:
        return button_code(b);
    case BM_GETCHECK:
        return ui_ctl(b).check;
    case BM_SETCHECK:
        // Only the low two bits are kept, so the check state can't spill into the BST_PUSHED and
        // BST_FOCUS bits that BM_GETSTATE adds.
        ui_ctl(b).check = static_cast<UINT>(wp) & 3;
        InvalidateRect(b, nullptr, TRUE);
        return 0;
    case BM_GETSTATE:
        return ui_ctl(b).check | (ui_ctl(b).pushed ? BST_PUSHED : 0) | (GetFocus() == b ? BST_FOCUS : 0);
    case BM_SETSTATE:
        ui_ctl(b).pushed = wp != 0;
        InvalidateRect(b, nullptr, TRUE);
        return 0;
    case BM_SETSTYLE: {
        DWORD style = static_cast<DWORD>(GetWindowLong(b, GWL_STYLE));
        // Only the low word, which holds the button styles, is replaced; the window styles in the
        // high word stay. Style 0x50010000 with wp 1 becomes 0x50010001.
        SetWindowLong(b, GWL_STYLE, static_cast<LONG>((style & ~0xFFFFu) | (wp & 0xFFFF)));
        if (lp) InvalidateRect(b, nullptr, TRUE);
        return 0;
    }
    case BM_CLICK:
        if (IsWindowEnabled(b)) click(b);
        return 0;
    case WM_LBUTTONDOWN:
        ui_ctl(b).pushed = true;
        // With the capture, the button-up arrives here even when the pointer has left the button,
        // so pushed gets cleared.
        SetCapture(b);
        if (kind_of(b) != BS_GROUPBOX) SetFocus(b);
        InvalidateRect(b, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP: {
        // A click needs both a press that began here and a release inside the client area. The
        // pushed state and the capture are given up before click(), because the parent's handler
        // may open another window or destroy this one.
        bool was = ui_ctl(b).pushed;
        ui_ctl(b).pushed = false;
        ReleaseCapture();
        RECT r;
        GetClientRect(b, &r);
        // The coordinates are signed: with the capture held, a release to the left of or above the
        // button gives negative values.
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (was && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) click(b);
        return 0;
    }
    case WM_CHAR:
        if (wp == ' ' && kind_of(b) != BS_GROUPBOX) click(b);
        return 0;
    case WM_SETFONT:
        ui_ctl(b).font = static_cast<HFONT>(wp);
        return 0;
    case WM_GETFONT:
        return ui_ctl(b).font;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(b, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
    case WM_SETTEXT: {
        // The default handling goes first so that the repaint shows the new text or state.
        LRESULT r = DefWindowProc(b, msg, wp, lp);
        InvalidateRect(b, nullptr, TRUE);
        return r;
    }
    case WM_PAINT:
        paint_button(b);
        return 0;
    case WM_NCDESTROY:
        // WM_NCDESTROY is the last message a window gets, so no later case will need the control's
        // state.
        ui_ctl_forget(b);
        return DefWindowProc(b, msg, wp, lp);
    default:
        return DefWindowProc(b, msg, wp, lp);
    }
}

LRESULT ui_static_proc(HWND s, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case STM_SETICON: {
        // The previous icon goes back to the sender. Nothing here destroys an icon, so its
        // lifetime stays with whoever set it.
        HICON old = ui_ctl(s).icon;
        ui_ctl(s).icon = static_cast<HICON>(wp);
        InvalidateRect(s, nullptr, TRUE);
        return old;
    }
    case STM_GETICON:
        return ui_ctl(s).icon;
    case WM_SETFONT:
        ui_ctl(s).font = static_cast<HFONT>(wp);
        return 0;
    case WM_GETFONT:
        return ui_ctl(s).font;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(s, msg, wp, lp);
        InvalidateRect(s, nullptr, TRUE);
        return r;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(s, &ps);
        RECT r;
        GetClientRect(s, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        DWORD style = static_cast<DWORD>(GetWindowLong(s, GWL_STYLE));
        // The type is a number, not flags: SS_CENTER is 1, SS_RIGHT is 2 and SS_ICON is 3, so
        // testing single bits would take an icon for centred text. Types not named here are drawn
        // as left-aligned text.
        if ((style & SS_TYPEMASK) == SS_ICON) {
            draw_icon(s, dc, ui_ctl(s).icon, r);
        } else {
            UINT align = (style & SS_TYPEMASK) == SS_CENTER ? DT_CENTER : (style & SS_TYPEMASK) == SS_RIGHT ? DT_RIGHT : DT_LEFT;
            std::string text = ui_text_of(s);
            ui_draw_text(s, dc, text.c_str(), &r, align | DT_WORDBREAK | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0),
                         text_colour(s));
        }
        EndPaint(s, &ps);
        return 0;
    }
    case WM_NCDESTROY:
        ui_ctl_forget(s);
        return DefWindowProc(s, msg, wp, lp);
    default:
        return DefWindowProc(s, msg, wp, lp);
    }
}

}  // namespace pf
