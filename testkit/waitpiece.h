// Waits for the learner in test pieces: Wait icons with their options,
// the pause after an icon, wait-button places and labels, movable
// displays.  Settings are packed where the executors read them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/icontree.h"

namespace tk {

struct WaitSettings {
    bool button = false;      // show the wait button
    bool key = false;         // a key ends the wait (and the button gets the default ring)
    bool click = false;       // a click ends the wait
    bool countdown = false;   // the time limit's clock is shown
};

// A Wait icon as the last member of the parent's list.
TreeIcon& tk_add_wait(IconTree& tree, uint16_t number, uint16_t parent, const WaitSettings& settings,
                      const std::string& title = "", int list = 2);

// The pause (with its wait button) after a path of a Decision, or after
// an Interaction (which then shows its wait button too).
void tk_set_pause(TreeIcon& icon);

// The stored place of an icon's wait button (attribute 6): two values a
// position, four a rectangle (left, top, right, bottom).
void tk_set_wait_place(TreeIcon& icon, const std::vector<int16_t>& place);

// The piece's wait-button label, kept by the root icon.
void tk_set_wait_label(TreeIcon& root, const std::string& label);

// A Display icon's movable setting: 0 not movable, 1 free, 2 by its
// positioning, 3 anywhere inside the window.
void tk_set_movable(TreeIcon& display, int setting);

// A picture the learner drags anywhere inside the window: a Display icon
// of a yellow disc with a dark ring at (560, 40)-(600, 80), stored as
// object `graphic`, appended to the parent's list.
TreeIcon& tk_add_drag_picture(IconTree& tree, uint16_t number, uint16_t parent, uint32_t graphic,
                              const std::string& title = "Drag me");

}  // namespace tk
