// Timers under the fake clock: due order, reset on replacement, KillTimer,
// one pending WM_TIMER per timer, the minimum interval and tick wrap.
#include "winfix.h"

namespace wt {
namespace {

// Sets timers on windows or on the thread, moves the fake clock by hand and collects the timer
// messages that become due. The tests rely on time standing still between clock_advance calls, so
// they can check the last millisecond before a due time and then the due time itself.
class TimerTest : public WinTest {};

// Gives the timer ids in delivery order, without dispatching. The cap ends the loop at 101 ids, so
// a timer that stays due fails its test instead of hanging it.
std::vector<UINT_PTR> fire_all() {
    std::vector<UINT_PTR> ids;
    MSG m;
    while (PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        ids.push_back(m.wParam);
        if (ids.size() > 100) break;
    }
    return ids;
}

struct DueCase {
    const char* name;
    uint32_t start;
};

TEST_F(TimerTest, EarliestDueFirstAcrossTheWrap) {
    const DueCase cases[] = {{"plain", 1000}, {"just before the wrap", 0xFFFFFFF0u}, {"at the wrap", 0xFFFFFFFFu}};
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // From 0xFFFFFFF0 the 100 ms timer is due at 0x54, a smaller number than the start, so
        // comparing raw tick values would fire it at once.
        clock_use_fake(c.start);
        HWND w = top();
        SetTimer(w, 1, 300, nullptr);
        SetTimer(w, 2, 100, nullptr);
        SetTimer(w, 3, 200, nullptr);
        EXPECT_TRUE(fire_all().empty());
        clock_advance(99);
        EXPECT_TRUE(fire_all().empty());
        clock_advance(1);
        EXPECT_EQ(fire_all(), (std::vector<UINT_PTR>{2}));
        clock_advance(250);   // 350 after start: 1 (300), 3 (200) and 2 (due again at 200) are late
        EXPECT_EQ(fire_all(), (std::vector<UINT_PTR>{2, 3, 1})) << "ordered by due time, each once";
        DestroyWindow(w);
    }
}

TEST_F(TimerTest, OnlyOnePendingPerTimerHoweverLate) {
    HWND w = top();
    SetTimer(w, 5, 10, nullptr);
    clock_advance(1000);
    EXPECT_EQ(fire_all(), (std::vector<UINT_PTR>{5}));
    clock_advance(10);
    EXPECT_EQ(fire_all().size(), 1u);
}

TEST_F(TimerTest, ReplacingATimerResetsIt) {
    HWND w = top();
    SetTimer(w, 1, 100, nullptr);
    clock_advance(90);
    SetTimer(w, 1, 100, nullptr);
    // 90 + 20 = 110 is past the first due time of 100 but short of the new one, 90 + 100 = 190,
    // which the next advance reaches exactly.
    clock_advance(20);
    EXPECT_TRUE(fire_all().empty());
    clock_advance(80);
    EXPECT_EQ(fire_all(), (std::vector<UINT_PTR>{1}));
}

TEST_F(TimerTest, KillTimerRemovesThePendingMessage) {
    HWND w = top();
    SetTimer(w, 1, 10, nullptr);
    SetTimer(w, 2, 10, nullptr);
    clock_advance(10);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(KillTimer(w, 1));
    EXPECT_EQ(fire_all(), (std::vector<UINT_PTR>{2}));
}

TEST_F(TimerTest, ZeroIntervalIsTheMinimum) {
    HWND w = top();
    SetTimer(w, 1, 0, nullptr);
    clock_advance(USER_TIMER_MINIMUM - 1);
    EXPECT_TRUE(fire_all().empty());
    clock_advance(1);
    EXPECT_EQ(fire_all().size(), 1u);
}

TEST_F(TimerTest, ThreadTimersGetFreshIdsAndWindowTimersDieWithTheWindow) {
    UINT_PTR a = SetTimer(0, 0, 10, nullptr);
    UINT_PTR b = SetTimer(0, 0, 10, nullptr);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(SetTimer(0, a, 20, nullptr), a) << "an existing thread timer is replaced";
    HWND w = top();
    SetTimer(w, 9, 10, nullptr);
    DestroyWindow(w);
    clock_advance(20);
    auto ids = fire_all();
    // The two thread timers are left, a due at 20 ms and b at 10 ms; timer 9 went with its window.
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(SetTimer(0x00070007u, 1, 10, nullptr), 0u);
}

TEST_F(TimerTest, TimersFilteredByWindow) {
    HWND a = top(), b = top();
    SetTimer(a, 1, 10, nullptr);
    SetTimer(b, 2, 20, nullptr);
    clock_advance(20);
    MSG m;
    // Timer 1 was due earlier, at 10 ms, but belongs to the other window, so the filter has to
    // pass over it.
    ASSERT_TRUE(PeekMessage(&m, b, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b);
    EXPECT_EQ(m.wParam, 2u);
}

}  // namespace
}  // namespace wt
