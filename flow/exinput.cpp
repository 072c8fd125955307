// The input subsystem's hooks for the presentation window's messages.
#include "flow/exinput.h"

namespace {
// Keeps one table of hooks that installs merge into field by field, so separate callers can each
// supply part of it; readers get a reference to the live table and must test a hook for null
// before calling it.
ExInputHooks g_hooks;
}  // namespace

void exinput_set_hooks(const ExInputHooks* hooks) {
    if (!hooks) {
        g_hooks = ExInputHooks{};
        return;
    }
    if (hooks->click_move) g_hooks.click_move = hooks->click_move;
    if (hooks->click_press) g_hooks.click_press = hooks->click_press;
    if (hooks->click_release) g_hooks.click_release = hooks->click_release;
    if (hooks->click_other_button) g_hooks.click_other_button = hooks->click_other_button;
    if (hooks->post_key_event) g_hooks.post_key_event = hooks->post_key_event;
    if (hooks->set_input_target) g_hooks.set_input_target = hooks->set_input_target;
    if (hooks->hide_pointer) g_hooks.hide_pointer = hooks->hide_pointer;
}

const ExInputHooks& exinput_hooks() { return g_hooks; }
