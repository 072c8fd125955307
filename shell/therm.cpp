// Progress window and wait cursor.
#include "shell/therm.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/sys/clock.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dlg.h"
#include "shell/mainwnd.h"

using namespace pf;

namespace {

LONG get(HWND h, int at) { return GetWindowLong(h, at); }

// The result stays inside the stored range, which set_range keeps ordered because std::clamp needs
// lo <= hi.
void set_value(HWND h, int64_t v) {
    LONG lo = get(h, THERM_MIN), hi = get(h, THERM_MAX);
    LONG old = get(h, THERM_VALUE);
    LONG now = static_cast<LONG>(std::clamp<int64_t>(v, lo, hi));
    SetWindowLong(h, THERM_VALUE, now);
    // The background is erased only when the bar got shorter.
    InvalidateRect(h, nullptr, now < old);
    // Painting at once lets the bar move even while the operation is not serving messages.
    UpdateWindow(h);
}

// The value keeps its relative place in the new range: 50 in 0..100 becomes 100 in 0..200. A null
// pointer changes nothing.
void set_range(HWND h, const int32_t* range) {
    if (!range) return;
    int64_t lo = range[0], hi = range[1];
    // A reversed range collapses onto its maximum: 10..5 is stored as 5..5.
    if (lo > hi) lo = hi;
    int64_t old_lo = get(h, THERM_MIN), old_hi = get(h, THERM_MAX), v = get(h, THERM_VALUE);
    // An empty old range would divide by zero. With 1 instead, a value equal to old_lo maps to the
    // new minimum.
    int64_t old_range = old_hi - old_lo == 0 ? 1 : old_hi - old_lo;
    int64_t nv = lo + (v - old_lo) * (hi - lo) / old_range;
    SetWindowLong(h, THERM_MIN, static_cast<LONG>(lo));
    SetWindowLong(h, THERM_MAX, static_cast<LONG>(hi));
    SetWindowLong(h, THERM_VALUE, static_cast<LONG>(std::clamp(nv, lo, hi)));
    InvalidateRect(h, nullptr, TRUE);
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT c;
    GetClientRect(h, &c);
    FrameRect(dc, &c, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT bar = c;
    // The two-pixel inset leaves a one-pixel gap between the frame and the bar.
    InflateRect(&bar, -2, -2);
    bar.right = bar.left + therm_bar_width(get(h, THERM_VALUE), get(h, THERM_MIN), get(h, THERM_MAX),
                                           bar.right - bar.left);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &bar, blue);
    DeleteObject(blue);
    EndPaint(h, &ps);
}

// Each bar keeps its value and range in its own window's extra bytes, so the class needs no
// globals.
LRESULT therm_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_CREATE:
        SetWindowLong(h, THERM_VALUE, 0);
        SetWindowLong(h, THERM_MIN, 0);
        SetWindowLong(h, THERM_MAX, 100);
        return 0;
    case THERM_SET_VALUE: set_value(h, l); return 0;
    // Widened before adding, so a sum beyond 32 bits is clamped instead of wrapping.
    case THERM_ADD: set_value(h, static_cast<int64_t>(get(h, THERM_VALUE)) + l); return 0;
    case THERM_SET_RANGE: set_range(h, reinterpret_cast<const int32_t*>(l)); return 0;
    // Climbs one unit at a time, repainting at each step: going from 40 to 100 takes 60 repaints.
    case THERM_FILL:
        while (get(h, THERM_VALUE) < get(h, THERM_MAX)) set_value(h, static_cast<int64_t>(get(h, THERM_VALUE)) + 1);
        return 0;
    case WM_PAINT: paint(h); return 0;
    default: return DefWindowProc(h, m, w, l);
    }
}

// ---- the progress dialog ----

HWND g_dialog = 0;
HWND g_disabled = 0;
// Set by progress_proc, cleared by therm_open, and both read and cleared by therm_pump.
int g_cancel = 0;
uint32_t g_shown_at = 0;

intptr_t progress_proc(HWND, UINT m, WPARAM w, LPARAM) {
    switch (m) {
    case WM_INITDIALOG: return 1;
    case WM_COMMAND:
        // Cancelling only raises the flag. The dialog stays until the operation hears of it from
        // therm_pump and calls therm_close.
        if (LOWORD(w) == IDCANCEL) g_cancel = 1;
        return 1;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam itself, so they are masked off before the
        // comparison.
        if ((w & 0xFFF0) == SC_CLOSE) {
            g_cancel = 1;
            return 1;
        }
        return 0;
    default: return 0;
    }
}

void center_over(HWND dlg, HWND owner) {
    RECT o, d;
    if (owner) GetWindowRect(owner, &o);
    else o = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    GetWindowRect(dlg, &d);
    // With the owner at left 100 and 400 wide, a dialog 200 wide gets x = 100 + (400 - 200) / 2 =
    // 200.
    int x = o.left + ((o.right - o.left) - (d.right - d.left)) / 2;
    int y = o.top + ((o.bottom - o.top) - (d.bottom - d.top)) / 2;
    SetWindowPos(dlg, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- wait cursor ----

int16_t g_wait_count = 0;
uint32_t g_wait_due = 0;
int g_wait_frame = 100;

}  // namespace

// Value 50 in 0..200 over 80 pixels fills 50 * 80 / 200 = 20. The product is formed in 64 bits,
// and an empty or reversed range gives at most one pixel.
int therm_bar_width(int32_t value, int32_t minimum, int32_t maximum, int inner_width) {
    int64_t range = static_cast<int64_t>(maximum) - minimum;
    if (range <= 0) return std::min(1, inner_width);
    int64_t part = (static_cast<int64_t>(value) - minimum) * inner_width / range;
    return static_cast<int>(std::clamp<int64_t>(part, 0, inner_width));
}

int therm_register_class(HINSTANCE instance) {
    WNDCLASS probe;
    if (GetClassInfo(instance, "ThermometerClass", &probe)) return 1;
    WNDCLASS wc;
    wc.lpfnWndProc = therm_proc;
    // Room for three four-byte LONGs, at offsets THERM_VALUE, THERM_MIN and THERM_MAX.
    wc.cbWndExtra = 12;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "ThermometerClass";
    return RegisterClass(&wc) ? 1 : 0;
}

HWND therm_dialog() { return g_dialog; }

int therm_open(const char* first_line, int32_t minimum, int32_t maximum, int show_button, int template_id) {
    // One progress dialog at a time: a second open returns 0 and leaves the first as it is.
    if (g_dialog) return 0;
    g_cancel = 0;
    HWND owner = GetActiveWindow();
    if (!owner) owner = main_get_window();
    g_dialog = CreateDialogParam(0, MAKEINTRESOURCE(template_id), owner, progress_proc, 0);
    if (!g_dialog) return 0;
    g_disabled = owner;
    // Disabling the owner makes this modeless dialog act as a modal one while therm_pump
    // dispatches messages. therm_close undoes it.
    if (owner) EnableWindow(owner, FALSE);
    SetDlgItemText(g_dialog, 101, first_line ? first_line : "");
    // The range goes first because the bar clamps values to it: a start of 500 would be cut to 100
    // by the range set in WM_CREATE.
    therm_set_range(minimum, maximum);
    SendDlgItemMessage(g_dialog, 103, THERM_SET_VALUE, 0, minimum);
    HWND button = GetDlgItem(g_dialog, IDCANCEL);
    ShowWindow(button, show_button ? SW_SHOW : SW_HIDE);
    if (!show_button && button) {
        // Without its button the dialog ends just below where it was.
        RECT b, d;
        GetWindowRect(button, &b);
        GetWindowRect(g_dialog, &d);
        int bottom = b.top + 4 + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYBORDER);
        SetWindowPos(g_dialog, 0, 0, 0, d.right - d.left, bottom - d.top, SWP_NOMOVE | SWP_NOZORDER);
    }
    // Centred only after the resize above, since center_over measures the dialog's current size.
    center_over(g_dialog, owner);
    ShowWindow(g_dialog, SW_SHOW);
    UpdateWindow(g_dialog);
    g_shown_at = GetTickCount();
    return 1;
}

void therm_close() {
    if (!g_dialog) return;
    // Shown at least 300 ms, so that a flash is still readable.
    while (GetTickCount() - g_shown_at < 300) {
        // A fake clock is moved on by the time still owed: after 120 ms shown, by 180. With the
        // real clock the loop spins until the time has passed.
        if (clock_is_fake()) clock_advance(300 - (GetTickCount() - g_shown_at));
    }
    // The owner is enabled before the dialog goes, so that activation can return to it rather than
    // to some other window.
    if (g_disabled) EnableWindow(g_disabled, TRUE);
    DestroyWindow(g_dialog);
    g_dialog = g_disabled = 0;
    SetCursor(LoadCursor(0, IDC_ARROW));
}

int therm_pump() {
    if (!g_dialog) return 0;
    // A run that is ending cancels the work in hand.
    if (win_run_ending()) return 1;
    MSG m;
    while (!g_cancel && PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The quit message was taken from the queue, so it is posted again for the outer
            // message loop.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (!IsDialogMessage(g_dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    // Reading clears the flag, so each cancel is reported once and the caller must act on that 1.
    int cancelled = g_cancel;
    g_cancel = 0;
    return cancelled;
}

void therm_set_range(int32_t minimum, int32_t maximum) {
    if (!g_dialog) return;
    int32_t range[2] = {minimum, maximum};
    // The message is sent, not posted, so the local array is still alive when the bar reads it.
    SendDlgItemMessage(g_dialog, 103, THERM_SET_RANGE, 0, reinterpret_cast<LPARAM>(range));
}

void therm_set_value(int32_t value, const char* second_line) {
    if (!g_dialog) return;
    SendDlgItemMessage(g_dialog, 103, THERM_SET_VALUE, 0, value);
    if (second_line) therm_set_text(second_line);
}

void therm_set_text(const char* second_line) {
    if (!g_dialog) return;
    char line[128];
    snprintf(line, sizeof line, "%s", second_line ? second_line : "");
    SetDlgItemText(g_dialog, 102, line);
}

void therm_set_title(const char* text) {
    if (g_dialog) SetWindowText(g_dialog, text ? text : "");
}

void waitcurs_begin() {
    // Busy periods nest. Only the outermost one starts the 1500 ms delay, and each begin needs its
    // own waitcurs_end.
    if (g_wait_count++ == 0) {
        g_wait_due = GetTickCount() + 1500;
        g_wait_frame = 100;
    }
}

void waitcurs_animate() {
    // The signed difference stays right across the tick wrap: now 0xFFFFFFF0 against due 0x10
    // gives -32, not yet due.
    if (g_wait_count <= 0 || static_cast<int32_t>(GetTickCount() - g_wait_due) < 0) return;
    g_wait_due = GetTickCount() + 500;
    // The first showing goes from 100 to 101, then the frames cycle 101..104.
    g_wait_frame = g_wait_frame >= 104 ? 101 : g_wait_frame + 1;
    // The program's four busy frames are shown as the standard busy cursor.
    SetCursor(LoadCursor(0, IDC_WAIT));
}

namespace {
void (*g_wait_restore)() = nullptr;
}  // namespace

void waitcurs_set_restore(void (*restore)()) { g_wait_restore = restore; }

void waitcurs_end() {
    if (g_wait_count <= 0) return;
    if (--g_wait_count > 0) return;
    if (g_wait_restore) g_wait_restore();
    else SetCursor(LoadCursor(0, IDC_ARROW));
}

int waitcurs_frame() { return g_wait_frame; }
int waitcurs_count() { return g_wait_count; }
