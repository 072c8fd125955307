// Keyboard focus, mouse capture and the active window, with the message
// order of the platform: the old window hears of the change before the new.
#include <algorithm>

#include "platform/win/state.h"

namespace pf {
namespace {

HWND g_focus = 0, g_capture = 0, g_active = 0;

void send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (Window* w = wnd_get(hwnd)) wnd_call(w, msg, wp, lp);
}

void notify_app(bool active) {
    std::vector<HWND> tops = wnd_top_list();
    for (HWND t : tops)
        if (Window* w = wnd_get(t); w && !w->destroying) wnd_call(w, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// The window that takes over activation when `gone` stops being eligible:
// its owner when that can, else the topmost visible enabled top-level one.
HWND next_active(HWND gone) {
    Window* g = wnd_get(gone);
    if (g && g->owner)
        if (Window* o = wnd_get(g->owner); o && !o->destroying && wnd_visible(o) && !(o->style & WS_DISABLED))
            return o->hwnd;
    for (HWND t : wnd_top_list()) {
        Window* w = wnd_get(t);
        if (t == gone || !w || w->destroying || !wnd_visible(w) || (w->style & WS_DISABLED) || w->minimized)
            continue;
        return t;
    }
    return 0;
}

}  // namespace

HWND fcs_capture() { return g_capture; }

void fcs_reset() { g_focus = g_capture = g_active = 0; }

void fcs_activate(HWND hwnd, WORD how) {
    HWND old = g_active;
    if (hwnd == old) return;
    Window* nw = wnd_get(hwnd);
    if (hwnd && (!nw || nw->parent || nw->destroying)) return;
    g_active = hwnd;
    if (old) {
        send(old, WM_NCACTIVATE, FALSE, 0);
        send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), static_cast<LPARAM>(hwnd));
    }
    if (g_active != hwnd) return;   // a handler moved activation elsewhere
    if (!old && hwnd) notify_app(true);
    if (old && !hwnd) notify_app(false);
    if (hwnd) {
        if (!(nw = wnd_get(hwnd))) return;
        // Activation raises the window to the top of its band.
        auto& top = wnd_top_list();
        if (!top.empty() && top.front() != hwnd)
            SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        send(hwnd, WM_NCACTIVATE, TRUE, 0);
        send(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd) ? 1 : 0), static_cast<LPARAM>(old));
    }
    // The focus never stays in a window that is no longer active.
    if (g_active == hwnd && g_focus && wnd_root(g_focus) != hwnd) SetFocus(0);
}

void fcs_pass_activation(HWND from) {
    if (g_active == from) fcs_activate(next_active(from), WA_ACTIVE);
}

void fcs_on_hide(Window* w) {
    HWND h = w->hwnd;
    if (g_focus && wnd_is_descendant(h, g_focus)) {
        Window* p = wnd_get(w->parent);
        SetFocus(p && !p->destroying ? p->hwnd : 0);
    }
    if (g_capture && wnd_is_descendant(h, g_capture)) ReleaseCapture();
    if (!w->parent && g_active == h) fcs_activate(next_active(h), WA_ACTIVE);
}

void fcs_on_destroy(Window* w) {
    fcs_on_hide(w);
    HWND h = w->hwnd;
    // Without messages: the window may be past the point of hearing them.
    if (g_focus && wnd_is_descendant(h, g_focus)) g_focus = 0;
    if (g_capture && wnd_is_descendant(h, g_capture)) g_capture = 0;
    if (g_active == h) g_active = 0;
}

HWND SetFocus(HWND hwnd) {
    HWND old = g_focus;
    if (hwnd) {
        Window* w = wnd_get(hwnd);
        if (!w || w->destroying) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (hwnd == old) return old;
        HWND root = wnd_root(hwnd);
        if (root != g_active) {
            fcs_activate(root, WA_ACTIVE);
            if (g_focus == hwnd) return old;
            if (!wnd_get(hwnd)) return 0;
            old = g_focus;
        }
    } else if (!old) {
        return 0;
    }
    g_focus = hwnd;
    if (old) send(old, WM_KILLFOCUS, hwnd, 0);
    if (hwnd && g_focus == hwnd) send(hwnd, WM_SETFOCUS, old, 0);
    return old;
}

HWND GetFocus() { return g_focus; }

HWND SetCapture(HWND hwnd) {
    HWND old = g_capture;
    Window* w = wnd_get(hwnd);
    if (!w) return old;
    g_capture = hwnd;
    if (old && old != hwnd) send(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    HWND old = g_capture;
    g_capture = 0;
    if (old) send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return g_capture; }

HWND SetActiveWindow(HWND hwnd) {
    HWND old = g_active;
    if (hwnd) {
        Window* w = wnd_get(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        hwnd = wnd_root(hwnd);
    }
    fcs_activate(hwnd, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() { return g_active; }

BOOL SetForegroundWindow(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    if (!w) return FALSE;   // another process's window cannot be raised from here
    HWND root = wnd_root(hwnd);
    fcs_activate(root, WA_ACTIVE);
    return g_active == root;
}

HWND GetForegroundWindow() { return g_active; }

}  // namespace pf
