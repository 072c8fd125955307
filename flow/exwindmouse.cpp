// Mouse messages of the presentation window: to the click tracker, and the
// trigger events of moves and button presses and releases.
#include "flow/exinput.h"
#include "flow/exwind.h"
#include "platform/win/messages.h"
#include "script/extrig.h"

namespace {

void other_button(uint32_t message, int x, int y) {
    if (exinput_hooks().click_other_button) exinput_hooks().click_other_button(message, x, y);
}

}  // namespace

void exwind_route_mouse(uint32_t message, int x, int y) {
    const ExInputHooks& h = exinput_hooks();
    switch (message) {
    case pf::WM_MOUSEMOVE:
        if (h.click_move) h.click_move(x, y);
        extrig_fire(EXTRIG_EVENT_MOUSE_MOVE, 0);
        break;
    case pf::WM_LBUTTONDOWN:
        if (h.click_press) h.click_press(x, y, 0);
        extrig_fire(EXTRIG_EVENT_MOUSE_BUTTON, 0);
        break;
    case pf::WM_LBUTTONUP:
        if (h.click_release) h.click_release(x, y);
        extrig_fire(EXTRIG_EVENT_MOUSE_BUTTON, 0);
        break;
    case pf::WM_LBUTTONDBLCLK:
        // The press of a double click is the tracker's alone.
        if (h.click_press) h.click_press(x, y, 1);
        break;
    case pf::WM_RBUTTONDOWN:
    case pf::WM_RBUTTONUP:
    case pf::WM_MBUTTONDOWN:
    case pf::WM_MBUTTONUP:
        extrig_fire(EXTRIG_EVENT_MOUSE_BUTTON, 0);
        other_button(message, x, y);
        break;
    case pf::WM_RBUTTONDBLCLK:
    case pf::WM_MBUTTONDBLCLK:
        other_button(message, x, y);
        break;
    default:
        break;
    }
}
