// StretchDIBits rules: RLE runs past the row end, holes, negative extents,
// how a top-down source is addressed, and the value returned.
#include "formats.h"

namespace {

using namespace gdit;
using Pic = std::vector<std::string>;
using GdiDib = GdiTest;

const std::map<COLORREF, char> kRgb = {{kWhite, '.'}, {kBlack, '#'}, {kRed, 'r'}, {kGreen, 'g'}, {kBlue, 'b'}};

// A 4x2 RLE8 image, entry 0 black: the bottom row a run of six red (two
// past the row end), the top row green at x 2 only (x 0, 1 and 3 holes).
const std::vector<uint8_t> kRle = {6, 1, 0, 0, 0, 2, 2, 0, 1, 2, 0, 1};
Bytes rle_info() { return dib_info(4, 2, 8, BI_RLE8, {kBlack, kRed, kGreen}, 3); }

TEST_F(GdiDib, RleRunsPastTheRowAreCutAndHolesFollowTheCall) {
    Bytes info = rle_info();
    for (const DibFormat& f : colour_formats()) {
        // A plain copy from the origin: the holes keep what was there.
        Section s(f, 8, 4);
        s.fill(kWhite);
        EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 4, 2, 0, 0, 4, 2, kRle.data(), kRle.size(), info.data(), info.size(),
                                DIB_RGB_COLORS, SRCCOPY), 2) << f.name;
        EXPECT_EQ(s.pic(kRgb), (Pic{"..g.....", "rrrr....", "........", "........"})) << f.name;
        // Stretched: holes are colour index 0.
        s.fill(kWhite);
        StretchDIBits(s.dc, 0, 0, 8, 4, 0, 0, 4, 2, kRle.data(), kRle.size(), info.data(), info.size(),
                      DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(s.pic(kRgb), (Pic{"####gg##", "####gg##", "rrrrrrrr", "rrrrrrrr"})) << f.name;
        // From another source origin: index 0 too.
        s.fill(kWhite);
        StretchDIBits(s.dc, 0, 0, 3, 2, 1, 0, 3, 2, kRle.data(), kRle.size(), info.data(), info.size(),
                      DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(s.pic(kRgb), (Pic{"#g#.....", "rrr.....", "........", "........"})) << f.name;
        // Another raster operation: the holes are black ANDed into white
        // (on true-colour formats, where AND of colours is AND of values).
        if (f.bpp > 8) {
            s.fill(kWhite);
            StretchDIBits(s.dc, 0, 0, 4, 2, 0, 0, 4, 2, kRle.data(), kRle.size(), info.data(), info.size(),
                          DIB_RGB_COLORS, SRCAND);
            EXPECT_EQ(s.pic(kRgb), (Pic{"##g#....", "rrrr....", "........", "........"})) << f.name;
        }
    }
}

TEST_F(GdiDib, NegativeExtentsIncludeTheirStart) {
    // A 3x1 image red, green, blue.  Width -3 from x 4 covers x 2..4,
    // mirrored; height -1 from y 1 covers row 1.
    Bytes info = dib_info(3, 1, 24);
    const std::vector<uint8_t> bits = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    for (const DibFormat& f : colour_formats()) {
        Section s(f, 6, 3);
        s.fill(kWhite);
        StretchDIBits(s.dc, 4, 0, -3, 1, 0, 0, 3, 1, bits.data(), bits.size(), info.data(), info.size(),
                      DIB_RGB_COLORS, SRCCOPY);
        StretchDIBits(s.dc, 0, 1, 3, -1, 0, 0, 3, 1, bits.data(), bits.size(), info.data(), info.size(),
                      DIB_RGB_COLORS, SRCCOPY);
        // A negative source width from x 2 covers source x 0..2, mirrored.
        StretchDIBits(s.dc, 0, 2, 3, 1, 2, 0, -3, 1, bits.data(), bits.size(), info.data(), info.size(),
                      DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(s.pic(kRgb), (Pic{"..bgr.", "rgb...", "bgr..."})) << f.name;
    }
}

TEST_F(GdiDib, TopDownSourcesAndTheValueReturned) {
    // A top-down 1x3 image: red, green, blue from the top.
    Bytes info = dib_info(1, -3, 24);
    const std::vector<uint8_t> bits = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    std::map<COLORREF, char> legend = kRgb;
    legend[kGrey] = '+';
    for (const DibFormat& f : colour_formats()) {
        Section s(f, 5, 1);
        s.fill(kBlack);
        // Unstretched from the origin: the top row.
        EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 1, 1, 0, 0, 1, 1, bits.data(), bits.size(), info.data(), info.size(),
                                DIB_RGB_COLORS, SRCCOPY), 3);
        // Offset copy: source y 2 counted from the bottom is the top row.
        StretchDIBits(s.dc, 1, 0, 1, 1, 0, 2, 1, 1, bits.data(), bits.size(), info.data(), info.size(),
                      DIB_RGB_COLORS, SRCCOPY);
        // Another operation addresses it top-down: y 2 is the bottom row
        // (blue ORed into black: index 1 | 4 = 5, grey, on the table
        // formats); the value returned is the signed height.
        EXPECT_EQ(StretchDIBits(s.dc, 2, 0, 1, 1, 0, 2, 1, 1, bits.data(), bits.size(), info.data(), info.size(),
                                DIB_RGB_COLORS, SRCPAINT), -3);
        // Stretched copy from the origin: addressed from the bottom too.
        StretchDIBits(s.dc, 3, 0, 2, 1, 0, 0, 1, 1, bits.data(), bits.size(), info.data(), info.size(),
                      DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(s.pic(legend)[0], f.bpp <= 8 ? "rr+bb" : "rrbbb") << f.name;
    }
    // A bottom-up image returns its height for any operation.
    Bytes up = dib_info(1, 3, 24);
    Section s(all_formats()[5], 1, 1);
    EXPECT_EQ(StretchDIBits(s.dc, 0, 0, 1, 1, 0, 0, 1, 1, bits.data(), bits.size(), up.data(), up.size(),
                            DIB_RGB_COLORS, SRCINVERT), 3);
}

}  // namespace
