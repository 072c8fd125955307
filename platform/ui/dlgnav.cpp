// Keyboard navigation of dialogs (IsDialogMessage) and item access.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backend/vkeys.h"
#include "platform/ui/uiint.h"

namespace pf {
namespace {

// Turns keystrokes in a dialog into focus moves, button clicks and WM_COMMAND messages, and reads
// or writes controls by their id. IsDialogMessage is the way in for keys: it asks the target
// control through WM_GETDLGCODE which keys it keeps, then hands keys to handle_key and characters
// to do_mnemonic; what neither takes is translated and dispatched. Tab and arrow moves follow the
// order of the dialog's direct children together with their WS_TABSTOP and WS_GROUP styles. The
// child list is read anew for each search, so no order is remembered between calls.
std::vector<HWND> children(HWND dlg) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
}

DWORD style_of(HWND w) { return static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)); }

// The control's own style decides, so that navigation works out the same
// before the dialog is first shown.
bool usable(HWND w) {
    DWORD style = style_of(w);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// With a message the control can judge that very key, since wParam carries the key and lParam the
// MSG; with null it can only report its general kind. No control gives 0, which claims no keys.
UINT dlg_code(HWND ctl, const MSG* m) {
    return ctl ? static_cast<UINT>(SendMessage(ctl, WM_GETDLGCODE, m ? m->wParam : 0,
                                               reinterpret_cast<LPARAM>(m)))
               : 0;
}

// Moves the focus to a control; an edit gets all its text selected, as a
// person tabbing into a field expects.
void focus_control(HWND dlg, HWND ctl) {
    if (!ctl) return;
    SetFocus(ctl);
    if (DlgState* s = ui_dialog(dlg)) s->last_focus = ctl;
    // The range 0 to -1 stands for the whole text; controls that do not report DLGC_HASSETSEL are
    // not sent it.
    if (dlg_code(ctl, nullptr) & DLGC_HASSETSEL) SendMessage(ctl, EM_SETSEL, 0, -1);
}

// The control a focused window belongs to (the dialog's direct child).
HWND direct_child(HWND dlg, HWND w) {
    while (w && GetParent(w) != dlg) w = GetParent(w);
    // Zero comes back when w lies outside the dialog or is the dialog itself; a window nested in a
    // control gives that control.
    return w;
}

// The '&'-marked letter of a text, lower case, or 0.
int mnemonic_of(const std::string& text) {
    // Stopping one short of the end keeps text[i + 1] in range, so a single '&' at the very end
    // marks nothing. In "Save && E&xit" the doubled '&' is stepped over and the result is 'x'.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return std::tolower(static_cast<unsigned char>(text[i + 1]));
    }
    return 0;
}

std::string text_of(HWND w) {
    char buf[256] = {};
    GetWindowText(w, buf, sizeof buf);
    return buf;
}

// A control whose mnemonic is ch, searched from after the focus round to it.
bool do_mnemonic(HWND dlg, int ch) {
    ch = std::tolower(ch);
    std::vector<HWND> list = children(dlg);
    // A text without a mnemonic yields 0, so a ch of 0 would match the first such control.
    if (list.empty() || ch == 0) return false;
    HWND focus = direct_child(dlg, GetFocus());
    // With the focus on child 2 of 5 the search visits 3, 4, 0, 1, 2, so another control with the
    // same letter comes before the focused one. Without a focused child it starts at 0.
    size_t start = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == focus) start = i + 1;
    for (size_t n = 0; n < list.size(); ++n) {
        HWND c = list[(start + n) % list.size()];
        if (!usable(c) || mnemonic_of(text_of(c)) != ch) continue;
        UINT code = dlg_code(c, nullptr);
        bool group_box = ui_is_class(c, "button") && (style_of(c) & BS_TYPEMASK) == BS_GROUPBOX;
        if ((code & DLGC_STATIC) || group_box) {
            // A label hands the focus to the control after it.
            for (HWND next = GetWindow(c, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT)) {
                if (usable(next) && !(dlg_code(next, nullptr) & DLGC_STATIC)) {
                    focus_control(dlg, next);
                    break;
                }
            }
            // The letter counts as used even if no control after the label could take the focus.
            return true;
        }
        // Push buttons are clicked without moving the focus here; other buttons take the focus and
        // are then clicked, and the rest, such as an edit, just take the focus.
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            SendMessage(c, BM_CLICK, 0, 0);
        } else {
            focus_control(dlg, c);
            if (code & (DLGC_BUTTON | DLGC_RADIOBUTTON)) SendMessage(c, BM_CLICK, 0, 0);
        }
        return true;
    }
    return false;
}

// Enter: the focused push button, else the default button.
void press_default(HWND dlg) {
    HWND focus = direct_child(dlg, GetFocus());
    int id = 0;
    if (focus && (dlg_code(focus, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        id = GetDlgCtrlID(focus);
    } else {
        LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
        // The answer holds the id in its low word and the DC_HASDEFID mark in its high word;
        // without the mark Enter means IDOK.
        id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
    }
    HWND button = GetDlgItem(dlg, id);
    // A disabled button swallows Enter, but an id with no control behind it still sends its
    // command, with a zero handle.
    if (button && !IsWindowEnabled(button)) return;
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), button);
}

bool handle_key(HWND dlg, MSG* m, UINT code) {
    bool shift = GetKeyState(VK_SHIFT) & 0x8000;
    HWND focus = direct_child(dlg, m->hwnd == dlg ? GetFocus() : m->hwnd);
    switch (m->wParam) {
    case VK_TAB:
        // False makes IsDialogMessage dispatch the key, so the control gets its Tab.
        if (code & DLGC_WANTTAB) return false;
        focus_control(dlg, GetNextDlgTabItem(dlg, focus, shift));
        return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (code & DLGC_WANTARROWS) return false;
        HWND next = GetNextDlgGroupItem(dlg, focus, m->wParam == VK_LEFT || m->wParam == VK_UP);
        // When no other control of the group is usable, next equals focus and nothing is clicked
        // again.
        if (next && next != focus) {
            focus_control(dlg, next);
            if (dlg_code(next, nullptr) & DLGC_RADIOBUTTON) SendMessage(next, BM_CLICK, 0, 0);
        }
        return true;
    }
    case VK_RETURN:
        press_default(dlg);
        return true;
    case VK_ESCAPE:
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), GetDlgItem(dlg, IDCANCEL));
        return true;
    default:
        return false;
    }
}

}  // namespace

BOOL IsDialogMessage(HWND dlg, MSG* m) {
    if (!m || !IsWindow(dlg) || (m->hwnd != dlg && !IsChild(dlg, m->hwnd))) return FALSE;
    UINT code = m->hwnd != dlg ? dlg_code(m->hwnd, m) : 0;
    bool handled = false;
    switch (m->message) {
    case WM_KEYDOWN:
        if (!(code & DLGC_WANTALLKEYS)) handled = handle_key(dlg, m, code);
        break;
    case WM_CHAR:
        // A control that takes characters gets them untouched; elsewhere a plain letter works as a
        // mnemonic without Alt.
        if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
        // Tab, Enter and Esc were handled as keys; their characters go nowhere.
        if (m->wParam == '\t' || m->wParam == '\r' || m->wParam == 27) handled = true;
        else handled = do_mnemonic(dlg, static_cast<int>(m->wParam));
        break;
    case WM_SYSCHAR:
        handled = do_mnemonic(dlg, static_cast<int>(m->wParam));
        break;
    default:
        break;
    }
    if (!handled) {
        TranslateMessage(m);
        DispatchMessage(m);
    }
    // TRUE even when the message was merely passed on: it was dispatched above, so a caller
    // dispatching it again would deliver it twice.
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    std::vector<HWND> tabs;
    for (HWND c : children(dlg))
        if (usable(c) && (style_of(c) & WS_TABSTOP)) tabs.push_back(c);
    if (tabs.empty()) return 0;
    ctl = direct_child(dlg, ctl);
    std::vector<HWND> all = children(dlg);
    // Position of ctl among all children, so a control without a tab stop
    // still moves on from where it is.
    int at = -1;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == ctl) at = static_cast<int>(i);
    if (at < 0) return previous ? tabs.back() : tabs.front();
    int n = static_cast<int>(all.size());
    for (int step = 1; step <= n; ++step) {
        // Adding n after the first remainder keeps the index from going negative: from child 0 of
        // 4 backwards, -1 becomes 3. The last step comes back to ctl itself.
        HWND c = all[static_cast<size_t>(((at + (previous ? -step : step)) % n + n) % n)];
        if (usable(c) && (style_of(c) & WS_TABSTOP)) return c;
    }
    return ctl;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
    std::vector<HWND> all = children(dlg);
    ctl = direct_child(dlg, ctl);
    int at = -1;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == ctl) at = static_cast<int>(i);
    if (at < 0) return 0;
    // The group runs from the last WS_GROUP at or before ctl to the next one.
    int first = at;
    while (first > 0 && !(style_of(all[static_cast<size_t>(first)]) & WS_GROUP)) --first;
    int last = at;
    while (last + 1 < static_cast<int>(all.size()) && !(style_of(all[static_cast<size_t>(last + 1)]) & WS_GROUP))
        ++last;
    int n = last - first + 1;
    // The walk wraps inside the group. With the group at 1 to 3 and ctl at 3, one step forward
    // gives 1 + (2 + 1) % 3 = 1.
    for (int step = 1; step < n; ++step) {
        int i = first + ((at - first + (previous ? -step : step)) % n + n) % n;
        if (usable(all[static_cast<size_t>(i)])) return all[static_cast<size_t>(i)];
    }
    return ctl;
}

BOOL SetDlgItemText(HWND dlg, int id, const char* text) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowText(c, text) : FALSE;
}

UINT GetDlgItemText(HWND dlg, int id, char* buf, int size) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) {
        // A missing item still leaves an empty string, so the caller's buffer can be read either
        // way.
        if (buf && size > 0) buf[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(c, buf, size));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed) {
    char buf[16];
    if (is_signed) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    else std::snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemText(dlg, id, buf);
}

UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL is_signed) {
    char buf[32] = {};
    GetDlgItemText(dlg, id, buf, sizeof buf);
    char* end = nullptr;
    long long v = std::strtoll(buf, &end, 10);
    // The whole text must be a number: "12" gives 12, while "12a" and an empty field give 0 with
    // ok false, which is how a failure differs from a real 0.
    bool good = end != buf && *end == 0 && (is_signed || v >= 0);
    if (ok) *ok = good;
    return good ? static_cast<UINT>(v) : 0;
}

LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessage(c, msg, wp, lp) : 0;
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    return SendDlgItemMessage(dlg, id, BM_SETCHECK, check, 0), GetDlgItem(dlg, id) != 0;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    return static_cast<UINT>(SendDlgItemMessage(dlg, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
    // Both ends belong to the range; a check outside it clears every button in it.
    for (int id = first; id <= last; ++id) CheckDlgButton(dlg, id, id == check ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

}  // namespace pf
