// The scroll bar: its range and position rules, both looks drawn (golden
// images), the thumb moved on the screen as a redraw would draw it, and
// the tracking of arrows, pages, the thumb and the old arrow box under the
// fake clock.  The mouse is scripted through the headless backend; the
// bar's callback lets go of the button once the clock reaches a set time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "present/scr.h"
#include "present/ssbpriv.h"
#include "tests/common/golden.h"
#include "tests/platform/gdi/helpers.h"

namespace {

using namespace pf;

constexpr uint32_t kStart = 5000;
constexpr COLORREF kMagenta = RGB(255, 0, 255);

struct Call {
    uint32_t at;   // ms since the start
    int position, redraw;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "{" << c.at << ", " << c.position << ", " << c.redraw << "}";
}

void mouse(InputKind kind, int x, int y) {
    InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    backend_headless()->push_input(e);
}

void drain() {
    MSG m;
    // Mouse messages only: a visible window's paint message stays until painted.
    while (PeekMessage(&m, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
}

class ScrollBar : public ::testing::Test {
protected:
    HWND window = 0;
    gdit::MemDc* canvas = nullptr;
    std::vector<Call> calls;
    uint32_t release_at = 0;   // ms since the start; 0: never
    POINT release_point{};
    SsbBar bar = 0;
    bool shoot = false;      // the next callback copies the canvas into `shot`
    Surface shot;

    void SetUp() override {
        win_reset();
        backend_install(backend_create_headless(640, 480));
        gdi_reset();
        clock_use_fake(kStart);
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "BarHost";
        RegisterClass(&wc);
        window = CreateWindowEx(0, "BarHost", "b", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 0, nullptr);
        ASSERT_NE(window, 0u);
        canvas = new gdit::MemDc(40, 120, kMagenta);
    }
    void TearDown() override {
        if (bar) ssb_free(bar);
        delete canvas;
        clock_use_real();
        ssb_set_old_style(0);
        gdi_reset();
        win_reset();
        backend_install(nullptr);
    }

    static void on_change(SsbBar, int position, int redraw, void* data) {
        auto* t = static_cast<ScrollBar*>(data);
        const uint32_t at = GetTickCount() - kStart;
        t->calls.push_back(Call{at, position, redraw});
        if (t->shoot) {
            t->shot = t->canvas_surface();
            t->shoot = false;
        }
        if (t->release_at && at >= t->release_at) {
            mouse(InputKind::MouseUp, t->release_point.x, t->release_point.y);
            t->release_at = 0;
        }
    }
    static HDC canvas_dc(void* data) { return static_cast<ScrollBar*>(data)->canvas->dc; }

    // A bar at (10, 10), 16 by 100, drawing into the canvas.
    // A new bar of 101 positions (page 10, steps 5 and 30) on a clean canvas.
    void fresh_bar(int look) {
        if (bar) ssb_free(bar);
        delete canvas;
        canvas = new gdit::MemDc(40, 120, kMagenta);
        make(look, 101, 1, 10, 5, 30);
    }

    void make(int look, int count, int unit, int page, int small_step, int large_step) {
        const ScrollDcProvider provider{canvas_dc, this};
        bar = ssb_create(window, 10, 10, 16, 100, on_change, this, &provider, look);
        ASSERT_NE(bar, 0u);
        ssb_set_range(bar, count, unit, page, small_step, large_step);
        calls.clear();
    }

    // Presses at (x, y) and holds; the callback lets go `release` ms later
    // (0: the release is queued at once).
    int press(int x, int y, uint32_t release) {
        mouse(InputKind::MouseDown, x, y);
        drain();
        if (release == 0) mouse(InputKind::MouseUp, x, y);
        release_at = release ? GetTickCount() - kStart + release : 0;
        release_point = POINT{x, y};
        const int taken = ssb_mouse_down(bar, x, y);
        drain();
        return taken;
    }

    Surface canvas_surface() const {
        Surface s(40, 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 40; ++x) {
                const COLORREF p = GetPixel(canvas->dc, x, y);
                s.set(x, y, 0xFF000000u | (GetRValue(p) << 16) | (GetGValue(p) << 8) | GetBValue(p));
            }
        return s;
    }

    RECT thumb() {
        SsbLock r(bar);
        return ssb_thumb_rect(r.operator->());
    }
    int32_t raw_position() {
        SsbLock r(bar);
        return r->position;
    }
};

TEST_F(ScrollBar, RangesAreTakenWithinTheirLimits) {
    const struct {
        int count, unit, small_step, large_step;
        int want_unit, want_small, want_large, want_maximum;
    } cases[] = {
        {11, 1, 2, 10, 1, 2, 10, 10},
        {1, 1, 5, 30, 1, 5, 30, 0},      // count 1: nothing to scroll
        {11, 0, 0, 0, 1, 1, 1, 10},      // unit and steps at least 1
        {5, 10, 8, 3, 10, 8, 8, 40},     // the large step at least the small one
        {0, 1, 1, 1, 1, 1, 1, 0},        // a count below the minimum
    };
    make(SSB_LOOK_MODERN, 1, 1, 1, 1, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.unit << " " << c.small_step << " " << c.large_step);
        ssb_set_range(bar, c.count, c.unit, 3, c.small_step, c.large_step);
        SsbLock r(bar);
        EXPECT_EQ(r->unit, c.want_unit);
        EXPECT_EQ(r->small_step, c.want_small);
        EXPECT_EQ(r->large_step, c.want_large);
        EXPECT_EQ(r->maximum, c.want_maximum);
    }
    EXPECT_EQ(ssb_get_minimum(bar), 1);
}

TEST_F(ScrollBar, PositionsAreClampedAndReported) {
    make(SSB_LOOK_MODERN, 11, 10, 3, 2, 10);
    EXPECT_EQ(ssb_set_pos(bar, 3, 0), 0);
    EXPECT_EQ(raw_position(), 30) << "kept unit-scaled";
    EXPECT_EQ(ssb_set_pos(bar, 99, 0), 3) << "the previous position, in units";
    EXPECT_EQ(ssb_get_pos(bar), 10);
    EXPECT_EQ(ssb_set_pos(bar, -4, 0), 10);
    EXPECT_EQ(ssb_get_pos(bar), 0);
    ssb_set_pos(bar, 8, 0);
    calls.clear();
    // A smaller range clamps the position and tells the owner, no redraw.
    ssb_set_range(bar, 5, 10, 3, 2, 10);
    EXPECT_EQ(calls, (std::vector<Call>{{0, 4, 0}}));
    RECT r;
    ssb_set_rect(bar, 3, 4, 16, 50);
    ssb_get_rect(bar, &r);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.right, 19);
    EXPECT_EQ(r.bottom, 54);
}

// Both looks at a third of the way down: the frame, the track, the thumb
// and the arrows (the old look's two-way box at the bottom).
TEST_F(ScrollBar, BothLooksAreDrawnFromTheirPartBitmaps) {
    const struct {
        int look;
        const char* golden;
        POINT arrow_ink;   // a black pixel of an arrow's triangle
    } cases[] = {{SSB_LOOK_MODERN, "bar_modern", {17, 16}}, {SSB_LOOK_OLD, "bar_old", {17, 94}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        fresh_bar(c.look);
        ssb_set_pos(bar, 33, 0);
        ssb_draw(bar, canvas->dc);
        const RECT t = thumb();
        EXPECT_EQ(GetPixel(canvas->dc, 10, 50), gdit::kBlack) << "the frame's left edge";
        EXPECT_EQ(GetPixel(canvas->dc, 25, 109), gdit::kBlack) << "its bottom-right corner";
        EXPECT_EQ(GetPixel(canvas->dc, 26, 50), kMagenta) << "nothing past the bar";
        EXPECT_EQ(GetPixel(canvas->dc, t.left, t.top), gdit::kBlack) << "the thumb's outline";
        EXPECT_EQ(GetPixel(canvas->dc, 18, t.bottom + 2), GetSysColor(COLOR_SCROLLBAR)) << "the track below it";
        EXPECT_EQ(GetPixel(canvas->dc, c.arrow_ink.x, c.arrow_ink.y), gdit::kBlack) << "an arrow";
        Surface s(40, 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 40; ++x) {
                const COLORREF p = GetPixel(canvas->dc, x, y);
                s.set(x, y, 0xFF000000u | (GetRValue(p) << 16) | (GetGValue(p) << 8) | GetBValue(p));
            }
        golden::check(s, std::string(L6_TEST_DATA) + "/" + c.golden + ".png", L6_BIN_DIR);
    }
}

// Held on the down arrow, the arrow is drawn from the pressed pair: a dark
// edge all round and the triangle one pixel right and down.  The modern
// down arrow spans y 94 to 109; the old box y 90 to 109, its lower half
// (from y 100) pressed.  `ink` is black only in the normal triangle (its
// top-left corner), `pressed_ink` only in the pressed one (its tip).  The
// release draws the arrow normal again.
TEST_F(ScrollBar, AHeldArrowIsDrawnPressed) {
    constexpr COLORREF kDark = RGB(0x80, 0x80, 0x80), kLight = RGB(0xC0, 0xC0, 0xC0), kWhite = RGB(255, 255, 255);
    const struct {
        int look;
        const char* golden;
        int press_y;
        POINT edge;          // the pressed half's top-left corner: dark pressed, white when not
        POINT ink, pressed_ink;
        POINT up;            // the top-left corner of the part not pressed
    } cases[] = {
        {SSB_LOOK_MODERN, "bar_modern_pressed", 100, {11, 94}, {14, 99}, {18, 103}, {11, 11}},
        {SSB_LOOK_OLD, "bar_old_pressed", 104, {11, 100}, {15, 103}, {18, 106}, {11, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        fresh_bar(c.look);
        ssb_draw(bar, canvas->dc);
        EXPECT_EQ(GetPixel(canvas->dc, c.edge.x, c.edge.y), kWhite) << "drawn normal first";
        EXPECT_EQ(GetPixel(canvas->dc, c.ink.x, c.ink.y), gdit::kBlack);
        EXPECT_EQ(GetPixel(canvas->dc, c.pressed_ink.x, c.pressed_ink.y), kLight);
        shoot = true;
        ASSERT_EQ(press(18, c.press_y, 0), 1);
        ASSERT_FALSE(shot.empty()) << "the first step calls back while the arrow is held";
        auto at = [&](POINT p) { return colorref_from_pixel(shot.at(p.x, p.y)); };
        EXPECT_EQ(at(c.edge), kDark) << "the pressed edge";
        EXPECT_EQ(at(c.pressed_ink), gdit::kBlack) << "the triangle moved right and down";
        EXPECT_EQ(at(c.ink), kLight);
        EXPECT_EQ(at(c.up), kWhite) << "the other part stays normal";
        if (c.look == SSB_LOOK_MODERN) {
            EXPECT_EQ(at(POINT{15, 25}), gdit::kBlack) << "the up arrow keeps its bottom edge as the thumb leaves";
        }
        golden::check(shot, std::string(L6_TEST_DATA) + "/" + c.golden + ".png", L6_BIN_DIR);
        EXPECT_EQ(GetPixel(canvas->dc, c.edge.x, c.edge.y), kWhite) << "normal again after the release";
        EXPECT_EQ(GetPixel(canvas->dc, c.ink.x, c.ink.y), gdit::kBlack);
    }
}

// Moving the thumb's pixels with a redraw gives what drawing the whole
// bar at the new position gives, also away from position 0, where the
// thumb lies on the up arrow's last row.
TEST_F(ScrollBar, AMovedThumbLooksAsIfDrawnThere) {
    for (int look : {SSB_LOOK_MODERN, SSB_LOOK_OLD})
        for (auto [from, to] : {std::pair{12, 40}, {12, 0}, {12, 100}, {0, 4}, {0, 60}, {100, 0}}) {
            SCOPED_TRACE(testing::Message() << "look " << look << " from " << from << " to " << to);
            if (bar) ssb_free(bar);
            make(look, 101, 1, 10, 5, 30);
            ssb_set_pos(bar, from, 0);
            ssb_draw(bar, canvas->dc);
            ssb_set_pos(bar, to, 1);
            gdit::MemDc fresh(40, 120, kMagenta);
            ssb_draw(bar, fresh.dc);
            EXPECT_EQ(gdit::picture(canvas->dc, 40, 120, gdit::kLegend), gdit::picture(fresh.dc, 40, 120, gdit::kLegend));
            if (look == SSB_LOOK_MODERN) {
                EXPECT_EQ(GetPixel(canvas->dc, 15, 25), gdit::kBlack) << "the up arrow's bottom edge";
            }
        }
}

// Held on the down arrow (from y 94 to 109): a step at once, the next
// 200 ms later, then one every pass until the release; then the callback
// once more with redraw.
TEST_F(ScrollBar, AHeldArrowRepeatsAfterItsDelay) {
    make(SSB_LOOK_MODERN, 101, 1, 10, 2, 10);
    ASSERT_EQ(press(18, 100, 300), 1);
    const std::vector<Call> want = {{0, 4, 1},   {200, 8, 1},  {220, 12, 1}, {240, 16, 1},
                                    {260, 20, 1}, {280, 24, 1}, {300, 28, 1}, {300, 28, 1}};
    EXPECT_EQ(calls, want);
    // The up arrow steps back.
    calls.clear();
    ASSERT_EQ(press(18, 15, 200), 1);
    EXPECT_EQ(calls.front().position, 24);
    EXPECT_EQ(ssb_get_pos(bar), 20);
}

TEST_F(ScrollBar, APressOutsideOrOnAnEmptyRange) {
    make(SSB_LOOK_MODERN, 1, 1, 10, 2, 10);
    EXPECT_EQ(ssb_mouse_down(bar, 9, 50), 0) << "left of the bar";
    EXPECT_EQ(ssb_mouse_down(bar, 18, 110), 0) << "below it";
    EXPECT_TRUE(calls.empty());
    // Nothing to scroll: the thumb stays at the top and a press only
    // reports the position once.
    for (int y : {100, 15, 60, 28}) {
        SCOPED_TRACE(y);
        calls.clear();
        ASSERT_EQ(press(18, y, 0), 1);
        EXPECT_EQ(calls, (std::vector<Call>{{calls.empty() ? 0 : calls[0].at, 0, 1}}));
        EXPECT_EQ(thumb().top, 25);
    }
}

// A press in the track below the thumb pages down by the page size each
// repeat, while the mouse stays below the thumb.  The run's virtual clock
// lets go of the button at 2000 ms, long after the paging stopped.
POINT g_release_point{};
TEST_F(ScrollBar, PagingStopsWhenTheThumbReachesTheMouse) {
    make(SSB_LOOK_MODERN, 101, 1, 3, 2, 10);
    clock_use_virtual(kStart);
    g_release_point = POINT{18, 90};
    clock_set_stops({kStart + 2000}, [] { mouse(InputKind::MouseUp, g_release_point.x, g_release_point.y); });
    ASSERT_EQ(press(18, 90, 5000), 1);
    clock_set_stops({}, nullptr);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], (Call{0, 3, 1}));
    EXPECT_EQ(calls[1], (Call{200, 6, 1}));
    EXPECT_EQ(calls[2], (Call{220, 9, 1}));
    EXPECT_EQ(calls.back().at, 2000u) << "the end of the press";
    const int last = ssb_get_pos(bar);
    EXPECT_EQ(last % 3, 0);
    EXPECT_GT(thumb().bottom, 90) << "the thumb reached the mouse";
    ssb_set_pos(bar, last - 3, 0);
    EXPECT_LE(thumb().bottom, 90) << "one page earlier it had not";
}

// Dragging the thumb with unit 10: the position follows the mouse and
// snaps to the nearer multiple of the unit on release.
TEST_F(ScrollBar, ADraggedThumbSnapsToTheNearerUnit) {
    const struct {
        int dy, units;
    } cases[] = {{0, 0}, {20, 3}, {22, 4}, {200, 10}, {-30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dy);
        if (bar) ssb_free(bar);
        make(SSB_LOOK_MODERN, 11, 10, 3, 2, 10);
        SsbLock r(bar);
        const int travel = ssb_travel(r.operator->());
        const RECT t = thumb();
        const int x = 18, y = t.top + 2;
        mouse(InputKind::MouseDown, x, y);
        drain();
        mouse(InputKind::MouseMove, x, y + c.dy);
        mouse(InputKind::MouseUp, x, y + c.dy);
        ASSERT_EQ(ssb_mouse_down(bar, x, y), 1);
        drain();
        const int moved = std::clamp(c.dy, 0, travel);
        const int dragged = (moved * 100 + travel - 1) / travel;
        EXPECT_EQ(ssb_get_pos(bar), c.units);
        EXPECT_EQ(raw_position(), std::min((5 + dragged) / 10 * 10, 100));
        EXPECT_EQ(calls.back(), (Call{0, c.units, 1}));
    }
}

// The old arrow box: the distance from its centre (y 99) sets direction
// and speed; on release the bar glides on to the next whole unit.
TEST_F(ScrollBar, TheOldArrowBoxSpeedsUpWithDistance) {
    const struct {
        int y;
        int32_t first;   // the raw position after the first step
    } cases[] = {{99, 0}, {100, 2}, {101, 2}, {104, 5}, {108, 10}, {95, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        if (bar) ssb_free(bar);
        make(SSB_LOOK_OLD, 101, 1, 3, 2, 10);
        if (c.y < 99) ssb_set_pos(bar, 50, 0);
        calls.clear();
        ASSERT_EQ(press(18, c.y, 0), 1);
        const int32_t expect = c.y < 99 ? 50 - 4 : c.first;   // 4 pixels up: 2 + 8 x 2 / 7
        EXPECT_EQ(calls.front().position, expect);
    }
    // With unit 10 the release glides on to the next unit downwards.
    if (bar) ssb_free(bar);
    make(SSB_LOOK_OLD, 11, 10, 3, 2, 10);
    ASSERT_EQ(press(18, 100, 200), 1);
    EXPECT_EQ(raw_position(), 10) << "from 4 on to 10 in steps of 2";
    EXPECT_EQ(ssb_get_pos(bar), 1);
}

TEST_F(ScrollBar, TheOldLookIsAGlobalSetting) {
    EXPECT_EQ(ssb_get_old_style(), 0);
    ssb_set_old_style(1);
    EXPECT_EQ(ssb_get_old_style(), 1);
    ssb_set_old_style(0);
    EXPECT_EQ(ssb_get_old_style(), 0);
}

}  // namespace
