// Motion icons for test pieces and the demo: their settings packed into
// the icon-type part, their target, and paths stored as the player reads
// them (32-byte points with their segments computed).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/icontree.h"

namespace tk {

struct PathPointSpec {
    int16_t x = 0, y = 0;
    bool curved = false;
};

// The stored points of a path, segments and lengths computed.
std::vector<uint8_t> tk_path_points(const std::vector<PathPointSpec>& points);

struct MotionSpec {
    uint16_t target = 0;         // the Display icon whose object moves
    int kind = 1;                // 0 to a point, 1 along the whole path, 2 path to a value, 3 line, 4 area
    int concurrency = 0;         // 0 the flow waits; 2 perpetual
    std::string rate = "1";      // seconds (or seconds per 72 pixels with `speed`)
    bool speed = false;
    std::vector<PathPointSpec> path;
};

// A Motion icon as the last member of the parent's list.
TreeIcon& tk_add_motion(IconTree& tree, uint16_t number, uint16_t parent, const MotionSpec& spec,
                        const std::string& title = "");

// The demo's motion: the welcome graphic (Display `welcome`) circles
// along a curved path inside the window and comes back to where it was,
// in 1.5 seconds.
TreeIcon& tk_add_welcome_motion(IconTree& tree, uint16_t number, uint16_t parent, uint16_t welcome);

}  // namespace tk
