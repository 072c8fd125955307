// The demo's own menu: a "Demo" drop-down on the menu bar beside File,
// whose one item (also Ctrl+N) puts a note at the window's bottom left
// from wherever the run has got to.
#pragma once
#include <cstdint>

#include "testkit/icontree.h"

namespace tk {

// Appends to the parent's list an Interaction titled "Demo" (icon
// `number`) whose one response, a perpetual pull-down item that returns
// to where it was called from (number + 1), shows the note (Display icon
// number + 2, object `graphic`).  With only perpetual responses the flow
// passes the interaction at once and the item stays on the bar.
void tk_add_demo_menu(IconTree& tree, uint16_t number, uint16_t parent, uint32_t graphic);

// The item's text, and the note's place and fill.
constexpr const char* kDemoNoteItem = "Show a note";
constexpr int16_t kDemoNoteLeft = 16, kDemoNoteTop = 410, kDemoNoteRight = 300, kDemoNoteBottom = 468;
constexpr uint32_t kDemoNoteFill = 0xD8F4FF;   // 0xRRGGBB, a pale blue

}  // namespace tk
