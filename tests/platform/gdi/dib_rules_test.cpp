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

// One axis of StretchDIBits by its rule: the destination pixel each image
// pixel lands on, -1 where it lands nowhere.  A copy counts a negative
// extent from its start inclusive, [x + n + 1, x + 1), and mirrors; any
// other operation reads equal negative extents as both rectangles with
// their corners swapped, [x + n, x) from [sx + n, sx), unmirrored.  Source
// coordinates here run the way the image's are counted (from the bottom
// row for a bottom-up image's y).
struct AxisMap {
    int d0 = 0, s0 = 0, n = 0;
    bool mirror = false;
};
AxisMap stretch_axis_rule(bool copy, int x, int w, int sx, int sw) {
    AxisMap m;
    if (!copy && w < 0 && w == sw) return AxisMap{x + w, sx + sw, -w, false};
    m.mirror = (w < 0) != (sw < 0);
    m.d0 = w < 0 ? x + w + 1 : x;
    m.s0 = sw < 0 ? sx + sw + 1 : sx;
    m.n = w < 0 ? -w : w;
    return m;
}

TEST_F(GdiDib, EqualNegativeExtentsOfOtherOperationsSwapCorners) {
    // A bottom-up 4x2 image of eight colours every format holds, drawn
    // unstretched at (2, 1) of an 8x4 section.  OR onto zero bits and AND
    // onto all-one bits leave the image's own values, as a copy does.
    const std::vector<COLORREF> eight = {kBlack, kWhite, kRed, kGreen, kBlue, RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)};
    const COLORREF image[2][4] = {{kRed, kGreen, kBlue, kBlack}, {kWhite, RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)}};
    Bytes info = dib_info(4, 2, 24);
    std::vector<uint8_t> bits;
    for (int row = 1; row >= 0; --row) {   // bottom row first
        for (COLORREF c : image[row]) bits.insert(bits.end(), {static_cast<uint8_t>(GetBValue(c)), static_cast<uint8_t>(GetGValue(c)), static_cast<uint8_t>(GetRValue(c))});
    }
    struct Extents { int x, w, sx, sw; };
    const Extents xs[] = {{5, -3, 3, -3}, {5, -3, 0, 3}, {2, 3, 2, -3}, {2, 3, 1, 3}, {6, -4, 4, -4}, {2, 4, 0, 4}};
    const Extents ys[] = {{2, -1, 2, -1}, {2, -2, 2, -2}, {1, 2, 0, 2}, {3, -2, 0, 2}, {1, 1, 1, 1}};
    const DWORD rops[] = {SRCCOPY, SRCPAINT, SRCAND};
    for (const DibFormat& f : colour_formats())
        for (DWORD rop : rops)
            for (const Extents& ex : xs)
                for (const Extents& ey : ys) {
                    SCOPED_TRACE(testing::Message() << f.name << std::hex << " rop " << rop << std::dec << " x " << ex.x
                                                    << "," << ex.w << "," << ex.sx << "," << ex.sw << " y " << ey.x << ","
                                                    << ey.w << "," << ey.sx << "," << ey.sw);
                    std::vector<COLORREF> table = eight;
                    if (f.bpp <= 8) table.resize(static_cast<size_t>(1) << f.bpp, RGB(10, 20, 30));
                    Section s(f, 8, 4, f.bpp <= 8 ? table : std::vector<COLORREF>{});
                    s.fill_bytes(rop == SRCAND ? 0xFF : 0x00);
                    std::vector<uint32_t> before;
                    for (int y = 0; y < 4; ++y)
                        for (int x = 0; x < 8; ++x) before.push_back(s.raw(x, y));
                    StretchDIBits(s.dc, ex.x, ey.x, ex.w, ey.w, ex.sx, ey.sx, ex.sw, ey.sw, bits.data(), bits.size(),
                                  info.data(), info.size(), DIB_RGB_COLORS, rop);
                    const AxisMap mx = stretch_axis_rule(rop == SRCCOPY, ex.x, ex.w, ex.sx, ex.sw);
                    const AxisMap my = stretch_axis_rule(rop == SRCCOPY, ey.x, ey.w, ey.sx, ey.sw);
                    for (int y = 0; y < 4; ++y)
                        for (int x = 0; x < 8; ++x) {
                            // Image column, and image row counted from the bottom:
                            // the destination's top row shows the source's top.
                            const int i = x - mx.d0, j = y - my.d0;
                            const int col = mx.s0 + (mx.mirror ? mx.n - 1 - i : i);
                            const int up = my.s0 + (my.mirror ? j : my.n - 1 - j);
                            if (i < 0 || i >= mx.n || j < 0 || j >= my.n || col < 0 || col >= 4 || up < 0 || up >= 2) {
                                EXPECT_EQ(s.raw(x, y), before[static_cast<size_t>(y) * 8 + x]) << "untouched " << x << "," << y;
                                continue;
                            }
                            EXPECT_EQ(GetPixel(s.dc, x, y), image[1 - up][col]) << "at " << x << "," << y;
                        }
                }
    // The same destination as two corners swapped: OR of the rectangle
    // (2,1)-(5,3) from source (1,0)-(4,2), unmirrored.
    Section s(all_formats()[6], 8, 4);
    s.fill_bytes(0);
    StretchDIBits(s.dc, 5, 3, -3, -2, 4, 2, -3, -2, bits.data(), bits.size(), info.data(), info.size(),
                  DIB_RGB_COLORS, SRCPAINT);
    EXPECT_EQ(s.raw(2, 1), 0x00FF00u);   // image column 1 of the top row: green
    EXPECT_EQ(s.raw(4, 2), 0xFF00FFu);   // column 3 of the bottom row: magenta
    EXPECT_EQ(s.raw(5, 1), 0u);
    EXPECT_EQ(s.raw(2, 3), 0u);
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
