// The program's own pictures: the depth variant chosen for a screen, the
// raster operation of each draw mode, the masked draw that leaves the
// transparent pixels alone, stretching, and symbols placed by their hot
// spot.  Depth cases use a table of their own bitmaps, told apart by
// width: N is 1 pixel wide, N + 1000 2 and N + 2000 3.
#include <gtest/gtest.h>

#include <vector>

#include "present/symbm.h"
#include "resources/res.h"
#include "tests/platform/gdi/helpers.h"

namespace {

using namespace pf;
using gdit::Bytes;
using gdit::MemDc;

// A one-row 32-bit packed DIB of `width` pixels of `colour`.
std::vector<uint8_t> row_dib(int width, COLORREF colour) {
    Bytes b;
    b.u32(40).u32(static_cast<uint32_t>(width)).u32(1).u16(1).u16(32).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    for (int i = 0; i < width; ++i) b.rgbq(colour);
    return b.b;
}

struct Symbols : gdit::GdiTest {
    std::vector<std::vector<uint8_t>> blobs;
    std::vector<RcResource> table;
    void add(uint16_t id, std::vector<uint8_t> bytes) {
        blobs.push_back(std::move(bytes));
        table.push_back(RcResource{SYMBM_RT_BITMAP, id, static_cast<uint32_t>(blobs.back().size()), nullptr});
    }
    void install() {
        for (size_t i = 0; i < table.size(); ++i) table[i].bytes = blobs[i].data();
        rc_use_resources(table.data(), table.size());
    }
    void TearDown() override {
        rc_use_resources(nullptr, 0);
        gdit::GdiTest::TearDown();
    }
};

struct DepthCase {
    int depth;
    bool with_2000;
    int width;   // which variant loaded
};

TEST_F(Symbols, DepthVariantsFollowTheScreen) {
    const DepthCase cases[] = {
        {1, true, 1}, {4, true, 2}, {8, true, 3}, {16, true, 3}, {16, false, 2}, {32, true, 3}, {1, false, 1},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << (c.with_2000 ? " with" : " without") << " 2290");
        blobs.clear();
        table.clear();
        add(290, row_dib(1, gdit::kRed));
        add(1290, row_dib(2, gdit::kGreen));
        if (c.with_2000) add(2290, row_dib(3, gdit::kBlue));
        install();
        ASSERT_EQ(gdi_set_display_depth(c.depth), 0);
        int w = -1, h = -1;
        symbm_get_size(0, 290, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, 1);
    }
}

TEST_F(Symbols, AMissingBitmapDrawsAndMeasuresNothing) {
    MemDc m(4, 4, gdit::kRed);
    int w = -1, h = -1;
    symbm_get_size(m.dc, 299, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(symbm_load_bitmap(m.dc, 299), 0u);
    symbm_draw(m.dc, 299, 0, 0, 3);
    symbm_draw_masked(m.dc, 299, 0, 0, 3);
    EXPECT_EQ(symbm_stretch_masked(m.dc, 299, RECT{0, 0, 4, 4}, RECT{0, 0, 1, 1}, 3), 0);
    EXPECT_EQ(GetPixel(m.dc, 0, 0), gdit::kRed);
}

// The draws keep what they loaded, but never past what it was loaded
// from: other bytes under the id (a new table, or the same place written
// over), another screen depth and a reset of the graphics objects each
// give the picture as it is now.
TEST_F(Symbols, AKeptPictureFollowsItsBytesDepthAndObjects) {
    add(290, row_dib(2, gdit::kRed));
    add(1290, row_dib(2, gdit::kGreen));
    install();
    const auto drawn = [](int mode_depth) {
        EXPECT_EQ(gdi_set_display_depth(mode_depth), 0);
        MemDc m(3, 1, gdit::kWhite);
        symbm_draw(m.dc, 290, 0, 0, 3);
        return GetPixel(m.dc, 1, 0);
    };
    EXPECT_EQ(drawn(32), gdit::kGreen);
    EXPECT_EQ(drawn(32), gdit::kGreen) << "drawn again from what was kept";
    EXPECT_EQ(drawn(1), gdit::kRed) << "another depth, another variant";
    // The same place written over: the colour of the first pixel.
    const std::vector<uint8_t> blue = row_dib(2, gdit::kBlue);
    std::copy(blue.begin(), blue.end(), blobs[0].begin());
    EXPECT_EQ(drawn(1), gdit::kBlue);
    // A new table with other bytes for the id.
    blobs[0] = row_dib(2, gdit::kBlack);
    install();
    EXPECT_EQ(drawn(1), gdit::kBlack);
    gdi_reset();
    EXPECT_EQ(drawn(1), gdit::kBlack) << "after a reset, loaded again";
    // The masked draw keeps its mask as well: two draws, the same pixels.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(gdi_set_display_depth(32), 0);
        MemDc m(30, 20, gdit::kRed);
        symbm_draw_colored(m.dc, 54, gdit::kGreen, 20, 10);
        EXPECT_EQ(GetPixel(m.dc, 18, 10), RGB(0, 0, 128)) << "the tip";
        EXPECT_EQ(GetPixel(m.dc, 18, 6), gdit::kRed) << "beside the triangle";
    }
}

struct RopCase {
    int mode;
    DWORD rop;
    COLORREF on_red;   // a white source pixel drawn over red
};

TEST_F(Symbols, EachModeHasItsRasterOperation) {
    const RopCase cases[] = {
        {0, SRCAND, gdit::kRed},           {1, MERGEPAINT, gdit::kRed},
        {2, 0x00990066, gdit::kRed},       {3, SRCCOPY, gdit::kWhite},
        {7, SRCCOPY, gdit::kWhite},        {-1, SRCCOPY, gdit::kWhite},
    };
    add(290, row_dib(2, gdit::kWhite));
    install();
    for (const RopCase& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(symbm_rop(c.mode), c.rop);
        MemDc m(4, 1, gdit::kRed);
        symbm_draw(m.dc, 290, 1, 0, c.mode);
        EXPECT_EQ(GetPixel(m.dc, 1, 0), c.on_red);
        EXPECT_EQ(GetPixel(m.dc, 2, 0), c.on_red);
        EXPECT_EQ(GetPixel(m.dc, 3, 0), gdit::kRed) << "only the bitmap's own size is drawn";
    }
}

TEST_F(Symbols, HotSpotsComeFromTheTable) {
    const struct {
        int symbol, x, y;
    } cases[] = {{51, 13, 17}, {52, 3, 3}, {53, 3, 3}, {54, 10, 4}, {0, 0, 0}, {101, 0, 0}, {102, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(symbm_hotspot_x(c.symbol), c.x);
        EXPECT_EQ(symbm_hotspot_y(c.symbol), c.y);
    }
}

// The check mark's box is 13 pixels square: drawn for (20, 20) it covers
// (17, 17) to (29, 29), black on a one-bit screen in the colour asked.
TEST_F(Symbols, ASymbolLandsByItsHotSpot) {
    ASSERT_EQ(gdi_set_display_depth(1), 0);
    MemDc m(40, 40, gdit::kRed);
    symbm_draw_colored(m.dc, 52, gdit::kBlue, 20, 20);
    EXPECT_EQ(GetPixel(m.dc, 17, 17), gdit::kBlue) << "the box's top-left corner";
    EXPECT_EQ(GetPixel(m.dc, 29, 29), gdit::kBlue) << "its bottom-right corner";
    EXPECT_EQ(GetPixel(m.dc, 18, 18), gdit::kWhite) << "inside, white";
    EXPECT_EQ(GetPixel(m.dc, 16, 16), gdit::kRed);
    EXPECT_EQ(GetPixel(m.dc, 30, 30), gdit::kRed);
    EXPECT_EQ(GetTextColor(m.dc), gdit::kBlack) << "colours restored";
    EXPECT_EQ(GetBkColor(m.dc), gdit::kWhite);
}

// The entry-field marker is a triangle: through its mask only the
// triangle is drawn, the background shows around it.
TEST_F(Symbols, TheMaskKeepsTheBackground) {
    const struct {
        int depth;
        COLORREF ink;   // the triangle's colour
    } cases[] = {{1, gdit::kGreen}, {32, RGB(0, 0, 128)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        ASSERT_EQ(gdi_set_display_depth(c.depth), 0);
        MemDc m(30, 20, gdit::kRed);
        symbm_draw_colored(m.dc, 54, gdit::kGreen, 20, 10);
        // Top-left at (10, 6): the tip at (18, 10), the base along x 10.
        EXPECT_EQ(GetPixel(m.dc, 18, 10), c.ink) << "the tip";
        EXPECT_EQ(GetPixel(m.dc, 10, 6), c.ink) << "the base's top";
        EXPECT_EQ(GetPixel(m.dc, 18, 6), gdit::kRed) << "beside the triangle: transparent";
        EXPECT_EQ(GetPixel(m.dc, 11, 6), gdit::kRed);
        EXPECT_EQ(GetPixel(m.dc, 19, 10), gdit::kRed) << "past the picture";
    }
}

TEST_F(Symbols, StretchingScalesThePicture) {
    ASSERT_EQ(gdi_set_display_depth(1), 0);
    MemDc m(30, 30, gdit::kRed);
    // The marker's base column (x 0) twice as wide and high.
    symbm_stretch(m.dc, 554, 0, 0, 2, 18, 0, 0, 1, 9, 3);
    EXPECT_EQ(GetPixel(m.dc, 1, 17), gdit::kBlack);
    EXPECT_EQ(GetPixel(m.dc, 2, 0), gdit::kRed);
    // Masked and stretched: the opaque part is whitened, then and-ed with
    // the picture, so the triangle is black and the rest stays red.
    MemDc n(30, 30, gdit::kRed);
    EXPECT_EQ(symbm_stretch_masked(n.dc, 554, RECT{0, 0, 18, 18}, RECT{0, 0, 9, 9}, 0), 1);
    EXPECT_EQ(GetPixel(n.dc, 17, 8), gdit::kBlack) << "the tip, doubled";
    EXPECT_EQ(GetPixel(n.dc, 17, 0), gdit::kRed);
}

// The measured size is the loaded bitmap's, for every picture the program
// carries, at each screen depth, measured once and again (the second time
// from what the first remembered).
TEST_F(Symbols, EveryCarriedBitmapMeasuresAsItLoads) {
    int carried = 0;
    for (int depth : {4, 32}) {
        ASSERT_EQ(gdi_set_display_depth(depth), 0);
        for (int id = 0; id <= 0xFFFF; ++id) {
            const HBITMAP bm = symbm_load_bitmap(0, id);
            BITMAP info{};
            if (bm) {
                ASSERT_TRUE(GetObject(bm, sizeof info, &info)) << id;
                DeleteObject(bm);
            }
            carried += bm != 0;
            for (int pass = 0; pass < 2; ++pass) {
                int w = -1, h = -1;
                symbm_get_size(0, id, &w, &h);
                ASSERT_EQ(w, info.bmWidth) << "bitmap " << id << " at depth " << depth;
                ASSERT_EQ(h, info.bmHeight) << "bitmap " << id << " at depth " << depth;
            }
        }
    }
    EXPECT_GT(carried, 20) << "the program's pictures were found";
}

// A table put in place later may hold other bytes where a measured one
// was: the new picture's size is given, not the remembered one.
TEST_F(Symbols, ASizeIsNotRememberedPastItsBytes) {
    Bytes b;
    b.u32(40).u32(2).u32(1).u16(1).u16(32).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    b.rgbq(gdit::kRed).rgbq(gdit::kRed);
    add(290, b.b);
    install();
    int w = 0, h = 0;
    symbm_get_size(0, 290, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // The same place and length, now one pixel wide and two high.
    blobs[0][4] = 1;
    blobs[0][8] = 2;
    install();
    symbm_get_size(0, 290, &w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 2);
}

TEST_F(Symbols, TheScrollBarPartsHaveTheirLayout) {
    const struct {
        int id, width, height;
    } cases[] = {{1, 14, 46}, {6, 14, 66}, {7, 14, 76}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        int w = 0, h = 0;
        symbm_get_size(0, c.id, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

}  // namespace
