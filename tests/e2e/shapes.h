// Shared by the end-to-end runs that check a snapshot's pixels: colours
// written as 0xRRGGBB read back as the surface stores them, and a filled
// panel graphic.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/backend/surface.h"
#include "testkit/pig.h"

namespace e2e {

inline uint32_t rgb(uint32_t rrggbb) {
    return pf::pixel_from_colorref(((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16));
}

inline std::vector<uint8_t> panel(tk::PigRect r, uint32_t fill) {
    return tk::PigBuilder(r).fill_on().fill_color(fill).line_off().rect(r).bytes();
}

}  // namespace e2e
