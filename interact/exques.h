// The Interaction executor's entry points that buttons, clicks, cursors,
// keys, menus and events call.  Until the executor is installed no
// Interaction waits and no response is set up: taking or judging a
// response does nothing, and there is no pending erase to finish.
#pragma once
#include "store/nd.h"

// Makes the response the next icon (by learner: counts a try).  1 when taken.
int exques_take_response(NodeId response, int by_learner);
// A push button or menu item judged as the learner's choice of its response.
void exques_judge_response_directly(NodeId response);
// The default-button key: 1 when a response's default button was pressed.
int exques_judge_pressed_button();
void exques_finish_pending_erase();
// A response taken on entering its area whose display waits to be erased
// until the mouse leaves it.
void exques_note_pending_erase(NodeId response);
// Whether the pause after an icon applies: the author's pause option is
// always honoured, Interactions included (the kernel keeps its own rule
// for the root).
int exques_pause_allowed(NodeId icon);
