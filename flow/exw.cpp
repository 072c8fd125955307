// The presentation window's procedure: what the flow side does with the
// main window's messages while a piece runs.  Painting and palettes are the
// presentation's own handler's; closing and the session's end keep the
// main window's orderly end (the loop saves the run and tears it down).
#include "flow/exw.h"

#include "flow/exidle.h"
#include "flow/exinput.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exwind.h"
#include "hostlink/inet.h"
#include "platform/gdi/gdi.h"
#include "present/scr.h"
#include "script/exstate.h"
#include "shell/key.h"
#include "shell/mainwnd.h"
#include "shell/mem.h"
#include "shell/wizard.h"

using namespace pf;

namespace {

// A presentation window: the presentation layer's answer once it has
// one, else the main window.
bool has_presentation() { return exk_has_presentation() != 0; }

// While the kernel restores a run, input is left to the window's own
// handling.
bool restoring() { return exk_get_suspended() != 0; }

// Keys: a key message becomes an input event, queued while the window is
// the active window; the message goes on to the window's own handling.
int key_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && main_dead_key_pending()) return 0;
    if (restoring() || GetActiveWindow() != hwnd) return 0;
    if (!has_presentation()) return 1;
    UINT as = msg == WM_SYSKEYDOWN ? WM_KEYDOWN : msg == WM_SYSKEYUP ? WM_KEYUP : msg;
    InputEvent e{};
    if (key_translate_message(as, wp, lp, &e) && exinput_hooks().post_key_event) exinput_hooks().post_key_event(&e);
    return 0;
}

int mouse_message(UINT msg, LPARAM lp) {
    if (restoring()) return 0;
    if (!has_presentation()) return 1;
    exwind_route_mouse(msg, static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp)));
    return 0;
}

// A mouse message forwarded by the host or by the linked player window.
// Only those two may forward one, and only from their own process; the
// answer goes to the window that forwarded it (the packet's own source
// word is kept in the format but not trusted).  1 when it was taken.
LRESULT forwarded_mouse(HWND hwnd, WPARAM wp, const COPYDATASTRUCT* cds) {
    HWND from = static_cast<HWND>(wp);
    if (!from || from == hwnd || (from != inet_get_host_window() && from != wizard_target_window())) return 0;
    if (!IsWindow(from) || !win_message_from(from)) return 0;
    if (!cds->lpData || cds->cbData < static_cast<DWORD>(EXW_FORWARDED_MOUSE_SIZE)) return 0;
    const auto* p = static_cast<const uint8_t*>(cds->lpData);
    UINT msg = mem_get_u16(p);
    WPARAM keys = mem_get_u16(p + 2);
    if (msg < WM_MOUSEFIRST || msg > WM_MBUTTONDBLCLK) return 0;
    POINT at{static_cast<int16_t>(mem_get_u16(p + 4)), static_cast<int16_t>(mem_get_u16(p + 6))};
    PostMessage(from, EXW_MSG_MOUSE_TAKEN, 0, 0);
    ScreenToClient(hwnd, &at);
    SendMessage(hwnd, msg, keys, MAKELPARAM(at.x, at.y));
    return 1;
}

// The frame's repaint region (screen coordinates) may reach into the
// presentation: its bounding box is painted again.
void frame_painted(HWND hwnd, WPARAM region) {
    RECT box{};
    if (hwnd != scr_get_window() || region <= 1 || GetRgnBox(static_cast<HRGN>(region), &box) <= 1) return;
    POINT a{box.left, box.top}, b{box.right, box.bottom};
    ScreenToClient(hwnd, &a);
    ScreenToClient(hwnd, &b);
    Rect r{a.x, a.y, b.x, b.y};
    scr_rect_to_presentation(&r);
    scr_invalidate(r, 8);
}

void modules_hear_activation(WPARAM active) {
    if (restoring()) return;
    ModuleStateMessage m;
    m.operation = active ? EXOP_ACTIVATED : EXOP_DEACTIVATED;
    ex_broadcast_module_message(&m);
}

}  // namespace

namespace {
ExwMessageFirst g_message_first = nullptr;
}  // namespace

void exw_set_message_first(ExwMessageFirst hook) { g_message_first = hook; }

int exw_handle_window_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    *result = 0;
    if (g_message_first && g_message_first(hwnd, msg, wp, lp, result)) return 1;
    switch (msg) {
    case WM_MOVE:
        ex_window_moved();
        return 0;
    case WM_SIZE:
        ex_window_resized(hwnd);
        return 0;
    case WM_CLOSE:
        // Only the quit flag: the loop ends the run the orderly way.
        main_set_quit_flag();
        return 1;
    case WM_ERASEBKGND:
        // The paint covers the whole window.
        *result = 1;
        return 1;
    case WM_NCPAINT:
        frame_painted(hwnd, wp);
        return 0;
    case WM_COPYDATA: {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        if (!cds || cds->dwData != EXW_CODE_FORWARDED_MOUSE) return 0;
        *result = forwarded_mouse(hwnd, wp, cds);
        return 1;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return key_message(hwnd, msg, wp, lp);
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
        // The composition belongs to the object with the focus (a field).
        exwind_send_input_method(msg, static_cast<uint32_t>(wp), static_cast<int32_t>(lp));
        return 0;
    case EXW_MSG_ACTIVATION:
        modules_hear_activation(wp);
        return 1;
    default:
        if (msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK) return mouse_message(msg, lp);
        return 0;
    }
}
