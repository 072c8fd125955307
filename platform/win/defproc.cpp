// DefWindowProc: the default answers of a window to the messages its own
// procedure leaves alone.
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/win/state.h"

namespace pf {
namespace {

SetCursorHook g_cursor_hook = nullptr;

void show_cursor(HCURSOR c) {
    if (g_cursor_hook) g_cursor_hook(c);
    else if (c >= static_cast<HCURSOR>(IDC_ARROW) && c <= static_cast<HCURSOR>(IDC_APPSTARTING))
        backend().set_cursor(static_cast<int>(c), nullptr, POINT{});
}

LRESULT hit_test(Window* w, POINT pt) {
    RECT wr = pos_window_screen(w);
    if (!PtInRect(&wr, pt)) return HTNOWHERE;
    RECT c = pos_client_in_window(w);
    POINT p{pt.x - wr.left, pt.y - wr.top};
    if (PtInRect(&c, p)) return HTCLIENT;
    RECT nc = pos_nonclient(w->style, w->exstyle, false);
    int cx = wr.right - wr.left, cy = wr.bottom - wr.top;
    bool in_frame = p.x < nc.left || p.x >= cx - nc.right || p.y < nc.left || p.y >= cy - nc.bottom;
    if ((w->style & WS_VSCROLL) && p.x >= c.right && p.y >= c.top && p.y < c.bottom && !in_frame) return HTVSCROLL;
    if ((w->style & WS_HSCROLL) && p.y >= c.bottom && p.x >= c.left && p.x < c.right && !in_frame) return HTHSCROLL;
    if (in_frame) {
        if (!(w->style & WS_THICKFRAME)) return HTBORDER;
        bool l = p.x < nc.left, r = p.x >= cx - nc.right, t = p.y < nc.left, b = p.y >= cy - nc.bottom;
        if (t) return l ? HTTOPLEFT : r ? HTTOPRIGHT : HTTOP;
        if (b) return l ? HTBOTTOMLEFT : r ? HTBOTTOMRIGHT : HTBOTTOM;
        return l ? HTLEFT : HTRIGHT;
    }
    if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < nc.top) return HTCAPTION;
    if (!(w->style & WS_CHILD) && w->id) return HTMENU;
    return HTBORDER;
}

LRESULT set_cursor(Window* w, WPARAM wp, LPARAM lp) {
    if ((w->style & WS_CHILD) && w->parent)
        if (SendMessage(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
    int hit = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp)));
    if (hit == HTCLIENT) {
        if (!w->cls->cursor) return FALSE;
        show_cursor(w->cls->cursor);
        return TRUE;
    }
    if (hit == HTERROR) return FALSE;
    show_cursor(static_cast<HCURSOR>(IDC_ARROW));
    return FALSE;
}

LRESULT get_text(Window* w, WPARAM size, LPARAM lp) {
    char* buf = reinterpret_cast<char*>(lp);
    if (!buf || size == 0) return 0;
    size_t n = std::min(w->text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, w->text.data(), n);
    buf[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT sys_command(HWND hwnd, WPARAM wp) {
    switch (wp & 0xFFF0) {
    case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
    default: break;
    }
    return 0;
}

}  // namespace

void win_set_cursor_hook(SetCursorHook hook) { g_cursor_hook = hook; }

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = wnd_get(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: win_take_update(hwnd, nullptr, nullptr); return 0;
    case WM_ERASEBKGND: return cmp_erase(hwnd, static_cast<HDC>(wp));
    case WM_SETTEXT: {
        const char* t = reinterpret_cast<const char*>(lp);
        w->text = t ? t : "";
        if (!w->parent && (w->style & WS_CAPTION) == WS_CAPTION) backend().set_title(w->text);
        return TRUE;
    }
    case WM_GETTEXT: return get_text(w, wp, lp);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SYSCOMMAND: return sys_command(hwnd, wp);
    case WM_NCHITTEST: return hit_test(w, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    case WM_SETCURSOR: return set_cursor(w, wp, lp);
    case WM_MOUSEACTIVATE:
        if ((w->style & WS_CHILD) && w->parent) {
            LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wp, lp);
            if (r) return r;
        }
        return MA_ACTIVATE;
    case WM_MOUSEWHEEL:
        if ((w->style & WS_CHILD) && w->parent) return SendMessage(w->parent, msg, wp, lp);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) != WA_INACTIVE && !w->minimized) SetFocus(hwnd);
        return 0;
    case WM_WINDOWPOSCHANGED: pos_default_changed(hwnd, reinterpret_cast<const WINDOWPOS*>(lp)); return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the top-level window.
        if (wp == 0x73 && (lp & (1 << 29))) PostMessage(wnd_root(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_CANCELMODE:
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    default: return 0;
    }
}

}  // namespace pf
