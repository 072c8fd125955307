// The interaction subsystem's start-up steps.
#pragma once

// The "interact" step (after the flow, before the runtime): the bitmap-button
// window classes, text matching and the score.  1, or 0 on a failure.
int interact_start();
void interact_free();
// The "btn" step (after the presentation, which makes the cursors): the
// built-in button set, the file services that fill it when a piece opens,
// and the byte-order converters of button records.
int interact_start_buttons();
void interact_free_buttons();
// Shut-down steps: the menu bar (before the system menu goes), and the
// input queue, last of all.
void interact_free_menus();
void interact_free_keys();
