/*
 * Checks the millisecond clock behind its two sources: a fake one that tests set and advance by
 * hand, and the real one. The chosen source outlives a test, so the fixture puts the real clock
 * back after each one.
 */
#include "platform/sys/clock.h"

#include <gtest/gtest.h>
#include <time.h>

namespace {

struct FakeClock : ::testing::Test {
    void TearDown() override { pf::clock_use_real(); }
};

TEST_F(FakeClock, MovesOnlyWhenToldAndWrapsAt32Bits) {
    pf::clock_use_fake(0xFFFFFFF0u);
    EXPECT_EQ(pf::GetTickCount(), 0xFFFFFFF0u);
    EXPECT_EQ(pf::GetTickCount(), pf::timeGetTime());
    EXPECT_EQ(pf::clock_coarse_ms(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, and its low 32 bits are 0x10.
    pf::clock_advance(0x20);
    EXPECT_EQ(pf::GetTickCount(), 0x10u);
    EXPECT_EQ(pf::clock_coarse_ms(), 0x10u);
}

// The coarse reading is the same clock, behind the precise one by less
// than the system timer's resolution.
TEST_F(FakeClock, CoarseReadingTrailsTheRealClockByLessThanATimerTick) {
    pf::clock_use_real();
    timespec res{};
    ASSERT_EQ(clock_getres(CLOCK_MONOTONIC_COARSE, &res), 0);
    const uint32_t tick_ms = static_cast<uint32_t>(res.tv_sec * 1000 + res.tv_nsec / 1000000) + 1;
    for (int i = 0; i < 200; ++i) {
        const uint32_t before = pf::GetTickCount();
        const uint32_t coarse = pf::clock_coarse_ms();
        const uint32_t after = pf::GetTickCount();
        ASSERT_LE(coarse, after) << i;
        // The signed difference lets a coarse reading that ticked over after before was taken
        // count as a small negative number, which passes.
        ASSERT_LE(static_cast<int32_t>(before - coarse), static_cast<int32_t>(tick_ms)) << i;
    }
}

TEST_F(FakeClock, RealClockNeverRunsBackwards) {
    pf::clock_use_real();
    uint32_t a = pf::GetTickCount();
    uint32_t b = pf::GetTickCount();
    EXPECT_LE(a, b);
    pf::clock_advance(1000000);   // ignored by the real clock
    EXPECT_LT(pf::GetTickCount() - b, 1000000u);
}

}  // namespace
