// The interaction subsystem's start-up steps.
#pragma once

// The "interact" step (after the flow, before the runtime): the bitmap-button
// window classes.  1, or 0 when a class cannot be registered.
int interact_start();
void interact_free();
// The "btn" step (after the presentation, which makes the cursors): the
// built-in button set, the file services that fill it when a piece opens,
// and the byte-order converters of button records.
int interact_start_buttons();
void interact_free_buttons();
