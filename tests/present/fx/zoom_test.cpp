// The zoom transitions' image of an icon's graphic: in bitmap mode drawn
// once with the graphic's corner at the image's corner and stretched each
// frame; in direct mode drawn each frame through a scaling map mode into
// the destination, in the dc's own units, leaving the dc as it was.  A
// halving stretch keeps every other row, so of two one-pixel lines on rows
// of either parity it keeps one.  Through the map mode a line is its
// pen's rectangle (without a pen of its own: less its bottom row) mapped
// to device pixels: a one-pixel line's two rows map to one, less the
// bottom, to none; a four-pixel line's keeps two rows.
#include "fxfix.h"
#include "present/cache.h"
#include "present/pigutl.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"

namespace zoom_t {

using namespace pf;

constexpr uint16_t kBlock = 20, kLines = 21;
constexpr uint32_t kBlockGraphic = 600, kLinesGraphic = 601;
constexpr COLORREF kBg = RGB(200, 220, 255), kRed = RGB(255, 0, 0), kBlack = RGB(0, 0, 0);

NodeId icon(uint16_t number) { return (NodeId{1} << 16) | number; }

class ZoomImage : public fxfix::FxTest {
public:
    void SetUp() override {
        FxTest::SetUp();
        tk::tk_world_up();
        tk::PieceOptions o;
        o.title = "Zoom";
        tk::IconTree t = tk::tk_piece_tree(o);
        // A red block at (20, 20)-(60, 50).
        tk::StoreObject block;
        block.number = kBlockGraphic;
        block.data =
            tk::PigBuilder({20, 20, 60, 50}).fill_on().fill_color(0xFF0000).line_off().rect({20, 20, 60, 50}).bytes();
        // 100 x 100 at (10, 10), white, with black lines: one pixel wide 40
        // and 61 rows below its top, four pixels wide around row 80.
        tk::StoreObject lines;
        lines.number = kLinesGraphic;
        lines.data = tk::PigBuilder({10, 10, 110, 110})
                         .fill_on()
                         .fill_color(0xFFFFFF)
                         .line_off()
                         .rect({10, 10, 110, 110})
                         .line_on()
                         .pen(1, 1)
                         .line_color(0x000000)
                         .line({10, 50}, {110, 50})
                         .line({10, 71}, {110, 71})
                         .pen(4, 4)
                         .line({10, 90}, {110, 90})
                         .bytes();
        t.extra.push_back(block);
        t.extra.push_back(lines);
        tk::tk_add_display(t, kBlock, 1, kBlockGraphic, "Block");
        tk::tk_add_display(t, kLines, 1, kLinesGraphic, "Lines");
        ASSERT_EQ(tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(t, false))), 0);
        ASSERT_EQ(1, cache_init(CACHE_DEFAULT_ENTRIES));
        pig_utl_init(nullptr);
    }
    void TearDown() override {
        pig_utl_exit();
        cache_free();
        tk::tk_close_running();
        tk::tk_world_down();
        FxTest::TearDown();
    }

    // The rows of column x holding black pixels, in device units.
    std::vector<int> black_rows(int x, int top, int bottom) const {
        std::vector<int> rows;
        for (int y = top; y < bottom; ++y)
            if (GetPixel(win, x, y) == kBlack) rows.push_back(y);
        return rows;
    }
    void clear() {
        HBRUSH b = CreateSolidBrush(kBg);
        RECT r{0, 0, W, H};
        FillRect(win, &r, b);
        DeleteObject(b);
    }
};

TEST_F(ZoomImage, TheBitmapHoldsTheGraphicFromItsCorner) {
    FxZoom z;
    ASSERT_EQ(fx_zoom_prepare(icon(kBlock), &z, 1), 1);
    EXPECT_EQ(z.mode, 1);
    EXPECT_EQ(z.width, 40);
    EXPECT_EQ(z.height, 30);
    clear();
    fx_zoom_draw(win, Rect{4, 4, 44, 34}, &z);   // its own size
    EXPECT_EQ(GetPixel(win, 4, 4), kRed) << "the graphic's corner";
    EXPECT_EQ(GetPixel(win, 3, 3), kBg);
    EXPECT_EQ(GetPixel(win, 43, 33), kRed) << "its far corner";
    EXPECT_EQ(GetPixel(win, 44, 34), kBg);
    fx_zoom_free(&z);
    EXPECT_EQ(z.dc, 0u);
}

TEST_F(ZoomImage, DirectModeMapsEachLinesRectangleWhereTheStretchSamplesRows) {
    // At half size the wide line's rectangle, rows 78 to 83 of the graphic
    // (its bottom edge open), maps to rows 39 to 42 (41.5 rounds away from
    // zero), less the bottom row: 39 and 40.  The thin lines' rectangles,
    // two rows, map to one, less the bottom row: nothing.
    FxZoom direct, image;
    ASSERT_EQ(fx_zoom_prepare(icon(kLines), &direct, 0), 1);
    EXPECT_EQ(direct.mode, 0);
    clear();
    fx_zoom_draw(win, Rect{0, 0, 50, 50}, &direct);
    EXPECT_EQ(black_rows(25, 0, 50), (std::vector<int>{39, 40}));
    EXPECT_EQ(GetPixel(win, 25, 10), RGB(255, 255, 255)) << "the white ground, scaled";
    EXPECT_EQ(GetPixel(win, 49, 49), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(win, 50, 25), kBg) << "nothing outside the destination";
    EXPECT_EQ(GetPixel(win, 25, 50), kBg);

    // The stretched image keeps the wide line's rows and one thin line.
    ASSERT_EQ(fx_zoom_prepare(icon(kLines), &image, 1), 1);
    clear();
    fx_zoom_draw(win, Rect{0, 0, 50, 50}, &image);
    const std::vector<int> rows = black_rows(25, 0, 50);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0] == 20 || rows[0] == 30) << rows[0];
    EXPECT_EQ(rows[1], 39);
    EXPECT_EQ(rows[2], 40);
    fx_zoom_free(&image);
    fx_zoom_free(&direct);
}

TEST_F(ZoomImage, DirectModeDrawsInTheDcsUnitsAndLeavesItsMapping) {
    FxZoom z;
    ASSERT_EQ(fx_zoom_prepare(icon(kLines), &z, 0), 1);
    clear();
    SetWindowOrgEx(win, -6, -4, nullptr);   // logical (0, 0) is device (6, 4)
    fx_zoom_draw(win, Rect{0, 0, 50, 50}, &z);
    POINT org{};
    GetWindowOrgEx(win, &org);
    EXPECT_EQ(org.x, -6);
    EXPECT_EQ(org.y, -4);
    EXPECT_EQ(GetMapMode(win), MM_TEXT);
    SetWindowOrgEx(win, 0, 0, nullptr);
    EXPECT_EQ(black_rows(31, 0, 60), (std::vector<int>{43, 44}));
    EXPECT_EQ(GetPixel(win, 5, 20), kBg) << "left of the destination";
    EXPECT_EQ(GetPixel(win, 6, 20), RGB(255, 255, 255));
    // A destination of no size draws nothing.
    clear();
    fx_zoom_draw(win, Rect{10, 10, 10, 40}, &z);
    EXPECT_EQ(GetPixel(win, 10, 20), kBg);
    fx_zoom_free(&z);
}

// The two map-mode calls: the scaled mapping takes the source onto the
// destination (as the dc mapped it before), the text mapping is 1:1 with
// both origins 0; an empty rectangle leaves the dc alone.
TEST_F(ZoomImage, TheMapModeCalls) {
    SetWindowOrgEx(win, -2, 0, nullptr);
    ASSERT_EQ(pig_set_map_mode_scaled(win, Rect{10, 20, 30, 60}, Rect{100, 100, 200, 200}), 1);
    EXPECT_EQ(GetMapMode(win), MM_ANISOTROPIC);
    POINT p[2] = {{100, 100}, {200, 200}};
    LPtoDP(win, p, 2);
    EXPECT_EQ(p[0].x, 12);
    EXPECT_EQ(p[0].y, 20);
    EXPECT_EQ(p[1].x, 32);
    EXPECT_EQ(p[1].y, 60);
    pig_set_map_mode_text(win);
    EXPECT_EQ(GetMapMode(win), MM_TEXT);
    POINT q{7, 9};
    LPtoDP(win, &q, 1);
    EXPECT_EQ(q.x, 7);
    EXPECT_EQ(q.y, 9);
    EXPECT_EQ(pig_set_map_mode_scaled(win, Rect{10, 20, 10, 60}, Rect{0, 0, 5, 5}), 0);
    EXPECT_EQ(pig_set_map_mode_scaled(win, Rect{10, 20, 30, 60}, Rect{0, 0, 5, 0}), 0);
    EXPECT_EQ(GetMapMode(win), MM_TEXT);
}

}  // namespace zoom_t
