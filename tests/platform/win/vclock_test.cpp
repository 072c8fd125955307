// The virtual clock: a wait that would block with a timer due moves the
// clock to the timer instead of sleeping, a timed wait moves it to its
// end, and no move passes a stop time (the stop hook runs on it).
#include "winfix.h"

namespace wt {
namespace {

class VirtualClockTest : public WinTest {
protected:
    static inline std::vector<uint32_t> stopped_at;
    void SetUp() override {
        WinTest::SetUp();
        clock_use_virtual(1000);
        stopped_at.clear();
    }
    static void note_stop() { stopped_at.push_back(GetTickCount()); }
};

TEST_F(VirtualClockTest, AWaitForATimerTakesNoTimeAndStopsOnTheWay) {
    clock_set_stops({1500, 2500, 9000}, note_stop);
    HWND w = top();
    SetTimer(w, 7, 2000, nullptr);
    MSG m;
    ASSERT_EQ(GetMessage(&m, 0, 0, 0), TRUE);
    // Whatever the window's creation left comes first; then the timer.
    while (m.message != WM_TIMER) {
        DispatchMessage(&m);
        ASSERT_EQ(GetMessage(&m, 0, 0, 0), TRUE);
    }
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(GetTickCount(), 3000u) << "the clock moved to the timer";
    EXPECT_EQ(stopped_at, (std::vector<uint32_t>{1500, 2500})) << "and landed on each stop before it";
    ASSERT_EQ(GetMessage(&m, 0, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(GetTickCount(), 5000u);
    KillTimer(w, 7);
    DestroyWindow(w);
}

TEST_F(VirtualClockTest, ATimedWaitEndsOnTimeOrAtAnEarlierTimer) {
    clock_set_stops({1200}, note_stop);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount(), 1500u);
    EXPECT_EQ(stopped_at, std::vector<uint32_t>{1200});
    HWND w = top();
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    SetTimer(w, 1, 100, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount(), 1600u) << "the timer ends the wait";
    DestroyWindow(w);
}

TEST_F(VirtualClockTest, WithNothingDueAWaitStillSeesPostedWork) {
    // A message already waiting is taken without moving the clock.
    PostMessage(0, WM_USER, 1, 0);
    MSG m;
    ASSERT_EQ(GetMessage(&m, 0, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(GetTickCount(), 1000u);
}

}  // namespace
}  // namespace wt
