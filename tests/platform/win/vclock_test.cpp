// The virtual clock: a wait that would block with a timer due moves the
// clock to the timer instead of sleeping, a timed wait moves it to its
// end, and no move passes a stop time (the stop hook runs on it).
#include "platform/backend/wave.h"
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

TEST_F(VirtualClockTest, ASoundsEndIsATimeTheClockMovesTo) {
    // Nothing else is due: without the sound's end the wait would block.
    // The stop on the end posts a message, which ends the wait there.
    static HWND target = 0;
    target = top();
    drain();
    clock_set_stops({1250}, [] {
        note_stop();
        PostMessage(target, WM_USER + 5, 0, 0);
    });
    const std::vector<uint8_t> quarter(2756 * 2, 0);   // 2,756 frames at 11,025 Hz: 250 ms, rounded up
    WaveFormat f;
    f.rate = 11025;
    f.channels = 1;
    f.bits = 16;
    WaveVoice v = 0;
    ASSERT_EQ(wave_open(f, quarter.data(), static_cast<uint32_t>(quarter.size()), &v), WAVE_OK);
    ASSERT_EQ(wave_start(v), WAVE_OK);
    EXPECT_EQ(wave_next_end_ms(), 250);
    MSG m;
    ASSERT_EQ(GetMessage(&m, 0, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_USER + 5u);
    EXPECT_EQ(GetTickCount(), 1250u);
    EXPECT_EQ(wave_state(v), WaveState::Ended);
    EXPECT_EQ(stopped_at, (std::vector<uint32_t>{1250}));
    wave_close(v);
    DestroyWindow(target);
}

}  // namespace
}  // namespace wt
