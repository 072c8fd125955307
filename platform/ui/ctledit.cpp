// Edit controls, single and multi-line: the text is the window's text; the
// selection runs from sel_start to sel_end (the caret), in bytes.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/backend/vkeys.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/ui/uiint.h"

namespace pf {
namespace {

DWORD style_of(HWND e) { return static_cast<DWORD>(GetWindowLong(e, GWL_STYLE)); }

// Returns a copy, so callers can edit it freely. The buffer has one byte more than the length for
// the terminator, and the resize then drops that byte and anything after the first NUL.
std::string text_of(HWND e) {
    int n = GetWindowTextLength(e);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    GetWindowText(e, s.data(), n + 1);
    s.resize(std::strlen(s.c_str()));
    return s;
}

// Brings both ends into 0 to n before they are used as offsets into the text. Their order is left
// alone: sel_start may be the larger one when the selection was made towards the left.
void clamp_sel(HWND e, CtlState& s) {
    int n = GetWindowTextLength(e);
    s.sel_start = std::clamp(s.sel_start, 0, n);
    s.sel_end = std::clamp(s.sel_end, 0, n);
}

// Replaces the selection; the caret ends after the new text.  Text beyond
// the limit is cut (EN_MAXTEXT).
void replace_sel(HWND e, const std::string& with, bool notify) {
    CtlState& s = ui_ctl(e);
    clamp_sel(e, s);
    std::string t = text_of(e);
    int a = std::min(s.sel_start, s.sel_end), b = std::max(s.sel_start, s.sel_end);
    std::string add = with;
    // Room is the limit less the text that stays. With a limit of 10, 8 bytes of text and 3
    // selected, 5 stay and 5 may be added. It turns negative when the text is already over the
    // limit, and then nothing is added, though the selection is still removed.
    int room = s.limit - (static_cast<int>(t.size()) - (b - a));
    if (room < static_cast<int>(add.size())) {
        add.resize(static_cast<size_t>(std::max(room, 0)));
        if (notify) ui_notify(e, EN_MAXTEXT);
    }
    t.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), add);
    // Goes straight to DefWindowProc. Sending WM_SETTEXT to the control would run its own case,
    // which puts the caret at 0 and notifies by itself.
    DefWindowProc(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
    s.sel_start = s.sel_end = a + static_cast<int>(add.size());
    InvalidateRect(e, nullptr, TRUE);
    // The caret is already in place when the parent hears of the change. Nothing is sent if
    // nothing was removed or added, such as for Delete at the end of the text.
    if (notify && (b > a || !add.empty())) ui_notify(e, EN_CHANGE);
}

// Counts newlines, not the rows that word wrap makes on screen; empty text is one line.
int line_count(const std::string& t) { return 1 + static_cast<int>(std::count(t.begin(), t.end(), '\n')); }

int line_index(const std::string& t, int line) {
    int at = 0;
    for (int i = 0; i < line; ++i) {
        size_t nl = t.find('\n', static_cast<size_t>(at));
        if (nl == std::string::npos) return -1;
        at = static_cast<int>(nl) + 1;
    }
    return at;
}

int line_length_at(const std::string& t, int index) {
    // Searches back from the byte before index, so that an index at a line's start or on its
    // newline finds the right line. For index 5 in "ab\r\ncd" the newline at 3 is found, the line
    // starts at 4 and its length is 2. Index 0 is set apart because rfind would otherwise accept a
    // newline at 0 itself.
    size_t start = t.rfind('\n', index > 0 ? static_cast<size_t>(index - 1) : 0);
    start = (index == 0 || start == std::string::npos) ? 0 : start + 1;
    // Stopping at '\r' as well keeps the line ending out of the length.
    size_t end = t.find_first_of("\r\n", start);
    return static_cast<int>((end == std::string::npos ? t.size() : end) - start);
}

void key_down(HWND e, WPARAM vk) {
    CtlState& s = ui_ctl(e);
    clamp_sel(e, s);
    int n = GetWindowTextLength(e);
    bool shift = GetKeyState(VK_SHIFT) & 0x8000;
    // sel_end is the moving end and sel_start the anchor. From 4, Shift and Left twice leave start
    // 4 and end 2; without Shift both ends go to the caret.
    int caret = s.sel_end;
    switch (vk) {
    case VK_LEFT: caret = std::max(caret - 1, 0); break;
    case VK_RIGHT: caret = std::min(caret + 1, n); break;
    case VK_HOME: caret = 0; break;
    case VK_END: caret = n; break;
    case VK_DELETE:
        if (style_of(e) & ES_READONLY) return;
        // With no selection, the next byte is selected first, so that one path does all deleting.
        // Backspace in char_typed does the same towards the left.
        if (s.sel_start == s.sel_end) s.sel_end = std::min(s.sel_end + 1, n);
        replace_sel(e, "", true);
        return;
    default: return;
    }
    s.sel_end = caret;
    if (!shift) s.sel_start = caret;
    InvalidateRect(e, nullptr, TRUE);
}

void char_typed(HWND e, WPARAM ch) {
    CtlState& s = ui_ctl(e);
    DWORD style = style_of(e);
    if (style & ES_READONLY) return;
    if (ch == '\b') {
        clamp_sel(e, s);
        if (s.sel_start == s.sel_end) s.sel_start = std::max(s.sel_start - 1, 0);
        replace_sel(e, "", true);
    } else if (ch == '\r') {
        // A line break is stored as two bytes; in a single-line control Enter adds nothing.
        if (style & ES_MULTILINE) replace_sel(e, "\r\n", true);
    } else if (ch >= 0x20 && ch < 0x100) {
        replace_sel(e, std::string(1, static_cast<char>(ch)), true);
    }
}

void paint(HWND e) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(e, &ps);
    RECT r;
    GetClientRect(e, &r);
    FillRect(dc, &r, GetSysColorBrush(IsWindowEnabled(e) ? COLOR_WINDOW : COLOR_BTNFACE));
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    std::string text = text_of(e);
    RECT t{r.left + 3, r.top + 1, r.right - 3, r.bottom - 1};
    // DT_NOPREFIX makes an ampersand show as typed instead of underlining the next letter.
    UINT format = DT_NOPREFIX | ((style_of(e) & ES_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER));
    ui_draw_text(e, dc, text.c_str(), &t, format, GetSysColor(IsWindowEnabled(e) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    EndPaint(e, &ps);
}

}  // namespace

LRESULT ui_edit_proc(HWND e, UINT msg, WPARAM wp, LPARAM lp) {
    // This reference is taken for every message, so no case may use s after ui_ctl_forget.
    CtlState& s = ui_ctl(e);
    switch (msg) {
    case WM_GETDLGCODE: {
        UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if ((style_of(e) & ES_MULTILINE) && (style_of(e) & ES_WANTRETURN)) {
            // Enter goes to the text; Tab and Esc still move about the dialog.
            auto* m = reinterpret_cast<const MSG*>(lp);
            // The dialog code passes the message in question in lp, which may be null. All keys
            // are claimed just for Enter.
            if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(e, msg, wp, lp);
        // Old offsets mean nothing in the new text. EN_CHANGE follows here too, so a parent that
        // sets the text from its EN_CHANGE handler will be notified again.
        s.sel_start = s.sel_end = 0;
        InvalidateRect(e, nullptr, TRUE);
        ui_notify(e, EN_CHANGE);
        return r;
    }
    case WM_CHAR:
        char_typed(e, wp);
        return 0;
    case WM_KEYDOWN:
        key_down(e, wp);
        return 0;
    case WM_SETFOCUS:
        ui_notify(e, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        ui_notify(e, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(e);
        return 0;
    case EM_GETSEL: {
        clamp_sel(e, s);
        int a = std::min(s.sel_start, s.sel_end), b = std::max(s.sel_start, s.sel_end);
        // The pointers are optional and get the full offsets. The return value packs each into 16
        // bits, so for texts beyond 65535 bytes only the pointers are exact.
        if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(a);
        if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(b);
        return MAKELPARAM(a, b);
    }
    case EM_SETSEL: {
        int n = GetWindowTextLength(e);
        int a = static_cast<int>(static_cast<intptr_t>(wp)), b = static_cast<int>(lp);
        if (a < 0) {
            a = b = s.sel_end;   // -1: remove the selection, keep the caret
        } else {
            // A negative or too large end means the end of the text: with 5 bytes, 0 and -1 select
            // 0 to 5, and 2 and 9 select 2 to 5.
            if (b < 0 || b > n) b = n;
            a = std::min(a, n);
        }
        s.sel_start = std::min(a, b);
        s.sel_end = std::max(a, b);
        InvalidateRect(e, nullptr, TRUE);
        return 0;
    }
    case EM_REPLACESEL:
        // With notify false the parent gets neither EN_CHANGE nor EN_MAXTEXT for text put in by
        // the program. A null pointer just deletes the selection.
        replace_sel(e, lp ? reinterpret_cast<const char*>(lp) : "", false);
        return 0;
    case EM_SCROLLCARET:
        return TRUE;
    case EM_LIMITTEXT:
        // Zero asks for the largest limit. The cap keeps the value within an int. Text already
        // present is not cut; the limit counts when replace_sel next runs.
        s.limit = wp ? static_cast<int>(std::min<WPARAM>(wp, 0x7FFFFFFE)) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return s.limit;
    case EM_SETREADONLY: {
        DWORD st = style_of(e);
        SetWindowLong(e, GWL_STYLE, static_cast<LONG>(wp ? st | ES_READONLY : st & ~ES_READONLY));
        return TRUE;
    }
    case EM_GETLINECOUNT:
        return line_count(text_of(e));
    case EM_LINEINDEX: {
        std::string t = text_of(e);
        int line = static_cast<int>(static_cast<intptr_t>(wp));
        // A negative line means the caret's line, found by counting the newlines before it. With
        // the caret at 5 in "ab\r\ncd" one newline precedes it, so the line is 1 and the answer 4.
        if (line < 0) line = line_count(t.substr(0, static_cast<size_t>(s.sel_end))) - 1;
        return line_index(t, line);
    }
    case EM_LINELENGTH: {
        std::string t = text_of(e);
        int index = static_cast<int>(static_cast<intptr_t>(wp));
        if (index < 0 || index > static_cast<int>(t.size())) return 0;
        return line_length_at(t, index);
    }
    case EM_GETLINE: {
        std::string t = text_of(e);
        int at = line_index(t, static_cast<int>(wp));
        auto* buf = reinterpret_cast<char*>(lp);
        if (at < 0 || !buf) return 0;
        // Has to be read before the copy overwrites it. The low byte comes first: bytes 0 and 1
        // mean 256.
        int room = static_cast<unsigned char>(buf[0]) | (static_cast<unsigned char>(buf[1]) << 8);   // the caller's buffer size, in its first word
        int n = std::min(line_length_at(t, at), room);
        // No terminator is written; the caller must go by the returned count.
        std::memcpy(buf, t.data() + at, static_cast<size_t>(n));
        return n;
    }
    case WM_SETFONT:
        s.font = static_cast<HFONT>(wp);
        return 0;
    case WM_GETFONT:
        return s.font;
    case WM_PAINT:
        paint(e);
        return 0;
    case WM_NCDESTROY:
        ui_ctl_forget(e);
        return DefWindowProc(e, msg, wp, lp);
    default:
        return DefWindowProc(e, msg, wp, lp);
    }
}

}  // namespace pf
