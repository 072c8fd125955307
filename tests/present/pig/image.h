// The 6 x 6 test image of the bitmap tests: palette indices white 0, red 1,
// green 2 and blue 3 in rings, in any depth, with a mask opaque on the
// left half.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/pig.h"

namespace pigimage {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xE00000, kGreen = 0x00A000, kBlue = 0x0000E0;

inline const std::vector<uint32_t> kIdx = {0, 0, 1, 1, 0, 0, 0, 1, 2, 2, 1, 0, 1, 2, 3, 3, 2, 1,
                                           1, 2, 3, 3, 2, 1, 0, 1, 2, 2, 1, 0, 0, 0, 1, 1, 0, 0};
inline const std::vector<uint32_t> kColours = {kWhite, kRed, kGreen, kBlue};
inline const std::vector<std::string> kMask = {"###...", "###...", "###...", "###...", "###...", "###..."};

inline std::vector<uint8_t> image_of(int bpp) {
    std::vector<uint32_t> px;
    for (uint32_t i : kIdx) px.push_back(bpp == 1 ? (i != 0) : bpp == 24 ? kColours[i] : i);
    return tk::tk_dib_image(6, 6, bpp, px);
}

inline std::vector<uint32_t> palette16() {
    std::vector<uint32_t> p = kColours;
    p.resize(16, 0x808080);
    return p;
}

}  // namespace pigimage
