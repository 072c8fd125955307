// Fixed-point vectors (bit-exact).
#include <gtest/gtest.h>

#include "shell/fix.h"

namespace {

// Pins the fixed-point routines to exact integers, so that a changed rounding step or table entry
// shows up. A Fixed has 16 fraction bits: 0x10000 is 1.0, and angles are radians in that scale,
// with 102944 as a quarter turn and 411776 as a full one. Results out of range stop at a limit
// instead of wrapping. Counter64 is an unsigned number in two 32-bit halves.
TEST(Fix, SineVectors) {
    struct Case {
        Fixed angle, want;
    } cases[] = {
        {0, 0},
        {102944, 0x10000},
        {-102944, -0x10000},
        {205888, 0},
        {411776, 0},
        {4096, 4093 + ((0 * 4093) >> 16)},   // first sample exactly
        {1, 0 + ((1 * 0x10000) >> 16)},      // f = 1, t = 0, c = 1.0
    };
    for (const Case& c : cases) EXPECT_EQ(fix_sin(c.angle), c.want) << c.angle;
    // These four lines hold the symmetries of sine exactly: a full turn changes nothing, a negated
    // angle or half a turn flips the sign, and x and half a turn less x agree.
    EXPECT_EQ(fix_sin(411776 + 51472), fix_sin(51472));
    EXPECT_EQ(fix_sin(-51472), -fix_sin(51472));
    EXPECT_EQ(fix_sin(205888 + 51472), -fix_sin(51472));
    EXPECT_EQ(fix_sin(205888 - 51472), fix_sin(51472));
    // A worked value: r = 51472, i = 12, f = 2320, t = 44671, c = sample 14
    // = 50301; d = 44671 + (2320 * 50301 >> 16) = 46451; correction
    // ((2320^2 >> 10) * 46451 >> 16) * 192 >> 13 = 87.
    EXPECT_EQ(fix_sin(51472), 46451 - 87);
}

TEST(Fix, MulDivVectors) {
    EXPECT_EQ(fix_mul(0x10000, 0x10000), 0x10000);
    EXPECT_EQ(fix_mul(0x7FFFFFFF, 0x20000), 0x7FFFFFFF);
    EXPECT_EQ(fix_mul(-0x10000, 0x20000), -0x20000);
    // 256.0 * 128.0 is 32768.0, one step past the largest Fixed, so it saturates. The negative
    // limit on the next line is -0x7FFFFFFF, not INT32_MIN.
    EXPECT_EQ(fix_mul(0x1000000, 0x800000), 0x7FFFFFFF);
    EXPECT_EQ(fix_mul(-0x1000000, 0x800000), -0x7FFFFFFF);
    EXPECT_EQ(fix_mul(0x18000, -0x18000), -0x24000);   // 1.5 * -1.5
    EXPECT_EQ(fix_mul(INT32_MIN, 1), static_cast<Fixed>(0xFFFF8000));   // |min| handled unsigned

    EXPECT_EQ(fix_div(0x10000, 0), 0x7FFFFFFF);
    // The sign of the dividend picks the limit; here the negative one is INT32_MIN, one below the
    // limit of fix_mul.
    EXPECT_EQ(fix_div(-1, 0), static_cast<Fixed>(0x80000000u));
    EXPECT_EQ(fix_div(0x8000, 0x10000), 0x8000);
    EXPECT_EQ(fix_div(0x10000, 0x100), 0x1000000);
    EXPECT_EQ(fix_div(-7, 2), -229376);                 // truncates toward zero
    EXPECT_EQ(fix_div(0x2000000, 0x20000), 0x1000000);  // |a| >= 0x1000000: |a| / (|b| >> 16)
    EXPECT_EQ(fix_div(0x2000000, 0x100), 0x7FFFFFFF);   // divisor shifted to 0
    EXPECT_EQ(fix_div(-0x20000, 0x100), -0x2000000);
    // -0.5 divided by -1/65536 is 32768.0, just out of range.
    EXPECT_EQ(fix_div(-32768, -1), 0x7FFFFFFF);         // the one overflowing 16-bit case
}

TEST(Fix, ConversionsAndAngles) {
    EXPECT_EQ(fix_from_double(1.5), 0x18000);
    EXPECT_EQ(fix_from_double(-0.5), -0x8000);
    EXPECT_EQ(fix_from_double(40000.0), 0x7FFFFFFF);
    EXPECT_EQ(fix_from_double(-40000.0), static_cast<Fixed>(0x80000001u));
    EXPECT_EQ(fix_wrap_angle(411776 + 1000, 0), 1000);
    EXPECT_EQ(fix_wrap_angle(-205888 - 1, 0), 205887);
    EXPECT_EQ(fix_wrap_angle(1000, 0), 1000);
    // The result lies within half a turn of the second argument: two of the three turns are taken
    // off, which leaves 411776 + 5.
    EXPECT_EQ(fix_wrap_angle(3 * 411776 + 5, 411776), 411776 + 5);
    // Angles are measured from the positive y direction. The quarter and half turns come out one
    // unit short of 102944 and 205888.
    EXPECT_EQ(fix_get_line_angle(0, 0, 10, 0), 102943);
    EXPECT_EQ(fix_get_line_angle(0, 0, 0, 10), 0);
    EXPECT_EQ(fix_get_line_angle(0, 0, 0, -10), 205887);
    EXPECT_EQ(fix_sqrt(0), 0);
    EXPECT_EQ(fix_sqrt(-4), 0);
    EXPECT_EQ(fix_sqrt(15), 3);
    EXPECT_EQ(fix_sqrt(16), 4);
    // The root is of the plain integer, rounded down: 46340 squared is 2147395600, and 46341
    // squared no longer fits.
    EXPECT_EQ(fix_sqrt(INT32_MAX), 46340);
}

TEST(Fix, Counter64) {
    Counter64 a{0, 0xFFFFFFFF}, one{0, 1};
    ufx_add(a, one);
    EXPECT_EQ(a.high, 1u);
    EXPECT_EQ(a.low, 0u);
    Counter64 r{};
    // The sum goes to the middle argument and the first stays as it was: {1, 0} + {2, 5} gives {3,
    // 5}.
    ufx_sum(a, r, Counter64{2, 5});
    EXPECT_EQ(r.high, 3u);
    EXPECT_EQ(r.low, 5u);
    EXPECT_EQ(a.high, 1u);
    EXPECT_EQ(ufx_ge(r, a), 1);
    EXPECT_EQ(ufx_ge(a, r), 0);
    EXPECT_EQ(ufx_ge(a, a), 1);
    EXPECT_EQ(ufx_ge(Counter64{1, 0}, Counter64{0, 0xFFFFFFFF}), 1);
}

}  // namespace
