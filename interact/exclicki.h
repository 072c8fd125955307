// The click tracker's state, shared by its files (exclick.cpp, exclickx.cpp).
#pragma once
#include "flow/exanim.h"
#include "interact/exclick.h"

struct ExclickOther {
    int captured = 0;
    ExobjKey object;
};

struct ExclickTracker {
    int state = EXCLICK_IDLE;
    pf::POINT point{};      // the last press
    uint32_t tick = 0;
    int double_click = 0;
    int has_click = 0;
    ExobjKey pressed;       // the object under the last press
    ExobjKey over;          // the object the mouse is over while idle
    ExobjKey released_over; // a plain press given up over it
    NodeId matched = 0, pressed_look = 0;
    pf::RECT area{};
    int inside = 0;
    int hot = 0;
    void (*completion)(int32_t, int32_t) = nullptr;
    int32_t completion_a = 0, completion_b = 0;
    ExclickMove custom_move = nullptr, custom_release = nullptr;
    void* custom_data = nullptr;
    pf::POINT last{};
    // The dragged object, where its centre was, and its drag state.  The
    // object of the last drag and that centre stay after the drop.
    ExobjKey dragged, dropped;
    pf::POINT drag_from{};
    uint32_t drag_id = 0;
    ExmotionDragState drag_state;
    ExclickOther right, middle;
};

ExclickTracker& exclick_tracker();
// Sends a message with a point to the object of a key: its answer, or 0
// when the object is gone.
int32_t exclick_send_point(const ExobjKey& k, int code, int x, int y, int16_t word = 0, void* argument = nullptr);
// Starts dragging the object pressed at (x, y): 1 when it is dragged.
int exclick_start_drag(const ExobjKey& object, int x, int y);
// The end of a drag: the object dropped and judged.
void exclick_drop(int x, int y);
