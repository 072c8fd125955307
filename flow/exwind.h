// The presentation window's state on the flow side.
#pragma once
#include <cstdint>

// ---- mouse input ----

// A Windows mouse message (512..521) at a point in presentation-window
// client coordinates: the click tracker hears of it and the mouse trigger
// events fire (7 for a move; 6 for a button going down or up, but not for
// a double click).
void exwind_route_mouse(uint32_t message, int x, int y);
