// Window geometry: the non-client model, system metrics, coordinate
// mapping, show state, moving, sizing and z-order.
#include <algorithm>
#include <cstdio>

#include "platform/backend/backend.h"
#include "platform/win/state.h"

namespace pf {
namespace {

// Keeps every window's rectangle and derives its client area from it. Child rectangles are in the
// parent's client coordinates and top-level ones in screen coordinates, while the client area
// follows from the style bits unless the window gave its own WM_NCCALCSIZE answer. ShowWindow,
// MoveWindow and BringWindowToTop lead into SetWindowPos, which commits the rectangle, z-order and
// repainting and then sends WM_WINDOWPOSCHANGED; pos_default_changed turns that into WM_MOVE and
// WM_SIZE. A message handler can destroy the window, so pointers are looked up again by handle
// after a call that runs one. The frame metrics are shared state, written through
// SystemParametersInfo and read by the client-area calculations.
constexpr int kBorder = 1, kDlgFrame = 3, kScroll = 16;
constexpr int kEdge = 2;
// The metrics a program may change system-wide (SystemParametersInfo):
// caption and menu-bar heights and the sizing-frame width.
constexpr int kDefaultCaption = 19, kDefaultMenu = 19, kDefaultFrame = 4, kDefaultSmCaption = 15;
// These are read afresh at each calculation, so a change shifts the modelled client area of
// existing windows at once, without any message or repaint from here.
int kCaption = kDefaultCaption, kMenu = kDefaultMenu, kFrame = kDefaultFrame, kSmCaption = kDefaultSmCaption;

// The menu and small-caption fonts: 8-point sans serif, as the era's
// settings had them.
LOGFONTA default_ui_font(int weight) {
    LOGFONTA lf;
    // A negative height asks for character height rather than cell height: 8 points at 96 dots per
    // inch is 8 * 96 / 72 = 10.67, rounded to 11.
    lf.lfHeight = -11;
    lf.lfWeight = weight;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "MS Sans Serif");
    return lf;
}
LOGFONTA g_menu_font = default_ui_font(400), g_sm_caption_font = default_ui_font(700);
RECT g_work_area{};   // empty: the whole screen
constexpr int kMinimized = -32000;

SIZE screen() { return backend().screen_size(); }

// For a window without WS_CHILD a nonzero id counts as a menu; a child's id is its control
// identifier and must not add a menu bar to its frame.
bool has_menu(const Window* w) { return !(w->style & WS_CHILD) && w->id != 0; }

void send_wm_size(Window* w) {
    RECT cr = pos_client_in_window(w);
    WPARAM kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    wnd_call(w, WM_SIZE, kind, MAKELPARAM(cr.right - cr.left, cr.bottom - cr.top));
}

// Move a window within its sibling list following `after`.
void reorder(Window* w, HWND after) {
    auto& sib = wnd_siblings(w);
    // The window leaves the list first, so the positions worked out below never count it. Naming
    // the window itself as `after` then finds nothing and falls back to the start of its band.
    sib.erase(std::remove(sib.begin(), sib.end(), w->hwnd), sib.end());
    bool top_level = !w->parent;
    // The topmost bit has to be settled before band_start runs, because that reads it to choose
    // the band.
    if (top_level && after == HWND_TOPMOST) w->exstyle |= WS_EX_TOPMOST;
    if (top_level && (after == HWND_NOTOPMOST || after == HWND_BOTTOM)) w->exstyle &= ~WS_EX_TOPMOST;
    // The front of the list is the top of the z-order, and topmost windows form a run at its head.
    // A topmost window or a child gets slot 0; any other top-level window goes behind the run, so
    // with two topmost windows in front it gets slot 2.
    auto band_start = [&]() {
        size_t i = 0;
        if (top_level && !(w->exstyle & WS_EX_TOPMOST))
            while (i < sib.size()) {
                Window* o = wnd_get(sib[i]);
                if (!o || !(o->exstyle & WS_EX_TOPMOST)) break;
                ++i;
            }
        return i;
    };
    size_t pos = 0;
    if (after == HWND_BOTTOM) pos = sib.size();
    else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) pos = band_start();
    else {
        auto it = std::find(sib.begin(), sib.end(), after);
        pos = it == sib.end() ? band_start() : static_cast<size_t>(it - sib.begin()) + 1;
        if (top_level) {
            Window* a = wnd_get(after);
            // An ordinary window asked to follow a topmost one goes to the head of the ordinary
            // band instead, so it cannot split the topmost run.
            if (a && (a->exstyle & WS_EX_TOPMOST) && !(w->exstyle & WS_EX_TOPMOST)) pos = band_start();
            // Following an ordinary window takes a topmost one out of the topmost band, which
            // again keeps that band unbroken.
            if (a && !(a->exstyle & WS_EX_TOPMOST)) w->exstyle &= ~WS_EX_TOPMOST;
        }
    }
    sib.insert(sib.begin() + static_cast<long>(std::min(pos, sib.size())), w->hwnd);
}

// Invalidate what a changed window rectangle exposes in its parent.
void expose_parent(Window* w, const RECT& old_rect) {
    // A top-level window has no parent client area to repaint; the callers report its change
    // through cmp_window_changed.
    if (!w->parent) return;
    Window* p = wnd_get(w->parent);
    if (!p) return;
    RECT r = old_rect;   // parent client coordinates already
    pnt_invalidate(p, &r, true, false);
    // Siblings share the parent's surface: those the window covered show
    // its old pixels until they repaint.
    for (HWND s : p->children) {
        Window* k = wnd_get(s);
        RECT x;
        if (!k || k == w || !(k->style & WS_VISIBLE) || !IntersectRect(&x, &k->rect, &old_rect)) continue;
        RECT kc = pos_client_in_window(k);
        // Moves the overlap from the parent's client coordinates to the sibling's own. With a
        // sibling at x 50 whose client starts 2 pixels in, parent x 60 becomes 8.
        OffsetRect(&x, -(k->rect.left + kc.left), -(k->rect.top + kc.top));
        pnt_invalidate(k, &x, true, true);
    }
}

}  // namespace

// ---- non-client model ----

RECT pos_nonclient(DWORD style, DWORD exstyle, bool menu) {
    // The result is not a rectangle but four thicknesses, one for each side. Only one frame kind
    // applies, the sizing frame before the dialog frame before the thin border. With the default
    // metrics, a sizing frame, caption and menu give 4 left, 4 + 19 + 19 = 42 top, 4 right and 4
    // bottom.
    int b = 0;
    if (style & WS_THICKFRAME) b = kFrame;
    else if ((style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME)) b = kDlgFrame;
    else if (style & WS_BORDER) b = kBorder;
    RECT r{b, b, b, b};
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be present; a plain
    // nonzero test would give a caption to windows that have only a border.
    if ((style & WS_CAPTION) == WS_CAPTION) r.top += (exstyle & WS_EX_TOOLWINDOW) ? kSmCaption : kCaption;
    if (menu) r.top += kMenu;
    if (exstyle & WS_EX_CLIENTEDGE) {
        r.left += kEdge; r.top += kEdge; r.right += kEdge; r.bottom += kEdge;
    }
    if (style & WS_VSCROLL) r.right += kScroll;
    if (style & WS_HSCROLL) r.bottom += kScroll;
    return r;
}

RECT pos_model_client(const Window* w) {
    RECT nc = pos_nonclient(w->style, w->exstyle, has_menu(w));
    int wd = w->rect.right - w->rect.left, ht = w->rect.bottom - w->rect.top;
    // A window smaller than its frame gets an empty client area, never a negative one: width 5
    // with 4-pixel sides gives left 4 and right max(4, 1) = 4.
    RECT r{nc.left, nc.top, std::max(nc.left, wd - nc.right), std::max(nc.top, ht - nc.bottom)};
    return r;
}

RECT pos_client_in_window(const Window* w) {
    if (!w->own_client) return pos_model_client(w);
    int wd = w->rect.right - w->rect.left, ht = w->rect.bottom - w->rect.top;
    // The stored answer may date from a larger window, since SetWindowPos writes the new rectangle
    // before asking again, so it is cut to the present size. Left and top are clamped first
    // because they are the lower bounds for right and bottom; the inner max calls keep each upper
    // bound from falling below its lower one, which std::clamp requires.
    RECT r = w->client;
    r.left = std::clamp(r.left, 0, std::max(wd, 0));
    r.top = std::clamp(r.top, 0, std::max(ht, 0));
    r.right = std::clamp(r.right, r.left, std::max(wd, r.left));
    r.bottom = std::clamp(r.bottom, r.top, std::max(ht, r.top));
    return r;
}

// The window is asked for its client area with its rectangle (in its
// parent's coordinates).  Only an answer other than the model is kept, so
// that the model goes on following style and menu changes for every
// window that leaves its frame to the system.
bool pos_calc_client(Window* w) {
    HWND h = w->hwnd;
    // The handler edits a copy, so its answer cannot move the window itself.
    RECT r = w->rect;
    wnd_call(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    // False means that the window was destroyed while answering, and the caller's pointer is then
    // dead.
    if (!(w = wnd_get(h))) return false;
    w->own_client = false;
    // The answer comes back in the parent's coordinates and is kept relative to the window, so it
    // stays valid when the window only moves. For a window at x 100, a left of 104 is stored as 4.
    RECT answer{r.left - w->rect.left, r.top - w->rect.top, r.right - w->rect.left, r.bottom - w->rect.top};
    if (answer == pos_model_client(w)) return true;
    w->own_client = true;
    w->client = answer;
    return true;
}

POINT pos_client_origin_screen(const Window* w) {
    RECT c = pos_client_in_window(w);
    RECT s = pos_window_screen(w);
    return POINT{s.left + c.left, s.top + c.top};
}

// This and pos_client_origin_screen call each other up the parent chain, adding one client origin
// per level. The climb ends at a window without a parent, whose rectangle is in screen coordinates
// already.
RECT pos_window_screen(const Window* w) {
    RECT r = w->rect;
    if (w->parent)
        if (Window* p = wnd_get(w->parent)) {
            POINT o = pos_client_origin_screen(p);
            OffsetRect(&r, o.x, o.y);
        }
    return r;
}

BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD exstyle) {
    if (!r) return FALSE;
    // Scroll bars are masked out, so a caller that wants them must add their size itself. With the
    // default metrics, {0, 0, 300, 200} with sizing frame, caption and menu becomes {-4, -42, 304,
    // 204}.
    RECT nc = pos_nonclient(style & ~(WS_VSCROLL | WS_HSCROLL), exstyle, menu != 0);
    r->left -= nc.left; r->top -= nc.top; r->right += nc.right; r->bottom += nc.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }

int GetSystemMetrics(int index) {
    SIZE s = screen();
    switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXVIRTUALSCREEN: case SM_CXMAXIMIZED: return s.cx;
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: case SM_CYMAXIMIZED: return s.cy;
    case SM_CYFULLSCREEN: return s.cy - kCaption;
    case SM_XVIRTUALSCREEN: case SM_YVIRTUALSCREEN: return 0;
    case SM_CMONITORS: case SM_SAMEDISPLAYFORMAT: case SM_MOUSEPRESENT: return 1;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return kScroll;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return kScroll;
    case SM_CYCAPTION: return kCaption;
    case SM_CYSMCAPTION: return kSmCaption;
    case SM_CXBORDER: case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return kDlgFrame;
    case SM_CXFRAME: case SM_CYFRAME: return kFrame;
    case SM_CXEDGE: case SM_CYEDGE: return kEdge;
    case SM_CYMENU: return kMenu;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_SWAPBUTTON: return 0;
    default: return 0;
    }
}

// Must stay in step with the initial values above, font weights included. It repaints nothing and
// sends no messages.
void pos_reset_metrics() {
    kCaption = kDefaultCaption;
    kMenu = kDefaultMenu;
    kFrame = kDefaultFrame;
    kSmCaption = kDefaultSmCaption;
    g_menu_font = default_ui_font(400);
    g_sm_caption_font = default_ui_font(700);
    g_work_area = RECT{};
}

// Caption, menu and frame sizes below 1 or beyond 100 pixels would break
// the non-client model; such requests fail and change nothing.
static bool metric_ok(int v) { return v >= 1 && v <= 100; }

BOOL SystemParametersInfo(UINT action, UINT param, void* pv, UINT /*win_ini*/) {
    switch (action) {
    case SPI_GETNONCLIENTMETRICS: {
        auto* m = static_cast<NONCLIENTMETRICS*>(pv);
        if (!m || m->cbSize != sizeof(NONCLIENTMETRICS) || (param && param != sizeof(NONCLIENTMETRICS)))
            return FALSE;
        m->iBorderWidth = kFrame;
        m->iScrollWidth = m->iScrollHeight = kScroll;
        // No separate widths are kept: reading reports the height for both, and the widths and
        // scroll sizes in a set request are ignored.
        m->iCaptionWidth = m->iCaptionHeight = kCaption;
        m->iMenuWidth = m->iMenuHeight = kMenu;
        m->iSmCaptionWidth = m->iSmCaptionHeight = kSmCaption;
        m->lfMenuFont = g_menu_font;
        m->lfSmCaptionFont = g_sm_caption_font;
        return TRUE;
    }
    case SPI_SETNONCLIENTMETRICS: {
        auto* m = static_cast<const NONCLIENTMETRICS*>(pv);
        if (!m || m->cbSize != sizeof(NONCLIENTMETRICS) || (param && param != sizeof(NONCLIENTMETRICS)))
            return FALSE;
        // All four values are checked before the first is stored, so a refused request leaves no
        // mixture of old and new metrics.
        if (!metric_ok(m->iBorderWidth) || !metric_ok(m->iCaptionHeight) || !metric_ok(m->iMenuHeight) ||
            !metric_ok(m->iSmCaptionHeight))
            return FALSE;
        kFrame = m->iBorderWidth;
        kCaption = m->iCaptionHeight;
        kMenu = m->iMenuHeight;
        kSmCaption = m->iSmCaptionHeight;
        g_menu_font = m->lfMenuFont;
        g_sm_caption_font = m->lfSmCaptionFont;
        // The face name comes from the caller and may fill the whole array; the forced terminator
        // keeps later string reads inside it.
        g_menu_font.lfFaceName[LF_FACESIZE - 1] = 0;
        g_sm_caption_font.lfFaceName[LF_FACESIZE - 1] = 0;
        return TRUE;
    }
    case SPI_GETWORKAREA: {
        auto* r = static_cast<RECT*>(pv);
        if (!r) return FALSE;
        *r = IsRectEmpty(&g_work_area) ? RECT{0, 0, screen().cx, screen().cy} : g_work_area;
        return TRUE;
    }
    case SPI_SETWORKAREA: {
        // A null or empty rectangle gives the whole screen back.
        auto* r = static_cast<const RECT*>(pv);
        g_work_area = r ? *r : RECT{};
        return TRUE;
    }
    default:
        return FALSE;
    }
}

UINT GetDoubleClickTime() { return 500; }

DWORD GetSysColor(int index) {
    static const COLORREF table[] = {
        RGB(192, 192, 192), RGB(0, 128, 128), RGB(0, 0, 128), RGB(128, 128, 128), RGB(192, 192, 192),
        RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255),
        RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128), RGB(255, 255, 255),
        RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0), RGB(192, 192, 192),
        RGB(255, 255, 255)};
    // An index out of range yields 0, which is also the value for black, so callers cannot tell
    // the two apart.
    if (index < 0 || index >= static_cast<int>(sizeof(table) / sizeof(table[0]))) return 0;
    return table[index];
}

// ---- rectangles and points ----

BOOL GetWindowRect(HWND hwnd, RECT* r) {
    if (!r) return FALSE;
    // The desktop is answered from the screen size before any window lookup.
    if (hwnd == GetDesktopWindow()) {
        SIZE s = screen();
        *r = RECT{0, 0, s.cx, s.cy};
        return TRUE;
    }
    Window* w = wnd_get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *r = pos_window_screen(w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* r) {
    if (!r) return FALSE;
    if (hwnd == GetDesktopWindow()) return GetWindowRect(hwnd, r);
    Window* w = wnd_get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT c = pos_client_in_window(w);
    *r = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

static bool client_origin(HWND hwnd, POINT* o) {
    // A null handle and the desktop both stand for screen coordinates, so mapping from 0 to a
    // window does the same as ScreenToClient.
    if (!hwnd || hwnd == GetDesktopWindow()) {
        *o = POINT{0, 0};
        return true;
    }
    Window* w = wnd_get(hwnd);
    if (!w) return false;
    *o = pos_client_origin_screen(w);
    return true;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
    POINT o;
    if (!p || !client_origin(hwnd, &o)) return FALSE;
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
    POINT o;
    if (!p || !client_origin(hwnd, &o)) return FALSE;
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
    POINT a, b;
    if (!client_origin(from, &a) || !client_origin(to, &b)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // One offset serves all the points: client origins at (104, 142) and (54, 42) give dx 50 and
    // dy 100. The offsets come back packed into 16 bits each. Two windows with the same origin
    // also return 0, and success does not clear the last error, so a caller that must tell this
    // from failure has to clear it beforehand.
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; pts && i < count; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    return MAKELPARAM(dx, dy);
}

// ---- hit testing ----

static bool skipped(HWND h, const std::vector<HWND>* skip) {
    return skip && std::find(skip->begin(), skip->end(), h) != skip->end();
}

static HWND child_at(Window* p, POINT client, UINT flags, const std::vector<HWND>* skip = nullptr) {
    // Children are stored front to back, so the first hit is the uppermost. The point and the
    // child rectangles are both in the parent's client coordinates and need no conversion.
    for (HWND c : p->children) {
        Window* w = wnd_get(c);
        if (!w || skipped(c, skip)) continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(w->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (w->style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (w->exstyle & WS_EX_TRANSPARENT)) continue;
        if (PtInRect(&w->rect, client)) return c;
    }
    return 0;
}

HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
    if (parent == GetDesktopWindow()) {
        for (HWND h : wnd_top_list()) {
            Window* w = wnd_get(h);
            if (!w || ((flags & CWP_SKIPINVISIBLE) && !(w->style & WS_VISIBLE))) continue;
            if ((flags & CWP_SKIPDISABLED) && (w->style & WS_DISABLED)) continue;
            if (PtInRect(&w->rect, pt)) return h;
        }
        return parent;
    }
    Window* p = wnd_get(parent);
    if (!p) return 0;
    RECT cr;
    GetClientRect(parent, &cr);
    // A point outside the client area gives 0, while one inside that hits no child gives the
    // parent.
    if (!PtInRect(&cr, pt)) return 0;
    HWND c = child_at(p, pt, flags);
    return c ? c : parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }

HWND WindowFromPoint(POINT pt) { return pos_window_at(pt, nullptr); }

HWND pos_window_at(POINT pt, const std::vector<HWND>* skip) {
    for (HWND h : wnd_top_list()) {
        Window* w = wnd_get(h);
        if (!w || !(w->style & WS_VISIBLE) || w->minimized || !PtInRect(&w->rect, pt) || skipped(h, skip)) continue;
        if (w->exstyle & WS_EX_TRANSPARENT) continue;
        // Descend into enabled visible children; a disabled one leaves the
        // point to its parent.
        for (;;) {
            // Each round goes one level deeper with the point converted afresh from screen
            // coordinates. The descent stops when the point lies on the window's frame or when no
            // child takes it, and the last window reached is the answer.
            POINT o = pos_client_origin_screen(w);
            RECT c = pos_client_in_window(w);
            POINT cp{pt.x - o.x, pt.y - o.y};
            RECT box{0, 0, c.right - c.left, c.bottom - c.top};
            if (!PtInRect(&box, cp)) break;
            HWND k = child_at(w, cp, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT, skip);
            if (!k) break;
            // Cannot be null, as child_at returns only handles it has just resolved.
            w = wnd_get(k);
        }
        return w->hwnd;
    }
    return 0;
}

// ---- show state ----

void pos_set_visible(Window* w, bool visible) {
    // Without a change of state there is nothing to repaint or expose. ShowWindow and SetWindowPos
    // go on using their pointer after this returns, so no step that could destroy the window may
    // be added here.
    if (((w->style & WS_VISIBLE) != 0) == visible) return;
    if (visible) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
    if (visible) {
        pnt_invalidate(w, nullptr, true, true);
        w->shown_once = true;
        if (!w->parent) w->nc_dirty = true;
    } else {
        expose_parent(w, w->rect);
    }
    cmp_window_changed(w);
}

void pos_show_state(Window* w, int cmd) {
    HWND h = w->hwnd;
    bool min = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE || cmd == SW_FORCEMINIMIZE;
    bool max = cmd == SW_SHOWMAXIMIZED;
    bool restore = cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWDEFAULT;
    RECT target = w->rect;
    if (min && !w->minimized) {
        // Only a normal rectangle is saved. Minimising a maximised window keeps the earlier one,
        // so a later SW_RESTORE returns to the normal size and not to the maximised one.
        if (!w->maximized) w->restore = w->rect;
        w->minimized = true;
        w->maximized = false;
        w->style |= WS_MINIMIZE;
        w->style &= ~WS_MAXIMIZE;
        // A minimised window is parked far off the screen with a small nominal size.
        target = RECT{kMinimized, kMinimized, kMinimized + 160, kMinimized + 24};
    } else if (max && !w->maximized) {
        if (!w->minimized) w->restore = w->rect;
        w->maximized = true;
        w->minimized = false;
        w->style |= WS_MAXIMIZE;
        w->style &= ~WS_MINIMIZE;
        if (w->parent) {
            RECT pc;
            GetClientRect(w->parent, &pc);
            RECT nc = pos_nonclient(w->style, w->exstyle, false);
            // The frame hangs outside the parent's client area so that the child's client area
            // fills it exactly: a 300 by 200 parent with 4-pixel frame and 19-pixel caption gives
            // {-4, -23, 304, 204}.
            target = RECT{-nc.left, -nc.top, pc.right + nc.right, pc.bottom + nc.bottom};
        } else {
            MINMAXINFO mm;
            SIZE s = screen();
            RECT nc = pos_nonclient(w->style, w->exstyle, has_menu(w));
            // Proposes a size whose client area covers the whole screen. At 800 by 600 with a
            // 4-pixel frame, a 19-pixel caption and no menu that is 808 by 627 at (-4, -23). The
            // handler may overwrite the size and position, and what it leaves is used.
            mm.ptMaxSize = POINT{s.cx + nc.left + nc.right, s.cy + nc.top + nc.bottom};
            mm.ptMaxPosition = POINT{-nc.left, -nc.top};
            mm.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
            wnd_call(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
            if (!(w = wnd_get(h))) return;
            target = RECT{mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxPosition.x + mm.ptMaxSize.x,
                          mm.ptMaxPosition.y + mm.ptMaxSize.y};
        }
    } else if (restore && (w->minimized || w->maximized)) {
        w->minimized = w->maximized = false;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        target = w->restore;
    } else {
        // Commands such as SW_SHOW, and those asking for the state the window already has, move
        // nothing.
        return;
    }
    // The state flags are already set, so the WM_SIZE that follows reports the new kind.
    // SWP_FRAMECHANGED makes that message go out even if the rectangle happens to be the same. The
    // window may be gone afterwards, so callers must look it up again.
    SetWindowPos(h, 0, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    Window* w = wnd_get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The return value is the earlier visibility, not success, and so the early exits return it
    // too.
    BOOL was_visible = (w->style & WS_VISIBLE) != 0;
    bool show = cmd != SW_HIDE;
    // WM_SHOWWINDOW is sent only when visibility really changes, and before the style bit does.
    if (show != static_cast<bool>(was_visible)) {
        wnd_call(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!(w = wnd_get(hwnd))) return was_visible;
    }
    if (!show) {
        if (was_visible) {
            fcs_on_hide(w);
            if (!(w = wnd_get(hwnd))) return was_visible;
            pos_set_visible(w, false);
        }
        return was_visible;
    }
    pos_show_state(w, cmd);
    if (!(w = wnd_get(hwnd))) return was_visible;
    pos_set_visible(w, true);
    // These commands show the window but leave activation where it is; children and disabled
    // windows are not activated either.
    bool activate = cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA && cmd != SW_SHOWMINNOACTIVE &&
                    cmd != SW_MINIMIZE && cmd != SW_FORCEMINIMIZE;
    if (!w->parent && activate && !(w->style & WS_DISABLED)) fcs_activate(hwnd, WA_ACTIVE);
    // A minimised window hands activation to the next one.
    if ((w = wnd_get(hwnd)) && w->minimized && GetActiveWindow() == hwnd) fcs_pass_activation(hwnd);
    return was_visible;
}

BOOL IsIconic(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    return w && w->minimized;
}

BOOL IsZoomed(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    return w && w->maximized;
}

// ---- SetWindowPos ----

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    Window* w = wnd_get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    WINDOWPOS wp;
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = after;
    wp.x = (flags & SWP_NOMOVE) ? w->rect.left : x;
    wp.y = (flags & SWP_NOMOVE) ? w->rect.top : y;
    wp.cx = (flags & SWP_NOSIZE) ? w->rect.right - w->rect.left : std::max(cx, 0);
    wp.cy = (flags & SWP_NOSIZE) ? w->rect.bottom - w->rect.top : std::max(cy, 0);
    wp.flags = flags;
    if (!(flags & SWP_NOSENDCHANGING)) {
        // The handler may rewrite the position, size, z-order and flags. From here on wp and the
        // reloaded flags count, not the arguments.
        wnd_call(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (!(w = wnd_get(hwnd))) return FALSE;
        flags = wp.flags;
    }
    RECT old = w->rect;
    // Must be taken before the rectangle is replaced, because the client area is computed from it.
    RECT old_client = pos_client_in_window(w);
    // Sizes are held at zero or more a second time, as the handler may have put negative ones into
    // wp.
    RECT nr{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
    bool moved = nr.left != old.left || nr.top != old.top;
    bool sized = (nr.right - nr.left) != (old.right - old.left) || (nr.bottom - nr.top) != (old.bottom - old.top);
    if (moved || sized) {
        // Reported here with the old rectangle still in place and again near the end with the new
        // one, so that both areas are covered.
        if (w->style & WS_VISIBLE) cmp_window_changed(w);
        w->rect = nr;
        if (!w->parent && sized) cmp_resize_backing(w);
    }
    // A pure move skips this, since the client area is kept relative to the window. If the window
    // dies while answering, the result is still TRUE because the new rectangle was already
    // applied.
    if ((sized || (flags & SWP_FRAMECHANGED)) && (!pos_calc_client(w) || !(w = wnd_get(hwnd)))) return TRUE;
    if (!(flags & SWP_NOZORDER)) reorder(w, wp.hwndInsertAfter);
    bool vis = (w->style & WS_VISIBLE) != 0;
    if ((flags & SWP_SHOWWINDOW) && !vis) pos_set_visible(w, true);
    else if ((flags & SWP_HIDEWINDOW) && vis) {
        fcs_on_hide(w);
        if (!(w = wnd_get(hwnd))) return TRUE;
        pos_set_visible(w, false);
    }
    if ((moved || sized || !(flags & SWP_NOZORDER) || (flags & SWP_FRAMECHANGED)) && (w->style & WS_VISIBLE)) {
        if (w->parent && (moved || sized)) expose_parent(w, old);
        RECT nc = pos_client_in_window(w);
        // A moved child is repainted whole because its pixels live on the parent's surface, where
        // the new place still shows something else.
        bool redraw_all = (flags & SWP_FRAMECHANGED) ||
                          (w->cls->style & (CS_HREDRAW | CS_VREDRAW)) || (w->parent && moved);
        if (!(flags & SWP_NOREDRAW) && sized && !redraw_all) {
            // Only the newly exposed strips need painting.
            int ow = old_client.right - old_client.left, oh = old_client.bottom - old_client.top;
            int nw = nc.right - nc.left, nh = nc.bottom - nc.top;
            // Growing the client area from 200 by 100 to 250 by 120 invalidates {200, 0, 250, 120}
            // and then {0, 100, 250, 120}; shrinking invalidates nothing.
            if (nw > ow) { RECT r{ow, 0, nw, nh}; pnt_invalidate(w, &r, true, true); }
            if (nh > oh) { RECT r{0, oh, nw, nh}; pnt_invalidate(w, &r, true, true); }
        } else if (!(flags & SWP_NOREDRAW) && (sized || redraw_all)) {
            pnt_invalidate(w, nullptr, true, true);
        }
        if (!w->parent) {
            cmp_draw_frame(w);
            win_paint_frame(hwnd);
            if (!(w = wnd_get(hwnd))) return TRUE;
        }
        cmp_window_changed(w);
    }
    // Without SWP_NOACTIVATE even a plain move or resize activates a visible, enabled top-level
    // window.
    if (!w->parent && !(flags & SWP_NOACTIVATE) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED))
        fcs_activate(hwnd, WA_ACTIVE);
    if (!(w = wnd_get(hwnd))) return TRUE;
    WINDOWPOS done = wp;
    // Marks what did not change, so that pos_default_changed leaves out the WM_MOVE or WM_SIZE
    // that would carry no news.
    done.flags = flags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
    if (moved || sized || !(flags & SWP_NOZORDER) || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)))
        wnd_call(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
    return SetWindowPos(hwnd, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    if (!w) return FALSE;
    // The zero position and size are ignored because of the flags. A child is raised among its
    // siblings without touching activation.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | (w->parent ? SWP_NOACTIVATE : 0));
}

// DefWindowProc's WM_WINDOWPOSCHANGED: the move and size notifications.
void pos_default_changed(HWND hwnd, const WINDOWPOS* wp) {
    Window* w = wnd_get(hwnd);
    if (!w || !wp) return;
    // A frame change sends both messages even without a move or resize, as the client area may
    // have shifted inside the window.
    if (!(wp->flags & SWP_NOMOVE) || (wp->flags & SWP_FRAMECHANGED)) {
        RECT c = pos_client_in_window(w);
        // Reports the client origin, not the window corner: a window at (100, 50) with a 4-pixel
        // frame and 19-pixel caption sends (104, 73).
        wnd_call(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + c.left, w->rect.top + c.top));
        if (!(w = wnd_get(hwnd))) return;
    }
    if (!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_FRAMECHANGED)) send_wm_size(w);
}

}  // namespace pf
