// Drawing PIG streams: every shape, bitmaps of each depth in modes 0-3
// with and without masks, monochrome images in the fill colours, cropping,
// placement, the visibility callback, the caller's handlers, stored
// bitmaps, damaged bitmaps and the blit's retries.
//
// Expected pixels follow the raster operations: mode 0 copies, or with a
// mask ORs the mask (1 = opaque, drawn white) and then ANDs the image;
// mode 2 is NOT(source XOR destination); mode 3 is destination OR NOT
// source; a monochrome image takes the fill background for 0 bits and the
// fill colour for 1 bits, and in modes 1 and 3 masks itself (white 0 bits
// stay transparent).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/backend/surface.h"
#include "present/color.h"
#include "present/pigdraw.h"
#include "store/rm.h"
#include "testkit/pig.h"
#include "tests/present/pig/image.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"
#include "tests/common/golden.h"
#include "tests/platform/gdi/helpers.h"

namespace {

using namespace pf;
using gdit::MemDc;
using tk::PigBuilder;

// Differs from white, so a pixel left alone can be told from one painted with an image's white. It
// also gives modes 2 and 3 a destination that changes their result.
constexpr COLORREF kBg = RGB(200, 220, 255);

// Keeps each stream's memory block until TearDown, so a test that stops at a failed ASSERT still
// frees them. TearDown also clears the memory callback, which is global and would otherwise be
// called in later tests.
struct PigDraw : gdit::GdiTest {
    std::vector<MemHandle> blocks;
    void TearDown() override {
        for (MemHandle b : blocks) mem_free(b);
        pig_set_memory_callback(nullptr);
        gdit::GdiTest::TearDown();
    }
    MemHandle load(const std::vector<uint8_t>& bytes) {
        blocks.push_back(mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size())));
        return blocks.back();
    }
    // Loads the stream into a block and draws it. The request is taken by value and its dc and
    // block are overwritten, so callers fill in only the other fields. The answer is that of
    // pig_draw, 0 on success.
    int draw(HDC dc, const std::vector<uint8_t>& bytes, PigDrawRequest q = {}) {
        q.dc = dc;
        q.block = load(bytes);
        return pig_draw(q);
    }
    static void fill(HDC dc, int w, int h, COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    // Copies the DC pixel by pixel into a form the golden check can compare. A COLORREF holds red
    // in its low byte and Surface pixels hold it above green and blue, so the channels are put
    // together again, with full alpha.
    static Surface surface(HDC dc, int w, int h) {
        Surface s(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                s.set(x, y, 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
            }
        return s;
    }
};

// Turns a 0xRRGGBB value, as the streams and image.h write colours, into a COLORREF with red in
// the low byte.
COLORREF rgb(uint32_t v) { return RGB(v >> 16, (v >> 8) & 0xFF, v & 0xFF); }

// ---- shapes --------------------------------------------------------------------

std::vector<uint8_t> shapes_stream() {
    // The builder's settings stay in force until changed. The line colour set with the first rect
    // still outlines the unfilled rect at (5,40), which the test checks, while pen and fill have
    // to be set back explicitly after the records that changed them.
    PigBuilder b({0, 0, 160, 100});
    b.fill_color(0xC00000).line_color(0x000080).rect({5, 5, 45, 30});
    b.fill_color(0x00A000).ellipse({55, 5, 95, 30});
    b.fill_color(0x0000C0).pen(3, 3).round_rect({105, 5, 150, 30}, 12, 12);
    b.pen(1, 1).fill_off().rect({5, 40, 45, 60});
    b.fill_on().fill_color(0xE0A000).pie({55, 40, 95, 70}, {95, 55}, {75, 40});
    b.line_color(0x800080).arc({105, 40, 150, 70}, {150, 55}, {105, 55});
    b.line_color(0x000000).pen(2, 2).arrows(3).line({8, 80}, {60, 80});
    b.no_arrows().pen(1, 1).fill_color(0x008080).polygon({70, 72, 100, 95}, {{70, 72}, {100, 80}, {80, 95}});
    b.flags(0x09).polygon({110, 72, 150, 95}, {{110, 72}, {150, 80}, {125, 95}});
    b.line_off().fill_color(0x404040).rect({152, 90, 158, 96});
    return b.bytes();
}

// The golden picture covers every pixel, and the single checks after it say which feature is
// broken when the picture differs.
TEST_F(PigDraw, GoldenShapes) {
    MemDc d(160, 100);
    ASSERT_EQ(0, draw(d.dc, shapes_stream()));
    golden::check(surface(d.dc, 160, 100), std::string(L6_TEST_DATA) + "/shapes.png", L6_BIN_DIR);
    EXPECT_EQ(GetPixel(d.dc, 25, 17), RGB(0xC0, 0, 0)) << "the rect's fill";
    EXPECT_EQ(GetPixel(d.dc, 5, 17), RGB(0, 0, 0x80)) << "its outline";
    EXPECT_EQ(GetPixel(d.dc, 75, 17), RGB(0, 0xA0, 0)) << "the ellipse";
    EXPECT_EQ(GetPixel(d.dc, 25, 50), RGB(255, 255, 255)) << "fill off leaves the middle";
    EXPECT_EQ(GetPixel(d.dc, 5, 50), RGB(0, 0, 0x80));
    EXPECT_EQ(GetPixel(d.dc, 155, 93), RGB(0x40, 0x40, 0x40)) << "line off: the fill alone";
    // With the line off, the left edge at x 152 has the fill colour too, so the fill reaches the
    // edge of the bounds and leaves no gap for the missing outline.
    EXPECT_EQ(GetPixel(d.dc, 152, 93), RGB(0x40, 0x40, 0x40));
}

// The points run (5,5), (35,5), (5,35), so the side back along x 5 is the one that no pair of
// neighbouring points gives.
TEST_F(PigDraw, PolygonsCloseOnlyWhenAsked) {
    // An open triangle's third side is missing; with flag 0x08 it is drawn.
    for (int closed = 0; closed < 2; ++closed) {
        MemDc d(40, 40);
        PigBuilder b({0, 0, 40, 40});
        b.fill_off();
        if (closed) b.flags(0x08);
        b.polygon({5, 5, 35, 35}, {{5, 5}, {35, 5}, {5, 35}});
        ASSERT_EQ(0, draw(d.dc, b.bytes()));
        // The top side joins two listed points and is drawn with or without the flag.
        EXPECT_EQ(GetPixel(d.dc, 20, 5), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(d.dc, 5, 20), closed ? RGB(0, 0, 0) : RGB(255, 255, 255)) << "the closing side";
    }
}

// ---- bitmaps -----------------------------------------------------------------

using namespace pigimage;

// The columns of the bitmap sheet: column c holds the image at kDepths[c] bits.
const int kDepths[] = {1, 4, 8, 24};
struct Row {
    int mode;
    bool mask;
};
// The rows of the sheet. The row numbers that the golden test passes to at() are indices into this
// table, so a new row belongs at the end, and the sheet's height has to grow with it.
const Row kRows[] = {{0, false}, {0, true}, {1, false}, {1, true}, {2, false}, {3, false}};

std::vector<uint8_t> bitmaps_stream() {
    // Cells are 16 apart from a margin of 4, and each 6 x 6 image is drawn 12 x 12, so every
    // source pixel becomes a 2 x 2 block. Four columns make 4 + 4 * 16 = 68 wide; six rows and the
    // extra monochrome image below them make 116.
    PigBuilder b({0, 0, 68, 116});
    // The palette has to come before the 4 and 8 bit images, which have no colours to draw with
    // until one is set.
    b.palette(palette16());
    for (int r = 0; r < 6; ++r) {
        b.mode(static_cast<uint8_t>(kRows[r].mode));
        for (int c = 0; c < 4; ++c) {
            const int16_t x = static_cast<int16_t>(4 + 16 * c), y = static_cast<int16_t>(4 + 16 * r);
            b.bitmap({0, 0, 6, 6}, {x, y, static_cast<int16_t>(x + 12), static_cast<int16_t>(y + 12)},
                     image_of(kDepths[c]), kRows[r].mask ? tk::tk_dib_mask(kMask) : std::vector<uint8_t>{});
        }
    }
    // Monochrome in the fill colours, mode 0.
    b.mode(0).fill_color(0x000080).fill_back(0xFFFF00).bitmap({0, 0, 6, 6}, {4, 100, 16, 112}, image_of(1));
    return b.bytes();
}

// The destination pixel of source pixel (x, y) in cell (c, r).
COLORREF at(HDC dc, int c, int r, int x, int y) { return GetPixel(dc, 4 + 16 * c + 2 * x, 4 + 16 * r + 2 * y); }

// One sheet shows each mode with each depth, and the loop checks a few telling source pixels per
// column against the raster operations. In the 1-bit column any colour other than white is a 1
// bit, which takes the fill colour, black by default.
TEST_F(PigDraw, GoldenBitmapsInEachModeAndDepth) {
    MemDc d(68, 116, kBg);
    ASSERT_EQ(0, draw(d.dc, bitmaps_stream()));
    golden::check(surface(d.dc, 68, 116), std::string(L6_TEST_DATA) + "/bitmaps.png", L6_BIN_DIR);
    const COLORREF white = RGB(255, 255, 255), red = rgb(kRed), black = RGB(0, 0, 0);
    // Source (0, 0) is white, (2, 0) red; the mask is opaque at x < 3.
    for (int c = 0; c < 4; ++c) {
        const bool mono = c == 0;
        const COLORREF ink = mono ? black : red;   // 1 bits in the default fill colour
        EXPECT_EQ(at(d.dc, c, 0, 0, 0), white) << "mode 0 copies, depth " << kDepths[c];
        EXPECT_EQ(at(d.dc, c, 0, 2, 0), ink);
        EXPECT_EQ(at(d.dc, c, 1, 0, 0), white) << "opaque mask: the image's white";
        EXPECT_EQ(at(d.dc, c, 1, 5, 0), kBg) << "clear mask over white: the background";
        // Source (4,1) is red and the mask is clear there, so the destination is ANDed with it:
        // 0xE0 AND 0xC8 is 0xC0 in red, and green and blue become 0.
        EXPECT_EQ(at(d.dc, c, 1, 4, 1), mono ? black : RGB(0xC0, 0, 0)) << "clear mask over red: AND";
        EXPECT_EQ(at(d.dc, c, 2, 0, 0), mono ? kBg : white) << "mode 1: a monochrome image masks itself";
        EXPECT_EQ(at(d.dc, c, 2, 2, 0), ink);
        // White XOR the background inverts it and the NOT turns it back, so white leaves the
        // destination as it was.
        EXPECT_EQ(at(d.dc, c, 4, 0, 0), kBg) << "mode 2 over white";
        // NOT white is 0, and the background OR 0 is the background.
        EXPECT_EQ(at(d.dc, c, 5, 0, 0), kBg) << "mode 3 over white";
    }
    // Red 0xE0 XOR 0xC8 is 0x28, and its NOT is 0xD7, or 215. Green gives NOT 0xDC = 0x23, or 35,
    // and blue gives NOT 0xFF = 0.
    EXPECT_EQ(at(d.dc, 3, 4, 2, 0), RGB(215, 35, 0)) << "mode 2: NOT(red XOR background)";
    // NOT 0xE0 is 0x1F, and 0xC8 OR 0x1F is 0xDF, or 223. Green and blue are 0 in the source, so
    // they become 255.
    EXPECT_EQ(at(d.dc, 3, 5, 2, 0), RGB(223, 255, 255)) << "mode 3: background OR NOT red";
    EXPECT_EQ(at(d.dc, 0, 5, 2, 0), white) << "mode 3 monochrome: only its self-mask, 1 bits white";
    EXPECT_EQ(GetPixel(d.dc, 4, 100), RGB(255, 255, 0)) << "0 bits in the fill background";
    EXPECT_EQ(GetPixel(d.dc, 8, 100), RGB(0, 0, 0x80)) << "1 bits in the fill colour";
}

// A mask stored with a mode 2 or 3 bitmap must have no effect, so the pictures with and without it
// have to be equal at every depth.
TEST_F(PigDraw, ModesTwoAndThreeTakeNoMaskPass) {
    for (int mode : {2, 3})
        for (int bpp : kDepths) {
            // Both targets start from the same background, since modes 2 and 3 combine the image
            // with what is already there.
            MemDc with(12, 12, kBg), without(12, 12, kBg);
            auto stream = [&](bool mask) {
                return PigBuilder({0, 0, 12, 12}).palette(palette16()).mode(static_cast<uint8_t>(mode))
                    .bitmap({0, 0, 6, 6}, {0, 0, 12, 12}, image_of(bpp), mask ? tk::tk_dib_mask(kMask) : std::vector<uint8_t>{})
                    .bytes();
            };
            ASSERT_EQ(0, draw(with.dc, stream(true)));
            ASSERT_EQ(0, draw(without.dc, stream(false)));
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x)
                    ASSERT_EQ(GetPixel(with.dc, x, y), GetPixel(without.dc, x, y)) << mode << "/" << bpp << " at " << x << "," << y;
        }
}

// The walk draws records as it meets them, so the first image stays on the target although the
// second one ends the walk with an error.
TEST_F(PigDraw, IndexedImageNeedsAPalette) {
    MemDc d(20, 20);
    PigBuilder b({0, 0, 20, 20});
    b.bitmap({0, 0, 6, 6}, {0, 0, 6, 6}, image_of(24)).bitmap({0, 0, 6, 6}, {8, 8, 14, 14}, image_of(8));
    EXPECT_EQ(PIG_ERR_NO_MEMORY, draw(d.dc, b.bytes()));
    EXPECT_EQ(GetPixel(d.dc, 2, 0), rgb(kRed)) << "the 24-bit one drew";
    // This is the place of a red source pixel in the second image, so white here means that none
    // of it was painted.
    EXPECT_EQ(GetPixel(d.dc, 10, 8), RGB(255, 255, 255));
}

TEST_F(PigDraw, TrueColourImageBeforeAnyPaletteRecord) {
    // A 24-bit image drawn before any palette record takes a table of its
    // own; the walk must answer and draw as when the image had made the
    // walk's zeroed palette block: a later index map longer than that block
    // is damaged, a shorter one is taken, and indexed images still need a
    // palette record.  Each stream is also drawn with a palette record
    // first (the block made before the image) where the answers agree.
    gdi_set_display_depth(8);
    const PALETTEENTRY e[4] = {{0, 0, 0, 0}, {10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    HPALETTE pal = gdi_create_palette(e, 4);
    // Installs the palette under stamp 0x77. Records that carry this stamp use their index map;
    // the rows with 0x78 stand for a stream made for another palette.
    color_install(pal, 0x77, 0, 0);
    // The two lengths lie on either side of the limit: 512 entries fill the block and 513 go one
    // past it.
    const std::vector<uint8_t> too_long(513, 1), fits(512, 1);
    // The map rows show that the length only matters when the stamp matches: 513 entries are
    // damaged under 0x77 but skipped under 0x78.
    struct Case {
        const char* name;
        std::vector<uint8_t> map;   // none when empty
        uint32_t stamp;
        int second_bpp;             // 0: no second image
        int want;
    } cases[] = {
        {"image alone", {}, 0, 0, 0},
        {"two images", {}, 0, 24, 0},
        {"map past the block", too_long, 0x77, 0, PIG_ERR_DAMAGED},
        {"map past the block, other stamp", too_long, 0x78, 0, 0},
        {"map filling the block", fits, 0x77, 24, 0},
        {"indexed image after a map", {3, 2, 1, 0}, 0x77, 8, PIG_ERR_NO_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = [&](bool palette_first) {
            PigBuilder b({0, 0, 12, 6});
            if (palette_first) b.palette(palette16());
            b.bitmap({0, 0, 6, 6}, {0, 0, 6, 6}, image_of(24));
            if (!c.map.empty()) b.index_map(c.stamp, c.map);
            if (c.second_bpp) b.bitmap({0, 0, 6, 6}, {6, 0, 12, 6}, image_of(c.second_bpp));
            return b.bytes();
        };
        MemDc without(12, 6, RGB(1, 2, 3)), with(12, 6, RGB(1, 2, 3));
        // The earlier palette is put back after each draw, so ours is no longer selected when the
        // DC goes away.
        HPALETTE old = SelectPalette(without.dc, pal, FALSE);
        EXPECT_EQ(c.want, draw(without.dc, stream(false)));
        SelectPalette(without.dc, old, FALSE);
        // Holds for the rows that end in an error too, because the image comes before the record
        // that stops the walk.
        EXPECT_EQ(GetPixel(without.dc, 2, 0), rgb(kRed)) << "the image drew";
        if (c.want == PIG_ERR_NO_MEMORY) continue;   // with a palette record the indexed image draws
        old = SelectPalette(with.dc, pal, FALSE);
        EXPECT_EQ(c.want, draw(with.dc, stream(true)));
        SelectPalette(with.dc, old, FALSE);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(GetPixel(with.dc, x, y), GetPixel(without.dc, x, y)) << x << "," << y;
    }
    // The installed palette is global, so it is taken out again before the next test.
    color_install(0, 0, 0, 0);
}

TEST_F(PigDraw, IndexMapDrawsThroughTheInstalledPalette) {
    // On an 8-bit screen whose palette carries the record's stamp, colour
    // index i of the image is palette entry map[i] of the DC's palette.
    gdi_set_display_depth(8);
    const PALETTEENTRY e[4] = {{0, 0, 0, 0}, {10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    HPALETTE pal = gdi_create_palette(e, 4);
    color_install(pal, 0x77, 0, 0);
    MemDc d(12, 6);
    HPALETTE old = SelectPalette(d.dc, pal, FALSE);
    PigBuilder b({0, 0, 12, 6});
    // The same image is drawn twice, each time after its own map. The second map has another stamp
    // and sends every index to entry 0, so its use would show as black.
    b.palette(palette16()).index_map(0x77, {3, 2, 1, 0}).bitmap({0, 0, 6, 6}, {0, 0, 6, 6}, image_of(8))
        .index_map(0x78, {0, 0, 0, 0}).bitmap({0, 0, 6, 6}, {6, 0, 12, 6}, image_of(8));
    ASSERT_EQ(0, draw(d.dc, b.bytes()));
    EXPECT_EQ(GetPixel(d.dc, 0, 0), RGB(70, 80, 90)) << "white (index 0) maps to entry 3";
    EXPECT_EQ(GetPixel(d.dc, 2, 0), RGB(40, 50, 60)) << "red (index 1) maps to entry 2";
    // This is source pixel (2,0) of the second image, index 1. It still reads as entry 2, so the
    // first map stays in force.
    EXPECT_EQ(GetPixel(d.dc, 8, 0), RGB(40, 50, 60)) << "another stamp changes nothing: still indices";
    SelectPalette(d.dc, old, FALSE);
    color_install(0, 0, 0, 0);
}

int g_calls = 0;
// The area that cut_visible cuts to. The callback reads it during the draw, so a test sets it
// before calling draw.
Rect g_visible{};
// A visibility callback gets a shape's rectangle, writes the part to draw to out and answers
// whether there is any. IntersectRect gives an empty rectangle when the two do not meet, and the
// answer is then 0.
int cut_visible(const Rect* r, void*, Rect* out) {
    ++g_calls;
    IntersectRect(out, r, &g_visible);
    return !IsRectEmpty(out);
}

TEST_F(PigDraw, CropDrawsTheSamePixelsAsTheWhole) {
    // Integral scales up (2x, 3x) and down (a 12 x 12 image into 6 x 6),
    // cut by the visibility callback: the visible part must equal the same
    // part of an uncut draw.
    struct Case {
        // The image lands at (3,4). In the first case each source pixel is 2 wide, so a cut at x 6
        // is 3 in and splits source pixel 1. Rounding the crop to whole source pixels without
        // allowing for this would shift the result.
        int src, dst;
        Rect visible;
    } cases[] = {{6, 12, {6, 9, 13, 15}}, {6, 18, {6, 9, 19, 21}}, {12, 6, {4, 6, 8, 9}}};
    for (const Case& c : cases) {
        std::vector<uint32_t> px;
        // Neighbours differ in both directions, because 7 and 3 both leave 3 when divided by 4. A
        // crop that is off by one source pixel therefore shows, and the values stay within palette
        // entries 0 to 3.
        for (int y = 0; y < c.src; ++y)
            for (int x = 0; x < c.src; ++x) px.push_back(static_cast<uint32_t>((x * 7 + y * 3) % 4));
        const int16_t end3 = static_cast<int16_t>(3 + c.dst), end4 = static_cast<int16_t>(4 + c.dst);
        const int16_t n = static_cast<int16_t>(c.src);
        PigBuilder b({0, 0, 40, 40});
        b.palette(palette16()).bitmap({0, 0, n, n}, {3, 4, end3, end4}, tk::tk_dib_image(c.src, c.src, 8, px));
        MemDc whole(40, 40, kBg), cut(40, 40, kBg);
        ASSERT_EQ(0, draw(whole.dc, b.bytes()));
        g_visible = c.visible;
        PigDrawRequest q;
        q.visible = cut_visible;
        ASSERT_EQ(0, draw(cut.dc, b.bytes(), q));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // Right and bottom are exclusive. Outside the visible part the background must
                // survive, so the test also catches a crop that paints too much.
                const bool in = x >= g_visible.left && x < g_visible.right && y >= g_visible.top && y < g_visible.bottom;
                ASSERT_EQ(GetPixel(cut.dc, x, y), in ? GetPixel(whole.dc, x, y) : kBg) << c.src << "->" << c.dst << ": " << x << "," << y;
            }
    }
}

// Refuses every rectangle. The walk has to skip the record and go on to the next, without
// reporting an error.
int refuse_all(const Rect*, void*, Rect*) {
    ++g_calls;
    return 0;
}

TEST_F(PigDraw, VisibilityCallbackBeforeEveryShapeAndBitmap) {
    MemDc d(20, 20);
    // The counter is shared with cut_visible, so it is cleared before the draw.
    g_calls = 0;
    PigDrawRequest q;
    q.visible = refuse_all;
    PigBuilder b({0, 0, 20, 20});
    b.rect({0, 0, 10, 10}).line({0, 0, }, {5, 5}).ellipse({0, 0, 5, 5}).round_rect({0, 0, 5, 5}, 2, 2)
        .pie({0, 0, 5, 5}, {5, 2}, {2, 0}).arc({0, 0, 5, 5}, {5, 2}, {2, 0})
        .polygon({0, 0, 5, 5}, {{0, 0}, {5, 0}, {0, 5}}).bitmap({0, 0, 6, 6}, {0, 0, 6, 6}, image_of(24));
    ASSERT_EQ(0, draw(d.dc, b.bytes(), q));
    // Seven shapes and one bitmap make 8 calls, one per record.
    EXPECT_EQ(g_calls, 8);
    EXPECT_EQ(GetPixel(d.dc, 1, 1), RGB(255, 255, 255)) << "nothing drawn";
}

// The background colour named by a source is read only when a mode 3
// shape needs it, and then gives the same pixels as the colour itself.
COLORREF g_source_colour = 0;
int g_source_reads = 0;
// Gives whatever g_source_colour holds at the moment of the call and counts the call, so a test
// can tell a fresh read from a remembered value.
COLORREF background_source() {
    ++g_source_reads;
    return g_source_colour;
}

// The sizes are compared first, so both pixel ranges have the same length when std::equal walks
// them.
bool same_pixels(const Surface& a, const Surface& b) {
    return a.width == b.width && a.height == b.height &&
           std::equal(a.pixels.begin(), a.pixels.end(), b.pixels.begin());
}

// Each stream is drawn with the colour given directly and again with it supplied by a source. The
// pictures must match, and the source must be asked at most once per walk, even when three mode 3
// shapes need it.
TEST_F(PigDraw, BackgroundSourceReadOnlyForModeThreeShapes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        int reads;   // of the source, in one walk
    };
    const auto base = [] { return PigBuilder({0, 0, 40, 30}); };
    const Case cases[] = {
        {"mode 3 rect, ellipse and line", base().mode(3).fill_color(0x204060).rect({2, 2, 20, 14})
             .ellipse({20, 2, 38, 14}).line({2, 20}, {38, 26}).bytes(), 1},
        {"mode 3 outline only", base().mode(3).fill_off().pen(3, 3).rect({4, 4, 30, 26}).bytes(), 1},
        {"mode 0 then mode 3", base().mode(0).fill_color(0xC00000).rect({0, 0, 40, 30}).mode(3)
             .ellipse({5, 5, 35, 25}).bytes(), 1},
        {"no mode 3 shape", base().mode(0).fill_color(0x00A000).rect({2, 2, 38, 28}).mode(2)
             .ellipse({5, 5, 35, 25}).bytes(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Surface> by_colour;
        // Two unlike colours are used so that the last check can see whether the background
        // reaches the pixels at all.
        for (const COLORREF colour : {RGB(10, 120, 200), RGB(250, 240, 0)}) {
            MemDc given(40, 30), sourced(40, 30);
            fill(given.dc, 40, 30, kBg);
            fill(sourced.dc, 40, 30, kBg);
            const COLORREF before = pig_set_draw_background(colour);
            ASSERT_EQ(0, draw(given.dc, c.stream));
            g_source_colour = colour;
            // Cleared for each colour, so the count covers one walk.
            g_source_reads = 0;
            const PigBackground saved = pig_set_draw_background_source(background_source);
            ASSERT_EQ(0, draw(sourced.dc, c.stream));
            // The settings are undone in the reverse order: first the source, then the colour that
            // was current before this round.
            pig_restore_draw_background(saved);
            pig_set_draw_background(before);
            EXPECT_EQ(g_source_reads, c.reads);
            EXPECT_TRUE(same_pixels(surface(given.dc, 40, 30), surface(sourced.dc, 40, 30))) << "same pixels either way";
            by_colour.push_back(surface(sourced.dc, 40, 30));
        }
        // Streams that never read the source must look the same for both colours, and those that
        // read it must differ.
        EXPECT_EQ(same_pixels(by_colour[0], by_colour[1]), c.reads == 0) << "the colour shows where it is read";
    }
}

TEST_F(PigDraw, BackgroundSourceNestsUnderAGivenColour) {
    // A draw inside a walk that sets its own colour gets the pending one
    // back as read, and the source is asked again once it is put back.
    g_source_colour = RGB(1, 2, 3);
    g_source_reads = 0;
    const PigBackground saved = pig_set_draw_background_source(background_source);
    // Setting a colour returns the one it replaces, so the pending source has to be read here.
    // This is the first of the two reads counted below.
    const COLORREF outer = pig_set_draw_background(RGB(255, 255, 255));
    EXPECT_EQ(outer, RGB(1, 2, 3));
    EXPECT_EQ(pig_get_draw_background(), RGB(255, 255, 255));
    // Puts the value back as a plain colour. The next get answers it without asking the source.
    pig_set_draw_background(outer);
    EXPECT_EQ(pig_get_draw_background(), RGB(1, 2, 3));
    pig_restore_draw_background(saved);
    // Setting the source afresh drops the value read before, so the changed colour is seen.
    const PigBackground again = pig_set_draw_background_source(background_source);
    g_source_colour = RGB(4, 5, 6);
    EXPECT_EQ(pig_get_draw_background(), RGB(4, 5, 6)) << "a changed colour is read by the next walk";
    // One read when the colour was replaced and one for the get after the source was set again. A
    // third would mean that the colour put back was not kept.
    EXPECT_EQ(g_source_reads, 2);
    pig_restore_draw_background(again);
}

// The three draws share one DC and land in separate places, so each can be checked alone and all
// are in one golden picture.
TEST_F(PigDraw, PositionAgainstBounds) {
    // Bounds (10,10)-(30,30); a 10 x 10 rect at (10,10).  Without a
    // position it lands on its own coordinates; with one, the placement
    // corner goes there; a placement unlike the bounds shifts it.
    MemDc d(100, 40);
    PigBuilder same({10, 10, 30, 30});
    // The line is off so that the fill starts exactly at the rect's corner and the edge checks
    // need not allow for an outline.
    same.fill_color(0xC00000).line_off().rect({10, 10, 20, 20});
    ASSERT_EQ(0, draw(d.dc, same.bytes()));
    PigDrawRequest q;
    // The corner (10,10) goes to (40,5), a shift of +30 and -5, so the rect covers x 40 to 49 and
    // y 5 to 14. The request holds only the address, so the point has to outlive the draw.
    const Point at{40, 5};
    q.position = &at;
    ASSERT_EQ(0, draw(d.dc, same.bytes(), q));
    PigBuilder moved({10, 10, 30, 30});
    moved.placement({-55, 0, -35, 20}).fill_color(0x0000C0).line_off().rect({10, 10, 20, 20});
    ASSERT_EQ(0, draw(d.dc, moved.bytes()));
    golden::check(surface(d.dc, 100, 40), std::string(L6_TEST_DATA) + "/placement.png", L6_BIN_DIR);
    EXPECT_EQ(GetPixel(d.dc, 10, 10), RGB(0xC0, 0, 0));
    EXPECT_EQ(GetPixel(d.dc, 18, 18), RGB(0xC0, 0, 0));
    EXPECT_EQ(GetPixel(d.dc, 20, 20), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(d.dc, 40, 5), RGB(0xC0, 0, 0)) << "placement corner at the position";
    EXPECT_EQ(GetPixel(d.dc, 39, 5), RGB(255, 255, 255));
    // Subtracting the origin (-65,-10) from the rect's corner gives 10 + 65 = 75 and 10 + 10 = 20.
    EXPECT_EQ(GetPixel(d.dc, 75, 20), RGB(0, 0, 0xC0)) << "origin (-55 - 10, 0 - 10): (10,10) lands at (75,20)";
    EXPECT_EQ(GetPixel(d.dc, 74, 20), RGB(255, 255, 255));
    EXPECT_EQ(gfx_get_origin(d.dc), (POINT{0, 0})) << "the origin is put back";
}

// A position far from the placement corner (a damaged saved display, or
// an expression's value) draws nothing and leaves the origin as it was.
TEST_F(PigDraw, AFarPositionDrawsNothing) {
    MemDc d(40, 40);
    PigBuilder b({10, 10, 30, 30});
    b.fill_color(0xC00000).line_off().rect({10, 10, 20, 20});
    // The extremes of the 32-bit range: the distance from INT32_MIN to the corner at 10 does not
    // fit in an int32_t. Drawing nothing is still a success, so the answer is 0.
    for (const Point at : {Point{INT32_MIN, INT32_MIN}, Point{INT32_MAX, 5}}) {
        PigDrawRequest q;
        q.position = &at;
        EXPECT_EQ(0, draw(d.dc, b.bytes(), q));
    }
    // The middle of where the rect would land if the position were ignored.
    EXPECT_EQ(GetPixel(d.dc, 15, 15), RGB(255, 255, 255));
    EXPECT_EQ(gfx_get_origin(d.dc), (POINT{0, 0}));
}

std::vector<int> g_handled;
// Notes the kind, which is the first 16 bits of the record. Answering 0 lets the walk go on to the
// next record.
int note_handler(PigStream* s) {
    g_handled.push_back(mem_get_u16(s->record));
    return 0;
}
// The 1000 keeps application kinds apart from the record kinds in the shared list.
void note_app(const uint8_t*, uint16_t kind, void*, PigVisibleFn) { g_handled.push_back(1000 + kind); }

TEST_F(PigDraw, CallerHandlersAndOrigin) {
    PigBuilder b({0, 0, 20, 20});
    // One record for each handler, in the order in which the list must show them: app 5 as 1005,
    // then text 152, ole 153 and picture 154.
    b.app(5, {1, 2}).text({0, 0, 5, 5}, {0}).ole({0, 0, 5, 5}, {0}).picture({0, 0, 5, 5}, 0, {}, {0});
    MemDc d(20, 20);
    PigDrawRequest q;
    q.text = q.ole = q.picture = note_handler;
    q.app = note_app;
    g_handled.clear();
    ASSERT_EQ(0, draw(d.dc, b.bytes(), q));
    EXPECT_EQ(g_handled, (std::vector<int>{1005, 152, 153, 154}));
    // The caller owns the origin: no text record, and the origin is not put back.
    q.caller_sets_origin = 1;
    g_handled.clear();
    gfx_set_origin(d.dc, 3, 3);
    ASSERT_EQ(0, draw(d.dc, b.bytes(), q));
    EXPECT_EQ(g_handled, (std::vector<int>{1005, 153, 154}));
    // Without handlers nothing is called and the walk goes on.
    g_handled.clear();
    ASSERT_EQ(0, draw(d.dc, b.bytes()));
    EXPECT_TRUE(g_handled.empty());
    // The request has a DC but no block, which is reported as a failure to open and not as damage.
    EXPECT_EQ(PIG_ERR_OPEN, pig_draw(PigDrawRequest{d.dc}));
    std::vector<uint8_t> no_pig = b.bytes();
    // Changing this one letter near the start keeps the stream from opening, so the draw stops
    // before it touches the origin.
    no_pig[2] = 'p';
    gfx_set_origin(d.dc, 5, 6);
    EXPECT_EQ(PIG_ERR_DAMAGED, draw(d.dc, no_pig));
    EXPECT_EQ(gfx_get_origin(d.dc), (POINT{5, 6})) << "a stream that does not open leaves the origin";
}

// Damage must be reported as PIG_ERR_DAMAGED at once. Freeing memory cannot mend it, so the
// release callback must not be called.
TEST_F(PigDraw, DamagedBitmapsAreElevenNeverMemory) {
    int releases = 0;
    // The callback lambda captures nothing, so it reaches the local count through a static
    // pointer, which is set again on every run.
    static int* counter;
    counter = &releases;
    // Says twice that memory was freed and then stops, so a wrongly retried draw would still end.
    pig_set_memory_callback([] { return ++*counter < 3 ? 1 : 0; });
    std::vector<uint8_t> img = image_of(24);
    std::vector<uint8_t> short_bits(img.begin(), img.end() - 1);
    std::vector<uint8_t> bad_header = img;
    // Offset 12 is the low byte of biPlanes, after the 4-byte size, width and height. The field
    // has to be 1.
    bad_header[12] = 2;   // two planes
    std::vector<uint8_t> mask8 = tk::tk_dib_packed(6, 6, 8, {0, 0xFFFFFF}, std::vector<uint32_t>(36, 1));
    // The bitmap rows damage the image, its header or its mask, and the variable() rows damage the
    // record around it: too short for its fixed fields, an offset of 200 in 80 bytes, or a point
    // count larger than the points present.
    struct Case {
        std::vector<uint8_t> stream;
        const char* what;
    } cases[] = {
        {PigBuilder({0, 0, 9, 9}).bitmap({0, 0, 6, 6}, {0, 0, 6, 6}, short_bits).bytes(), "bits cut short"},
        {PigBuilder({0, 0, 9, 9}).bitmap({0, 0, 6, 6}, {0, 0, 6, 6}, bad_header).bytes(), "two planes"},
        {PigBuilder({0, 0, 9, 9}).bitmap({0, 0, 6, 6}, {0, 0, 6, 6}, img, mask8).bytes(), "an 8-bit mask"},
        {PigBuilder({0, 0, 9, 9}).variable(101, std::vector<uint8_t>(30, 0)).bytes(), "fixed fields past the record"},
        {PigBuilder({0, 0, 9, 9}).variable(101, [] { std::vector<uint8_t> v(80, 0); v[28] = 200; return v; }()).bytes(),
         "the image offset past the record"},
        {PigBuilder({0, 0, 9, 9}).variable(141, {0, 0, 0, 0, 9, 9, 9, 9, 3, 0, 1, 1}).bytes(), "3 points claimed, 1 present"},
    };
    for (const Case& c : cases) {
        MemDc d(10, 10);
        EXPECT_EQ(PIG_ERR_DAMAGED, draw(d.dc, c.stream)) << c.what;
    }
    EXPECT_EQ(releases, 0) << "no cache was purged for a damaged bitmap";
}

// A blit that fails asks the callback to free memory and tries again while the answer is 1. Here
// the third answer is 0, so the blit gives up with PIG_ERR_NO_MEMORY.
TEST_F(PigDraw, BlitRetriesThroughTheReleaseCallback) {
    static int releases;
    releases = 0;
    pig_set_memory_callback([] { return ++releases < 3 ? 1 : 0; });
    // Bits shorter than the image make every StretchDIBits fail.
    std::vector<uint8_t> info = tk::tk_dib_header(6, 6, 24, 0, 0, 0);
    // Six 24-bit pixels take 18 bytes, padded to 20, so the image needs 120 bytes and these 4 can
    // never be enough.
    const uint8_t bits[4] = {};
    MemDc d(10, 10);
    EXPECT_EQ(PIG_ERR_NO_MEMORY, pig_stretch_dib(d.dc, 0, 0, 6, 6, 0, 0, 6, 6, bits, sizeof bits, info.data(),
                                                  info.size(), SRCCOPY, DIB_RGB_COLORS));
    EXPECT_EQ(releases, 3) << "retried while memory was freed";
    releases = 0;
    // The clip leaves only pixel (8,8), outside the 6 x 6 target. A failed blit that nobody could
    // see is not an error, so the answer is 0.
    IntersectClipRect(d.dc, 8, 8, 9, 9);
    EXPECT_EQ(0, pig_stretch_dib(d.dc, 0, 0, 6, 6, 0, 0, 6, 6, bits, sizeof bits, info.data(), info.size(),
                                 SRCCOPY, DIB_RGB_COLORS));
    EXPECT_EQ(releases, 1) << "the target is not visible: no more tries";
    pig_set_memory_callback(nullptr);
    // With no callback set there is nothing to free, and the answer is 0.
    EXPECT_EQ(0, pig_release_memory());
}

// A bitmap kept in the store and the same bitmap inside the stream must give equal pixels, with
// and without a mask.
TEST_F(PigDraw, StoredBitmapsMatchInlineOnes) {
    tk::tk_world_up();
    tk::IconTree tree = tk::tk_piece_tree({});
    // Object 40 has a mask and 41 has none. The store is opened under number 3, which the
    // request's caller_value has to repeat for the draw to find them.
    tk::tk_pig_add_object(tree, 40, tk::tk_pig_stored_bitmap(image_of(8), tk::tk_dib_mask(kMask)));
    tk::tk_pig_add_object(tree, 41, tk::tk_pig_stored_bitmap(image_of(24)));
    ASSERT_EQ(0, tk::tk_open_store_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false)), 3));
    // Built a second time only for its offsets, which the stream's record needs to find mask and
    // image within the stored object.
    const tk::PigStoredBitmap with_mask = tk::tk_pig_stored_bitmap(image_of(8), tk::tk_dib_mask(kMask));
    PigBuilder stored({0, 0, 40, 20});
    stored.palette(palette16()).stored_bitmap(40, {0, 0, 6, 6}, {2, 2, 14, 14}, with_mask.mask_offset, with_mask.image_offset)
        .stored_bitmap(41, {0, 0, 6, 6}, {20, 2, 32, 14}, 0xFFFFFFFFu, 8);
    PigBuilder inline_({0, 0, 40, 20});
    inline_.palette(palette16()).bitmap({0, 0, 6, 6}, {2, 2, 14, 14}, image_of(8), tk::tk_dib_mask(kMask))
        .bitmap({0, 0, 6, 6}, {20, 2, 32, 14}, image_of(24));
    MemDc a(40, 20, kBg), b(40, 20, kBg);
    PigDrawRequest q;
    q.caller_value = 3;
    ASSERT_EQ(0, draw(a.dc, stored.bytes(), q));
    ASSERT_EQ(0, draw(b.dc, inline_.bytes()));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(GetPixel(a.dc, x, y), GetPixel(b.dc, x, y)) << x << "," << y;
    // Target x 12 is source x 5, where the mask is clear and the image white, so ORing no mask and
    // ANDing white keeps the background.
    EXPECT_EQ(GetPixel(a.dc, 12, 2), kBg) << "masked white";
    // A count left above 0 would mean that the draw kept its hold on the object.
    EXPECT_EQ(rm_get_users(rm_make_id(3, 40)), 0) << "the object was released";
    PigBuilder missing({0, 0, 40, 20});
    // Number 99 was not put into the store, which has an error of its own, apart from damage.
    missing.stored_bitmap(99, {0, 0, 6, 6}, {0, 0, 6, 6}, 0xFFFFFFFFu, 0);
    EXPECT_EQ(PIG_ERR_NO_OBJECT, draw(a.dc, missing.bytes(), q));
    PigBuilder past({0, 0, 40, 20});
    // The image of object 41 starts at 8 and takes 40 + 120 bytes, so it ends at 168, short of the
    // offset 200 given here.
    past.stored_bitmap(41, {0, 0, 6, 6}, {0, 0, 6, 6}, 0xFFFFFFFFu, 200);
    EXPECT_EQ(PIG_ERR_DAMAGED, draw(a.dc, past.bytes(), q)) << "the image offset past the object";
    rm_close_store(3);
    tk::tk_world_down();
}

}  // namespace
