// Rectangle geometry, the running counter, the block sum, the OS version
// record and placeholder titles.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys/clock.h"
#include "shell/clk.h"
#include "shell/rect.h"
#include "shell/util.h"

namespace {

// Checks the rectangle helpers, the 64-bit running counter, the block sum, the version record and
// the placeholder titles with hand-computed values. Most rectangle functions change their argument
// in place, so the tests reset or copy it between calls. The counter test runs on a fake clock and
// must restore the real one at its end, because the clock is shared by the whole process.
Rect R(int l, int t, int r, int b) { return Rect{l, t, r, b}; }

TEST(Rect, MapFrameOntoFrame) {
    const Rect src = R(10, 20, 110, 70), dst = R(0, 0, 200, 50);
    // The whole source frame lands on the whole target however it is mirrored, so only the partial
    // rectangles below show a flip.
    for (int flip = 0; flip < 4; ++flip) {
        Rect r = src;
        rect_map(&r, src, dst, flip);
        EXPECT_EQ(r, dst) << flip;
    }
    // The x axis is scaled by 200/100 and the y axis by 50/50, so 50 by 25 becomes 100 by 25.
    // Flipped, x turns into 200 - 100 to 200 - 0, and the edges come out in order again.
    Rect part = R(10, 20, 60, 45);   // left half, top half
    rect_map(&part, src, dst, 0);
    EXPECT_EQ(part, R(0, 0, 100, 25));
    part = R(10, 20, 60, 45);
    rect_map(&part, src, dst, kFlipX | kFlipY);
    EXPECT_EQ(part, R(100, 25, 200, 50));
    Rect flat = R(5, 5, 5, 5);   // zero-size source and target axes count as 1
    rect_map(&flat, R(5, 5, 5, 5), R(7, 9, 7, 9), 0);
    EXPECT_EQ(flat, R(7, 9, 7, 9));
    Point p{60, 45};
    rect_map_point(&p, src, dst, kFlipX);
    EXPECT_EQ(p, (Point{100, 25}));
}

// Anchors run clockwise from 1 at the top left, with odd numbers for corners and even ones for
// edges. The opposite is four steps on, and numbers outside 1 to 8 give 0. An edge anchor fixes
// one coordinate and leaves the other 0.
TEST(Rect, AnchorsAndFlips) {
    EXPECT_EQ(rect_get_corner_anchor(3, 3, 3, 3), 1);
    EXPECT_EQ(rect_get_corner_anchor(9, 0, 3, 3), 3);
    EXPECT_EQ(rect_get_corner_anchor(9, 9, 3, 3), 5);
    EXPECT_EQ(rect_get_corner_anchor(0, 9, 3, 3), 7);
    const int opposite[][2] = {{1, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 1}, {8, 4}, {0, 0}, {9, 0}};
    for (const auto& o : opposite) EXPECT_EQ(rect_opposite_anchor(o[0]), o[1]);
    EXPECT_EQ(rect_get_anchor_point(1, 2, 3, 4, 2), (Point{0, 2}));
    EXPECT_EQ(rect_get_anchor_point(1, 2, 3, 4, 5), (Point{3, 4}));
    EXPECT_EQ(rect_get_anchor_point(1, 2, 3, 4, 8), (Point{1, 0}));
    // A left or top anchor flips once the drag exceeds the limit (10 > 5), a right or bottom
    // anchor as long as it does not (10 against 20). An axis without movement never flips, even
    // where 0 is past a limit of -5.
    struct Flip {
        int dx, dy, anchor, lx, ly, want;
    } flips[] = {
        {10, 0, 1, 5, 0, kFlipX},    // dragged past the limit with a left anchor
        {10, 0, 1, 20, 0, 0},
        {10, 0, 4, 20, 0, kFlipX},   // right anchor not beyond the limit
        {0, 0, 1, -5, 0, 0},         // no movement, no flip
        {0, 3, 6, 0, 5, kFlipY},
        {0, 9, 2, 0, 5, kFlipY},
        {0, 9, 6, 0, 5, 0},
    };
    for (const Flip& f : flips) EXPECT_EQ(rect_flip_flags(f.dx, f.dy, f.anchor, f.lx, f.ly), f.want);
}

TEST(Rect, MovesAndTests) {
    Rect r = R(0, 0, 10, 10);
    // Moves without resizing: left goes from 0 to 5 and right follows to 15.
    rect_keep_inside(&r, R(5, -20, 100, 100));
    EXPECT_EQ(r, R(5, 0, 15, 10));
    r = R(95, 95, 105, 105);
    rect_keep_inside(&r, R(0, 0, 100, 100));
    EXPECT_EQ(r, R(90, 90, 100, 100));
    r = R(50, 50, 250, 60);   // wider than the bounds: left edge on the bounds'
    rect_keep_inside(&r, R(0, 0, 100, 100));
    EXPECT_EQ(r, R(0, 50, 200, 60));
    r = R(-5, 5, 200, 8);
    // Unlike rect_keep_inside this cuts the rectangle, from 205 wide to 100, and it takes the
    // bounds first.
    rect_clamp_into(R(0, 0, 100, 100), &r);
    EXPECT_EQ(r, R(0, 5, 100, 8));
    // Edges are inclusive here: sharing the single point (10, 10) is enough, a gap of one is not.
    EXPECT_EQ(rect_touches(R(0, 0, 10, 10), R(10, 10, 20, 20)), 1);
    EXPECT_EQ(rect_touches(R(0, 0, 10, 10), R(11, 0, 20, 20)), 0);
    EXPECT_EQ(rect_is_empty(R(0, 0, 0, 5)), 1);
    EXPECT_EQ(rect_is_empty(R(0, 0, 1, 1)), 0);
    Rect n;
    rect_from_points(9, 1, 2, 7, &n);
    EXPECT_EQ(n, R(2, 1, 9, 7));
    rect_center_at(Point{0, 0}, &n);
    Point c;
    rect_get_center(n, &c);
    EXPECT_EQ(c, (Point{0, 0}));
    // Centring and moving both keep the 7 by 6 size, hence 3 + 7 and 4 + 6.
    rect_move_to(3, 4, &n);
    EXPECT_EQ(n, R(3, 4, 10, 10));
    crect_offset(&n, INT32_MAX, 0);   // wraps, no overflow trap
    EXPECT_EQ(n.left, INT32_MIN + 2);
}

TEST(Util, CounterKeepsCountingAcrossTheWrap) {
    // Starts 0x1000 ticks before the 32-bit wrap and is set before clk_init, so that the clock
    // layer starts on the fake time. The counter begins at the tick count, not at zero.
    pf::clock_use_fake(0xFFFFF000u);
    clk_init();
    util_counter_start();
    Counter64 c = util_counter_read();
    EXPECT_EQ(c.high, 0u);
    EXPECT_EQ(c.low, 0xFFFFF000u);
    pf::clock_advance(0x2000);   // the tick count wraps
    c = util_counter_read();
    EXPECT_EQ(c.high, 1u);
    EXPECT_EQ(c.low, 0x1000u);
    // As a signed difference this step would be negative; it must still count forward and not as
    // another wrap.
    pf::clock_advance(0x80000000u);   // 24.8 days between reads still count
    c = util_counter_read();
    EXPECT_EQ(c.high, 1u);
    EXPECT_EQ(c.low, 0x80001000u);
    clk_shutdown();
    pf::clock_use_real();
}

TEST(Util, BlockSum) {
    // Two little-endian words, 1 and 2, and a last byte that would show in the sum if it were
    // read.
    const uint8_t bytes[9] = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF};
    // 9 | ... : start 9; +1 -> 10, |9 -> 11; +2 -> 13, |5 -> 13; 1 byte left unread.
    EXPECT_EQ(util_block_sum(bytes, 9), 13u);
    // A word is read only while more than four bytes remain, as with 9 and then 5 above. Had this
    // one been read, the result would be (4 + 1) | 4 = 5.
    EXPECT_EQ(util_block_sum(bytes, 4), 4u);   // nothing read
    EXPECT_EQ(util_block_sum(bytes, 0), 0u);
}

TEST(Util, OsVersionAndTitles) {
    const OsVersion* v = util_get_os_version();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v, util_get_os_version());   // kept for the run
    EXPECT_EQ(v->nt, 1);
    EXPECT_STREQ(v->description, "Windows NT (5.1)");
    // Counts the characters without the terminator.
    EXPECT_EQ(v->description_length, 16);
    EXPECT_EQ(util_is_nt(), 1);
    EXPECT_EQ(util_has_win95_ui(), 1);
    EXPECT_EQ(title_is_placeholder("untitled"), 1);
    EXPECT_EQ(title_is_placeholder("DELETEDVARIABLE"), 1);
    EXPECT_EQ(title_is_placeholder("Calcs from Map"), 1);
    // The whole title has to match, so a name that merely begins like a placeholder is a real
    // title.
    EXPECT_EQ(title_is_placeholder("Untitled 2"), 0);
    EXPECT_EQ(title_is_placeholder(""), 0);
}

}  // namespace
