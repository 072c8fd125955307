// Buttons (push, default push, check box, radio button, group box, owner
// drawn) and statics (text and icon).
#include "platform/backend/vkeys.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/uiint.h"

namespace pf {
namespace {

DWORD kind_of(HWND b) { return static_cast<DWORD>(GetWindowLong(b, GWL_STYLE)) & BS_TYPEMASK; }

bool is_radio(DWORD k) { return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON; }
bool is_check(DWORD k) { return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE; }

// An auto radio button checks itself and clears the others of its group.
void check_radio(HWND b) {
    HWND dlg = GetParent(b);
    HWND c = b;
    for (int guard = 0; guard < 1000; ++guard) {
        c = GetNextDlgGroupItem(dlg, c, FALSE);
        if (!c || c == b) break;
        if (ui_is_class(c, "button") && is_radio(kind_of(c))) SendMessage(c, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    SendMessage(b, BM_SETCHECK, BST_CHECKED, 0);
}

void click(HWND b) {
    DWORD k = kind_of(b);
    CtlState& s = ui_ctl(b);
    if (k == BS_AUTOCHECKBOX) s.check = s.check ? BST_UNCHECKED : BST_CHECKED;
    else if (k == BS_AUTO3STATE) s.check = (s.check + 1) % 3;
    else if (k == BS_AUTORADIOBUTTON) check_radio(b);
    InvalidateRect(b, nullptr, TRUE);
    ui_notify(b, BN_CLICKED);
}

void paint_button(HWND b) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(b, &ps);
    RECT r;
    GetClientRect(b, &r);
    DWORD k = kind_of(b);
    if (k == BS_OWNERDRAW) {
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
    } else {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        if (k != BS_GROUPBOX && !is_radio(k) && !is_check(k)) {
            FrameRect(dc, &r, GetSysColorBrush(k == BS_DEFPUSHBUTTON ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW));
        } else if (is_radio(k) || is_check(k)) {
            RECT box{r.left, (r.top + r.bottom) / 2 - 6, r.left + 13, (r.top + r.bottom) / 2 + 7};
            FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
            FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
            if (ui_ctl(b).check) {
                RECT mark{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
                FillRect(dc, &mark, GetSysColorBrush(COLOR_WINDOWTEXT));
            }
        } else {
            RECT frame{r.left, r.top + 6, r.right, r.bottom};
            FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
        }
    }
    EndPaint(b, &ps);
}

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
        SetWindowLong(b, GWL_STYLE, static_cast<LONG>((style & ~0xFFFFu) | (wp & 0xFFFF)));
        if (lp) InvalidateRect(b, nullptr, TRUE);
        return 0;
    }
    case BM_CLICK:
        if (IsWindowEnabled(b)) click(b);
        return 0;
    case WM_LBUTTONDOWN:
        ui_ctl(b).pushed = true;
        SetCapture(b);
        if (kind_of(b) != BS_GROUPBOX) SetFocus(b);
        InvalidateRect(b, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP: {
        bool was = ui_ctl(b).pushed;
        ui_ctl(b).pushed = false;
        ReleaseCapture();
        RECT r;
        GetClientRect(b, &r);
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
        LRESULT r = DefWindowProc(b, msg, wp, lp);
        InvalidateRect(b, nullptr, TRUE);
        return r;
    }
    case WM_PAINT:
        paint_button(b);
        return 0;
    case WM_NCDESTROY:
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
