// A piece's own cursors: cursor resources (hot spot, size, the unused word,
// AND and XOR planes) gathered in the resource group that the file
// header's word 24 names.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "testkit/icontree.h"

namespace tk {

// A w x h cursor resource, black-free: AND plane 0, XOR plane 1 (white);
// `cut` bytes are taken off its end.
std::vector<uint8_t> tk_cursor_resource(int hot_x, int hot_y, int w = 32, int h = 32, size_t cut = 0);

// Puts the resources (tag: the cursor's index) into a resource group,
// object `object` of the tree's file, and names it in the header.
void tk_add_cursor_group(IconTree& tree, uint32_t object,
                         const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& cursors);

}  // namespace tk
