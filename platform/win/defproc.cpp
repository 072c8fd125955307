// DefWindowProc: the default answers of a window to the messages its own
// procedure leaves alone.
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/win/state.h"

namespace pf {
namespace {

SetCursorHook g_cursor_hook = nullptr;
WinMenuHooks g_menu_hooks;
// Only sys_key sets this. A plain WM_KEYDOWN clears it in DefWindowProc, so a key pressed in
// between keeps the release from opening the menu.
bool g_alt_alone = false;   // Alt went down and nothing else since

// An installed hook receives every cursor. Without one, only handles in the range IDC_ARROW to
// IDC_APPSTARTING reach the backend, and any other handle leaves the shown cursor as it was.
void show_cursor(HCURSOR c) {
    if (g_cursor_hook) g_cursor_hook(c);
    else if (c >= static_cast<HCURSOR>(IDC_ARROW) && c <= static_cast<HCURSOR>(IDC_APPSTARTING))
        backend().set_cursor(static_cast<int>(c), nullptr, POINT{});
}

// Takes a screen point and works in window-relative coordinates from there on. The order of the
// tests matters: the client area is ruled out first, then the scroll bars, the frame and the
// caption, so what reaches the end is the menu bar or plain border.
LRESULT hit_test(Window* w, POINT pt) {
    RECT wr = pos_window_screen(w);
    if (!PtInRect(&wr, pt)) return HTNOWHERE;
    RECT c = pos_client_in_window(w);
    POINT p{pt.x - wr.left, pt.y - wr.top};
    if (PtInRect(&c, p)) return HTCLIENT;
    RECT nc = pos_nonclient(w->style, w->exstyle, false);
    int cx = wr.right - wr.left, cy = wr.bottom - wr.top;
    // The top edge is measured with nc.left because nc.top also counts the caption. With nc.left 4
    // and nc.top 23, row 2 is frame and row 10 is caption.
    bool in_frame = p.x < nc.left || p.x >= cx - nc.right || p.y < nc.left || p.y >= cy - nc.bottom;
    if ((w->style & WS_VSCROLL) && p.x >= c.right && p.y >= c.top && p.y < c.bottom && !in_frame) return HTVSCROLL;
    if ((w->style & WS_HSCROLL) && p.y >= c.bottom && p.x >= c.left && p.x < c.right && !in_frame) return HTHSCROLL;
    if (in_frame) {
        if (!(w->style & WS_THICKFRAME)) return HTBORDER;
        // A corner is only as large as the frame is thick. With a frame of 4 in a window 100 wide,
        // (2,2) gives HTTOPLEFT and (50,2) gives HTTOP.
        bool l = p.x < nc.left, r = p.x >= cx - nc.right, t = p.y < nc.left, b = p.y >= cy - nc.bottom;
        if (t) return l ? HTTOPLEFT : r ? HTTOPRIGHT : HTTOP;
        if (b) return l ? HTBOTTOMLEFT : r ? HTBOTTOMRIGHT : HTBOTTOM;
        return l ? HTLEFT : HTRIGHT;
    }
    // WS_CAPTION is two bits, one of them WS_BORDER, so the comparison needs both; a bare border
    // must not count as a caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < nc.top) {
        // The caption's boxes are squares of the caption's height: the
        // system box at its left end (none on a tool window) and the close
        // box at its right end.
        int cap = (w->exstyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
        if (p.y < nc.left + cap) {
            // With cx 200, nc.right 4 and a caption height of 19, the close box covers x 177 to
            // 195; from 196 on the frame test has already answered. Tested before the system box,
            // it wins where a narrow window makes the two overlap.
            if ((w->style & WS_SYSMENU) && p.x >= cx - nc.right - cap) return HTCLOSE;
            if ((w->style & WS_SYSMENU) && !(w->exstyle & WS_EX_TOOLWINDOW) && p.x < nc.left + cap) return HTSYSMENU;
            return HTCAPTION;
        }
    }
    // In Win32 the same creation argument is a menu for a top-level window and a control number
    // for a child, hence the WS_CHILD test.
    if (!(w->style & WS_CHILD) && w->id) return HTMENU;
    return HTBORDER;
}

LRESULT set_cursor(Window* w, WPARAM wp, LPARAM lp) {
    if ((w->style & WS_CHILD) && w->parent)
        if (SendMessage(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
    // Hit codes can be negative, so the low word is sign-extended: 0xFFFE becomes -2, which is
    // HTERROR.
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

// `size` counts the closing zero, the result does not: "Window" with size 5 stores "Wind" and a
// zero and returns 4.
LRESULT get_text(Window* w, WPARAM size, LPARAM lp) {
    char* buf = reinterpret_cast<char*>(lp);
    if (!buf || size == 0) return 0;
    size_t n = std::min(w->text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, w->text.data(), n);
    buf[n] = 0;
    return static_cast<LRESULT>(n);
}

// Drags the window with the mouse from the press at `lp` (screen) until the
// button is released, the window is gone, the run is ending or the queue
// ends (a WM_QUIT taken here is posted again for the loop that owns it).
void move_loop(HWND hwnd, LPARAM lp) {
    HWND root = wnd_root(hwnd);
    Window* w = wnd_get(root);
    // The button must still be down. A move command handled after the release would otherwise
    // start a drag whose end has already passed.
    if (!w || w->maximized || w->minimized || !(GetKeyState(0x01) & 0x8000)) return;
    POINT start{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    // Each move is worked out from this starting rectangle, so nothing adds up. Pressed at
    // (100,50) with the window at (20,30), a cursor at (110,45) puts it at (30,25).
    RECT r0 = w->rect;
    SetCapture(root);
    MSG m;
    // Dispatched messages may destroy the window, so the loop tests the handle and no longer
    // touches `w`. Losing the capture to another window ends the drag too.
    while (IsWindow(root) && GetCapture() == root && (GetKeyState(0x01) & 0x8000) && !win_run_ending()) {
        BOOL got = GetMessage(&m, 0, 0, 0);
        if (got <= 0) {
            if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // The current cursor position is used instead of the one in the message. The release also
        // sets the position before the loop ends.
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
            POINT p;
            GetCursorPos(&p);
            SetWindowPos(root, 0, r0.left + p.x - start.x, r0.top + p.y - start.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (m.message == WM_LBUTTONUP) break;
            continue;
        }
        // Keys are dropped during the drag, so they reach no window.
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    if (GetCapture() == root) ReleaseCapture();
}

LRESULT sys_command(HWND hwnd, WPARAM wp, LPARAM lp) {
    // The low four bits carry a hit code: SC_MOVE + HTCAPTION is 0xF012 and must match 0xF010. The
    // menu hook gets `wp` unmasked and can still read that code.
    switch (wp & 0xFFF0) {
    case SC_KEYMENU:
    case SC_MOUSEMENU:
        if (g_menu_hooks.menu_command) g_menu_hooks.menu_command(wnd_root(hwnd), wp, lp);
        break;
    case SC_MOVE: if (LOWORD(static_cast<uintptr_t>(lp)) || HIWORD(static_cast<uintptr_t>(lp))) move_loop(hwnd, lp); break;
    case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
    default: break;
    }
    return 0;
}

// A press in the non-client area: the menus, the caption's boxes, and the
// caption itself, which moves the window.
LRESULT nc_button_down(HWND hwnd, WPARAM hit, LPARAM lp) {
    HWND root = wnd_root(hwnd);
    switch (static_cast<LRESULT>(hit)) {
    case HTMENU: SendMessage(root, WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU, lp); break;
    case HTSYSMENU: SendMessage(root, WM_SYSCOMMAND, SC_MOUSEMENU + HTSYSMENU, lp); break;
    // Posted, not sent, so the closing runs from the queue after this press has been handled.
    case HTCLOSE: PostMessage(root, WM_SYSCOMMAND, SC_CLOSE, lp); break;
    case HTCAPTION: SendMessage(root, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lp); break;
    default: break;
    }
    return 0;
}

// Alt or F10 pressed and released alone, Alt+letter and Alt+Space open the
// menus through SC_KEYMENU.
LRESULT sys_key(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    int vk = static_cast<int>(wp & 0xFF);
    bool alt_key = vk == 0x12 || vk == 0xA4 || vk == 0xA5;
    if (msg == WM_SYSKEYDOWN) {
        if (vk == 0x73 && (lp & (1 << 29))) {   // Alt+F4 closes the top-level window
            PostMessage(wnd_root(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
            g_alt_alone = false;
            return 0;
        }
        // Bit 30 says the key was already down, so auto-repeat clears the flag, as does any other
        // system key.
        g_alt_alone = (alt_key || vk == 0x79) && !(lp & (1 << 30));
        return 0;
    }
    if (msg == WM_SYSKEYUP) {
        if (g_alt_alone && (alt_key || vk == 0x79)) SendMessage(wnd_root(hwnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
        g_alt_alone = false;
        return 0;
    }
    // WM_SYSCHAR: the letter chooses a bar item; Space the system menu.
    if (lp & (1 << 29)) SendMessage(wnd_root(hwnd), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wp & 0xFF));
    return 0;
}

}  // namespace

void win_set_menu_hooks(const WinMenuHooks& hooks) { g_menu_hooks = hooks; }
WinMenuHooks win_get_menu_hooks() { return g_menu_hooks; }

void win_paint_frame(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    if (!w || w->parent || !w->backing) return;
    // Sent as a message, so the window's own procedure may paint the frame first; 1 stands for the
    // whole frame.
    SendMessage(hwnd, WM_NCPAINT, 1, 0);
}

void win_set_cursor_hook(SetCursorHook hook) { g_cursor_hook = hook; }

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = wnd_get(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    // Taking the update region validates the window; left in place, it would keep the window
    // waiting for paint.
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
    case WM_SYSCOMMAND: return sys_command(hwnd, wp, lp);
    case WM_NCLBUTTONDOWN: return nc_button_down(hwnd, wp, lp);
    case WM_NCPAINT:
        if (!w->parent) {
            cmp_draw_frame(w);
            // The hook runs after the frame is filled, or its drawing would be covered. It may
            // destroy the window, so the handle is looked up again below.
            if (g_menu_hooks.paint_frame) g_menu_hooks.paint_frame(hwnd);
            if ((w = wnd_get(hwnd))) cmp_window_changed(w);
        }
        return 0;
    case WM_NCCALCSIZE:
        // The frame's model: the window rectangle less its frame, caption and bar.
        if (lp) {
            // All four sides of `m` are offsets from the window's top left corner:
            // {100,50,300,200} with m {4,23,196,146} gives {104,73,296,196}.
            RECT* r = reinterpret_cast<RECT*>(lp);
            RECT m = pos_model_client(w);
            *r = RECT{r->left + m.left, r->top + m.top, r->left + m.right, r->top + m.bottom};
        }
        return 0;
    case WM_NCHITTEST: return hit_test(w, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    case WM_SETCURSOR: return set_cursor(w, wp, lp);
    case WM_MOUSEACTIVATE:
        if ((w->style & WS_CHILD) && w->parent) {
            LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wp, lp);
            // A nonzero answer from the parent stands; 0 leaves the choice to this window.
            if (r) return r;
        }
        return MA_ACTIVATE;
    case WM_MOUSEWHEEL:
        if ((w->style & WS_CHILD) && w->parent) return SendMessage(w->parent, msg, wp, lp);
        return 0;
    case WM_ACTIVATE:
        // Only the low word is the activation state; the high word tells whether the window is
        // minimized.
        if (LOWORD(wp) != WA_INACTIVE && !w->minimized) SetFocus(hwnd);
        return 0;
    case WM_WINDOWPOSCHANGED: pos_default_changed(hwnd, reinterpret_cast<const WINDOWPOS*>(lp)); return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return sys_key(hwnd, msg, wp, lp);
    case WM_KEYDOWN: g_alt_alone = false; return 0;
    case WM_CANCELMODE:
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    default: return 0;
    }
}

}  // namespace pf
