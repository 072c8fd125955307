// Raw input pushed through the headless backend, as a person gives it with
// the mouse: the window system turns it into messages when next pumped.
#pragma once
#include "platform/backend/backend.h"

namespace tk {

// One mouse event (left button) at a screen point.
inline void tk_mouse(pf::InputKind kind, pf::POINT at) {
    pf::InputEvent e;
    e.kind = kind;
    e.x = at.x;
    e.y = at.y;
    pf::backend_headless()->push_input(e);
}

}  // namespace tk
