// Runtime tasks: one task per (kind, a, b), handlers by kind that end their
// task by answering 0, pausing with the run's suspension, and the tasks
// saved in the user record file and re-created on resume.
#include "flow_fixture.h"

namespace l6test {
namespace {

// One handler call as it happened, so a test can check which kind ran, in what order and with
// which arguments.
struct Call {
    int kind;
    int32_t a, b;
};
// Handlers are plain functions with no context argument, so their log and their answer have to be
// globals. SetUp resets both, or one test's calls would count in the next.
std::vector<Call> g_calls;
int g_answer = 1;

// A handler receives a and b but not its kind, so each kind gets its own instance with the kind
// built in. Changing g_answer switches all of these instances at once from 1, keep the task, to 0,
// end it.
template <int Kind>
int handler(int32_t a, int32_t b) {
    g_calls.push_back({Kind, a, b});
    return g_answer;
}

// (kind, a, b, paused, interval) of every runtime task in list order.
struct Seen {
    int32_t kind, a, b, paused, interval;
    bool operator==(const Seen&) const = default;
};

int seen_visit(IdleTask* t, void* data) {
    // The enumeration also visits tasks that are not runtime tasks. Only one whose callback is
    // extask_run may be read as an ExtaskRecord, so this test must come before the cast.
    if (t->callback == extask_run) {
        auto* r = reinterpret_cast<ExtaskRecord*>(t);
        static_cast<std::vector<Seen>*>(data)->push_back({r->kind, r->a, r->b, t->paused, t->interval});
    }
    return kTaskGoOn;
}

std::vector<Seen> runtime_tasks() {
    std::vector<Seen> out;
    task_enumerate(seen_visit, &out);
    return out;
}

// What the window probe answers: nonzero while there is a window, 0 for none. SetUp starts with a
// window; the resume test takes it away.
uint32_t g_window = 0;
uint32_t window_probe() { return g_window; }

class Tasks : public FlowStateTest {
protected:
    void SetUp() override {
        FlowStateTest::SetUp();
        g_calls.clear();
        g_answer = 1;
        g_window = 0x10001;
        ev_set_window_probe(window_probe);
        // Only these three kinds get a handler here. The test of a kind without one relies on
        // EXTASK_CLOCK being left out.
        extask_set_handler(EXTASK_VIDEO, handler<EXTASK_VIDEO>);
        extask_set_handler(EXTASK_MOTION, handler<EXTASK_MOTION>);
        extask_set_handler(EXTASK_TRIGGER, handler<EXTASK_TRIGGER>);
    }

    // Lets `ms` pass and runs the pump's task pass.
    static void pass(uint32_t ms) {
        // The clock has to move before the poll, since a task is due only once its interval has
        // gone by.
        pf::clock_advance(ms);
        task_poll(EXTASK_EVENT_MASK);
    }
};

TEST_F(Tasks, OneTaskPerKindAndArguments) {
    EXPECT_EQ(extask_add(EXTASK_VIDEO, 7, 1, 300), 1);
    // Adding a task again still answers 1 but changes nothing: the list below shows the interval
    // 300 of the first call, not 100.
    EXPECT_EQ(extask_add(EXTASK_VIDEO, 7, 1, 100), 1) << "already present";
    EXPECT_EQ(extask_ensure(EXTASK_VIDEO, 7, 1, 300), 1);
    EXPECT_EQ(extask_add(EXTASK_VIDEO, 7, 2, 300), 1);
    EXPECT_EQ(extask_add(EXTASK_MOTION, 7, 1, 1), 1);
    EXPECT_EQ(runtime_tasks(), (std::vector<Seen>{{1, 7, 1, 0, 300}, {1, 7, 2, 0, 300}, {2, 7, 1, 0, 1}}));
    EXPECT_TRUE(extask_exists(EXTASK_VIDEO, 7, 2));
    extask_remove(EXTASK_VIDEO, 7, 2);
    EXPECT_FALSE(extask_exists(EXTASK_VIDEO, 7, 2));
    EXPECT_TRUE(extask_exists(EXTASK_VIDEO, 7, 1));
    EXPECT_EQ(extask_add(EXTASK_VIDEO, 7, 2, 300), 1) << "a removed task can come back";
    EXPECT_TRUE(extask_exists(EXTASK_VIDEO, 7, 2));
}

TEST_F(Tasks, HandlersRunByKindAndEndTheirTaskWithZero) {
    extask_add(EXTASK_VIDEO, 7, 1, 300);
    extask_add(EXTASK_MOTION, 8, 2, 100);
    pass(100);
    ASSERT_EQ(g_calls.size(), 1u) << "only the motion step is due";
    EXPECT_EQ(g_calls[0].kind, EXTASK_MOTION);
    EXPECT_EQ(g_calls[0].a, 8);
    EXPECT_EQ(g_calls[0].b, 2);
    g_answer = 0;
    // The clock now stands at 300, so the video task is due for the first time and the motion task
    // for the second: 1 + 2 = 3 calls.
    pass(200);
    EXPECT_EQ(g_calls.size(), 3u);
    EXPECT_TRUE(runtime_tasks().empty()) << "both handlers answered 0";
}

// A motion step that hands over to a video task and removes itself.
int hand_over(int32_t a, int32_t b) {
    g_calls.push_back({EXTASK_MOTION, a, b});
    extask_add(EXTASK_VIDEO, a, b, 100);
    // The step removes its own record while it is running and then still answers 1. The removal
    // has to win over that answer, so only the new video task may be left.
    extask_remove(EXTASK_MOTION, a, b);
    return 1;
}

TEST_F(Tasks, AHandlerMayAddAndRemoveTasksWhileTheyRun) {
    extask_set_handler(EXTASK_MOTION, hand_over);
    extask_add(EXTASK_MOTION, 4, 5, 100);
    pass(100);
    EXPECT_EQ(runtime_tasks(), (std::vector<Seen>{{1, 4, 5, 0, 100}}));
    pass(100);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].kind, EXTASK_VIDEO);
}

TEST_F(Tasks, AKindWithoutAHandlerKeepsItsTask) {
    extask_add(EXTASK_CLOCK, 1, 2, 10);
    pass(100);
    pass(100);
    EXPECT_TRUE(extask_exists(EXTASK_CLOCK, 1, 2));
}

TEST_F(Tasks, OtherTasksOfThePumpAreLeftAlone) {
    IdleTask other{};
    int32_t id = task_set(0, &other, sizeof other, [](IdleTask*) -> int { return kTaskGoOn; }, 100, 0xFFFF);
    ASSERT_NE(id, 0);
    extask_add(EXTASK_VIDEO, 7, 1, 300);
    extask_set_enabled(0);
    // Starts at -1 so that a visit that never reaches the other task fails the check for 0 below.
    int paused = -1;
    task_enumerate(
        [](IdleTask* t, void* d) -> int {
            if (t->callback != extask_run) *static_cast<int*>(d) = t->paused;
            return kTaskGoOn;
        },
        &paused);
    EXPECT_EQ(paused, 0);
    ex_close_state();
    EXPECT_TRUE(runtime_tasks().empty());
    // The clock has not moved in this test, so the whole interval of 100 is still to go.
    EXPECT_EQ(task_next_due_in(0), 100u) << "the other task is still there";
}

TEST_F(Tasks, TasksMadeWhileSuspendedStayPausedUntilTheRunGoesOn) {
    extask_add(EXTASK_VIDEO, 1, 0, 100);
    // The argument reads the other way round from the name: 0 suspends the run and 1 lets it go
    // on.
    ex_set_suspended(0);
    EXPECT_EQ(runtime_tasks()[0].paused, 1) << "suspension pauses the running ones";
    extask_add(EXTASK_MOTION, 2, 0, 100);
    EXPECT_EQ(runtime_tasks()[1].paused, 1) << "a new one starts paused";
    // Ten intervals pass for both tasks without a call. They are not made up for later: the pass
    // of 100 after resuming gives one call per task, 2 in all.
    pass(1000);
    EXPECT_TRUE(g_calls.empty());

    // Shown again while suspended: still paused.
    send(extask_state, EXOP_SHOWN_AGAIN);
    EXPECT_EQ(runtime_tasks()[1].paused, 1);

    ex_set_suspended(1);
    EXPECT_EQ(runtime_tasks(), (std::vector<Seen>{{1, 1, 0, 0, 100}, {2, 2, 0, 0, 100}}));
    pass(100);
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(Tasks, ResumingWithoutAWindowWaitsForItToBeShown) {
    extask_add(EXTASK_VIDEO, 1, 0, 100);
    // With no window, resuming leaves the task paused. The shown-again message then starts it,
    // although the probe still answers 0, and the end of the run pauses it again.
    g_window = 0;
    ex_set_suspended(0);
    ex_set_suspended(1);
    EXPECT_EQ(runtime_tasks()[0].paused, 1);
    send(extask_state, EXOP_SHOWN_AGAIN);
    EXPECT_EQ(runtime_tasks()[0].paused, 0);
    send(extask_state, EXOP_RUN_ENDS);
    EXPECT_EQ(runtime_tasks()[0].paused, 1);
}

TEST_F(Tasks, PeriodicSavePostsARequestWhileAIsNotZero) {
    // Static because the poster is a lambda without captures, which can reach only static storage.
    // It outlives the test body, hence the clear.
    static std::vector<ExtaskRequestCallback> posted;
    posted.clear();
    extask_set_poster([](ExtaskRequestCallback callback, int32_t) { posted.push_back(callback); });
    extask_add(EXTASK_SAVE, 1, 0, 1000);
    extask_add(EXTASK_SAVE, 0, 0, 1000);
    pass(1000);
    // Both tasks post once, but the one with a = 0 ends by doing so and only the one with a = 1
    // stays in the list.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], extask_save_callback);
    EXPECT_EQ(runtime_tasks(), (std::vector<Seen>{{3, 1, 0, 0, 1000}})) << "a = 0 ran once";

    // The request's work saves the run state: the directory gets its stamp.
    uint8_t stamp[EX_STAMP_SIZE];
    EXPECT_EQ(exrec_get_item(EXREC_DIRECTORY, EX_STAMP_TAG, stamp, sizeof stamp), 0u) << "not saved yet";
    // The task only posts the callback, so the test calls it by hand in place of the message loop;
    // nothing is saved before that.
    posted[0](0);
    EXPECT_EQ(saved_state(EX_STAMP_TAG).size(), static_cast<size_t>(EX_STAMP_SIZE));
}

TEST_F(Tasks, AResumedRunGetsItsTasksBackRunning) {
    extask_add(EXTASK_VIDEO, 7, 1, 300);
    extask_add(EXTASK_MOTION, 8, -2, 1);
    extask_add(EXTASK_TRIGGER, 9, 1032, 250);
    // Suspended before saving, so the tasks are paused when they are written. They must come back
    // with paused 0, in the same order and with the negative b intact.
    ex_set_suspended(0);
    save_and_reopen();
    EXPECT_EQ(runtime_tasks(),
              (std::vector<Seen>{{1, 7, 1, 0, 300}, {2, 8, -2, 0, 1}, {0, 9, 1032, 0, 250}}));
    pass(300);
    // One call per task, even for the motion task whose interval of 1 fits 300 times into the
    // pass: a poll runs a due task once.
    EXPECT_EQ(g_calls.size(), 3u);

    // Saved field by field: no address of this run reaches the disk.
    std::vector<uint8_t> state = saved_state(EXMOD_TASKS);
    ASSERT_EQ(state.size(), 2u);
    std::vector<uint8_t> list = saved_record(mem_get_u16(state.data()));
    // Each item takes 44 bytes, a 2-byte tag, a 2-byte size and the 40-byte record, and 2 more
    // bytes follow the last one. The third item thus starts at 88 and its record at 92.
    ASSERT_GE(list.size(), 3u * 44 + 2);
    for (size_t k = 0; k < 3; ++k) {
        const uint8_t* item = list.data() + 44 * k;
        EXPECT_EQ(mem_get_u16(item), k + 1) << "tagged 1, 2, ...";
        EXPECT_EQ(mem_get_u16(item + 2), 40u);
        EXPECT_EQ(mem_get_u16(item + 4), 40u) << "the record's own size";
        EXPECT_EQ(mem_get_u32(item + 4 + 6), 0u) << "the callback's place";
        EXPECT_EQ(mem_get_u16(item + 4 + 18), EXTASK_EVENT_MASK);
    }
    EXPECT_EQ(mem_get_u32(list.data() + 88 + 4 + 28), 0u) << "kind of the third";
    EXPECT_EQ(mem_get_u32(list.data() + 88 + 4 + 36), 1032u);
}

TEST_F(Tasks, ARestartDropsTheTasks) {
    extask_add(EXTASK_VIDEO, 7, 1, 300);
    ex_restart_state();
    EXPECT_TRUE(runtime_tasks().empty());
    // Added after the restart, so the save must hold this task alone; the dropped (7, 1) may not
    // return with it.
    extask_add(EXTASK_VIDEO, 7, 2, 300);
    save_and_reopen();
    EXPECT_EQ(runtime_tasks(), (std::vector<Seen>{{1, 7, 2, 0, 300}}));
}

// A saved task: kind, a, b and the interval.
std::vector<uint8_t> task_bytes(int32_t kind, int32_t a, int32_t b, int32_t interval, size_t size = 40) {
    std::vector<uint8_t> t(size, 0);
    // A shorter record stays all zero. A longer one is filled in as usual and still names 40 as
    // its own size, so only the length of its item gives it away.
    if (size >= 40) {
        mem_put_u16(t.data(), 40);
        mem_put_u32(t.data() + 6, 0xDEADBEEF);   // an address of another run
        mem_put_u32(t.data() + 10, static_cast<uint32_t>(interval));
        mem_put_u16(t.data() + 18, EXTASK_EVENT_MASK);
        mem_put_u32(t.data() + 20, 1);
        mem_put_u32(t.data() + 28, static_cast<uint32_t>(kind));
        mem_put_u32(t.data() + 32, static_cast<uint32_t>(a));
        mem_put_u32(t.data() + 36, static_cast<uint32_t>(b));
    }
    return t;
}

std::vector<uint8_t> state_of(uint16_t record) {
    std::vector<uint8_t> s(2);
    mem_put_u16(s.data(), record);
    return s;
}

// Kinds 6 and -1 are dropped while 5 is kept, and a repeated task keeps the first one's interval,
// 300 rather than 999. The interval itself is not checked: -5 comes back as saved.
TEST_F(Tasks, RestoringSkipsWhatNoRunCouldHaveSaved) {
    uint16_t record = put_record(taglist({
        {1, task_bytes(1, 7, 1, 300)},
        {2, task_bytes(6, 7, 1, 300)},          // no such kind
        {3, task_bytes(-1, 7, 1, 300)},
        {4, task_bytes(1, 7, 1, 999)},          // the same task again
        {5, task_bytes(2, 7, 1, 1, 39)},        // another size
        {6, task_bytes(2, 7, 1, 1, 42)},
        {7, task_bytes(5, 0, 0, -5)},
    }));
    send(extask_state, EXOP_CLOSE);
    ASSERT_EQ(restore_with(extask_state, state_of(record)), 0);
    EXPECT_EQ(runtime_tasks(), (std::vector<Seen>{{1, 7, 1, 0, 300}, {5, 0, 0, 0, -5}}));
    pass(300);
    // Kind 5 has no handler set here, so the single call is the video task's.
    EXPECT_EQ(g_calls.size(), 1u) << "the callback is this run's own";
}

TEST_F(Tasks, ADamagedStateIsRefusedWithoutTasksLeft) {
    std::vector<uint8_t> runs_past = taglist({{1, task_bytes(1, 7, 1, 300)}, {2, task_bytes(1, 8, 1, 300)}});
    // Overwrites the size of the second item, which starts at 44, with 200, more than the record
    // holds. The first item is still sound, yet its task must not stay behind when the list is
    // refused.
    mem_put_u16(runs_past.data() + 44 + 2, 200);
    uint16_t damaged = put_record(runs_past);
    uint16_t empty = put_record({});
    struct Case {
        const char* what;
        std::vector<uint8_t> state;
        int expected;
    } cases[] = {
        {"a list running past its record", state_of(damaged), RM_ERR_DAMAGED},
        {"a missing record", state_of(60000), RM_ERR_NO_MEMORY},
        {"record 0", state_of(0), RM_ERR_NO_MEMORY},
        {"a longer state", {2, 0, 0}, EX_ERR_STATE_SIZE},
        {"an empty record", state_of(empty), 0},
    };
    for (const Case& c : cases) {
        // Closing before each case keeps tasks of an earlier one from blurring the check for an
        // empty list.
        send(extask_state, EXOP_CLOSE);
        EXPECT_EQ(restore_with(extask_state, c.state), c.expected) << c.what;
        EXPECT_TRUE(runtime_tasks().empty()) << c.what;
    }
}

}  // namespace
}  // namespace l6test
