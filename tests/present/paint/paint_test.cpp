// The paint loop: three objects at levels 2, 4 and 8 painted through the
// off-screen buffers, with each buffering, a discarded or failing upper
// buffer, a resize, the first paint and a depth change; and golden images
// of the composed window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/ui/caret.h"
#include "tests/common/golden.h"
#include "tests/present/paint/paintfix.h"
#include "tests/present/paint/reckind.h"

namespace {

using namespace pf;
using reckind::Call;

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);
constexpr int kW = 100, kH = 80;

struct PaintLoopTest : paintfix::PaintWorld {
    uint32_t a = 0, b = 0, c = 0;

    void SetUp() override {
        PaintWorld::SetUp();
        open_window(kW, kH);
        reckind::install();
        // Red at level 2, green over it at level 4, blue on top at level 8.
        a = reckind::add(scr_list(), {0, 0, 60, 50}, DOBJ_LEVEL2 | DOBJ_DRAWS, kRed);
        b = reckind::add(scr_list(), {30, 20, 90, 70}, DOBJ_LEVEL4 | DOBJ_DRAWS, kGreen);
        c = reckind::add(scr_list(), {50, 40, 80, 60}, DOBJ_LEVEL8 | DOBJ_DRAWS, kBlue);
    }

    void mark(uint32_t id, int code) {
        dml_lock(scr_list());
        dobj_send(dml_find(scr_list(), id), code, nullptr);
        dml_unlock(scr_list());
    }

    void repaint() {
        reckind::install();
        scr_update_now();
    }

    std::vector<Call> codes_of(int code) {
        std::vector<Call> out;
        for (const Call& k : reckind::calls())
            if (k.code == code) out.push_back(k);
        return out;
    }

    Surface window_surface() {
        Surface s(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) s.set(x, y, pixel_from_colorref(window_pixel(x, y)));
        return s;
    }

    void expect_composed() {
        EXPECT_EQ(window_pixel(5, 5), kRed);
        EXPECT_EQ(window_pixel(40, 30), kGreen);
        EXPECT_EQ(window_pixel(60, 50), kBlue);
        EXPECT_EQ(window_pixel(95, 5), kWhite);
        EXPECT_EQ(window_pixel(5, 75), kWhite);
    }
};

TEST_F(PaintLoopTest, BufferingDecidesWhereEachLevelIsDrawn) {
    struct Case {
        int mode, layers;
        int16_t mask_a, mask_b, mask_c;
    };
    const Case cases[] = {{3, 3, 2, 4, 8}, {2, 2, 6, 6, 8}, {1, 1, 14, 14, 14}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        EXPECT_EQ(scr_set_buffering(k.mode), k.layers);
        EXPECT_EQ(scr_layer_count(), k.layers);
        scr_invalidate(scr_get_area(), 2);
        repaint();
        EXPECT_EQ(reckind::draws(), (std::vector<Call>{{a, k.mask_a}, {b, k.mask_b}, {c, k.mask_c}}));
        expect_composed();
        EXPECT_FALSE(scr_repaint_pending());
        // A deleted level-4 object's area is restored from below it.
        mark(b, 27);
        repaint();
        EXPECT_EQ(window_pixel(40, 30), kRed);
        EXPECT_EQ(window_pixel(85, 65), kWhite);
        EXPECT_EQ(window_pixel(60, 50), kBlue);
        dml_lock(scr_list());
        EXPECT_EQ(dml_find(scr_list(), b), nullptr);
        dml_unlock(scr_list());
        b = reckind::add(scr_list(), {30, 20, 90, 70}, DOBJ_LEVEL4 | DOBJ_DRAWS, kGreen);
        // The list's order puts the new green above the blue object: keep
        // the scene's order by moving it under the blue one.
        dobj_restack(scr_list(), b, c);
    }
}

TEST_F(PaintLoopTest, FirstPaintRedrawsEverythingAndNoDepthMessage) {
    repaint();
    const Rect whole{0, 0, kW, kH};
    ASSERT_EQ(reckind::draw_bounds().size(), 3u);
    for (const Rect& r : reckind::draw_bounds()) EXPECT_EQ(r, whole);
    EXPECT_TRUE(codes_of(83).empty());
    EXPECT_EQ(scr_layer_count(), 3);
    expect_composed();
    // A second paint with nothing marked draws nothing.
    repaint();
    EXPECT_TRUE(reckind::draws().empty());
    // A depth change reaches every object after the next paint.
    gdi_set_display_depth(16);
    scr_invalidate(Rect{0, 0, 1, 1}, 8);
    repaint();
    EXPECT_EQ(codes_of(83), (std::vector<Call>{{a, 83}, {b, 83}, {c, 83}}));
}

TEST_F(PaintLoopTest, DiscardedUpperBufferIsRebuiltWhole) {
    repaint();
    EXPECT_EQ(gdi_discard_bitmaps(), 1);
    scr_invalidate(Rect{0, 0, 1, 1}, 8);
    repaint();
    // The lower buffer kept its content; the new upper one is redrawn whole.
    EXPECT_EQ(reckind::draws(), (std::vector<Call>{{b, 4}, {c, 8}}));
    EXPECT_EQ(reckind::draw_bounds()[0], (Rect{0, 0, kW, kH}));
    EXPECT_EQ(scr_layer_count(), 3);
    expect_composed();
}

TEST_F(PaintLoopTest, FailingUpperBufferLeavesTheLowerAsTheUpper) {
    scr_set_buffer_failures(2);
    repaint();
    EXPECT_EQ(scr_layer_count(), 2);
    EXPECT_FALSE(scr_buffer_exists(1));
    EXPECT_TRUE(scr_buffer_exists(2));
    EXPECT_EQ(reckind::draws(), (std::vector<Call>{{a, 6}, {b, 6}, {c, 8}}));
    expect_composed();
    scr_invalidate(Rect{0, 0, 10, 10}, 2);
    repaint();
    EXPECT_EQ(reckind::draws(), (std::vector<Call>{{a, 6}, {b, 6}, {c, 8}}));
    EXPECT_EQ(scr_layer_count(), 2);
}

TEST_F(PaintLoopTest, ResizeRebuildsBothBuffers) {
    repaint();
    SetWindowPos(window, 0, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER);
    scr_update_area(window);
    scr_invalidate(Rect{0, 0, 1, 1}, 8);
    repaint();
    const Rect whole{0, 0, 120, 90};
    ASSERT_EQ(reckind::draw_bounds().size(), 3u);
    EXPECT_EQ(reckind::draw_bounds()[0], whole);
    EXPECT_EQ(reckind::draw_bounds()[1], whole);
    EXPECT_EQ(window_pixel(110, 85), kWhite);
}

// The composed window at levels 2, 4 and 8, then with the level-4 object
// deleted: its area restored from the level below.  Checked by eye: red
// rectangle top left, green over its lower right corner, blue on top of
// both; after the delete, the red shows where green covered it and white
// where green stood alone, blue unchanged.
TEST_F(PaintLoopTest, GoldenComposedLevels) {
    repaint();
    expect_composed();
    golden::check(window_surface(), std::string(L6_TEST_DATA) + "/levels.png", L6_BIN_DIR);
    mark(b, 27);
    repaint();
    EXPECT_EQ(window_pixel(40, 30), kRed);
    EXPECT_EQ(window_pixel(85, 65), kWhite);
    EXPECT_EQ(window_pixel(60, 50), kBlue);
    golden::check(window_surface(), std::string(L6_TEST_DATA) + "/levels_deleted.png", L6_BIN_DIR);
}

// The buffers stay from paint to paint: a small area is drawn again alone
// and the rest comes from what they hold.  What an erased object showed
// is gone from every level and from the screen, also under a caret and
// where the caret has moved away from; a window made smaller and then
// larger shows the whole of each new size, nothing of the old buffers.
TEST_F(PaintLoopTest, KeptBuffersNeverShowStalePixels) {
    struct CaretGone {
        ~CaretGone() { DestroyCaret(); }
    } caret_gone;
    const auto shown = [](int x, int y) {
        win_flush_screen();
        return colorref_from_pixel(backend_headless()->screen().at(x, y));   // the window is at the origin
    };
    constexpr COLORREF kCyan = RGB(0, 255, 255), kBlack = RGB(0, 0, 0), kMagenta = RGB(255, 0, 255);
    repaint();
    const Rect small{0, 0, 10, 10};
    scr_invalidate(small, 2);
    repaint();
    ASSERT_EQ(reckind::draw_bounds().size(), 3u);
    for (const Rect& r : reckind::draw_bounds()) EXPECT_EQ(r, small);
    expect_composed();

    // A solid caret inverts what it covers on the screen only.
    ASSERT_TRUE(CreateCaret(window, 0, 4, 10));
    ASSERT_TRUE(SetCaretPos(2, 2));
    ASSERT_TRUE(ShowCaret(window));
    EXPECT_EQ(shown(3, 3), kCyan);   // red inverted
    mark(a, 27);
    repaint();
    const struct {
        int x, y;
        COLORREF window, screen;
    } erased[] = {{3, 3, kWhite, kBlack},   // under the caret: the background inverted
                  {5, 20, kWhite, kWhite}, {20, 45, kWhite, kWhite}, {59, 19, kWhite, kWhite},
                  {40, 30, kGreen, kGreen}, {60, 50, kBlue, kBlue}};
    for (const auto& p : erased) {
        EXPECT_EQ(window_pixel(p.x, p.y), p.window) << p.x << "," << p.y;
        EXPECT_EQ(shown(p.x, p.y), p.screen) << p.x << "," << p.y;
    }
    ASSERT_TRUE(SetCaretPos(40, 30));
    EXPECT_EQ(shown(3, 3), kWhite);
    EXPECT_EQ(shown(41, 31), kMagenta);   // green inverted
    HideCaret(window);

    const struct {
        int w, h;
    } sizes[] = {{50, 40}, {120, 90}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.w);
        SetWindowPos(window, 0, 0, 0, s.w, s.h, SWP_NOMOVE | SWP_NOZORDER);
        scr_update_area(window);
        scr_invalidate(Rect{0, 0, 1, 1}, 8);
        repaint();
        for (const Rect& r : reckind::draw_bounds()) EXPECT_EQ(r, (Rect{0, 0, s.w, s.h}));
        EXPECT_EQ(window_pixel(5, 5), kWhite);
        EXPECT_EQ(window_pixel(40, 30), kGreen);
        EXPECT_EQ(window_pixel(s.w - 1, s.h - 1), s.w > 90 ? kWhite : kGreen);
        EXPECT_EQ(shown(5, 5), kWhite);
        EXPECT_EQ(shown(s.w - 1, s.h - 1), s.w > 90 ? kWhite : kGreen);
    }
    EXPECT_EQ(window_pixel(60, 50), kBlue);
    EXPECT_EQ(window_pixel(85, 65), kGreen);
    EXPECT_EQ(window_pixel(95, 75), kWhite);
    EXPECT_EQ(shown(115, 85), kWhite);
}

TEST_F(PaintLoopTest, WithoutAWindowAPaintOnlyPurges) {
    scr_clear_window();
    mark(a, 27);
    repaint();
    EXPECT_TRUE(reckind::draws().empty());
    dml_lock(scr_list());
    EXPECT_EQ(dml_find(scr_list(), a), nullptr);
    dml_unlock(scr_list());
}

}  // namespace

namespace {

struct PaintBackgroundTest : paintfix::PaintWorld {};

// The background brush fills what no object covers, at every buffering.
TEST_F(PaintBackgroundTest, PieceBackgroundFillsTheWindow) {
    open_window(kW, kH);
    dobj_set_background_color(RGB(0x30, 0x90, 0x60));
    for (int mode : {3, 2, 1}) {
        scr_set_buffering(mode);
        scr_invalidate(scr_get_area(), 2);
        scr_update_now();
        EXPECT_EQ(window_pixel(0, 0), RGB(0x30, 0x90, 0x60)) << mode;
        EXPECT_EQ(window_pixel(kW - 1, kH - 1), RGB(0x30, 0x90, 0x60)) << mode;
    }
}

}  // namespace

namespace {

// A kind that asks for a paint while it is drawn: the nested request
// returns at once.
int g_nested_draws = 0;
int32_t nesting_kind(uint8_t* r, int code, DisplayMessage* m) {
    if (code == 0) {
        ++g_nested_draws;
        scr_update_now();
        return 0;
    }
    return dobj_default_proc(r, code, m);
}

struct PaintNestingTest : paintfix::PaintWorld {};

TEST_F(PaintNestingTest, NestedPaintReturnsAtOnceAndFlashWaitsOnTheClock) {
    open_window(kW, kH);
    dobj_set_handler(31, nesting_kind);
    uint8_t r[DOBJ_HEADER_SIZE];
    dobj_init_record(r, DOBJ_HEADER_SIZE, 31, DOBJ_LEVEL8 | DOBJ_DRAWS, Rect{0, 0, 10, 10});
    dml_append_copy(scr_list(), r);
    g_nested_draws = 0;
    scr_update_now();
    EXPECT_EQ(g_nested_draws, 1);
    // The flash shows each level's restored area for 200 ms of the clock:
    // three levels with something to restore.
    clock_use_fake(1000);
    dobj_set_repaint_flash(1);
    scr_invalidate(Rect{0, 0, 5, 5}, 2);
    scr_update_now();
    EXPECT_EQ(GetTickCount(), 1000u + 3 * 200);
    dobj_set_repaint_flash(0);
    clock_use_real();
}

}  // namespace
