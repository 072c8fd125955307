// Drawing primitives: the 48-byte record, each draw mode's pixels on a
// rectangle, insets, the inverse ellipse, open polygons, lines and
// arrowheads, the helpers, and a golden image of every shape.
//
// Expected pixels follow the platform's rasterisation rules: a rectangle's
// outline is the path round [l, r-1] x [t, b-1] and its interior
// [l+1, r-1) x [t+1, b-1); with a null pen the shape covers
// [l, r-1) x [t, b-1); a one-pixel line is Bresenham without its last pixel
// (half-way points in octant 1 go toward the start); a monochrome pattern
// paints its 0 bits in the text colour and its 1 bits in the background
// colour, aligned to the brush origin (0, 0).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/surface.h"
#include "present/gfx.h"
#include "tests/common/golden.h"
#include "tests/platform/gdi/helpers.h"

namespace {

using namespace pf;
using gdit::MemDc;

constexpr COLORREF kW = RGB(255, 255, 255), kK = RGB(0, 0, 0), kR = RGB(255, 0, 0), kG = RGB(0, 255, 0),
                   kB = RGB(0, 0, 255), kY = RGB(255, 255, 0);
const uint8_t kChecker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

struct GfxTest : ::testing::Test {
    void SetUp() override {
        gdi_reset();
        gdi_set_display_depth(32);
    }
    void TearDown() override {
        gdi_reset();
        gdi_set_display_depth(32);
    }
};

// 1 when the pattern paints (x, y) in its background colour.
bool pattern_bit(const uint8_t* rows, int x, int y) { return (rows[y & 7] >> (7 - (x & 7))) & 1; }

std::vector<COLORREF> pixels(HDC dc, int w, int h) {
    std::vector<COLORREF> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(GetPixel(dc, x, y));
    return out;
}

TEST_F(GfxTest, AttributeBytes) {
    DrawAttributes d;
    gfx_init_draw_attrs(&d);
    uint8_t bytes[DRAW_ATTRS_SIZE];
    std::memset(bytes, 0xCD, sizeof bytes);
    gfx_write_attrs(d, bytes);
    const uint8_t defaults[DRAW_ATTRS_SIZE] = {
        4, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes, defaults, sizeof bytes));

    uint8_t any[DRAW_ATTRS_SIZE];
    for (int i = 0; i < DRAW_ATTRS_SIZE; ++i) any[i] = static_cast<uint8_t>(i * 7 + 3);
    DrawAttributes r;
    gfx_read_attrs(any, &r);
    EXPECT_EQ(r.mode, 3);
    EXPECT_EQ(r.arrows, 24);
    EXPECT_EQ(r.fill_on, 0x261F);
    EXPECT_EQ(r.fill_color, 0x423B342Du);
    EXPECT_EQ(r.pen_height, static_cast<int16_t>(0xDCD5));
    EXPECT_EQ(r.line_pattern[7], static_cast<uint8_t>(47 * 7 + 3));
    uint8_t back[DRAW_ATTRS_SIZE];
    gfx_write_attrs(r, back);
    EXPECT_EQ(0, std::memcmp(any, back, sizeof back));
}

TEST_F(GfxTest, DefaultRectCoversItsBounds) {
    MemDc d(24, 24);
    DrawAttributes a;
    gfx_draw_rect(d.dc, a, 10, 10, 20, 20, kW);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            bool in = x >= 10 && x < 20 && y >= 10 && y < 20;
            ASSERT_EQ(GetPixel(d.dc, x, y), in ? kK : kW) << x << "," << y;
        }
}

// One rectangle (1,1)-(11,11), pen 1, over a red ground: the ring x or y in
// {1, 10} and the interior 2..9 by the mode's rules.
TEST_F(GfxTest, ModesOnARectangle) {
    struct Case {
        const char* what;
        int mode;
        bool fill, line, checker, white_line;
        COLORREF fill_color, fill_back, line_color, arg;
        // expected colour of an interior pixel whose pattern bit is 0 / 1,
        // and of the ring; kY stands for "untouched" (the red ground).
        COLORREF in0, in1, ring;
    };
    const COLORREF U = kY;
    const Case cases[] = {
        {"mode 4 solid", 4, true, true, false, false, kG, kW, kB, 0, kG, kG, kB},
        {"mode 0 checker", 0, true, true, true, false, kK, kG, kB, 0, kK, kG, kB},
        {"mode 7 checker", 7, true, true, true, false, kB, kW, kK, 0, kB, kW, kK},
        {"mode 1 solid is opaque", 1, true, true, false, false, kG, kW, kB, 0, kG, kG, kB},
        {"mode 1 checker on white", 1, true, true, true, false, kK, kW, kB, 0, kK, U, kB},
        {"mode 1 checker on green", 1, true, true, true, false, kK, kG, kB, 0, kK, kG, kB},
        {"mode 1 outline only", 1, false, true, true, false, kK, kW, kB, 0, U, U, kB},
        {"mode 3 checker", 3, true, true, true, false, kK, kW, kB, kG, kG, U, kG},
        {"mode 2 solid inverts", 2, true, true, false, false, kK, kW, kB, 0, RGB(0, 255, 255),
         RGB(0, 255, 255), RGB(0, 255, 255)},
        {"mode 2 checker", 2, true, true, true, false, kK, kW, kB, 0, RGB(0, 255, 255), U, RGB(0, 255, 255)},
        {"fill off", 4, false, true, false, false, kG, kW, kB, 0, U, U, kB},
        {"white-line pattern", 4, true, true, false, true, kG, kW, kB, 0, kG, kG, kW},
        {"line off fills the ring too", 4, true, false, false, false, kG, kW, kB, 0, kG, kG, kG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemDc d(12, 12, kR);
        DrawAttributes a;
        a.mode = static_cast<uint8_t>(c.mode);
        a.fill_on = c.fill;
        a.line_on = c.line;
        a.fill_color = c.fill_color;
        a.fill_back = c.fill_back;
        a.line_color = c.line_color;
        if (c.checker) std::memcpy(a.fill_pattern, kChecker, 8);
        if (c.white_line) std::memset(a.line_pattern, 0xFF, 8);
        gfx_draw_rect(d.dc, a, 1, 1, 11, 11, c.arg);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                COLORREF want = U;
                if (x >= 1 && x <= 10 && y >= 1 && y <= 10) {
                    bool ring = x == 1 || x == 10 || y == 1 || y == 10;
                    want = ring ? c.ring : (pattern_bit(a.fill_pattern, x, y) ? c.in1 : c.in0);
                }
                if (want == U) want = kR;
                ASSERT_EQ(GetPixel(d.dc, x, y), want) << x << "," << y;
            }
    }
}

// Thick pens: the outline stays inside the given rectangle, whatever the
// pen, and the middle is filled.
TEST_F(GfxTest, ClosedShapesStayInsideTheirBounds) {
    for (int pen : {1, 2, 5}) {
        SCOPED_TRACE(pen);
        for (int shape = 0; shape < 4; ++shape) {
            MemDc d(40, 40, kW);
            DrawAttributes a;
            a.pen_width = a.pen_height = static_cast<int16_t>(pen);
            a.fill_color = kG;
            a.line_color = kB;
            if (shape == 0) gfx_draw_rect(d.dc, a, 5, 5, 35, 30, 0);
            if (shape == 1) gfx_draw_ellipse(d.dc, a, 5, 5, 35, 30, 0);
            if (shape == 2) gfx_draw_round_rect(d.dc, a, 5, 5, 35, 30, 10, 10, 0);
            if (shape == 3) gfx_draw_pie(d.dc, a, 5, 5, 35, 30, 20, 5, 35, 17, 0);   // three quarters
            bool blue_seen = false;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x) {
                    COLORREF p = GetPixel(d.dc, x, y);
                    blue_seen |= p == kB;
                    if (x < 5 || x >= 35 || y < 5 || y >= 30) {
                        ASSERT_EQ(p, kW) << shape << ": " << x << "," << y;
                    }
                }
            EXPECT_TRUE(blue_seen);
            EXPECT_EQ(GetPixel(d.dc, 12, 20), kG) << shape;   // inside every shape, the pie too
        }
    }
}

// Mode 2 ellipse over stripes, with fill and a one-pixel outline, XOR in
// white: every pixel of the one solid shape (outline and fill together, as
// the platform paints them, each pixel once) is inverted once, nothing
// else changes, and no ring between fill and outline is left uninverted or
// inverted twice.
TEST_F(GfxTest, InverseEllipseInvertsEachPixelOnce) {
    const int W = 40, H = 30;
    auto stripes = [&](HDC dc) {
        for (int x = 0; x < W; x += 2) {
            RECT r{x, 0, x + 1, H};
            HBRUSH b = CreateSolidBrush(RGB(40, 90, 200));
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
    };
    // Coverage of the solid shape, black on white, straight through the platform.
    MemDc solid(W, H), got(W, H);
    SelectObject(solid.dc, GetStockObject(BLACK_PEN));
    SelectObject(solid.dc, GetStockObject(BLACK_BRUSH));
    Ellipse(solid.dc, 3, 3, 36, 26);
    stripes(got.dc);
    const std::vector<COLORREF> before = pixels(got.dc, W, H);
    DrawAttributes a;
    a.mode = 2;
    gfx_draw_ellipse(got.dc, a, 3, 3, 36, 26, 0);
    int once = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool in = GetPixel(solid.dc, x, y) == kK;
            const COLORREF was = before[static_cast<size_t>(y * W + x)];
            ASSERT_EQ(GetPixel(got.dc, x, y), in ? (was ^ 0xFFFFFFu) : was) << x << "," << y;
            once += in;
        }
    EXPECT_GT(once, 500);
    EXPECT_EQ(GetPixel(got.dc, 20, 14), RGB(255, 255, 255) ^ RGB(40, 90, 200)) << "the centre, a stripe";
    EXPECT_EQ(GetPixel(got.dc, 19, 3), kK) << "the outline's top, white inverted";
    EXPECT_EQ(GetPixel(got.dc, 34, 14), RGB(255, 255, 255) ^ RGB(40, 90, 200)) << "just inside the right edge";
    EXPECT_EQ(GetPixel(got.dc, 19, 24), kK) << "just inside the bottom, white inverted";
}

// An open polygon is filled as if closed, and its closing edge is not
// stroked; a closed one (first point = last) gets every edge.
TEST_F(GfxTest, OpenPolygonLeavesItsClosingEdge) {
    const POINT open[] = {{2, 2}, {22, 2}, {22, 22}};
    const POINT closed[] = {{2, 2}, {22, 2}, {22, 22}, {2, 2}};
    DrawAttributes a;
    a.fill_color = kR;
    a.line_color = kB;
    MemDc d(26, 26), e(26, 26);
    gfx_draw_polygon(d.dc, a, open, 3, 0);
    gfx_draw_polygon(e.dc, a, closed, 4, 0);
    for (int x = 2; x < 22; ++x) EXPECT_EQ(GetPixel(d.dc, x, 2), kB) << x;
    for (int y = 2; y < 22; ++y) EXPECT_EQ(GetPixel(d.dc, 22, y), kB) << y;
    EXPECT_EQ(GetPixel(d.dc, 18, 8), kR);
    EXPECT_EQ(GetPixel(d.dc, 6, 16), kW);
    int blue_on_diagonal = 0, blue_on_diagonal_closed = 0;
    for (int i = 4; i < 20; ++i) {
        blue_on_diagonal += GetPixel(d.dc, i, i) == kB;
        blue_on_diagonal_closed += GetPixel(e.dc, i, i) == kB;
    }
    EXPECT_EQ(blue_on_diagonal, 0);
    EXPECT_EQ(blue_on_diagonal_closed, 16);
}

std::vector<std::string> line_picture(int x1, int y1, int x2, int y2, int w, int h) {
    MemDc d(16, 10);
    DrawAttributes a;
    a.pen_width = static_cast<int16_t>(w);
    a.pen_height = static_cast<int16_t>(h);
    gfx_draw_line(d.dc, a, x1, y1, x2, y2, 0);
    return gdit::picture(d.dc, 16, 10, gdit::kLegend);
}

TEST_F(GfxTest, LinePixels) {
    // Slanted, one pixel: Bresenham from the start, and the last pixel set.
    EXPECT_EQ(line_picture(2, 2, 9, 5, 1, 1), (std::vector<std::string>{
                                                  "................",
                                                  "................",
                                                  "..##............",
                                                  "....##..........",
                                                  "......##........",
                                                  "........##......",
                                                  "................",
                                                  "................",
                                                  "................",
                                                  "................"}));
    // Horizontal, one pixel: both ends included.
    EXPECT_EQ(line_picture(2, 1, 9, 1, 1, 1)[1], "..########......");
    // Vertical, 3 x 3 pen: centred on the points, both ends included.
    EXPECT_EQ(line_picture(5, 2, 5, 6, 3, 3), (std::vector<std::string>{
                                                  "................",
                                                  "....###.........",
                                                  "....###.........",
                                                  "....###.........",
                                                  "....###.........",
                                                  "....###.........",
                                                  "....###.........",
                                                  "....###.........",
                                                  "................",
                                                  "................"}));
    // A point with pen 2 covers the two pixels left of and above it.
    EXPECT_EQ(line_picture(6, 4, 6, 4, 2, 2)[3], ".....##.........");
    EXPECT_EQ(line_picture(6, 4, 6, 4, 2, 2)[4], ".....##.........");
    // Nothing with line off or an empty pen.
    EXPECT_EQ(line_picture(2, 2, 9, 5, 0, 1)[2], "................");
}

// Pen 2 has heads of 13: with heads at both ends a line needs more than 26
// pixels.  Heads are triangles 14 long and 10 wide at the base, and the
// shaft is pulled back 9 pixels behind each.
TEST_F(GfxTest, ArrowheadsFromTwentySevenPixels) {
    for (int len : {26, 27}) {
        SCOPED_TRACE(len);
        MemDc d(50, 40);
        DrawAttributes a;
        a.pen_width = a.pen_height = 2;
        a.arrows = 3;
        gfx_draw_line(d.dc, a, 10, 20, 10 + len, 20, 0);
        const bool heads = len == 27;
        EXPECT_EQ(GetPixel(d.dc, 20, 17), heads ? kK : kW) << "inside the start head";
        EXPECT_EQ(GetPixel(d.dc, 28, 18), heads ? kK : kW) << "inside the end head";
        EXPECT_EQ(GetPixel(d.dc, 23, 14), kW) << "beyond the heads";
        EXPECT_EQ(GetPixel(d.dc, 24, 19), kK) << "the shaft";
        EXPECT_EQ(GetPixel(d.dc, 24, 20), kK);
        EXPECT_EQ(GetPixel(d.dc, 24, 21), heads ? kK : kW) << "a head reaches below the 2-pixel shaft";
        EXPECT_EQ(GetPixel(d.dc, 10 + len + 2, 20), kW);
    }
}

TEST_F(GfxTest, HelpersLineBoundsDistances) {
    Rect r;
    gfx_line_bounds(&r, 20, 30, 10, 10, 1, 0);
    EXPECT_EQ(r, (Rect{10, 10, 21, 31}));
    gfx_line_bounds(&r, 10, 10, 20, 30, 1, 1);
    EXPECT_EQ(r, (Rect{5, 5, 26, 36}));
    gfx_line_bounds(&r, 10, 10, 20, 30, 2, 1);
    EXPECT_EQ(r, (Rect{2, 2, 28, 38}));
    gfx_line_bounds(&r, 10, 10, 20, 30, 5, 0);
    EXPECT_EQ(r, (Rect{8, 8, 23, 33}));

    EXPECT_DOUBLE_EQ(dist_points(0, 0, 3, 4), 5.0);
    EXPECT_DOUBLE_EQ(dist_points(7, 7, 7, 7), 0.0);
    EXPECT_EQ(dist_squared(0, 0, 3, 4), 25);
    EXPECT_EQ(dist_squared(-1000000000, 0, 1000000000, 0), 4000000000000000000LL) << "no 32-bit wrap";
    EXPECT_EQ(dist_squared(-2000000000, -2000000000, 2000000000, 2000000000), INT64_MAX) << "saturates";
    EXPECT_EQ(dist_foot_on_line(5, 0, 5, 100, 40, 33), (POINT{5, 33}));
    EXPECT_EQ(dist_foot_on_line(0, 7, 100, 7, 40, 33), (POINT{40, 7}));
    EXPECT_EQ(dist_foot_on_line(0, 0, 10, 10, 2, 0), (POINT{1, 1}));

    MemDc d(4, 4);
    gfx_set_origin(d.dc, 5, 6);
    gfx_offset_origin(d.dc, 1, -1);
    EXPECT_EQ(gfx_get_origin(d.dc), (POINT{6, 5}));
    // A swap answers the origin it replaces; a dc that is not one answers
    // the origin a get answers (none) and changes nothing.
    EXPECT_EQ(gfx_swap_origin(d.dc, -3, 8), (POINT{6, 5}));
    EXPECT_EQ(gfx_get_origin(d.dc), (POINT{-3, 8}));
    EXPECT_EQ(gfx_swap_origin(d.dc, 6, 5), (POINT{-3, 8}));
    EXPECT_EQ(gfx_get_origin(d.dc), (POINT{6, 5}));
    const HDC gone = 0;
    EXPECT_EQ(gfx_swap_origin(gone, 1, 1), gfx_get_origin(gone));
    EXPECT_EQ(gfx_get_origin(d.dc), (POINT{6, 5}));
}

// Solid fills on a raster display take the display's nearest colour.
TEST_F(GfxTest, SolidFillTakesTheNearestColour) {
    gdi_set_display_depth(8);
    HDC screen = GetDC(0);
    MemDc d(12, 12);
    DrawAttributes a;
    a.fill_color = RGB(250, 12, 9);
    a.line_on = 0;
    gfx_draw_rect(d.dc, a, 0, 0, 12, 12, 0);
    EXPECT_EQ(GetPixel(d.dc, 5, 5), GetNearestColor(d.dc, PALETTERGB(250, 12, 9)));
    ReleaseDC(0, screen);
}

// On a monochrome bitmap a solid fill takes the two-colour rule against
// the DC's background colour as it was before the call (white here): the
// background colour itself is white, any other colour black.  The
// record's own background colour, which a pattern's 1 bits take, plays no
// part in it.
TEST_F(GfxTest, SolidFillOnAMonochromeBitmapTakesTheTwoColourRule) {
    using Draw = void (*)(HDC, const DrawAttributes&, int, int, int, int, COLORREF);
    for (Draw draw : {Draw{gfx_draw_rect}, Draw{gfx_draw_ellipse}})
        for (const COLORREF fill : {kR, kW}) {
            SCOPED_TRACE(fill);
            MemDc d(8, 8, kW, true);
            DrawAttributes a;
            a.mode = 4;
            a.fill_color = fill;
            a.fill_back = kK;
            a.line_on = 0;
            draw(d.dc, a, 1, 1, 7, 7, 0);
            const COLORREF want = fill == kW ? kW : kK;
            EXPECT_EQ(GetDCBrushColor(d.dc), want);
            EXPECT_EQ(GetPixel(d.dc, 3, 3), want);
        }
}

// Pens and brushes are kept from one draw to the next; a reset of the
// graphics layer drops them, and the next draw in the same colours must
// make new ones rather than select the dropped handles.
TEST_F(GfxTest, KeptPensAndBrushesSurviveAReset) {
    DrawAttributes a;
    a.fill_color = kR;
    a.line_color = kB;
    for (int round = 0; round < 2; ++round) {
        MemDc d(12, 12);
        gfx_draw_rect(d.dc, a, 0, 0, 12, 12, 0);
        EXPECT_EQ(GetPixel(d.dc, 0, 0), kB) << round;
        EXPECT_EQ(GetPixel(d.dc, 5, 5), kR) << round;
        EXPECT_EQ(GetPixel(d.dc, 11, 11), kB) << round;
        gdi_reset();
    }
}

// A closed shape leaves the DC as its passes set it, whichever way it is
// drawn: the stock black pen and white brush (whatever was selected
// before), the last pass's ROP2, the text and background colours of the
// pattern, and the fill colour (its nearest, a plain RGB on a 32-bit
// bitmap) in the DC brush when the fill is solid.
TEST_F(GfxTest, ClosedShapesLeaveTheDcAsTheirPassesSetIt) {
    const COLORREF p = 0x02000000;   // palette-relative
    struct Case {
        const char* what;
        int mode;
        bool fill, checker;
        COLORREF fill_back;
        int rop2;
        COLORREF text, back, dc_brush, outline;
    };
    const Case cases[] = {
        {"mode 4 solid", 4, true, false, kY, R2_COPYPEN, p | kG, p | kY, kG, kB},
        {"mode 0 outline only", 0, false, false, kY, R2_COPYPEN, p | kG, p | kY, kK, kB},
        {"mode 0 checker", 0, true, true, kY, R2_COPYPEN, p | kG, p | kY, kK, kB},
        {"mode 1 checker on white: OR then AND", 1, true, true, kW, R2_MASKPEN, p | kG, p | kW, kK, kB},
        {"mode 2 inverts the white ground", 2, true, false, kY, R2_XORPEN, kW, p | kK, kK, kK},
    };
    using Draw = void (*)(HDC, const DrawAttributes&, int, int, int, int, COLORREF);
    for (Draw draw : {Draw{gfx_draw_rect}, Draw{gfx_draw_ellipse}})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            MemDc d(12, 12);
            HPEN red = CreatePen(PS_DASH, 1, kR);
            HBRUSH blue = CreateSolidBrush(kB);
            SelectObject(d.dc, red);
            SelectObject(d.dc, blue);
            SetDCBrushColor(d.dc, kK);
            DrawAttributes a;
            a.mode = static_cast<uint8_t>(c.mode);
            a.fill_on = c.fill;
            a.fill_color = kG;
            a.fill_back = c.fill_back;
            a.line_color = kB;
            if (c.checker) std::memcpy(a.fill_pattern, kChecker, 8);
            draw(d.dc, a, 1, 1, 11, 11, 0);
            EXPECT_EQ(GetCurrentObject(d.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
            EXPECT_EQ(GetCurrentObject(d.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
            EXPECT_EQ(GetROP2(d.dc), c.rop2);
            EXPECT_EQ(GetTextColor(d.dc), c.text);
            EXPECT_EQ(GetBkColor(d.dc), c.back);
            EXPECT_EQ(GetDCBrushColor(d.dc), c.dc_brush);
            EXPECT_EQ(GetPixel(d.dc, 1, 5), c.outline);
            DeleteObject(red);
            DeleteObject(blue);
        }
}

}  // namespace

namespace {

const uint8_t kDiagonal[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};

// Every shape in modes 0-4, solid and patterned, pens 1, 2 and 5, and the
// arrowheads at 26 and 27 pixels, over grey stripes so that the
// transparent modes show.  The slanted one-pixel edges pass through no
// point half-way between two pixels, so the picture does not hang on the
// tie rule (LinePixels and the platform's own tests hold that).
void draw_gallery(HDC dc) {
    HBRUSH grey = CreateSolidBrush(RGB(160, 160, 160));
    for (int y = 0; y < 200; y += 4) {
        RECT r{0, y, 240, y + 2};
        FillRect(dc, &r, grey);
    }
    DeleteObject(grey);
    const COLORREF fills[5] = {RGB(200, 0, 0), RGB(0, 120, 0), 0, RGB(0, 0, 200), RGB(200, 150, 0)};
    for (int mode = 0; mode < 5; ++mode) {
        const int x = 5 + mode * 46;
        DrawAttributes a;
        a.mode = static_cast<uint8_t>(mode);
        a.fill_color = fills[mode];
        a.line_color = RGB(0, 0, 120);
        gfx_draw_rect(dc, a, x, 5, x + 40, 25, RGB(255, 0, 255));
        std::memcpy(a.fill_pattern, kDiagonal, 8);
        gfx_draw_ellipse(dc, a, x, 30, x + 40, 55, RGB(255, 0, 255));
        a.pen_width = a.pen_height = 2;
        gfx_draw_round_rect(dc, a, x, 60, x + 40, 85, 12, 12, RGB(255, 0, 255));
        std::memset(a.fill_pattern, 0, 8);
        a.pen_width = a.pen_height = 5;
        gfx_draw_pie(dc, a, x, 90, x + 40, 120, x + 40, 105, x + 20, 90, RGB(255, 0, 255));
    }
    DrawAttributes a;
    a.fill_color = RGB(0, 160, 160);
    a.line_color = RGB(120, 0, 0);
    gfx_draw_arc(dc, a, 5, 125, 45, 155, 45, 140, 5, 140, RGB(255, 0, 255));
    const POINT open[] = {{55, 125}, {94, 130}, {80, 155}};
    gfx_draw_polygon(dc, a, open, 3, 0);
    const POINT closed[] = {{106, 125}, {145, 130}, {130, 155}, {106, 125}};
    gfx_draw_polygon(dc, a, closed, 4, 0);
    for (int w : {1, 2, 5}) {
        a.pen_width = a.pen_height = static_cast<int16_t>(w);
        const int x = 150 + (w == 5 ? 3 : w - 1) * 22;
        gfx_draw_line(dc, a, x, 125, x + 14, 155, 0);
        gfx_draw_line(dc, a, x, 158, x + 15, 158, 0);
    }
    a.pen_width = a.pen_height = 2;
    a.arrows = 3;
    gfx_draw_line(dc, a, 10, 170, 36, 170, 0);
    gfx_draw_line(dc, a, 60, 170, 87, 170, 0);
    gfx_draw_line(dc, a, 110, 165, 129, 185, 0);
    a.pen_width = a.pen_height = 1;
    a.arrows = 2;
    gfx_draw_line(dc, a, 150, 190, 200, 168, 0);
}

TEST_F(GfxTest, GoldenGallery) {
    MemDc d(240, 200);
    draw_gallery(d.dc);
    pf::Surface got(240, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 240; ++x) {
            COLORREF c = GetPixel(d.dc, x, y);
            got.set(x, y, 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    golden::check(got, std::string(L6_TEST_DATA) + "/gallery.png", L6_BIN_DIR);
    // A few pixels by the rules.
    EXPECT_EQ(GetPixel(d.dc, 25, 15), RGB(200, 0, 0)) << "mode 0 solid fill";
    EXPECT_EQ(GetPixel(d.dc, 5, 15), RGB(0, 0, 120)) << "its outline";
    EXPECT_EQ(GetPixel(d.dc, 25 + 46, 15), RGB(0, 120, 0)) << "mode 1 solid is opaque";
    EXPECT_EQ(GetPixel(d.dc, 25 + 92, 15), RGB(255, 255, 255) ^ 0xFFFFFFu) << "mode 2 inverts a white row";
    EXPECT_EQ(GetPixel(d.dc, 25 + 92, 12), RGB(160, 160, 160) ^ 0xFFFFFFu) << "and a grey one";
    EXPECT_EQ(GetPixel(d.dc, 25 + 138, 15), RGB(255, 0, 255)) << "mode 3 fills in the caller's colour";
    EXPECT_EQ(GetPixel(d.dc, 0, 0), RGB(160, 160, 160));
}

}  // namespace
