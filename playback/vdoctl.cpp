// The video controller: a floating palette with nine buttons that search,
// step, stop and play the disc within the current Video icon's frames.
// While it is open the player counts as busy, so a waiting Video icon
// ends only once the controller is closed.
#include <algorithm>
#include <climits>

#include "interact/btnwnd.h"
#include "playback/vdoicon.h"
#include "platform/ui/dlg.h"
#include "platform/win/win.h"
#include "present/font.h"
#include "present/scr.h"
#include "script/exeval.h"
#include "shell/mainwnd.h"
#include "shell/str.h"
#include "shell/wdd.h"
#include "shell/wnd.h"

namespace {

// Runs the floating palette that drives the disc by hand. vdo_open_control_window makes the
// window, fills it with buttons and places it; each click comes back through controller_proc to
// vdo_controller_button, which works out the icon's frame range afresh and sends the player a
// command. The window handle is kept in the state that vdo_icon_state shares with the playing and
// polling code, where a set handle means busy, so it has to be cleared whenever the window goes.
// After opening and after mouse releases on the palette, focus returns to the presentation window.
constexpr const char* kClass = "vdo_wind_class";
constexpr int kTitleId = 6716;
// Buttons are 24 wide but set 23 apart, so neighbours share a one-pixel border. The ninth starts
// at 8 * 23 = 184 and ends at 208, which is kClientWidth; change these together.
constexpr int kButtons = 9, kButtonWidth = 24, kButtonHeight = 22, kButtonStep = 23;
constexpr int kClientWidth = 208, kClientExtra = 21;
constexpr int kFirstX = 100, kFirstY = 100;
constexpr int kFontSlot = 7;
// The buttons' images, by id 1..9.
constexpr int kImages[kButtons] = {15, 17, 16, 18, 19, 20, 23, 21, 22};

VideoDriverState* drv() { return vdo_state(); }

void give_focus_back() {
    if (pf::HWND w = scr_get_window()) pf::SetFocus(w);
}

// The current icon's frames: F its start, L its last, each at least 0.
void frames(int32_t* low, int32_t* high) {
    // Both results are 0 when no valid icon is current. Otherwise the pair is sorted, so a start
    // of 500 with an end of 200 gives low 200 and high 500, and the buttons need not care which
    // way the icon runs.
    const NodeId icon = vdo_get_icon();
    int32_t first = 0, last = 0;
    if (icon && nd_is_valid(icon)) {
        first = std::max(exeval_eval_int(icon, VDO_EXPR_START, 0), 0);
        // Stays 0 if the command fails, which makes the last frame 0 too.
        uint32_t disc = 0;
        vdo_player_command(drv(), VDO_LAST_FRAME, reinterpret_cast<intptr_t>(&disc));
        last = std::max(std::min(static_cast<int32_t>(std::min<uint32_t>(disc, INT32_MAX)),
                                 exeval_eval_int(icon, VDO_EXPR_END, INT32_MAX)),
                        0);
    }
    *low = std::min(first, last);
    *high = std::max(first, last);
}

void play(int speed, int32_t to, int normal, int reverse) {
    // The speed is stored as well as sent, because vdo_fn_play and vdo_speed_of_icon read it back
    // from the shared state.
    vdo_icon_state().speed = static_cast<int16_t>(speed);
    vdo_player_command(drv(), VDO_SPEED, speed);
    vdo_play_to(drv(), to, normal, reverse);
}

pf::LRESULT controller_proc(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp) {
    switch (msg) {
    case pf::WM_CREATE:
        wdd_mark(hwnd);
        scr_update_now();
        give_focus_back();
        return 0;
    case pf::WM_COMMAND:
        // A control's notification carries its window in lp; a command without one is ignored. The
        // control id is the button number, 1 to 9.
        if (pf::HIWORD(wp) == CUSTBUTT_CLICKED && lp)
            vdo_controller_button(pf::GetDlgCtrlID(static_cast<pf::HWND>(lp)));
        return 0;
    case pf::WM_LBUTTONUP:
    case pf::WM_RBUTTONUP:
    case pf::WM_MBUTTONUP:
    case pf::WM_NCRBUTTONUP:
    case pf::WM_NCMBUTTONUP:
        give_focus_back();
        return 0;
    case pf::WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command itself, so they are masked off before
        // comparing. Closing the palette ends the icon as a whole, and the default handling is
        // skipped.
        if ((wp & 0xFFF0) == pf::SC_CLOSE) {
            vdo_end_icon();
            return 0;
        }
        break;
    case pf::WM_DESTROY:
        wdd_unmark(hwnd);
        // Covers a window destroyed by other means than vdo_close_controller, for instance along
        // with its owner. A handle left here would keep vdo_busy at busy and stop the palette from
        // opening again.
        if (vdo_icon_state().controller == hwnd) vdo_icon_state().controller = 0;
        return 0;
    default: break;
    }
    return wdd_proc(hwnd, msg, wp, lp);
}

// Registered on the first need (nothing when the class exists).
bool registered() {
    return btnwnd_register(0, kClass, controller_proc, 0, pf::CS_DBLCLKS,
                           static_cast<pf::HBRUSH>(pf::COLOR_WINDOW + 1)) == 1;
}

void add_buttons(pf::HWND hwnd) {
    const pf::HFONT font = font_slot_handle(kFontSlot);
    vdo_icon_state().controller_font = font;
    for (int i = 0; i < kButtons; ++i) {
        // The id is i + 1, since vdo_controller_button counts from 1 while kImages is indexed from
        // 0.
        pf::HWND b = pf::CreateWindowEx(0, "custbutt", "", pf::WS_CHILD | pf::WS_VISIBLE, i * kButtonStep, 0,
                                        kButtonWidth, kButtonHeight, hwnd,
                                        static_cast<pf::HMENU>(static_cast<uintptr_t>(i + 1)), 0, nullptr);
        // A button that cannot be made is left out; the others keep their places and ids.
        if (!b) continue;
        pf::SendMessage(b, CUSTBUTT_SET_NUMBER, static_cast<pf::WPARAM>(kImages[i]), 0);
        if (font) pf::SendMessage(b, pf::WM_SETFONT, static_cast<pf::WPARAM>(font), 0);
    }
}

// The saved place of the icon's controller (attribute 8), when it has one.
bool saved_place(NodeId icon, int16_t* x, int16_t* y) {
    uint16_t length = 0;
    uint8_t* p = nd_lock_attr(icon, VDO_ATTR_CONTROLLER_AT, &length);
    if (!p) return false;
    // Two 16-bit coordinates take 4 bytes; a shorter attribute counts as no saved place. They are
    // read as signed, so 0xFFF6 means -10, as on a monitor to the left.
    const bool ok = length >= 4;
    if (ok) {
        *x = static_cast<int16_t>(mem_get_u16(p));
        *y = static_cast<int16_t>(mem_get_u16(p + 2));
    }
    // Unlocked on the short path as well, since the lock succeeded.
    nd_unlock_attr(icon, VDO_ATTR_CONTROLLER_AT, 0, p);
    return ok;
}

void place(pf::HWND hwnd, NodeId icon) {
    VdoControllerPlace p{};
    p.has_saved = icon && saved_place(icon, &p.saved_x, &p.saved_y);
    // Only the size of this rectangle matters to vdo_controller_rect; the position is the
    // provisional one given at creation.
    pf::GetWindowRect(hwnd, &p.window);
    if (pf::HWND present = scr_get_window()) pf::GetWindowRect(present, &p.presentation);
    p.screen = pf::RECT{0, 0, pf::GetSystemMetrics(pf::SM_CXSCREEN), pf::GetSystemMetrics(pf::SM_CYSCREEN)};
    pf::RECT r = vdo_controller_rect(p);
    wnd_keep_on_screen(&r);
    pf::MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, pf::TRUE);
}

}  // namespace

pf::RECT vdo_controller_rect(const VdoControllerPlace& p) {
    // For example, a 216 by 46 window and a presentation from (0, 0) to (640, 480) give left 0,
    // top 434, right 216, bottom 480.
    const int w = p.window.right - p.window.left, h = p.window.bottom - p.window.top;
    pf::RECT r{};
    if (p.has_saved) r = pf::RECT{p.saved_x, p.saved_y, p.saved_x + w, p.saved_y + h};
    else r = pf::RECT{p.presentation.left, p.presentation.bottom - h, p.presentation.left + w, p.presentation.bottom};
    // Wholly on the screen: first back from the bottom and right, then
    // forward from the top and left.
    auto shift = [&r](int dx, int dy) {
        r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
    };
    // The order decides what happens to a window larger than the screen: the top and left are
    // corrected last, so the caption's corner stays visible. With a 640-wide screen, a saved x of
    // 600 and a width of 216, the right edge 816 moves back by 176 and x becomes 424.
    if (r.bottom > p.screen.bottom) shift(0, p.screen.bottom - r.bottom);
    if (r.right > p.screen.right) shift(p.screen.right - r.right, 0);
    if (r.top < p.screen.top) shift(0, p.screen.top - r.top);
    if (r.left < p.screen.left) shift(p.screen.left - r.left, 0);
    return r;
}

void vdo_controller_button(int id) {
    int32_t low = 0, high = 0;
    // Evaluated on every click, so a start or end expression that has changed since the palette
    // opened takes effect.
    frames(&low, &high);
    VideoDriverState* s = drv();
    switch (id) {
    // Buttons 1 to 3 run backward to the low frame at speeds 5, 3 and 1; 7 to 9 run forward to the
    // high frame at 1, 3 and 5. Only forward at speed 3 sets the normal flag.
    case 1: play(5, low, 0, 1); break;
    case 2: play(3, low, 0, 1); break;
    case 3: play(1, low, 0, 1); break;
    case 4:
        // Stepping stops at the range's edge: at the low frame itself there is no further step
        // back.
        if (low < vdo_current_frame()) vdo_player_command(s, VDO_STEP_BACK, 0);
        break;
    case 5: vdo_stop(); break;
    case 6:
        if (vdo_current_frame() < high) vdo_player_command(s, VDO_STEP_FORWARD, 0);
        break;
    case 7: play(1, high, 0, 0); break;
    case 8: play(3, high, 1, 0); break;
    case 9: play(5, high, 0, 0); break;
    default: break;
    }
}

void vdo_open_control_window(NodeId icon) {
    VideoIconState& v = vdo_icon_state();
    // One palette at a time: a second call while one is open does nothing, not even move it.
    if (v.controller || !registered()) return;
    char title[64] = {};
    if (str_load(title, sizeof title, kTitleId, 0) <= 0) str_copy(title, "Controller", sizeof title);
    const int width = kClientWidth + 2 * pf::GetSystemMetrics(pf::SM_CXFRAME);
    const int height = pf::GetSystemMetrics(pf::SM_CYCAPTION) + 2 * pf::GetSystemMetrics(pf::SM_CYFRAME) + kClientExtra;
    pf::HWND hwnd = pf::CreateWindowEx(pf::WS_EX_TOPMOST | pf::WS_EX_TOOLWINDOW | pf::WS_EX_WINDOWEDGE, kClass, title,
                                       pf::WS_POPUP | pf::WS_CAPTION | pf::WS_SYSMENU, kFirstX, kFirstY, width, height,
                                       main_get_window(), 0, 0, nullptr);
    if (!hwnd) return;
    // Stored before the buttons are added and the window is shown, so vdo_busy reports the palette
    // from here on.
    v.controller = hwnd;
    add_buttons(hwnd);
    place(hwnd, icon);
    // Shown without activation, so the presentation window keeps the keyboard.
    pf::ShowWindow(hwnd, pf::SW_SHOWNOACTIVATE);
    give_focus_back();
}

void vdo_close_controller() {
    VideoIconState& v = vdo_icon_state();
    if (!v.controller) return;
    pf::HWND hwnd = v.controller;
    // Cleared before the window is destroyed, so code reached during the destruction already sees
    // no controller, and WM_DESTROY finds nothing left to clear.
    v.controller = 0;
    if (pf::IsWindow(hwnd)) pf::DestroyWindow(hwnd);
}
