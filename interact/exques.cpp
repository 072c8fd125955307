// Interaction entry points (see exques.h).
#include "interact/exques.h"

int exques_take_response(NodeId, int) { return 0; }
void exques_judge_response_directly(NodeId) {}
int exques_judge_pressed_button() { return 0; }
void exques_finish_pending_erase() {}
void exques_note_pending_erase(NodeId) {}
int exques_pause_allowed(NodeId) { return 1; }
