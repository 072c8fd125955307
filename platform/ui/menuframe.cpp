// The frame's own parts, drawn after the window system's plain frame: the
// menu bar, the caption's title and its system and close boxes.  Also the
// system's close-box image.
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/ui/menuint.h"

namespace pf {
namespace {

// Paints over the plain frame with small filled rectangles and text. menu_paint_frame is the
// entry, installed as a window-system hook by ui_menu_install: it draws the caption first, then
// hands the bar to menu_draw_bar with the item the menu loop has lit. LoadBitmap draws the same
// boxes into a bitmap, so the image and the captions share draw_box.
void fill(HDC dc, RECT r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

// A raised square with the platform's close cross, or the older look's
// system-box bar.
void draw_box(HDC dc, RECT r, bool cross) {
    // The face goes first and the dark edges last. The light edges stop one pixel short, which
    // leaves the shared corners dark.
    fill(dc, r, COLOR_BTNFACE);
    fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, COLOR_BTNHIGHLIGHT);
    fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, COLOR_BTNHIGHLIGHT);
    fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, COLOR_WINDOWFRAME);
    fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, COLOR_WINDOWFRAME);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    if (cross) {
        // Seven steps, each placing a piece 2 wide and 1 high on both diagonals, which cross near
        // the centre.
        for (int i = -3; i <= 3; ++i) {
            fill(dc, RECT{cx + i - 1, cy + i - 1, cx + i + 1, cy + i}, COLOR_BTNTEXT);
            fill(dc, RECT{cx + i - 1, cy - i - 1, cx + i + 1, cy - i}, COLOR_BTNTEXT);
        }
    } else {
        // From back to front: a shadow one pixel down and right, a dark bar of 8 by 4, and a light
        // core of 6 by 2 inside it.
        fill(dc, RECT{cx - 3, cy - 1, cx + 5, cy + 3}, COLOR_BTNSHADOW);
        fill(dc, RECT{cx - 4, cy - 2, cx + 4, cy + 2}, COLOR_WINDOWFRAME);
        fill(dc, RECT{cx - 3, cy - 1, cx + 3, cy + 1}, COLOR_BTNHIGHLIGHT);
    }
}

void draw_caption(HWND hwnd, HDC dc, const RECT& frame, int width) {
    LONG style = GetWindowLong(hwnd, GWL_STYLE), ex = GetWindowLong(hwnd, GWL_EXSTYLE);
    // WS_CAPTION is made of two style bits, so both must be set; a plain border has one of them.
    if ((style & WS_CAPTION) != WS_CAPTION) return;
    bool tool = (ex & WS_EX_TOOLWINDOW) != 0;
    int b = -frame.left;
    int h = GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION) - 1;
    RECT cap{b, b, width - b, b + h};
    int left = cap.left + 2, right = cap.right - 2;
    if (style & WS_SYSMENU) {
        // The boxes are squares of the caption's height. The title's limits move inwards past
        // them, with 2 pixels to spare.
        draw_box(dc, RECT{cap.right - h, cap.top, cap.right, cap.bottom}, true);
        right = cap.right - h - 2;
        if (!tool) {
            draw_box(dc, RECT{cap.left, cap.top, cap.left + h, cap.bottom}, false);
            left = cap.left + h + 2;
        }
    }
    char title[256];
    int n = GetWindowText(hwnd, title, sizeof title);
    // With no title, or no room between the boxes, there is nothing more to draw and no font is
    // made.
    if (n <= 0 || right <= left) return;
    NONCLIENTMETRICS m;
    if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return;
    LOGFONTA lf = tool ? m.lfSmCaptionFont : m.lfMenuFont;
    lf.lfWeight = 700;
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    // A tool window's title has the active colour even while another window is active.
    SetTextColor(dc, GetSysColor(GetActiveWindow() == hwnd || tool ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    RECT tr{left, cap.top, right, cap.bottom};
    DrawText(dc, title, n, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                                    (ui_win95_look() ? DT_LEFT : DT_CENTER));
    SelectObject(dc, old);
    // The font is made for this one title. The stock font used in its place is not deleted.
    if (font) DeleteObject(font);
}

}  // namespace

void menu_paint_frame(HWND hwnd) {
    if (!IsWindow(hwnd)) return;
    RECT wr, frame{0, 0, 0, 0};
    GetWindowRect(hwnd, &wr);
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE)));
    if (HDC dc = GetWindowDC(hwnd)) {
        draw_caption(hwnd, dc, frame, wr.right - wr.left);
        ReleaseDC(hwnd, dc);
    }
    // The menu_get test skips windows without a bar and bars whose menu is already destroyed.
    if (menu_get(GetMenu(hwnd))) menu_draw_bar(hwnd, menu_loop_bar_hot(hwnd));
}

BOOL DrawMenuBar(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    win_paint_frame(hwnd);
    return TRUE;
}

// Two boxes side by side, as the system keeps them: the window's and a
// child window's; each half is a square of the caption's height.
HBITMAP LoadBitmap(HINSTANCE, const char* name) {
    if (!IS_INTRESOURCE(name) || reinterpret_cast<uintptr_t>(name) != OBM_CLOSE) return 0;
    int side = GetSystemMetrics(SM_CYCAPTION) - 1;
    HDC screen = GetDC(0);
    // A caption of 19 gives squares of 18 and a bitmap of 36 by 18.
    HBITMAP bm = CreateCompatibleBitmap(screen, 2 * side, side);
    ReleaseDC(0, screen);
    HDC dc = CreateCompatibleDC(0);
    if (!bm || !dc) {
        // Either object may exist without the other, so each is freed by its own test.
        if (bm) DeleteObject(bm);
        if (dc) DeleteDC(dc);
        return 0;
    }
    HGDIOBJ old = SelectObject(dc, bm);
    draw_box(dc, RECT{0, 0, side, side}, !!ui_win95_look());
    draw_box(dc, RECT{side, 0, 2 * side, side}, !!ui_win95_look());
    // A bitmap can be selected into one DC at a time, so it is freed from this one before the
    // caller, who now owns it, gets it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bm;
}

}  // namespace pf
