// Click and drag tracking.  The presentation window hands its mouse
// messages here (through ExInputHooks).  The left button is followed by
// one tracker: a press goes first to the display object under the mouse
// (a push button takes it), is then judged against the responses, and
// otherwise starts dragging a movable object or becomes a plain click for
// the flow (a Wait icon, a pause, a Decision that waits for a click).
// The right and middle buttons each send only down and up messages to
// the object under the mouse.  The last click feeds ClickX, ClickY,
// ClickSeconds and DoubleClick; a custom mode serves interactive drawing.
#pragma once
#include <cstdint>

#include "flow/exobj.h"

// Tracker states.
enum : int {
    EXCLICK_IDLE = 0, EXCLICK_BUTTON = 1, EXCLICK_AREA = 2, EXCLICK_DRAG = 3, EXCLICK_FLOW_OBJECT = 4,
    EXCLICK_CUSTOM = 7, EXCLICK_PLAIN = 8,
};
// A plain press that moves further than this (squared) is given up.
constexpr int EXCLICK_SLOP_SQUARED = 25;
// The movable setting of a Display icon and its positioning.
constexpr uint32_t EXCLICK_PROP_MOVABLE = 0x20306c0, EXCLICK_PROP_POSITIONING = 5;
// Module 7's first word: movable, and a press on the icon's object goes
// to the flow however far it moves.
constexpr uint16_t EXCLICK_RUNTIME_MOVABLE = 0x0400, EXCLICK_RUNTIME_TO_FLOW = 0x0800;

void exclick_move(int x, int y);
void exclick_press(int x, int y, int double_click);
void exclick_release(int x, int y);
void exclick_other_button(uint32_t message, int x, int y);
// The last press: point, tick and object (each may be null); 1 when it
// was a double click.  0 and nothing written before any press.
int exclick_get_last_click(pf::POINT* point, uint32_t* tick, ExobjKey* object);
int exclick_has_click();
using ExclickMove = void (*)(int x, int y, void* data);
int exclick_start_custom(ExclickMove move, ExclickMove release, void* data);
int exclick_release_capture();
// Run once after the next button release.
void exclick_set_completion(void (*completion)(int32_t a, int32_t b), int32_t a, int32_t b);
int exclick_state();
// Where the object's centre was when its last drag began: 1 while it is
// dragged and after its drop, until another object is dragged.  The moves
// of the drag save the object's placement at every step, so only this
// tells where the drag began.
int exclick_drag_origin(NodeId icon, uint16_t sub, pf::POINT* centre);

// The clicked-object variables and the click variables' owner.
void exclick_clear_clicked();
void exclick_note_clicked(NodeId icon);
void exclick_note_moved(NodeId icon);
void exclick_note_matched(NodeId response, NodeId object);
// Start and stop: the input hooks, the drawing hooks and the variables.
int exclick_register();
void exclick_unregister();
// Back to idle with no click (a new run).
void exclick_reset();
