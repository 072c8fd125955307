// The caret.  Its pixels are XORed over the composed screen, never into a
// window's backing surface: when the window system recomposes an area the
// caret covers, the overlay hook takes the caret off what was not
// recomposed and puts it back over the whole, so what is presented always
// shows the window's own drawing with the caret on top.
#include "platform/ui/caret.h"

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/drawtarget.h"

namespace pf {

namespace {

constexpr UINT kDefaultBlink = 530;

struct Caret {
    HWND hwnd = 0;
    int width = 0, height = 0;
    std::vector<uint32_t> pattern;   // XOR value of each caret pixel
    POINT pos;                        // client coordinates
    int hidden = 1;                   // shown at 0
    bool phase = false;               // blink phase: true while drawn
    UINT_PTR timer = 0;
    RECT drawn{};                     // screen pixels that carry the caret now
    POINT drawn_org;                  // screen position of pattern (0, 0)
    std::vector<uint8_t> drawn_mask;  // pixels of `drawn` not under a window above
};

Caret g_caret;
UINT g_blink = kDefaultBlink;

bool caret_exists() { return g_caret.hwnd != 0; }

// Which pixels of r (screen) are not covered by a top-level window above
// the caret's own.
std::vector<uint8_t> caret_uncovered(const RECT& r) {
    const int w = r.right - r.left;
    std::vector<uint8_t> mask(static_cast<size_t>(w) * (r.bottom - r.top), 1);
    for (HWND above = GetWindow(GetAncestor(g_caret.hwnd, GA_ROOT), GW_HWNDPREV); above;
         above = GetWindow(above, GW_HWNDPREV)) {
        RECT wr, x;
        if (!IsWindowVisible(above) || IsIconic(above) || !GetWindowRect(above, &wr) || !IntersectRect(&x, &wr, &r))
            continue;
        for (int y = x.top; y < x.bottom; ++y)
            for (int i = x.left; i < x.right; ++i) mask[static_cast<size_t>(y - r.top) * w + (i - r.left)] = 0;
    }
    return mask;
}

// The caret's rectangle on the screen, cut to its window's visible client
// area; false when it would not show.
bool caret_place(RECT* r, POINT* org) {
    const Caret& c = g_caret;
    WindowDrawTarget t;
    if (!IsWindowVisible(c.hwnd) || !win_draw_target(c.hwnd, &t)) return false;
    POINT o{0, 0};
    ClientToScreen(c.hwnd, &o);
    RECT vis = t.visible;
    OffsetRect(&vis, o.x, o.y);
    *org = POINT{o.x + c.pos.x, o.y + c.pos.y};
    RECT want{org->x, org->y, org->x + c.width, org->y + c.height};
    RECT screen = win_screen_surface().bounds();
    return IntersectRect(r, &want, &vis) && IntersectRect(r, r, &screen);
}

// XORs the caret onto the pixels of `drawn` that its mask keeps.
void caret_xor(Surface& s, const Caret& c) {
    const RECT& r = c.drawn;
    const int w = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t* row = s.row(y);
        for (int x = r.left; x < r.right; ++x)
            if (c.drawn_mask[static_cast<size_t>(y - r.top) * w + (x - r.left)])
                row[x] ^= c.pattern[static_cast<size_t>(y - c.drawn_org.y) * c.width + (x - c.drawn_org.x)];
    }
}

// Puts the caret on the screen where it belongs now; false when it does
// not show.
bool caret_draw(Surface& s) {
    Caret& c = g_caret;
    RECT r;
    POINT org;
    if (!caret_place(&r, &org)) return false;
    c.drawn = r;
    c.drawn_org = org;
    c.drawn_mask = caret_uncovered(r);
    caret_xor(s, c);
    return true;
}

bool caret_wanted() { return caret_exists() && g_caret.hidden == 0 && g_caret.phase; }

void caret_erase() {
    Caret& c = g_caret;
    if (IsRectEmpty(&c.drawn)) return;
    caret_xor(win_screen_surface(), c);
    win_screen_changed(c.drawn);
    c.drawn = RECT{};
}

void caret_paint() {
    Caret& c = g_caret;
    if (!caret_wanted() || !IsRectEmpty(&c.drawn) || !caret_draw(win_screen_surface())) return;
    win_screen_changed(c.drawn);
}

// Called when the screen was composed: pixels of the caret that were not
// composed afresh still carry it, so they are XORed back first.
void caret_overlay(Surface& s, const std::vector<RECT>& composed, std::vector<RECT>& shown) {
    Caret& c = g_caret;
    if (IsRectEmpty(&c.drawn)) return;
    const RECT d = c.drawn;
    const int w = d.right - d.left;
    std::vector<uint8_t> fresh(static_cast<size_t>(w) * (d.bottom - d.top), 0);
    for (const RECT& r : composed) {
        RECT x;
        if (!IntersectRect(&x, &r, &d)) continue;
        for (int y = x.top; y < x.bottom; ++y)
            for (int i = x.left; i < x.right; ++i) fresh[static_cast<size_t>(y - d.top) * w + (i - d.left)] = 1;
    }
    for (size_t i = 0; i < fresh.size(); ++i) c.drawn_mask[i] &= !fresh[i];
    caret_xor(s, c);
    shown.push_back(d);
    c.drawn = RECT{};
    if (caret_wanted() && caret_draw(s)) shown.push_back(c.drawn);
}

void caret_tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!caret_exists()) return;
    if (!IsWindow(g_caret.hwnd)) {
        DestroyCaret();
        return;
    }
    caret_erase();
    g_caret.phase = !g_caret.phase;
    caret_paint();
}

// Shows the caret at once and starts a new blink period.
void caret_restart() {
    Caret& c = g_caret;
    caret_erase();
    c.phase = true;
    if (c.timer) KillTimer(0, c.timer);
    c.timer = c.hidden == 0 ? SetTimer(0, 0, g_blink, caret_tick) : 0;
    caret_paint();
}

bool caret_pattern(HBITMAP bitmap, int w, int h, std::vector<uint32_t>& out) {
    out.assign(static_cast<size_t>(w) * h, bitmap == 1 ? 0x808080u : 0xFFFFFFu);
    if (bitmap <= 1) return true;
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    if (!old) {
        DeleteDC(dc);
        return false;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = pixel_from_colorref(GetPixel(dc, x, y)) & 0xFFFFFFu;
    SelectObject(dc, old);
    DeleteDC(dc);
    return true;
}

bool caret_owner_ok(HWND hwnd) { return caret_exists() && (hwnd == 0 || hwnd == g_caret.hwnd); }

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
    if (!IsWindow(hwnd)) return FALSE;
    if (bitmap > 1) {
        BITMAP bm;
        if (!GetObject(bitmap, sizeof bm, &bm)) return FALSE;
        width = bm.bmWidth;
        height = bm.bmHeight;
    }
    if (width == 0) width = GetSystemMetrics(SM_CXBORDER);
    if (height == 0) height = GetSystemMetrics(SM_CYBORDER);
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return FALSE;
    std::vector<uint32_t> pattern;
    if (!caret_pattern(bitmap, width, height, pattern)) return FALSE;
    DestroyCaret();
    win_set_screen_overlay_hook(caret_overlay);
    g_caret.hwnd = hwnd;
    g_caret.width = width;
    g_caret.height = height;
    g_caret.pattern = std::move(pattern);
    return TRUE;
}

BOOL DestroyCaret() {
    if (!caret_exists()) return FALSE;
    caret_erase();
    if (g_caret.timer) KillTimer(0, g_caret.timer);
    g_caret = Caret{};
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!caret_owner_ok(hwnd)) return FALSE;
    if (g_caret.hidden++ == 0) {
        caret_erase();
        if (g_caret.timer) KillTimer(0, g_caret.timer);
        g_caret.timer = 0;
    }
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    if (!caret_owner_ok(hwnd)) return FALSE;
    if (g_caret.hidden > 0 && --g_caret.hidden == 0) caret_restart();
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!caret_exists()) return FALSE;
    g_caret.pos = POINT{x, y};
    if (g_caret.hidden == 0) caret_restart();
    return TRUE;
}

BOOL GetCaretPos(POINT* out) {
    if (!caret_exists() || !out) return FALSE;
    *out = g_caret.pos;
    return TRUE;
}

BOOL SetCaretBlinkTime(UINT ms) {
    if (ms == 0) return FALSE;
    g_blink = ms;
    if (caret_exists() && g_caret.hidden == 0) caret_restart();
    return TRUE;
}

UINT GetCaretBlinkTime() { return g_blink; }

void caret_reset() {
    g_caret = Caret{};
    g_blink = kDefaultBlink;
}

}  // namespace pf
