// Window and screen device contexts: GetDC/ReleaseDC, BeginPaint/EndPaint
// on the window system's update regions, and the background erase hook.
// A window DC draws into its top-level window's backing surface at the
// window's client origin, limited to the client area left visible by its
// ancestors; every change is reported to the window system.
#include "platform/gdi/priv.h"

namespace pf::gdi {

namespace {

// A window DC covering the frame too: device (0,0) is the window's corner;
// a child is limited to its parent's visible client area.
bool whole_window(HWND hwnd, const WindowDrawTarget& w, Target& t, RECT* visible) {
    RECT wr;
    POINT c0{0, 0};
    if (!GetWindowRect(hwnd, &wr) || !ClientToScreen(hwnd, &c0)) return false;
    t.org = POINT{w.origin.x - (c0.x - wr.left), w.origin.y - (c0.y - wr.top)};
    RECT vis{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    RECT surf = t.s->bounds();
    OffsetRect(&surf, -t.org.x, -t.org.y);
    IntersectRect(&vis, &vis, &surf);
    HWND parent = GetParent(hwnd);
    WindowDrawTarget pw;
    if ((GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) && parent && win_draw_target(parent, &pw)) {
        RECT pv = pw.visible;   // parent client coordinates -> ours
        OffsetRect(&pv, pw.origin.x - t.org.x, pw.origin.y - t.org.y);
        IntersectRect(&vis, &vis, &pv);
    }
    *visible = vis;
    return true;
}

}  // namespace

bool wdc_resolve(Dc& dc, Target& t, RECT* visible) {
    if (dc.kind == DcKind::Screen) {
        t.s = &win_screen_surface();
        t.org = POINT{};
        *visible = t.s->bounds();
        return true;
    }
    WindowDrawTarget w;
    if (!win_draw_target(dc.hwnd, &w) || !w.surface) return false;
    t.s = w.surface;
    t.org = t.client_org = w.origin;
    *visible = w.visible;
    if (dc.whole_window) return whole_window(dc.hwnd, w, t, visible);
    return true;
}

void wdc_changed(Target& t, const RECT& r) {
    if (t.dc->kind == DcKind::Screen) {
        win_screen_changed(r);
        return;
    }
    RECT c = r;
    OffsetRect(&c, -t.client_org.x, -t.client_org.y);
    win_client_changed(t.dc->hwnd, c);
}

Surface& wdc_screen() { return win_screen_surface(); }

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

BOOL gdi_erase_background(HWND hwnd, HDC hdc) {
    HBRUSH brush = static_cast<HBRUSH>(GetClassLongPtr(hwnd, GCL_HBRBACKGROUND));
    RECT rc;
    if (!brush || !GetClientRect(hwnd, &rc)) return FALSE;
    if (hdc) return FillRect(hdc, &rc, brush) != 0;
    HDC own = GetDC(hwnd);   // asked without a DC: erase through one of our own
    BOOL ok = own && FillRect(own, &rc, brush) != 0;
    if (own) ReleaseDC(hwnd, own);
    return ok;
}

void gdi_install_erase_hook() { win_set_erase_background_hook(gdi_erase_background); }

HDC GetDC(HWND hwnd) {
    gdi_install_erase_hook();
    if (!hwnd) return dc_create(DcKind::Screen, 0);
    WindowDrawTarget w;
    if (!win_draw_target(hwnd, &w)) return 0;
    return dc_create(DcKind::Window, hwnd);
}

HDC GetWindowDC(HWND hwnd) {
    HDC hdc = GetDC(hwnd);
    if (Dc* dc = dc_get(hdc); dc && hwnd) dc->whole_window = true;
    return hdc;
}

int ReleaseDC(HWND, HDC hdc) {
    Dc* dc = dc_get(hdc);
    if (!dc || dc->kind == DcKind::Memory) return 0;
    dc_destroy(hdc);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!ps) return 0;
    gdi_install_erase_hook();
    WindowDrawTarget w;
    if (!win_draw_target(hwnd, &w)) return 0;
    bool erase = false;
    std::vector<RECT> rects;
    RECT box = win_take_update(hwnd, &erase, &rects);
    HDC hdc = dc_create(DcKind::Window, hwnd);
    Dc* dc = dc_get(hdc);
    dc->has_sysrgn = true;
    if (rects.empty() && !IsRectEmpty(&box)) rects.push_back(box);
    for (const RECT& r : rects) dc->sysrgn = rgn_combine(dc->sysrgn, rgn_from_rect(r), RGN_OR);
    *ps = PAINTSTRUCT{};
    ps->hdc = hdc;
    ps->rcPaint = box;
    if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, static_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    Dc* dc = dc_get(ps->hdc);
    if (!dc || dc->kind != DcKind::Window) return FALSE;
    dc_destroy(ps->hdc);
    return TRUE;
}

}  // namespace pf
