// Floating palettes: caption metrics, the frame handling shared by every
// palette, and the palette window procedure.
#include "shell/wdd.h"

#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "shell/str.h"
#include "shell/util.h"

using namespace pf;

namespace {

constexpr const char* kWindoid = "Windoid";
constexpr const char* kActive = "Active";
constexpr const char* kHidden = "Hidden";
constexpr const char* kHeight = "Height";
constexpr int kTitleMax = 64;

int g_old_caption = 0;        // the older look's caption height, computed once
// A g_recorded of 0 means nothing was recorded yet, so the first record reports no change.
int g_recorded = 0, g_change = 0;

// Decides whether the frame is drawn and hit-tested here or left to the system.
bool old_look() { return !util_has_win95_ui(); }

// Measures the small caption font in a memory DC, with 12 as the height when the system gives no
// answer.
int small_font_height() {
    NONCLIENTMETRICS m;
    if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return 12;
    HFONT f = CreateFontIndirect(&m.lfSmCaptionFont);
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, f ? f : GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm;
    int h = GetTextMetrics(dc, &tm) ? tm.tmHeight : 12;
    // The font has to leave the DC before it is deleted, because GDI does not delete a selected
    // object properly.
    SelectObject(dc, old);
    DeleteDC(dc);
    if (f) DeleteObject(f);
    return h;
}

// The caller owns the font and must delete it. On 0, draw_frame falls back to the stock font,
// which it leaves alone.
HFONT small_font() {
    NONCLIENTMETRICS m;
    if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return 0;
    return CreateFontIndirect(&m.lfSmCaptionFont);
}

bool thick(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & WS_THICKFRAME) != 0; }

// The client area inside a window rectangle (the older look).
RECT client_of(HWND hwnd, RECT r) {
    int cap = wdd_get_caption_height();
    // With a 4-pixel frame and a caption of 14, the caption covers rows 4 to 17 and the client
    // area starts at row 17. wdd_hit_test gives that shared row to the caption by testing it
    // first.
    if (thick(hwnd)) {
        InflateRect(&r, -GetSystemMetrics(SM_CXFRAME), -GetSystemMetrics(SM_CYFRAME));
        r.top += cap - 1;
    } else {
        r.top += cap;
        r.left += wdd_get_side_border();
        r.right -= wdd_get_side_border();
        r.bottom -= wdd_get_bottom_border();
    }
    return r;
}

// Window coordinates of the caption strip and of its close box.
RECT caption_rect(HWND hwnd) {
    RECT w;
    GetWindowRect(hwnd, &w);
    int fx = thick(hwnd) ? GetSystemMetrics(SM_CXFRAME) : 0, fy = thick(hwnd) ? GetSystemMetrics(SM_CYFRAME) : 0;
    // Relative to the window's top left corner, as a window DC expects; callers holding screen
    // points shift it first. A sizable window 200 pixels wide with a 4-pixel frame has its strip
    // from 4 to 196.
    return RECT{fx, fy, (w.right - w.left) - fx, fy + wdd_get_caption_height()};
}
// A square at the left end of the caption, as wide as the caption is high.
RECT close_rect(HWND hwnd) {
    RECT c = caption_rect(hwnd);
    return RECT{c.left, c.top, c.left + (c.bottom - c.top), c.bottom};
}

// The system owns these brushes, so they are not deleted.
void fill(HDC dc, RECT r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

void draw_close_box(HDC dc, RECT b, bool pressed) {
    fill(dc, b, COLOR_BTNFACE);
    // Swapping the light and dark edges makes the box look pushed in.
    int hi = pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT, lo = pressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW;
    fill(dc, RECT{b.left, b.top, b.right, b.top + 1}, hi);
    fill(dc, RECT{b.left, b.top, b.left + 1, b.bottom}, hi);
    fill(dc, RECT{b.left, b.bottom - 1, b.right, b.bottom}, lo);
    fill(dc, RECT{b.right - 1, b.top, b.right, b.bottom}, lo);
    // The 7 x 3 bar: shadow one pixel down-right, black frame, white inside.
    int d = pressed ? 1 : 0;
    // Centres the bar and moves it one pixel when pressed: in a box from 0 to 12, x is (12 - 7) /
    // 2 = 2, or 3 while held.
    int x = (b.left + b.right - 7) / 2 + d, y = (b.top + b.bottom - 3) / 2 + d;
    fill(dc, RECT{x + 1, y + 1, x + 8, y + 4}, COLOR_BTNSHADOW);
    fill(dc, RECT{x, y, x + 7, y + 3}, COLOR_WINDOWFRAME);
    fill(dc, RECT{x + 1, y + 1, x + 6, y + 2}, COLOR_BTNHIGHLIGHT);
}

void draw_frame(HWND hwnd, bool pressed) {
    if (!IsWindowVisible(hwnd)) return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    RECT w;
    GetWindowRect(hwnd, &w);
    RECT all{0, 0, w.right - w.left, w.bottom - w.top};
    // The look follows the property that WM_NCACTIVATE stores, and a missing property counts as
    // inactive.
    bool active = GetProp(hwnd, kActive) != 0;
    if (thick(hwnd)) {
        fill(dc, all, active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
        // Moves in past the sizing border, so the thin line is drawn around the caption and client
        // area.
        InflateRect(&all, -GetSystemMetrics(SM_CXFRAME), -GetSystemMetrics(SM_CYFRAME));
    }
    HBRUSH line = GetSysColorBrush(COLOR_WINDOWFRAME);
    FrameRect(dc, &all, line);
    RECT cap = caption_rect(hwnd), box = close_rect(hwnd);
    FrameRect(dc, &cap, line);
    // Starts right of the close box and stays one pixel inside the strip, so the line just drawn
    // around it survives.
    fill(dc, RECT{cap.left + box.right - box.left, cap.top + 1, cap.right - 1, cap.bottom - 1},
         active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    draw_close_box(dc, RECT{box.left + 1, box.top + 1, box.right, box.bottom - 1}, pressed);
    char text[kTitleMax + 1];
    int n = GetWindowText(hwnd, text, sizeof text);
    HFONT font = small_font();
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    RECT tr{box.right, cap.top, cap.right, cap.bottom};
    std::string shown = wdd_fit_title(dc, std::string(text, n > 0 ? static_cast<size_t>(n) : 0), tr.right - tr.left - 2);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    // Nudges the centred text one pixel down for language 'J' and one up otherwise.
    OffsetRect(&tr, 0, str_language == 'J' ? 1 : -1);
    // DT_NOPREFIX shows an ampersand in the title as it is instead of underlining the next letter.
    DrawText(dc, shown.c_str(), static_cast<int>(shown.size()), &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    if (font) DeleteObject(font);
    ReleaseDC(hwnd, dc);
}

bool in_close_box(HWND hwnd, POINT screen) {
    RECT w, b = close_rect(hwnd);
    GetWindowRect(hwnd, &w);
    OffsetRect(&b, w.left, w.top);
    return PtInRect(&b, screen);
}

// Tracks the pressed close box: 1 when the button came up inside it.  The
// loop also ends when the window is gone, the run is ending or the queue
// ends (a WM_QUIT it takes is posted again for the loop that owns it).
int track_close_box(HWND hwnd) {
    // With the capture, the window still gets the button release when the mouse has left it.
    SetCapture(hwnd);
    POINT p;
    GetCursorPos(&p);
    bool inside = in_close_box(hwnd, p), cancelled = false;
    draw_frame(hwnd, inside);
    MSG m;
    // A dispatched message may destroy the window, so it is checked on each round. The button test
    // ends the loop even if no release message reaches it.
    while (IsWindow(hwnd) && (GetKeyState(0x01) & 0x8000)) {
        if (win_run_ending()) {
            cancelled = true;
            break;
        }
        BOOL got = GetMessage(&m, 0, 0, 0);
        if (got <= 0) {
            if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (m.message == WM_CANCELMODE) {
            cancelled = true;
            break;
        }
        bool mouse = m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP || m.message == WM_NCMOUSEMOVE;
        if (mouse) {
            // m.pt is already in screen coordinates, so client and non-client mouse messages need
            // no separate conversion.
            bool now = in_close_box(hwnd, m.pt);
            // Redraws just when the pointer crosses the edge of the box, which avoids flicker.
            if (now != inside) draw_frame(hwnd, now);
            inside = now;
            if (m.message == WM_LBUTTONUP) break;
            continue;
        }
        // Other input is dropped while the box is held; everything else runs.
        bool input = (m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONDBLCLK) ||
                     (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK) ||
                     (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST);
        if (!input) DispatchMessage(&m);
    }
    // No drawing and no close request once the window is gone.
    if (!IsWindow(hwnd)) return 0;
    if (inside) draw_frame(hwnd, false);
    // Another window may have taken the capture meanwhile, and it must keep it.
    if (GetCapture() == hwnd) ReleaseCapture();
    return inside && !cancelled ? 1 : 0;
}

}  // namespace

// The newer look asks the system each time. The older one adds 1 pixel to the font height, or 3
// for language 'J', so a 12-pixel font gives 13 or 15.
int wdd_get_caption_height() {
    if (!old_look()) return GetSystemMetrics(SM_CYSMCAPTION);
    if (!g_old_caption) g_old_caption = small_font_height() + (str_language == 'J' ? 3 : 1);
    return g_old_caption;
}

int wdd_get_side_border() {
    if (old_look()) return 1;
    NONCLIENTMETRICS m;
    return SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0) ? m.iBorderWidth + 2 : 1;
}

int wdd_get_bottom_border() {
    if (old_look()) return 1;
    NONCLIENTMETRICS m;
    return SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0) ? m.iBorderWidth + 3 : 1;
}

// Going from a recorded 14 to 18 gives a change of 4. Another call at the same height sets it back
// to 0, so the change must be read before the next update.
void wdd_update_metrics() {
    int h = wdd_get_caption_height();
    g_change = g_recorded ? h - g_recorded : 0;
    g_recorded = h;
}

int wdd_caption_change() { return g_change; }

// For palettes whose window procedure is not wdd_proc, which sets the same mark itself on
// WM_NCCREATE.
void wdd_mark(HWND hwnd) { SetProp(hwnd, kWindoid, 1); }
void wdd_unmark(HWND hwnd) { RemoveProp(hwnd, kWindoid); }
int wdd_is_windoid(HWND hwnd) { return IsWindow(hwnd) && GetProp(hwnd, kWindoid) ? 1 : 0; }

// Returns TRUE for each window so that the enumeration goes on. The int is never set to 0 here, so
// the caller must clear it first.
BOOL wdd_is_visible_windoid(HWND hwnd, LPARAM lp) {
    if (lp && wdd_is_windoid(hwnd) && IsWindowVisible(hwnd)) *reinterpret_cast<int*>(lp) = 1;
    return TRUE;
}

std::string wdd_fit_title(HDC dc, const std::string& title, int width) {
    std::string t = title.substr(0, kTitleMax);
    SIZE s{0, 0};
    GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &s);
    if (s.cx <= width) return t;
    // Drops one character at a time and measures with the dots: "Palette" is tried as "Palett...",
    // then "Palet...". If nothing fits, the dots alone are returned, even when they are too wide.
    while (!t.empty()) {
        t.pop_back();
        std::string cut = t + "...";
        GetTextExtentPoint32(dc, cut.c_str(), static_cast<int>(cut.size()), &s);
        if (s.cx <= width) return cut;
    }
    return "...";
}

LRESULT wdd_hit_test(HWND hwnd, POINT pt) {
    RECT w;
    GetWindowRect(hwnd, &w);
    if (!PtInRect(&w, pt)) return HTCLIENT;
    RECT cap = caption_rect(hwnd);
    OffsetRect(&cap, w.left, w.top);
    // The close box lies in the caption and also answers HTCAPTION; the button-down handler tells
    // them apart.
    if (PtInRect(&cap, pt)) return HTCAPTION;
    RECT c = client_of(hwnd, w);
    if (PtInRect(&c, pt)) return HTCLIENT;
    if (!thick(hwnd)) return HTBORDER;
    int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME), h = wdd_get_caption_height();
    // The corners reach along the edges past the frame itself: a caption of 14 and a frame of 4
    // make them 16 pixels long.
    int zone_x = h + fx - 2, zone_y = h + fy - 2;
    bool left = pt.x < w.left + zone_x, right = pt.x >= w.right - zone_x;
    if (pt.y < w.top + fy) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (pt.y >= w.bottom - fy) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    bool top = pt.y < w.top + zone_y, bottom = pt.y >= w.bottom - zone_y;
    // The top and bottom rows are answered by now, which leaves the left and right edges.
    if (pt.x < w.left + fx) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
    return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
}

int wdd_handle_frame(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (!IsWindow(hwnd)) return 0;
    bool old = old_look();
    *result = 0;
    switch (msg) {
    case WM_SETTEXT:
        if (!old) return 0;
        *result = DefWindowProc(hwnd, msg, wp, lp);
        draw_frame(hwnd, false);
        return 1;
    case WM_NCPAINT:
        if (!old) return 0;
        draw_frame(hwnd, false);
        return 1;
    // Returns 0 so that the caller still does its own cleanup for this message.
    case WM_NCDESTROY: RemoveProp(hwnd, kActive); return 0;
    case WM_NCCALCSIZE:
        // For either value of wp, lp points at a rectangle first: the window on entry, the client
        // area on return.
        if (!old || !lp) return 0;
        *reinterpret_cast<RECT*>(lp) = client_of(hwnd, *reinterpret_cast<RECT*>(lp));
        return 1;
    case WM_NCHITTEST:
        if (!old) return 0;
        *result = wdd_hit_test(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        return 1;
    case WM_NCACTIVATE:
        // Recorded in both looks. The answer 1 lets the system go on with the change of
        // activation.
        SetProp(hwnd, kActive, wp ? 1 : 0);
        if (old) draw_frame(hwnd, false);
        *result = 1;
        return 1;
    case WM_NCLBUTTONDOWN:
        if (!old || wp != static_cast<WPARAM>(HTCAPTION)) return 0;
        if (in_close_box(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})) {
            // Posted rather than sent, so the close runs after this handler has returned.
            if (track_close_box(hwnd)) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lp);
        } else {
            *result = DefWindowProc(hwnd, msg, wp, lp);
        }
        return 1;
    default: return 0;
    }
}

LRESULT wdd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCACTIVATE) {
        LRESULT r = 0;
        wdd_handle_frame(hwnd, msg, wp, lp, &r);
        return 1;
    }
    LRESULT r = 0;
    if (wdd_handle_frame(hwnd, msg, wp, lp, &r)) return r;
    switch (msg) {
    case WM_SHOWWINDOW:
        if (wp) RemoveProp(hwnd, kHidden);
        break;
    case WM_ACTIVATEAPP: {
        HWND owner = GetWindow(hwnd, GW_OWNER);
        if (wp) {
            // A palette stays hidden while its owner is minimised or while it carries the "Hidden"
            // property.
            if (!(owner && IsIconic(owner)) && !GetProp(hwnd, kHidden)) ShowWindow(hwnd, SW_SHOWNA);
        } else if (IsWindowVisible(hwnd)) {
            ShowWindow(hwnd, SW_HIDE);
            // Tells the owner to show its caption as inactive too.
            if (owner) SendMessage(owner, WM_NCACTIVATE, 0, 0);
        }
        return 0;
    }
    case WM_NCCREATE:
        // Both properties are set before the first paint, so a new palette starts with the active
        // colours.
        SetProp(hwnd, kWindoid, 1);
        SetProp(hwnd, kActive, 1);
        break;
    case WM_NCDESTROY:
        RemoveProp(hwnd, kWindoid);
        RemoveProp(hwnd, kHidden);
        RemoveProp(hwnd, kHeight);
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wp itself, so they are masked off before comparing.
        if ((wp & 0xFFF0) == SC_CLOSE) ShowWindow(hwnd, SW_HIDE);
        break;
    default: break;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}
