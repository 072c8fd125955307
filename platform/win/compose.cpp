// Composition: every top-level window keeps a backing surface the size of
// its window rectangle; changed screen areas are recomposed from those
// surfaces in z-order, over the desktop colour, and handed to the backend.
#include <algorithm>

#include "platform/backend/backend.h"
#include "platform/win/state.h"

namespace pf {
namespace {

Surface g_own_screen;
Surface* g_screen_at = nullptr;   // the surface composed into: the backend's, or our own
RectList g_dirty;        // screen areas to recompose from the windows
RectList g_screen_only;  // screen areas drawn directly on the screen surface
EraseBackgroundHook g_erase_hook = nullptr;
ScreenOverlayHook g_overlay_hook = nullptr;
const uint32_t kDesktop = pixel_from_colorref(RGB(0, 128, 128));
bool g_frame_complete = false;   // the backend has been told of a complete frame
HWND g_deferred = 0;             // a window that does not make the first frame complete
// The screen has not been composed yet and waits for someone to look at it
// (the backend counts presents until then); the backend it waits on.
bool g_compose_later = false;
Backend* g_later_for = nullptr;

Surface& screen_surface() { return *g_screen_at; }

void ensure_screen() {
    SIZE s = backend().screen_size();
    Surface* target = backend().screen_target();
    if (!target) target = &g_own_screen;
    // A new target holds nothing of ours yet, whatever its size.
    if (target != g_screen_at) {
        g_screen_at = target;
        if (target->width == s.cx && target->height == s.cy) {
            surface_fill(*target, target->bounds(), kDesktop);
            g_dirty.add(RECT{0, 0, s.cx, s.cy});
        }
    }
    if (screen_surface().width != s.cx || screen_surface().height != s.cy) {
        screen_surface().resize(s.cx, s.cy, kDesktop);
        g_dirty.add(RECT{0, 0, s.cx, s.cy});
    }
}

void compose_rect(const RECT& area) {
    surface_fill(screen_surface(), area, kDesktop);
    auto& top = wnd_top_list();
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        Window* w = wnd_get(*it);
        if (!w || !(w->style & WS_VISIBLE) || w->minimized || !w->backing) continue;
        RECT x;
        if (!IntersectRect(&x, &area, &w->rect)) continue;
        surface_copy(screen_surface(), x.left, x.top, *cmp_backing(w), x.left - w->rect.left, x.top - w->rect.top,
                     x.right - x.left, x.bottom - x.top);
    }
}

// Composes the screen left for a look: the whole of it, from the windows
// as they are.  Every change to a window since the last flush is in
// g_dirty, so outside g_dirty this is what composing at each flush would
// have left; g_dirty stays for the next flush to present.
void compose_waiting() {
    if (!g_compose_later) return;
    g_compose_later = false;
    if (&backend() != g_later_for) return;   // another backend: its screen starts afresh anyway
    RectList unflushed = g_dirty;
    g_dirty.clear();
    ensure_screen();   // a new target: sized, filled and wholly dirty
    RECT scr = screen_surface().bounds();
    g_dirty.clip(scr);
    for (const RECT& r : g_dirty.rects) compose_rect(r);
    g_dirty = unflushed;
}

// A complete frame: some top-level window shows (a deferred one does not
// count), and no shown window waits for its paint or its frame (a fresh
// window's backing is only grey).
bool frame_is_complete() {
    bool any = false;
    for (HWND h : wnd_all()) {
        Window* w = wnd_get(h);
        if (!w || !wnd_visible(w)) continue;
        if (!w->update.empty() || w->internal_paint || w->nc_dirty) return false;
        if (!w->parent && !w->minimized && w->backing && h != g_deferred) any = true;
    }
    return any;
}

// The first complete frame goes on show under the title of the topmost
// captioned window.
void tell_frame_complete() {
    if (g_frame_complete || !frame_is_complete()) return;
    g_frame_complete = true;
    for (HWND h : wnd_top_list()) {
        Window* w = wnd_get(h);
        if (w && wnd_visible(w) && (w->style & WS_CAPTION) == WS_CAPTION) {
            backend().set_title(w->text);
            break;
        }
    }
    backend().frame_complete();
}

// Whether some top-level window of this process is on show (minimized
// ones count: they come back).
bool any_window_shown() {
    for (HWND h : wnd_top_list()) {
        Window* w = wnd_get(h);
        if (w && wnd_is_local(h) && (w->style & WS_VISIBLE)) return true;
    }
    return false;
}

// A flush while nobody has looked at the screen of a backend that takes
// its pixels on a look only: the screen is composed when first looked at
// (a 1024 x 768 screen is 3 MB of fresh memory to fill, and a program run
// headless may never look).  False when the flush must compose now: the
// screen was composed or drawn on already, or something draws over it.
bool flush_later() {
    if (g_screen_at || g_overlay_hook || !g_screen_only.empty()) return false;
    SIZE s = backend().screen_size();
    RECT scr{0, 0, s.cx, s.cy};
    // The first flush presents the whole screen, as composing would.
    RectList fresh = g_dirty;
    if (!g_compose_later || g_later_for != &backend()) fresh.add(scr);
    fresh.clip(scr);
    if (!fresh.empty() && !backend().present_later()) return false;
    backend_set_screen_look_hook(compose_waiting);
    g_compose_later = true;
    g_later_for = &backend();
    g_dirty.clear();
    tell_frame_complete();
    if (!fresh.empty() && g_frame_complete && !any_window_shown()) {
        g_frame_complete = false;
        backend().windows_gone();
    }
    return true;
}

}  // namespace

void cmp_window_changed(Window* w) {
    if (!w) return;
    g_dirty.add(pos_window_screen(w));
}

void cmp_resize_backing(Window* w) {
    int cx = std::clamp(w->rect.right - w->rect.left, 0, 16384);
    int cy = std::clamp(w->rect.bottom - w->rect.top, 0, 16384);
    if (!w->backing) w->backing = std::make_unique<Surface>();
    if (w->backing->width == cx && w->backing->height == cy) return;
    if (w->backing_pending || w->backing->empty()) {
        // Nothing drawn yet: the new size waits for the first use.
        w->backing->width = cx;
        w->backing->height = cy;
        w->backing->pixels.clear();
        w->backing_pending = true;
        return;
    }
    // Keep what was drawn so a grown window only repaints what is new.
    surface_reshape(*w->backing, cx, cy, pixel_from_colorref(GetSysColor(COLOR_BTNFACE)));
    cmp_draw_frame(w);
}

Surface* cmp_backing(Window* w) {
    if (!w || !w->backing) return nullptr;
    if (w->backing_pending) {
        w->backing_pending = false;
        Surface& b = *w->backing;
        b.resize(b.width, b.height, pixel_from_colorref(GetSysColor(COLOR_BTNFACE)));
        cmp_draw_frame(w);
    }
    return w->backing.get();
}

// A plain frame and caption bar, so windows are told apart on the screen.
void cmp_draw_frame(Window* w) {
    if (!w->backing || w->backing->empty()) return;
    if (w->backing_pending) {
        cmp_backing(w);   // fills, then draws the frame
        return;
    }
    RECT nc = pos_nonclient(w->style, w->exstyle, false);
    int cx = w->backing->width, cy = w->backing->height;
    uint32_t frame = pixel_from_colorref(GetSysColor(COLOR_BTNFACE));
    uint32_t line = pixel_from_colorref(GetSysColor(COLOR_WINDOWFRAME));
    if (nc.left > 0 || nc.top > 0) {
        surface_fill(*w->backing, RECT{0, 0, cx, nc.top}, frame);
        surface_fill(*w->backing, RECT{0, 0, nc.left, cy}, frame);
        surface_fill(*w->backing, RECT{cx - nc.right, 0, cx, cy}, frame);
        surface_fill(*w->backing, RECT{0, cy - nc.bottom, cx, cy}, frame);
    }
    if (w->style & WS_BORDER) {
        surface_fill(*w->backing, RECT{0, 0, cx, 1}, line);
        surface_fill(*w->backing, RECT{0, cy - 1, cx, cy}, line);
        surface_fill(*w->backing, RECT{0, 0, 1, cy}, line);
        surface_fill(*w->backing, RECT{cx - 1, 0, cx, cy}, line);
    }
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        int b = nc.left;
        int h = GetSystemMetrics((w->exstyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
        RECT cap{b, b, cx - b, b + h - 1};
        surface_fill(*w->backing, cap, pixel_from_colorref(GetSysColor(COLOR_ACTIVECAPTION)));
    }
}

void win_defer_first_frame(HWND hwnd, BOOL defer) {
    if (defer) g_deferred = hwnd;
    else if (g_deferred == hwnd) g_deferred = 0;
}

void cmp_reset() {
    g_frame_complete = false;
    g_deferred = 0;
    g_dirty.clear();
    g_screen_only.clear();
    g_own_screen = Surface();
    g_screen_at = nullptr;
    g_compose_later = false;
    g_later_for = nullptr;
}

void win_flush_screen() {
    if (flush_later()) return;
    compose_waiting();
    ensure_screen();
    RECT scr = screen_surface().bounds();
    g_dirty.clip(scr);
    g_screen_only.clip(scr);
    if (g_dirty.empty() && g_screen_only.empty()) {
        tell_frame_complete();   // the screen presented last is the windows as they are
        return;
    }
    std::vector<RECT> shown;
    for (const RECT& r : g_dirty.rects) {
        compose_rect(r);
        shown.push_back(r);
    }
    const std::vector<RECT> composed = shown;
    for (const RECT& r : g_screen_only.rects) shown.push_back(r);
    g_dirty.clear();
    g_screen_only.clear();
    if (g_overlay_hook) g_overlay_hook(screen_surface(), composed, shown);
    backend().present(screen_surface(), shown);
    tell_frame_complete();
    if (g_frame_complete && !any_window_shown()) {
        g_frame_complete = false;
        backend().windows_gone();
    }
}

bool win_draw_target(HWND hwnd, WindowDrawTarget* out) {
    Window* w = wnd_get(hwnd);
    if (!w || !out) return false;
    Window* root = wnd_get(wnd_root(hwnd));
    if (!root || !root->backing) return false;
    RECT c = pos_client_in_window(w);
    RECT vis{0, 0, c.right - c.left, c.bottom - c.top};
    // Client origin relative to the top-level window's rectangle, and the
    // visible part clipped by every ancestor's client area.
    POINT o = pos_client_origin_screen(w);
    RECT rs = pos_window_screen(root);
    out->surface = cmp_backing(root);
    out->origin = POINT{o.x - rs.left, o.y - rs.top};
    for (Window* a = wnd_get(w->parent); a; a = wnd_get(a->parent)) {
        POINT ao = pos_client_origin_screen(a);
        RECT ac = pos_client_in_window(a);
        RECT ar{ao.x - o.x, ao.y - o.y, ao.x - o.x + (ac.right - ac.left), ao.y - o.y + (ac.bottom - ac.top)};
        IntersectRect(&vis, &vis, &ar);
    }
    RECT surf{-out->origin.x, -out->origin.y, root->backing->width - out->origin.x,
              root->backing->height - out->origin.y};
    IntersectRect(&vis, &vis, &surf);
    out->visible = vis;
    return true;
}

void win_client_changed(HWND hwnd, const RECT& client_rect) {
    Window* w = wnd_get(hwnd);
    if (!w || !wnd_visible(w)) return;
    POINT o = pos_client_origin_screen(w);
    RECT r = client_rect;
    OffsetRect(&r, o.x, o.y);
    RECT root = pos_window_screen(wnd_get(wnd_root(hwnd)));
    if (IntersectRect(&r, &r, &root)) g_dirty.add(r);
}

Surface& win_screen_surface() {
    compose_waiting();
    ensure_screen();
    return screen_surface();
}

void win_screen_changed(const RECT& r) { g_screen_only.add(r); }

void win_set_erase_background_hook(EraseBackgroundHook hook) { g_erase_hook = hook; }

void win_set_screen_overlay_hook(ScreenOverlayHook hook) { g_overlay_hook = hook; }

BOOL cmp_erase(HWND hwnd, HDC hdc) { return g_erase_hook ? g_erase_hook(hwnd, hdc) : 0; }

}  // namespace pf
