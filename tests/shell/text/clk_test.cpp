// Stopwatches and periodic tasks under the fake clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sys/clock.h"
#include "shell/clk.h"
#include "shell/task.h"

namespace {

// Runs stopwatches and periodic tasks on a clock that moves only when a test moves it, so tick
// values and due times can be checked exactly. The fake clock starts at 1000 and must be in place
// before clk_init; teardown goes the other way round. The Tasks fixture builds on this one and
// adds the task list, whose callbacks log their tags in g_calls. Several tests place the clock
// just below the 32-bit limit to cover the wrap to 0.
class FakeClock : public ::testing::Test {
protected:
    void SetUp() override {
        pf::clock_use_fake(1000);
        clk_init();
    }
    void TearDown() override {
        clk_shutdown();
        pf::clock_use_real();
    }
};

TEST_F(FakeClock, StopwatchHoldsAndStops) {
    Stopwatch sw{};
    // The return value depends on what the command did: a switch to running gives the start tick,
    // a switch to paused gives the elapsed time, and 1 means that the state didn't change.
    EXPECT_EQ(clk_control(&sw, kClkStart), 1000u);
    pf::clock_advance(100);
    EXPECT_EQ(clk_get_elapsed(&sw), 100u);
    EXPECT_EQ(clk_control(&sw, kClkHold0), 100u);   // switched: now elapsed
    pf::clock_advance(50);
    EXPECT_EQ(clk_control(&sw, kClkHold1), 1u);      // already paused
    EXPECT_EQ(clk_control(&sw, kClkRelease0), 1u);   // still held by bit 1
    pf::clock_advance(50);
    EXPECT_EQ(clk_get_elapsed(&sw), 100u);
    EXPECT_EQ(clk_control(&sw, kClkStop), 1u);       // stopping a held one: no switch
    EXPECT_EQ(clk_control(&sw, kClkRelease1), 1u);   // still stopped
    // The clock stands at 1000 + 100 + 50 + 50 = 1200. Restarting moves the start tick to 1100, so
    // the 100 ms spent paused aren't counted.
    EXPECT_EQ(clk_control(&sw, kClkRun), 1200u - 100u);   // start tick that yields 100
    pf::clock_advance(25);
    EXPECT_EQ(clk_get_elapsed(&sw), 125u);
    EXPECT_EQ(clk_control(&sw, kClkSetUser), 0u);
    EXPECT_EQ(sw.user_flag, 1);
    EXPECT_EQ(clk_control(&sw, 99), 0u);
}

TEST_F(FakeClock, StopwatchAcrossTickWrap) {
    pf::clock_set(0xFFFFFF00u);
    Stopwatch sw{};
    clk_control(&sw, kClkStart);
    pf::clock_advance(0x200);   // wraps
    EXPECT_EQ(pf::GetTickCount(), 0x100u);
    // Unsigned subtraction carries over the wrap: 0x100 - 0xFFFFFF00 is 0x200 modulo 2^32.
    EXPECT_EQ(clk_get_elapsed(&sw), 0x200u);
    clk_control(&sw, kClkHold0);
    // While paused, time holds the elapsed value itself, not a start tick, so setting it to 7 and
    // running for 3 ms gives 10.
    EXPECT_EQ(sw.time, 0x200u);
    EXPECT_EQ(clk_set_elapsed(&sw, 7), 0u);
    clk_control(&sw, kClkRelease0);
    pf::clock_advance(3);
    EXPECT_EQ(clk_get_elapsed(&sw), 10u);
    // On a running watch the call returns the new start tick. It may lie before tick 0: 0x103 -
    // 0x300 wraps to 0xFFFFFE03, and the elapsed time still comes out right.
    EXPECT_EQ(clk_set_elapsed(&sw, 0x300), 0x103u - 0x300u);
    EXPECT_EQ(clk_get_elapsed(&sw), 0x300u);
}

TEST_F(FakeClock, FractionAndPhase) {
    Stopwatch sw{};
    clk_control(&sw, kClkStart);
    pf::clock_advance(2500);
    // Fractions are scaled so that 0x10000 is the whole. A total of 0 counts as complete, and 2500
    // of 5000 gives 0x8000.
    EXPECT_EQ(clk_get_fraction(&sw, 0), 0x10000);
    EXPECT_EQ(clk_get_fraction(&sw, 5000), 0x8000);
    int16_t phase = -1;
    // 2500 ms is two periods of 1000 and 500 ms more, so the phase is 500 / 1000 of 360 = 180. The
    // fourth argument is a number of cycles: the result is 1 once that many have passed (2 yes, 3
    // no), and 0 sets no limit.
    EXPECT_EQ(clk_get_phase(&sw, 1000, 360, 0, &phase), 0);
    EXPECT_EQ(phase, 180);
    EXPECT_EQ(clk_get_phase(&sw, 1000, 360, 2, &phase), 1);
    EXPECT_EQ(clk_get_phase(&sw, 1000, 360, 3, &phase), 0);
    EXPECT_EQ(clk_get_phase(&sw, 0, 360, 2, &phase), 0);   // period 0: one cycle, phase 0
    EXPECT_EQ(phase, 0);
    EXPECT_EQ(clk_get_phase(&sw, 0, 360, 1, &phase), 1);
    // Long elapsed times go through the chunking: 100001 ms over 5 ms.
    pf::clock_advance(97501);
    EXPECT_EQ(clk_get_phase(&sw, 5, 500, 0, &phase), 0);
    EXPECT_EQ(phase, 99);   // 100001 = 20000 * 5 + 1: a fifth of a period
    // 100001 / 5 is 20000 whole cycles, so 20000 is reached and 20001 is not.
    EXPECT_EQ(clk_get_phase(&sw, 5, 500, 20000, &phase), 1);
    EXPECT_EQ(clk_get_phase(&sw, 5, 500, 20001, &phase), 0);
}

// ---- periodic tasks ----------------------------------------------------------

struct Probe {
    // Must stay the first member: probe_proc gets a pointer to the IdleTask and casts it back to
    // the Probe around it.
    IdleTask task;
    int tag;
    int answer;
};

std::vector<int> g_calls;

int probe_proc(IdleTask* t) {
    auto* p = reinterpret_cast<Probe*>(t);
    g_calls.push_back(p->tag);
    return p->answer;
}

class Tasks : public FakeClock {
protected:
    void SetUp() override {
        FakeClock::SetUp();
        g_calls.clear();
        ASSERT_EQ(task_init(), 1);
    }
    void TearDown() override {
        // Tasks go before the base class shuts the clock module down, the reverse of SetUp.
        task_free_all();
        FakeClock::TearDown();
    }
    int32_t add(int tag, int32_t interval, int answer = kTaskGoOn, uint16_t mask = 1) {
        // A local record is enough because the list keeps its own copy of sizeof p bytes,
        // including tag and answer; probe_proc reads them long after this function has returned.
        Probe p{};
        p.tag = tag;
        p.answer = answer;
        return task_set(0, &p.task, sizeof p, probe_proc, interval, mask);
    }
};

TEST_F(Tasks, RunsWhenDueThenIntervalLess56) {
    int32_t id = add(1, 100);
    EXPECT_EQ(id, 1);
    pf::clock_advance(99);
    // The poll returns 1 because an active task exists, even though none is due yet.
    EXPECT_EQ(task_poll(1), 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(task_next_due_in(0), 1u);
    pf::clock_advance(1);
    task_poll(1);
    EXPECT_EQ(g_calls.size(), 1u);
    // The first run comes after the full interval, later ones after the interval less 56: 100 - 56
    // = 44. So 43 ms later nothing happens, and one more tick triggers the second run.
    EXPECT_EQ(task_next_due_in(0), 44u);
    EXPECT_EQ(task_next_due_in(1), 42u);
    pf::clock_advance(43);
    task_poll(1);
    EXPECT_EQ(g_calls.size(), 1u);
    pf::clock_advance(1);
    task_poll(1);
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(Tasks, ShortIntervalsNeverSpin) {
    struct Case {
        int32_t interval;
        uint32_t delay;
    } cases[] = {{0, 1}, {1, 1}, {-5, 1}, {55, 1}, {56, 1}, {57, 1}, {58, 2}, {100, 44}};
    // The delay never falls below 1, which covers zero, negative and short intervals; 58 is the
    // first value above that floor, with 58 - 56 = 2.
    for (const Case& c : cases) EXPECT_EQ(task_delay(c.interval), c.delay) << c.interval;
    add(1, 1);
    pf::clock_advance(1);
    // After the first poll the next due tick is one ahead, so the other four find nothing to run.
    for (int i = 0; i < 5; ++i) task_poll(1);   // five polls within one tick
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(task_next_due_in(0), 1u);
    pf::clock_advance(1);
    task_poll(1);
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(Tasks, StopDeleteMaskAndPause) {
    add(1, 10, kTaskStop);
    add(2, 10);
    int32_t three = add(3, 10, kTaskDelete);
    add(4, 10, kTaskGoOn, 2);
    pf::clock_advance(10);
    task_poll(1);
    EXPECT_EQ(g_calls, (std::vector<int>{1}));   // stop leaves later tasks uncalled
    g_calls.clear();
    task_delete(1);
    // The clock hasn't moved since the stop. Tasks 2 and 3 are still due because they weren't
    // called, and the wider mask now lets task 4 in as well.
    task_poll(1 | 2);
    EXPECT_EQ(g_calls, (std::vector<int>{2, 3, 4}));
    g_calls.clear();
    pf::clock_advance(100);
    task_poll(1);
    EXPECT_EQ(g_calls, (std::vector<int>{2}));   // 3 deleted itself, 4 has mask 2
    (void)three;

    struct Counter {
        int n = 0;
    } seen;
    // Here a callback returning 0 continues the walk, unlike in wbs_enumerate. Tasks 2 and 4 are
    // left.
    task_enumerate([](IdleTask*, void* d) { return ++static_cast<Counter*>(d)->n, 0; }, &seen);
    EXPECT_EQ(seen.n, 2);
}

TEST_F(Tasks, RefusesShortRecordsAndReusesIds) {
    Probe p{};
    p.task.size = kTaskMinSize - 1;
    EXPECT_EQ(task_add(&p.task), 0);
    EXPECT_EQ(task_set(0, &p.task, kTaskMinSize - 1, probe_proc, 10, 1), 0);
    EXPECT_EQ(p.task.id, 0);
    int32_t a = add(1, 10);
    int32_t b = add(2, 10);
    EXPECT_EQ(b, a + 1);
    Probe q{};
    q.tag = 9;
    EXPECT_EQ(task_set(a, &q.task, sizeof q, probe_proc, 20, 1), a);   // replaces task a
    pf::clock_advance(20);
    task_poll(1);
    // The replacement keeps id a but is called after task b, and its old tag 1 is gone. The next
    // new task gets b + 1.
    EXPECT_EQ(g_calls, (std::vector<int>{2, 9}));
    EXPECT_EQ(add(3, 10), b + 1);
}

TEST_F(Tasks, PausedTasksAreNotActive) {
    Probe p{};
    p.tag = 1;
    p.task.size = sizeof p;
    p.task.callback = probe_proc;
    p.task.interval = 10;
    p.task.event_mask = 1;
    // A paused task is accepted and gets an id, yet it counts neither as active for the poll's
    // result nor as pending for the next due time.
    p.task.paused = 1;
    EXPECT_EQ(task_add(&p.task), 1);
    pf::clock_advance(50);
    EXPECT_EQ(task_poll(1), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(task_next_due_in(0), kTaskNoneDue);
}

TEST_F(Tasks, AllRunAfterTheClockWraps) {
    pf::clock_set(0xFFFF0000u);
    add(1, 1000);
    add(2, 5000);
    task_poll(1);        // remembers the poll tick
    pf::clock_set(10);   // wrapped
    // The tick is now lower than at the previous poll, which makes both tasks run at once. The
    // nearest next run is then 1000 - 56 = 944 away.
    task_poll(1);
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(task_next_due_in(0), 1000u - 56u);
}

TEST_F(Tasks, DueTimesBeyondTheWrapDoNotFireEarly) {
    pf::clock_set(0xFFFFFFF0u);
    add(1, 100);   // due at 0x54, past the wrap
    task_poll(1);
    pf::clock_advance(8);
    // The clock reads 0xFFFFFFF8 and the due tick 0x54 is the smaller number. A plain comparison
    // would take it for past, but 92 ms remain.
    task_poll(1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(task_next_due_in(0), 100u - 8u);
}

// A callback that adds a task and deletes another while the list is walked.
int32_t g_victim = 0;
// Changes the list from inside the walk: it adds a task, deletes one further on, and then asks for
// its own removal through the return value.
int adder_proc(IdleTask*) {
    Probe p{};
    p.tag = 7;
    task_set(0, &p.task, sizeof p, probe_proc, 10, 1);
    task_delete(g_victim);
    g_calls.push_back(0);
    return kTaskDelete;
}

TEST_F(Tasks, CallbacksMayAddAndDelete) {
    Probe a{};
    task_set(0, &a.task, sizeof a, adder_proc, 10, 1);
    // Added after the adder so that the walk would reach it later. Both are due at the same tick,
    // and its missing tag 5 shows that the deletion took effect within that poll.
    g_victim = add(5, 10);
    for (int i = 0; i < 20; ++i) add(100 + i, 1000);   // make the list grow while walked
    pf::clock_advance(10);
    EXPECT_EQ(task_poll(1), 1);
    EXPECT_EQ(g_calls, (std::vector<int>{0}));
    pf::clock_advance(10);
    task_poll(1);
    // The task with tag 7 was added during the first poll, due 10 ms later, so it appears only
    // now. The adder removed itself and logs no second 0.
    EXPECT_EQ(g_calls, (std::vector<int>{0, 7}));
}

}  // namespace
