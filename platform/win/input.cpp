// Input from the backend: raw events become mouse and key messages for the
// right window, with the key state, the cursor position, click activation,
// WM_SETCURSOR and double clicks; TranslateMessage makes characters.
#include <cstdlib>

#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/win/state.h"

namespace pf {
namespace {

// One byte per virtual key: 0x80 means held, 0x01 flips on each fresh press. The events write it;
// mk_state, TranslateMessage and the key-state calls read it.
BYTE g_keys[256];
POINT g_cursor;

// The last press that may still become the first half of a double click. Button -1 equals none of
// the buttons 0 to 2, so a cleared record pairs with nothing.
struct LastClick {
    HWND hwnd = 0;
    int button = -1;
    DWORD time = 0;
    POINT pt;
} g_last_click;

bool down(int vk) { return (g_keys[vk & 0xFF] & 0x80) != 0; }

void set_key(int vk, bool is_down) {
    vk &= 0xFF;
    // The toggle bit flips on the change from up to down, so auto-repeat of a held key leaves it
    // alone. It must be tested before the next line sets 0x80.
    if (is_down && !(g_keys[vk] & 0x80)) g_keys[vk] ^= 0x01;
    g_keys[vk] = static_cast<BYTE>(is_down ? (g_keys[vk] | 0x80) : (g_keys[vk] & ~0x80));
}

// Left/right variants also move the generic key, and the modifier bits of
// each event keep Shift/Ctrl/Alt/Caps in step with the backend.
void note_key(int vk, bool is_down) {
    set_key(vk, is_down);
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) set_key(VK_SHIFT, is_down);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) set_key(VK_CONTROL, is_down);
    if (vk == VK_LMENU || vk == VK_RMENU) set_key(VK_MENU, is_down);
}

// Runs before the event is handled, so a modifier change the backend did not report as a key event
// is still picked up from the modifier bits.
void sync_mods(const InputEvent& ev) {
    bool is_key = ev.kind == InputKind::KeyDown || ev.kind == InputKind::KeyUp;
    auto sync = [&](int vk, int l, int r, uint32_t bit) {
        // The event's own modifier is left to note_key: set here, it would already look held when
        // key_event asks whether it was down.
        if (is_key && (ev.vk == vk || ev.vk == l || ev.vk == r)) return;
        set_key(vk, (ev.mods & bit) != 0);
    };
    sync(VK_SHIFT, VK_LSHIFT, VK_RSHIFT, MOD_SHIFT_DOWN);
    sync(VK_CONTROL, VK_LCONTROL, VK_RCONTROL, MOD_CTRL_DOWN);
    sync(VK_MENU, VK_LMENU, VK_RMENU, MOD_ALT_DOWN);
    // The Caps toggle is taken from the backend, not counted from presses; the held bit is kept.
    g_keys[VK_CAPITAL] = static_cast<BYTE>((g_keys[VK_CAPITAL] & 0x80) | ((ev.mods & MOD_CAPS_ON) ? 1 : 0));
}

WPARAM mk_state() {
    WPARAM s = 0;
    if (down(VK_LBUTTON)) s |= MK_LBUTTON;
    if (down(VK_RBUTTON)) s |= MK_RBUTTON;
    if (down(VK_MBUTTON)) s |= MK_MBUTTON;
    if (down(VK_SHIFT)) s |= MK_SHIFT;
    if (down(VK_CONTROL)) s |= MK_CONTROL;
    return s;
}

void post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    m.time = GetTickCount();
    m.pt = g_cursor;
    q_post_input(m);
}

// A press pairs with the last one when window, button, time and place all agree and the class asks
// for double clicks. The unsigned time difference stays right when the tick count wraps. With a
// metric of 4, the second press may lie up to 2 pixels away on each axis.
bool is_double(HWND target, int button, POINT pt) {
    Window* w = wnd_get(target);
    DWORD now = GetTickCount();
    bool dbl = w && (w->cls->style & CS_DBLCLKS) && g_last_click.hwnd == target && g_last_click.button == button &&
               now - g_last_click.time <= GetDoubleClickTime() &&
               std::abs(pt.x - g_last_click.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(pt.y - g_last_click.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (dbl) g_last_click = LastClick{};   // a third click starts afresh
    else g_last_click = LastClick{target, button, now, pt};
    return dbl;
}

// A window takes input only when it and all its ancestors are enabled: the
// children of a window disabled under a modal dialog stay out of reach.
bool takes_input(HWND hwnd) {
    for (Window* w = wnd_get(hwnd); w; w = wnd_get(w->parent))
        if (w->style & WS_DISABLED) return false;
    // An unknown handle skips the loop altogether, so it has to be refused here.
    return wnd_get(hwnd) != nullptr;
}

// The window a mouse event is for, and the hit-test code there.
HWND mouse_target(POINT pt, UINT client_msg, LRESULT* hit) {
    HWND cap = fcs_capture();
    // Capture takes the event wherever the point is, with no hit test and no WM_SETCURSOR.
    if (cap && wnd_get(cap)) {
        *hit = HTCLIENT;
        return cap;
    }
    // A window answering HTTRANSPARENT (a group box over its buttons) lets
    // the point through to the window beneath it.
    std::vector<HWND> skip;
    HWND t = 0;
    // The bound ends the search if windows keep answering HTTRANSPARENT; the test after the loop
    // then drops the event.
    for (int tries = 0; tries < 32; ++tries) {
        t = pos_window_at(pt, &skip);
        if (!takes_input(t)) return 0;
        *hit = SendMessage(t, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        // The window's handler may have destroyed it during the call, so the handle is looked up
        // again.
        if (!wnd_get(t)) return 0;
        if (*hit != HTTRANSPARENT) break;
        skip.push_back(t);
    }
    if (*hit == HTTRANSPARENT) return 0;
    SendMessage(t, WM_SETCURSOR, t, MAKELPARAM(static_cast<int>(*hit), static_cast<int>(client_msg)));
    return wnd_get(t) ? t : 0;
}

void mouse_event(const InputEvent& ev) {
    POINT pt{ev.x, ev.y};
    g_cursor = pt;
    int button = ev.button < 0 || ev.button > 2 ? 0 : ev.button;
    static const int vk_of[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    UINT client_msg = WM_MOUSEMOVE;
    // Down, up and double click follow each other for each button, so buttons are 3 apart: right
    // is 0x201 + 3 = 0x204, WM_RBUTTONDOWN.
    if (ev.kind == InputKind::MouseDown) client_msg = WM_LBUTTONDOWN + 3 * static_cast<UINT>(button);
    if (ev.kind == InputKind::MouseUp) client_msg = WM_LBUTTONUP + 3 * static_cast<UINT>(button);
    // Recorded before a target is sought, so a release over no window still clears the button. It
    // also puts the pressed button into the wParam of its own down message.
    if (ev.kind == InputKind::MouseDown) set_key(vk_of[button], true);
    if (ev.kind == InputKind::MouseUp) set_key(vk_of[button], false);
    LRESULT hit = HTCLIENT;
    HWND t = mouse_target(pt, client_msg, &hit);
    if (!t) return;
    // A captured click belongs to the capture and activates nothing.
    if (ev.kind == InputKind::MouseDown && t != fcs_capture()) {
        HWND root = wnd_root(t);
        if (root && root != GetActiveWindow()) {
            // The answer settles two things: whether the root window is activated, and whether the
            // click is still delivered or eaten.
            LRESULT r = SendMessage(t, WM_MOUSEACTIVATE, root, MAKELPARAM(static_cast<int>(hit), static_cast<int>(client_msg)));
            if (r != MA_NOACTIVATE && r != MA_NOACTIVATEANDEAT) fcs_activate(root, WA_CLICKACTIVE);
            if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT || !wnd_get(t)) return;
        }
    }
    bool client = hit == HTCLIENT;
    // The non-client messages run in the same order: 0x201 - 0x200 + 0xA0 = 0xA1,
    // WM_NCLBUTTONDOWN. That is why adding 2 below gives the double click in both ranges.
    UINT msg = client ? client_msg : client_msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    if (ev.kind == InputKind::MouseDown && is_double(t, button, pt)) msg += 2;
    if (client) {
        POINT c = pt;
        ScreenToClient(t, &c);
        post(t, msg, mk_state(), MAKELPARAM(c.x, c.y));
    } else {
        // Outside the client area wParam carries the hit code and the point stays in screen
        // coordinates.
        post(t, msg, static_cast<WPARAM>(hit), MAKELPARAM(pt.x, pt.y));
    }
}

void key_event(const InputEvent& ev) {
    bool is_down = ev.kind == InputKind::KeyDown;
    int vk = ev.vk & 0xFF;
    // Must be read before note_key overwrites it; it becomes bit 30, which tells a repeat from a
    // first press.
    bool was_down = down(vk);
    note_key(vk, is_down);
    HWND t = GetFocus() ? GetFocus() : GetActiveWindow();
    if (!t || !takes_input(t)) return;
    bool alt = down(VK_MENU), ctrl = down(VK_CONTROL);
    // The Alt keys are named themselves because on their release the Alt state is already clear,
    // yet the message must still be WM_SYSKEYUP.
    bool sys = (alt && !ctrl) || vk == VK_F10 || vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU;
    UINT msg = is_down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1 in the low word, scan code in bits 16 to 23. Scan code 0x1E gives 0x001E0001
    // on a first press and 0xC01E0001 on release, without Alt.
    uint32_t lp = 1u | ((ev.scancode & 0xFFu) << 16);
    if (alt) lp |= 1u << 29;
    if (was_down || !is_down) lp |= 1u << 30;
    if (!is_down) lp |= 1u << 31;
    post(t, msg, static_cast<WPARAM>(vk), static_cast<LPARAM>(lp));
}

// The wheel goes to the focus window, or else the active one, not to the window under the pointer.
// Its point is in screen coordinates.
void wheel_event(const InputEvent& ev) {
    g_cursor = POINT{ev.x, ev.y};
    HWND t = GetFocus() ? GetFocus() : GetActiveWindow();
    if (!t || !takes_input(t)) return;
    post(t, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(mk_state()), ev.wheel), MAKELPARAM(ev.x, ev.y));
}

// The user closed the backend's window: ask the active top-level window to
// close -- the window that owns it when it is an owned one (a dialog up
// over the window the user closed) -- or every visible one when none is
// active.
void quit_event() {
    if (HWND a = GetActiveWindow()) {
        HWND o = GetWindow(a, GW_OWNER);
        // Climbs to the outermost owner; the depth limit ends the walk should owners form a loop.
        for (int depth = 0; o && wnd_get(o) && depth < 64; ++depth, o = GetWindow(o, GW_OWNER)) a = o;
        post(a, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    for (HWND t : wnd_top_list())
        if (Window* w = wnd_get(t); w && (w->style & WS_VISIBLE)) post(t, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// US layout characters for a virtual key; -1 when the key makes none.
int key_char(int vk, bool shift, bool caps, bool ctrl) {
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl+A to Ctrl+Z give 1 to 26: for C, 67 - 65 + 1 = 3.
        if (ctrl) return vk - 'A' + 1;
        // Shift and Caps Lock cancel each other for letters; the other keys below ignore Caps.
        bool upper = shift != caps;
        return upper ? vk : vk - 'A' + 'a';
    }
    if (ctrl) {
        if (vk == VK_OEM_4) return 27;
        if (vk == VK_OEM_5) return 28;
        if (vk == VK_OEM_6) return 29;
        if (vk == VK_BACK) return 127;
        if (vk == VK_RETURN) return 10;
        return -1;
    }
    // The digit is the index into the shifted row: Shift+2 takes entry 2, '@'.
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return '0' + (vk - VK_NUMPAD0);
    struct Pair { int vk; char plain, shifted; };
    static const Pair table[] = {
        {VK_SPACE, ' ', ' '}, {VK_OEM_1, ';', ':'}, {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
        {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'}, {VK_OEM_3, '`', '~'},
        {VK_OEM_4, '[', '{'}, {VK_OEM_5, '\\', '|'}, {VK_OEM_6, ']', '}'}, {VK_OEM_7, '\'', '"'},
        {VK_MULTIPLY, '*', '*'}, {VK_ADD, '+', '+'}, {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'},
        {VK_DIVIDE, '/', '/'}, {VK_RETURN, 13, 13}, {VK_BACK, 8, 8}, {VK_TAB, 9, 9}, {VK_ESCAPE, 27, 27},
    };
    for (const Pair& p : table)
        if (p.vk == vk) return shift ? p.shifted : p.plain;
    return -1;
}

}  // namespace

// True means an event was taken, even if it led to no message; false means the backend had none.
bool inp_pump_one() {
    InputEvent ev;
    if (!backend().poll_input(ev)) return false;
    sync_mods(ev);
    switch (ev.kind) {
    case InputKind::MouseMove:
    case InputKind::MouseDown:
    case InputKind::MouseUp: mouse_event(ev); break;
    case InputKind::MouseWheel: wheel_event(ev); break;
    case InputKind::KeyDown:
    case InputKind::KeyUp: key_event(ev); break;
    case InputKind::Quit: quit_event(); break;
    // Losing the backend ends the session by the same path as a signal, but leaves the first real
    // signal uncounted.
    case InputKind::Lost: endsig_end_session(); break;
    }
    return true;
}

void inp_reset() {
    for (BYTE& k : g_keys) k = 0;
    g_cursor = POINT{};
    g_last_click = LastClick{};
}

POINT inp_cursor() { return g_cursor; }

// The character comes from the key state at the time of this call. TRUE means a key message was
// given, not that a character was made.
BOOL TranslateMessage(const MSG* m) {
    if (!m) return FALSE;
    if (m->message == WM_KEYUP || m->message == WM_SYSKEYUP) return TRUE;
    if (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN) return FALSE;
    bool alt = down(VK_MENU), ctrl = down(VK_CONTROL);
    if (alt && ctrl) return TRUE;   // no AltGr characters on a US layout
    int ch = key_char(static_cast<int>(m->wParam & 0xFF), down(VK_SHIFT), (g_keys[VK_CAPITAL] & 1) != 0, ctrl);
    if (ch < 0) return TRUE;
    // The copy keeps the key message's window, lParam and time; just the message and wParam
    // change.
    MSG c = *m;
    c.message = m->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    c.wParam = static_cast<WPARAM>(ch & 0xFF);
    q_post_local(c);
    return TRUE;
}

SHORT GetKeyState(int vk) {
    BYTE k = g_keys[vk & 0xFF];
    // A held key sets the sign bit, so callers may test for a negative value; held and toggled
    // gives 0xFF81.
    return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int vk) { return static_cast<SHORT>((g_keys[vk & 0xFF] & 0x80) ? 0x8000 : 0); }

BOOL GetKeyboardState(BYTE* state) {
    if (!state) return FALSE;
    for (int i = 0; i < 256; ++i) state[i] = g_keys[i];
    return TRUE;
}

BOOL GetCursorPos(POINT* p) {
    if (!p) return FALSE;
    *p = g_cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    SIZE s = backend().screen_size();
    // A width of 800 allows x from 0 to 799. The inner max keeps the upper bound from falling
    // below 0 on an empty screen, which std::clamp does not allow.
    g_cursor = POINT{std::clamp(x, 0, std::max(s.cx - 1, 0)), std::clamp(y, 0, std::max(s.cy - 1, 0))};
    return TRUE;
}

}  // namespace pf
