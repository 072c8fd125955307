// The "custbutt" control: one of the piece's button definitions, painted
// and tracked by the button module (see btnwnd.h).
#include "interact/btn.h"
#include "interact/btnwnd.h"
#include "platform/backend/vkeys.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dlg.h"
#include "store/open.h"

using namespace pf;

namespace {

// The window's extra bytes.
constexpr int kNumber = 0;     // u16
constexpr int kState = 2;      // i32 drawn state 0-7
constexpr int kChecked = 6;    // i32
constexpr int kArmed = 10;     // i32: a press began inside and the mouse is captured
constexpr int kDisabled = 14;  // i32
constexpr int kFocus = 18;     // u16
constexpr int kStyle = 20;     // u16 label style
// The last field ends at byte 22. A new field must fit below this size, which
// custbutt_register_class passes on as the window's extra bytes.
constexpr int kExtra = 24;
constexpr int kLabelMax = 256;

LONG get(HWND h, int at) { return GetWindowLong(h, at); }

// The reference is built anew on each call from the running file's slot and the stored number,
// with slot 0 when no file is running.
uint32_t ref_of(HWND h) {
    const RunningFile* r = open_running_file();
    return btn_make_ref(r ? r->slot : 0, GetWindowWord(h, kNumber));
}

// SendMessage returns only after the parent has handled the notification, so the parent may
// already have changed this control when the caller goes on.
void notify(HWND h, int code) {
    SendMessage(GetParent(h), WM_COMMAND, MAKEWPARAM(0, code), static_cast<LPARAM>(h));
}

// Every set repaints at once.
void repaint(HWND h) {
    // Invalidating alone would leave the painting to a later WM_PAINT. UpdateWindow forces it now,
    // which the space key needs to show its brief pressed state.
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);
}

void set_state(HWND h, int state) {
    SetWindowLong(h, kState, state);
    repaint(h);
}

// A dotted frame inverted pixel by pixel: the focus rectangle.
void focus_rect(HDC dc, RECT r) {
    InflateRect(&r, -2, -2);
    for (int x = r.left; x < r.right; ++x)
        for (int y : {static_cast<int>(r.top), static_cast<int>(r.bottom) - 1})
            if ((x + y) % 2 == 0) PatBlt(dc, x, y, 1, 1, DSTINVERT);
    // The side columns leave out the first and last row, because inverting a corner a second time
    // would restore it. A 20 x 10 client gives rows 2 and 7, and columns 2 and 17 for y 3 to 6.
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
        for (int x : {static_cast<int>(r.left), static_cast<int>(r.right) - 1})
            if ((x + y) % 2 == 0) PatBlt(dc, x, y, 1, 1, DSTINVERT);
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT c;
    GetClientRect(h, &c);
    char label[kLabelMax + 1] = {};
    GetWindowText(h, label, sizeof label);
    btn_paint_control(dc, ref_of(h), label, get(h, kState), c, !get(h, kDisabled), get(h, kChecked),
                      GetWindowWord(h, kStyle));
    // The frame inverts what is already on the DC, so it has to come after the button.
    if (GetWindowWord(h, kFocus)) focus_rect(dc, c);
    EndPaint(h, &ps);
}

// Tracks one mouse action (mode 1 move, 2 press, 0 release); answers the
// tracker's mode, whose 8 says the action counts as a click.
int track(HWND h, int mode, LPARAM lp) {
    // The checked bit moves the tracker's base state from 0 to 4: a press inside then draws state
    // 6 instead of 2, a release 4 instead of 0.
    if (get(h, kChecked)) mode |= BTN_TRACK_CHECKED;
    RECT c;
    GetClientRect(h, &c);
    int state = get(h, kState);
    // The tracker works on copies, and the state is stored and repainted only when it returns
    // nonzero. The inside bit is updated in either case, so the callers can rely on the returned
    // mode.
    if (btn_track_control(ref_of(h), &state, &mode, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, c))
        set_state(h, state);
    return mode;
}

void on_press(HWND h, LPARAM lp) {
    const DWORD style = static_cast<DWORD>(get(h, GWL_STYLE));
    if (style & CUSTBUTT_NOTIFY_ALL) notify(h, CUSTBUTT_PRESSED);
    const int mode = track(h, BTN_TRACK_PRESS, lp);
    if (style & CUSTBUTT_NO_CAPTURE) {
        // kArmed stays 0 on this path, so later moves and the release are not tracked, and the
        // button keeps its pressed look until another message sets the state.
        if (mode & BTN_TRACK_INSIDE) notify(h, CUSTBUTT_CLICKED);
        return;
    }
    SetWindowLong(h, kArmed, 1);
    // With the capture the release arrives here even when the mouse is let go outside the window.
    SetCapture(h);
}

void on_move(HWND h, LPARAM lp) {
    const DWORD style = static_cast<DWORD>(get(h, GWL_STYLE));
    if (style & CUSTBUTT_NOTIFY_ALL) notify(h, CUSTBUTT_MOVED);
    if (get(h, kArmed)) track(h, BTN_TRACK_HOVER, lp);
}

void on_release(HWND h, LPARAM lp) {
    const DWORD style = static_cast<DWORD>(get(h, GWL_STYLE));
    if (style & CUSTBUTT_NOTIFY_ALL) notify(h, CUSTBUTT_RELEASED);
    if ((style & CUSTBUTT_NO_CAPTURE) || !get(h, kArmed)) return;
    // Disarmed before the parent hears of the click, so mouse messages that arrive while its
    // handler runs are not tracked as part of this press.
    SetWindowLong(h, kArmed, 0);
    // Mode 0 draws the up state wherever the mouse is. The position only decides the click, so
    // dragging out before the release cancels it.
    const int mode = track(h, 0, lp);
    if (mode & BTN_TRACK_INSIDE) notify(h, CUSTBUTT_CLICKED);
    ReleaseCapture();
}

LRESULT custbutt_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case CUSTBUTT_SET_NUMBER: SetWindowWord(h, kNumber, static_cast<WORD>(w)); repaint(h); return 0;
    case CUSTBUTT_SET_CHECKED: SetWindowLong(h, kChecked, static_cast<LONG>(w)); repaint(h); return 0;
    case CUSTBUTT_GET_NUMBER: return GetWindowWord(h, kNumber);
    case CUSTBUTT_GET_CHECKED: return get(h, kChecked);
    case CUSTBUTT_RESET_STATE: set_state(h, 0); return 0;
    // The mask keeps the state within 0-7; 9, for example, becomes 1.
    case CUSTBUTT_SET_STATE: set_state(h, static_cast<int>(w) & 7); return 0;
    case CUSTBUTT_SET_STYLE: SetWindowWord(h, kStyle, static_cast<WORD>(w)); repaint(h); return 0;
    case CUSTBUTT_GET_STYLE: return GetWindowWord(h, kStyle);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        SetWindowWord(h, kFocus, m == WM_SETFOCUS);
        repaint(h);
        return 0;
    // The flag is stored inverted, so the zeroed extra bytes of a new window mean enabled.
    case WM_ENABLE: SetWindowLong(h, kDisabled, !w); repaint(h); return 0;
    case WM_GETDLGCODE: return DLGC_BUTTON;
    case WM_PAINT: paint(h); return 0;
    case WM_LBUTTONDOWN: on_press(h, l); return 0;
    case WM_MOUSEMOVE: on_move(h, l); return 0;
    case WM_LBUTTONUP: on_release(h, l); return 0;
    case WM_KEYDOWN:
        if (w != VK_SPACE) break;
        set_state(h, 2);
        set_state(h, 0);
        notify(h, CUSTBUTT_CLICKED);
        return 0;
    default:
        break;
    }
    return DefWindowProc(h, m, w, l);
}

}  // namespace

int btnwnd_register(HINSTANCE instance, const char* name, WNDPROC proc, int extra, UINT style, HBRUSH background) {
    WNDCLASS probe;
    if (GetClassInfo(instance, name, &probe)) return 1;
    WNDCLASS wc;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClass(&wc) ? 1 : 0;
}

int custbutt_register_class(HINSTANCE instance) {
    // Class style 0 leaves out double clicks, so a quick second click arrives as an ordinary
    // press. Windows takes a system colour as a background brush when its index is raised by one.
    return btnwnd_register(instance, "custbutt", custbutt_proc, kExtra, 0, static_cast<HBRUSH>(COLOR_WINDOW + 1));
}
