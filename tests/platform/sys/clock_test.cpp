#include "platform/sys/clock.h"

#include <gtest/gtest.h>

namespace {

struct FakeClock : ::testing::Test {
    void TearDown() override { pf::clock_use_real(); }
};

TEST_F(FakeClock, MovesOnlyWhenToldAndWrapsAt32Bits) {
    pf::clock_use_fake(0xFFFFFFF0u);
    EXPECT_EQ(pf::GetTickCount(), 0xFFFFFFF0u);
    EXPECT_EQ(pf::GetTickCount(), pf::timeGetTime());
    pf::clock_advance(0x20);
    EXPECT_EQ(pf::GetTickCount(), 0x10u);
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
