// What the presentation window's messages hand to the input subsystem: the
// click tracker's handlers for mouse messages and the input event queue
// for keys, and the responses' input target.  One table, empty until the
// input subsystem installs it; until then mouse messages only raise their
// trigger events, keys are dropped and there is no input target to clear.
#pragma once
#include <cstdint>

#include "shell/key.h"

struct ExInputHooks {
    // The click tracker, in presentation-window client coordinates.
    void (*click_move)(int x, int y) = nullptr;
    void (*click_press)(int x, int y, int double_click) = nullptr;
    void (*click_release)(int x, int y) = nullptr;
    // Right and middle buttons: the Windows message with the point.
    void (*click_other_button)(uint32_t message, int x, int y) = nullptr;
    // Appends a key or character event to the input event queue.
    void (*post_key_event)(const InputEvent* event) = nullptr;
    // Sets the current input target of the responses; (0, 0) clears it.
    void (*set_input_target)(uint32_t icon, uint16_t sub) = nullptr;
    // Hides the mouse pointer while the learner types (until it moves).
    void (*hide_pointer)() = nullptr;
};

// Installs the hooks that are set in `hooks` (null ones keep the current
// hook); null clears every hook.
void exinput_set_hooks(const ExInputHooks* hooks);
const ExInputHooks& exinput_hooks();
