// The idle pump under the fake clock: whether a pass reports idle, and
// when timer 2 is armed for the nearest due time.
#include "kernfix.h"
#include "flow/exkint.h"
#include "flow/exw.h"
#include "platform/backend/backend.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "script/extask.h"
#include "shell/task.h"
#include "shell/wnd.h"

namespace kerntest {
namespace {

// Runs idle passes and kernel steps against a host and services whose answers the tests choose.
// The callbacks installed by Pump::SetUp() read their answers from the shared g_world and log
// there each timer armed, timer stopped and close posted. A test sets the fields, makes a pass,
// then compares the result with that log. SetUp() also starts a tree with a single calculation, so
// a run stands ready at its beginning unless the test moves it with exk_make_current().
struct PumpWorld {
    bool input_queued = false;
    bool trigger_waiting = false;
    int plugin_timers = 0;
    uint32_t plugin_due = 0;
    std::vector<uint32_t> armed;
    bool arm_ok = true;
    int closes = 0;
    int disarms = 0;
};
PumpWorld g_world;

// Does no work: the tasks here exist only to give the pump a due time.
int count_task(IdleTask*) { return kTaskGoOn; }

class Pump : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_EQ(task_init(), 1);
        g_world = PumpWorld{};
        ExIdleHost host;
        host.host_alive = [] { return 1; };
        host.quit_flag = [] { return 0; };
        host.has_presentation = [] { return 1; };
        host.arm_timer = [](uint32_t delay) {
            // The delay is logged before the result is chosen, so a refused timer still shows up
            // in armed.
            g_world.armed.push_back(delay);
            return g_world.arm_ok ? 1 : 0;
        };
        host.disarm_timer = [] { ++g_world.disarms; };
        host.peek = [](int) { return 0; };
        host.post_close = [] { ++g_world.closes; };
        ex_set_idle_host(&host);
        ExkServices s;
        s.input_queue_empty = [] { return g_world.input_queued ? 0 : 1; };
        s.input_handle_next = [] { return 0; };
        s.trigger_pending = [] { return g_world.trigger_waiting ? 1 : 0; };
        s.plugin_timer_count = [] { return g_world.plugin_timers; };
        s.plugin_timer_due_in = [] { return g_world.plugin_due; };
        exk_set_services(&s);
        tk::IconTree t = tree();
        calc(t, 2, 1, "n := n + 1");
        start(t);
    }
    void TearDown() override {
        // Tasks go first, while the kernel and tables that the base class takes down are still up.
        task_free_all();
        KernelTest::TearDown();
    }
    void add_task(int32_t due_in) {
        IdleTask rec{};
        task_set(0, &rec, sizeof rec, count_task, due_in, 0xFFFF);
    }
};

TEST_F(Pump, APassIsIdleOnlyWhenNothingIsDueAndArmsTimerTwoForTheNearestDueTime) {
    // In the rows that arm a timer, the delay is the nearest due time less 2: 50 gives 48, the
    // nearer of 50 and 30 gives 28, the nearer of 20 and 300 gives 18. A task due in 2 would leave
    // nothing to wait for, so that pass is not idle and arms nothing. The last row asks for 48, is
    // refused, and must not report idle, since no timer would end the wait.
    struct Row {
        const char* what;
        int32_t task_due;      // 0: no task
        int plugin_timers;
        uint32_t plugin_due;
        bool kernel_works;
        bool input;
        bool trigger;
        bool arm_ok;
        int idle;
        int64_t delay;         // -1: no timer armed
    } rows[] = {
        {"nothing at all", 0, 0, 0, false, false, false, true, 1, -1},
        {"a task later", 50, 0, 0, false, false, false, true, 1, 48},
        {"a task in 2 ms", 2, 0, 0, false, false, false, true, 0, -1},
        {"a plug-in timer later", 0, 1, 30, false, false, false, true, 1, 28},
        {"both: the nearer", 50, 1, 30, false, false, false, true, 1, 28},
        {"both: the task nearer", 20, 1, 300, false, false, false, true, 1, 18},
        {"the kernel works", 0, 0, 0, true, false, false, true, 0, -1},
        {"a task, kernel works", 50, 0, 0, true, false, false, true, 0, -1},
        {"input queued", 50, 0, 0, false, true, false, true, 0, -1},
        {"a trigger waits", 0, 0, 0, false, false, true, true, 0, -1},
        {"the timer cannot be set", 50, 0, 0, false, false, false, false, 0, 48},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Rows share one fixture, so the task left by the row before has to go, or its due time
        // would count here too.
        task_free_all();
        ASSERT_EQ(task_init(), 1);
        if (r.task_due) add_task(r.task_due);
        g_world.plugin_timers = r.plugin_timers;
        // The due time matters only when the timer count is above zero: the rows with a task alone
        // leave it at 0 and still expect 48.
        g_world.plugin_due = r.plugin_due;
        g_world.input_queued = r.input;
        g_world.trigger_waiting = r.trigger;
        g_world.arm_ok = r.arm_ok;
        g_world.armed.clear();
        // A kernel with work stands before an icon; an idle one has ended.
        exk_make_current(id(r.kernel_works ? 2 : 1), r.kernel_works ? EXK_ST_ENTER : EXK_ST_ENDED);
        EXPECT_EQ(ex_idle_pass(EX_IDLE_ALL_EVENTS), r.idle);
        EXPECT_EQ(ex_get_idle_flag(), r.idle);
        if (r.delay < 0) {
            EXPECT_TRUE(g_world.armed.empty());
        } else {
            ASSERT_EQ(g_world.armed.size(), 1u);
            EXPECT_EQ(g_world.armed[0], static_cast<uint32_t>(r.delay));
        }
    }
}

// Timer 2 repeats until it is killed: an idle pass with nothing due stops
// it, so a finished run sleeps until a message comes instead of waking
// every few milliseconds (and racing a virtual clock ahead).
TEST_F(Pump, AnIdlePassWithNothingDueStopsTimerTwo) {
    exk_make_current(id(1), EXK_ST_ENDED);
    add_task(50);
    EXPECT_EQ(ex_idle_pass(EX_IDLE_ALL_EVENTS), 1);
    // armed is not cleared between the two passes, so its size counts both: it stays 1 because the
    // second pass arms nothing.
    EXPECT_EQ(g_world.armed.size(), 1u);
    EXPECT_EQ(g_world.disarms, 0) << "armed for the task";
    task_free_all();
    ASSERT_EQ(task_init(), 1);
    EXPECT_EQ(ex_idle_pass(EX_IDLE_ALL_EVENTS), 1);
    EXPECT_EQ(g_world.armed.size(), 1u);
    EXPECT_EQ(g_world.disarms, 1) << "nothing is due any more";
}

TEST_F(Pump, TheLoopRunsTheFlowToItsEndWithinOneCall) {
    ex_idle_loop(EX_IDLE_ALL_EVENTS);
    EXPECT_TRUE(exk_flow_ended());
    EXPECT_EQ(var(1), 1);
}

TEST_F(Pump, ASuspendedRunDoesNotStep) {
    // The argument is 0 to suspend and 1 to resume. While suspended the pass reports idle although
    // the kernel has work; after the resume one pass moves it from ENTER to ENTERED.
    ex_set_suspended(0);
    EXPECT_EQ(ex_idle_pass(EX_IDLE_ALL_EVENTS), 1);
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTER);
    ex_set_suspended(1);
    EXPECT_EQ(ex_idle_pass(EX_IDLE_ALL_EVENTS), 0);
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTERED);
}

TEST_F(Pump, QuitRunsAtTheEndOfAStepAndALaterRequestIsDropped) {
    ex_quit(1, 0);
    ex_quit(0, 1);   // dropped: a request is pending
    // ex_quit() only leaves a request behind; the close is posted by the next exk_step(), and
    // once, because the second request was dropped.
    EXPECT_EQ(g_world.closes, 0);
    exk_step();
    EXPECT_EQ(g_world.closes, 1);
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTER);   // no restart
}



TEST_F(Pump, OnlyOneFatalBoxAndOneDisplayBoxPerRun) {
    // Needed before any report: it empties the list of shown boxes and installs the hook that
    // answers each box with Escape.
    ASSERT_TRUE(alerts_up());
    ex_report_display_error(id(2), 4);
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    ex_report_display_error(id(2), 15);   // a second display error: silent
    EXPECT_EQ(pf::ui_shown().size(), 1u);
    // Display and fatal errors are held back separately, so the fatal box still appears after a
    // display box, making two. The answer is Continue, which is why no request is pending
    // afterwards.
    EXPECT_EQ(ex_report_icon_error(id(2), 8), 2);
    EXPECT_EQ(pf::ui_shown().size(), 2u);
    EXPECT_EQ(ex_report_icon_error(id(2), 8), 0);   // a second fatal error: no box, no quit
    EXPECT_EQ(pf::ui_shown().size(), 2u);
    EXPECT_FALSE(exk_request_pending());
    // A restart of the run state allows them again.
    ex_restart_state();
    EXPECT_FALSE(ex_fatal_shown());
    EXPECT_FALSE(ex_display_error_shown());
    alerts_down();
}

TEST_F(Pump, ATimerBehindATimerIsNoWaitingMessage) {
    pf::win_reset();
    // The peek remembers the timer it last saw, so that memory is cleared along with the message
    // queue.
    exw_reset_peek();
    EXPECT_EQ(exw_peek_message(1), 0);
    pf::PostMessage(0, pf::WM_TIMER, 2, 0);
    EXPECT_EQ(exw_peek_message(1), 1);
    EXPECT_EQ(exw_peek_message(1), 0);   // still the same timer, seen again
    EXPECT_EQ(exw_peek_message(0), 1);   // without the flag it counts
    pf::MSG m;
    // exw_peek_message() leaves the message queued, so the timer has to be taken out here before
    // WM_USER can be the first one waiting.
    ASSERT_TRUE(pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE));
    pf::PostMessage(0, pf::WM_USER, 0, 0);
    EXPECT_EQ(exw_peek_message(1), 1);
    ASSERT_TRUE(pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE));
    EXPECT_EQ(exw_peek_message(1), 0);
    pf::win_reset();
}

TEST_F(Pump, ASaveTaskPostsItsRequestToTheKernel) {
    exk_register();   // installs the kernel's poster into the runtime tasks
    ASSERT_EQ(extask_register(), 0);
    ASSERT_EQ(extask_add(EXTASK_SAVE, 1, 0, 100), 1);
    EXPECT_FALSE(exk_request_pending());
    // Moves the fake clock past the task's 100 without waiting. The poll then only posts the
    // request; the save itself is left to the kernel's step, whose 0 means that it found work.
    pf::clock_advance(200);
    task_poll(EXTASK_EVENT_MASK);
    EXPECT_TRUE(exk_request_pending());
    EXPECT_EQ(exk_step(), 0);   // the step runs the save
    EXPECT_FALSE(exk_request_pending());
}

}  // namespace
}  // namespace kerntest
