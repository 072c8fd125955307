// Countdown clocks and the inactivity time-out: task periods and the
// limits' clamps, the clock's face (end points and golden faces), run-outs
// for a Decision, a Wait-style owner and a response asked first, the
// time-out's first tick, its target called or jumped to, its variables,
// and module 19's saved record.
#include <cmath>

#include "../../flow/display/dispfix.h"
#include "flow/exdecis.h"
#include "flow/exsync.h"
#include "flow/exwind.h"
#include "interact/exclock.h"
#include "platform/sys/clock.h"
#include "script/exeval.h"
#include "script/extask.h"
#include "script/sfsvc.h"
#include "script/svown.h"
#include "shell/mainwnd.h"
#include "shell/task.h"
#include "tests/common/golden.h"

namespace kerntest {
namespace {

constexpr uint16_t kDecide = 2, kTarget = 3, kReturner = 4, kAsk = 5, kResponse = 6;

// The stub installed in SetUp returns this for a real node and 0 for node 0. A test sets it to 0
// to play an inactive response, and SetUp puts it back to 1.
int g_response_answer = 1;
// Message codes the stubbed response service received, in order. Both of these are globals because
// the stub is a lambda without captures.
std::vector<int> g_asked;

// Fixture for clocks and the time-out on a fake clock. Advancing the time does not run any task: a
// test moves the clock, then calls tick() or exclock_timeout_task() itself, so it decides at which
// millisecond each tick happens and can read the task's answer.
class Exclock : public DisplayWorld {
protected:
    pf::HWND window = 0;
    void SetUp() override {
        // The fake time is in place before the base fixture and the tasks are set up, so nothing
        // in the fixture starts from real time.
        pf::clock_use_fake(1000);
        DisplayWorld::SetUp();
        ASSERT_EQ(task_init(), 1);
        ASSERT_EQ(extask_register(), 0);
        ASSERT_EQ(exclock_register(), 0);
        ExkServices k;
        k.has_presentation = [] { return 1; };
        exk_set_services(&k);
        g_response_answer = 1;
        g_asked.clear();
        // A copy of the current services with one entry replaced, so that the other functions keep
        // working when the table is set back.
        SfServices sf = evsf_services();
        sf.exans_send_to_response_type = [](NodeId r, int code, NodeId) {
            g_asked.push_back(code);
            return r ? g_response_answer : 0;
        };
        evsf_set_services(&sf);
        // The presentation's area, which drawing is cut to.
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "ClockOwner";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "ClockOwner", "c", pf::WS_POPUP, 0, 0, 400, 300, 0, 0, 0, nullptr);
        scr_set_window(window);
    }
    // The window, the running state and the time-out are given up while the clock module is still
    // registered. Its handlers and hooks go after that, and the real clock comes back last, once
    // all tasks are freed.
    void TearDown() override {
        scr_clear_window();
        pf::DestroyWindow(window);
        ex_close_state();
        exclock_stop_timeout();
        exclock_unregister();
        main_set_dispatch_hooks(nullptr);
        // The unset hook's answer: a type without a handler.
        SfServices sf = evsf_services();
        sf.exans_send_to_response_type = [](NodeId, int, NodeId) { return 1; };
        evsf_set_services(&sf);
        for (int k = 0; k < EXTASK_KIND_COUNT; ++k) extask_set_handler(k, nullptr);
        DisplayWorld::TearDown();
        task_free_all();
        pf::clock_use_real();
    }

    // Root Map 1: Decision 2 with the limit, Calculations 3 and 4 (4 a
    // return-branch target), Interaction 5 with response 6.
    void build(const std::string& limit = "2", bool show = true) {
        // The limit is expression text in seconds: "2" becomes 2000 ms when the Decision starts
        // its clock. 100 and 80 are the centre of the clock's face, not its corner.
        tk::IconTree t = tree();
        tk::TreeIcon& d = tk::tk_add_decision(t, kDecide, 1, {.repeat = 4, .show_clock = show}, "Decide");
        tk::tk_set_time_limit(d, EXDECIS_EXPR_TIME, limit, 100, 80, vars);
        calc(t, 20, kDecide, "n := n + 1");
        calc(t, kTarget, 1, "n := 5");
        tk::TreeIcon& r = calc(t, kReturner, 1, "m := 1");
        // These two settings make Calculation 4 a target that returns; AReturnBranchTargetIsCalled
        // checks that its branch property reads back as 3 before relying on it.
        r.response = 1;
        r.response_part = {0x30};
        t.add(kAsk, kInteraction, 1, 2, "Ask");
        calc(t, kResponse, kAsk, "m := 2");
        start(t);
    }
    static bool has_clock(uint16_t icon) { return exobj_exists(id(icon), EXOBJ_SUB_CLOCK) != 0; }
    // A successful exobj_find leaves the display list locked, so the byte is copied out before the
    // unlock. When nothing is found there is nothing to unlock.
    static uint8_t flags(uint16_t icon) {
        uint8_t* r = exobj_find(id(icon), EXOBJ_SUB_CLOCK);
        if (!r) return 0xFF;
        const uint8_t f = r[EXCLOCK_OFF_FLAGS];
        dml_unlock(list());
        return f;
    }
    // Returns a copy of the clock's stopwatch, taken under the same lock rule as flags(), so the
    // caller holds no pointer into the list. Without a clock the copy is value-initialised.
    static Stopwatch watch(uint16_t icon) {
        Stopwatch sw{};
        uint8_t* r = exobj_find(id(icon), EXOBJ_SUB_CLOCK);
        if (!r) return sw;
        clk_get_stopwatch(r + EXCLOCK_OFF_WATCH, &sw);
        dml_unlock(list());
        return sw;
    }
    // Runs the clock's task once by hand. The answer 1 keeps the task going; 0 ends it, because
    // the clock ran out or was stopped.
    static int tick(uint16_t icon) { return exclock_clock_task(static_cast<int32_t>(id(icon)), 0); }
};

TEST(ExclockRules, PeriodsAndLimits) {
    // The period is the limit divided by 128, rounded down and kept within 1 to 10000 ms. 12800
    // gives 100; 127 gives 0 and is raised to 1; 1279999 gives 9999, while 1280000 is the first
    // limit to reach 10000.
    const struct {
        int32_t limit, period;
    } periods[] = {{0, 1}, {127, 1}, {128, 1}, {12800, 100}, {1280127, 10000}, {1280128, 10000}, {2147483647, 10000}};
    for (const auto& p : periods) EXPECT_EQ(exclock_period(p.limit), p.period) << p.limit;
    EXPECT_EQ(exclock_period(1280000), 10000);
    EXPECT_EQ(exclock_period(1279999), 9999);
    // NaN, negative numbers and minus infinity become 0, and whatever exceeds an int32_t stops at
    // 2147483647, which 2147483.647 seconds reaches exactly. 0.0004 seconds is 0.4 ms and becomes
    // 0.
    const struct {
        double seconds;
        int32_t ms;
    } limits[] = {{std::nan(""), 0}, {-1.0, 0}, {0.0, 0},          {1.5, 1500}, {0.0004, 0},
                  {3e9, 2147483647}, {INFINITY, 2147483647}, {-INFINITY, 0}, {2147483.647, 2147483647}};
    for (const auto& l : limits) EXPECT_EQ(exeval_seconds_to_ms(l.seconds), l.ms) << l.seconds;
}

// The face's end points, from sine and cosine in doubles rounded half away
// from zero: the fixed-point path agrees with them.
TEST(ExclockRules, PieEndPointsFollowTheSweep) {
    // The counter goes in eighths of the limit, despite its name, so 8 is the whole limit.
    for (int quarter = 0; quarter <= 8; ++quarter) {
        const Fixed f = quarter * kFixOne / 8;
        // The factor is about 6.087 radians, a little less than a full turn of 6.283, so the end
        // point at the whole limit does not fall back on the start point. For centre (50, 40) the
        // start is (49, 29); step 0 ends there too, step 2 ends at (60, 39) and step 8 at (47,
        // 29).
        const double a = (static_cast<double>(f) / 65536.0) * (398908.0 / 65536.0);
        pf::POINT s{}, e{};
        exclock_pie_points(f, 50, 40, &s, &e);
        EXPECT_EQ(s.x, 49);
        EXPECT_EQ(s.y, 29);
        EXPECT_EQ(e.x, 50 + static_cast<int>(std::round(11.0 * std::sin(a))) - 1) << quarter;
        EXPECT_EQ(e.y, 40 - static_cast<int>(std::round(11.0 * std::cos(a)))) << quarter;
    }
}

TEST_F(Exclock, ADecisionLimitOfZeroStartsNoClock) {
    // A Decision treats 0 as having no limit at all. exclock_start_clock itself does accept 0, as
    // AZeroLimitRunsOutAtTheFirstTick shows, so the check belongs to the Decision's side.
    build("0");
    EXPECT_EQ(exdecis_start_time_limit(id(kDecide)), 0);
    EXPECT_FALSE(has_clock(kDecide));
}

TEST_F(Exclock, ADecisionRunsOutAndIsLeftByItsLimit) {
    build("2");
    EXPECT_EQ(exdecis_start_time_limit(id(kDecide)), 2000);
    ASSERT_TRUE(has_clock(kDecide));
    EXPECT_TRUE(extask_exists(EXTASK_CLOCK, static_cast<int32_t>(id(kDecide)), 0));
    Rect b{};
    ASSERT_TRUE(exobj_get_bounds(id(kDecide), EXOBJ_SUB_CLOCK, &b));
    // The face is 34 pixels wide, so its corner lies 17 left of and above the centre: (83, 63) for
    // (100, 80).
    EXPECT_EQ(b.left, 100 - 17);
    EXPECT_EQ(b.top, 80 - 17);
    EXPECT_EQ(b.right - b.left, EXCLOCK_SIZE);
    EXPECT_EQ(exclock_remaining(id(kDecide)), 2000);
    EXPECT_EQ(exclock_remaining(id(1)), 2000) << "a child's clock counts for its parent";
    // One millisecond short of the limit the tick must change nothing; the next millisecond makes
    // exactly 2000 and counts as run out.
    pf::clock_advance(1999);
    EXPECT_EQ(tick(kDecide), 1);
    EXPECT_EQ(exbr_get_time_expired(id(kDecide)), 0);
    pf::clock_advance(1);
    EXPECT_EQ(tick(kDecide), 0);
    EXPECT_EQ(exbr_get_time_expired(id(kDecide)), 1);
    EXPECT_EQ(exdecis_leaving_on_time(), id(kDecide));
    EXPECT_TRUE(flags(kDecide) & EXCLOCK_RUN_OUT);
    EXPECT_EQ(exclock_remaining(id(kDecide)), 0);
    // Leaving the Decision erases its clock, and with it the task.
    KernelMessage leave;
    // The message is handed to the Decision's handler directly, so the cleanup is tested without
    // running the flow on to the next icon.
    leave.code = EXK_LEAVE;
    leave.icon = static_cast<int32_t>(id(kDecide));
    exdecis_handler(&leave);
    EXPECT_FALSE(has_clock(kDecide));
    EXPECT_FALSE(extask_exists(EXTASK_CLOCK, static_cast<int32_t>(id(kDecide)), 0));
}

TEST_F(Exclock, AZeroLimitRunsOutAtTheFirstTick) {
    build();
    // The third argument says whether the clock is drawn. The second start below asks for a
    // visible clock of 500 ms, yet the clock stays hidden and still runs out at once, so neither
    // value was taken over.
    ASSERT_EQ(exclock_start_clock(id(kTarget), 0, 0, 0), 1);
    EXPECT_EQ(exclock_start_clock(id(kTarget), 500, 1, 0), 1) << "a second start keeps the first clock";
    EXPECT_FALSE(dobj_flags(exobj_find(id(kTarget), EXOBJ_SUB_CLOCK)) & DOBJ_DRAWS) << "hidden";
    // The exobj_find inside the expectation left the list locked; it has to be released before the
    // tick.
    dml_unlock(list());
    EXPECT_EQ(tick(kTarget), 0);
    EXPECT_TRUE(flags(kTarget) & EXCLOCK_RUN_OUT);
    EXPECT_TRUE(watch(kTarget).stopped);
}

TEST_F(Exclock, AHeldClockCannotRunOutAndAPausedOneStands) {
    build();
    ASSERT_EQ(exclock_start_clock(id(kTarget), 1000, 0, 0), 1);
    exclock_hold(id(kTarget));
    // Five times the limit goes by, and the held clock's task still answers 1 and stays alive.
    pf::clock_advance(5000);
    EXPECT_EQ(tick(kTarget), 1);
    exclock_release(id(kTarget));
    // A fresh 1000 ms, so the time spent on hold does not count in what follows. 400 ms run, the
    // 5000 ms of the pause are left out, and 600 remain; after the resume another 600 complete the
    // limit.
    exclock_restart(id(kTarget), 1000, 0);
    pf::clock_advance(400);
    exclock_pause(id(kTarget));
    pf::clock_advance(5000);
    EXPECT_EQ(tick(kTarget), 1);
    EXPECT_EQ(exclock_remaining(id(kTarget)), 600);
    exclock_resume(id(kTarget));
    pf::clock_advance(600);
    EXPECT_EQ(tick(kTarget), 0);
    // Run out, a restart that keeps the run-out does nothing.
    exclock_restart(id(kTarget), 3000, 1);
    EXPECT_TRUE(watch(kTarget).stopped);
    // With 0 as the last argument the run-out is forgotten: the stopwatch runs again with the full
    // 3000 ms.
    exclock_restart(id(kTarget), 3000, 0);
    EXPECT_FALSE(watch(kTarget).stopped);
    EXPECT_EQ(exclock_remaining(id(kTarget)), 3000);
}

TEST_F(Exclock, AResponseIsAskedBeforeItIsTaken) {
    build();
    // The response refuses. The tick still ends the task, after asking exactly once with code 9,
    // but the flow must not move to the icon.
    g_response_answer = 0;
    ASSERT_EQ(exclock_start_clock(id(kResponse), 100, 0, 1), 1);
    pf::clock_advance(100);
    EXPECT_EQ(tick(kResponse), 0);
    EXPECT_EQ(g_asked, std::vector<int>{9});
    EXPECT_NE(exk_get_last_entered(), id(kResponse)) << "an inactive response is not taken";
    EXPECT_TRUE(watch(kResponse).stopped) << "and its clock stays run out";
    // A second start would keep the clock that has already run out, so it is erased before the
    // response is tried again with a willing answer.
    exobj_erase(id(kResponse), EXOBJ_SUB_CLOCK);
    g_response_answer = 1;
    ASSERT_EQ(exclock_start_clock(id(kResponse), 100, 0, 1), 1);
    pf::clock_advance(100);
    EXPECT_EQ(tick(kResponse), 0);
    EXPECT_EQ(exk_get_last_entered(), id(kResponse)) << "taken: the flow jumps to it";
}

TEST_F(Exclock, InteractionClocksStop) {
    build();
    ASSERT_EQ(exclock_start_clock(id(kResponse), 100, 0, 1), 1);
    // Calculation 3 is a sibling of the Interaction, not its child, so its clock must go on when
    // the Interaction's clocks are stopped.
    ASSERT_EQ(exclock_start_clock(id(kTarget), 100, 0, 0), 1);
    exclock_stop_interaction_clock(id(kAsk));
    EXPECT_TRUE(watch(kResponse).stopped);
    EXPECT_FALSE(watch(kTarget).stopped);
    // No time has passed since the start, so this 0 can only come from the stop and not from the
    // limit of 100 ms. For the same reason the response is never asked.
    EXPECT_EQ(tick(kResponse), 0) << "a stopped clock ends its task";
    EXPECT_TRUE(g_asked.empty());
}

TEST_F(Exclock, TheTimeOutSkipsItsFirstTickThenJumps) {
    build();
    // The time-out runs only when it has both a target and a limit above 0. They may be set in
    // either order; AReturnBranchTargetIsCalled sets the limit first.
    exclock_set_timeout_target(id(kTarget));
    EXPECT_FALSE(exclock_timeout_running());
    exclock_set_timeout_limit(5.0);
    EXPECT_TRUE(exclock_timeout_running());
    EXPECT_TRUE(extask_exists(EXTASK_CLOCK, 1, 1));
    EXPECT_DOUBLE_EQ(exclock_get_timeout_limit(), 5.0);
    // 1.5 of the 5 seconds are gone, so 3.5 remain and this tick comes too early to fire.
    pf::clock_advance(1500);
    EXPECT_DOUBLE_EQ(exclock_get_timeout_remaining(), 3.5);
    EXPECT_EQ(exclock_timeout_task(), 1) << "the first tick is skipped";
    EXPECT_NE(exk_get_last_entered(), id(kTarget));
    // 6500 ms have now passed in all, and the remaining time reads 0 instead of going negative.
    pf::clock_advance(5000);
    EXPECT_DOUBLE_EQ(exclock_get_timeout_remaining(), 0.0);
    EXPECT_EQ(exclock_timeout_task(), 0);
    EXPECT_EQ(exk_get_last_entered(), id(kTarget)) << "jumped to";
    EXPECT_EQ(exk_get_call_depth(), 0);
    // Firing uses the time-out up: target, limit and task are all cleared, so it has to be set
    // anew to fire again.
    EXPECT_EQ(exclock_timeout_settings().target, 0u);
    EXPECT_EQ(exclock_timeout_settings().limit_ms, 0);
    EXPECT_FALSE(exclock_timeout_running());
    EXPECT_FALSE(extask_exists(EXTASK_CLOCK, 1, 1));
}

// A task that first ticks a whole period after the start is on time: only
// a tick before the limit has run is skipped.
TEST_F(Exclock, AFirstTickAtTheLimitFires) {
    build();
    exclock_set_timeout_target(id(kTarget));
    exclock_set_timeout_limit(1.0);
    pf::clock_advance(1000);
    EXPECT_EQ(exclock_timeout_task(), 0);
    EXPECT_EQ(exk_get_last_entered(), id(kTarget));
}

TEST_F(Exclock, AReturnBranchTargetIsCalled) {
    build();
    exclock_set_timeout_limit(1.0);
    exclock_set_timeout_target(id(kReturner));
    ASSERT_EQ(nd_get_prop(id(kReturner), EXCLOCK_PROP_BRANCH), 3u);
    // The fake clock is not advanced in this test. The first tick is skipped for coming before the
    // limit, but the second fires although no time has passed: after the skip the task relies on
    // being called at the right time and does not measure it again.
    EXPECT_EQ(exclock_timeout_task(), 1);
    EXPECT_EQ(exclock_timeout_task(), 0);
    EXPECT_EQ(exk_get_call_depth(), 1) << "called, to return";
    EXPECT_EQ(exk_called_from(id(kReturner)), id(1));
}

TEST_F(Exclock, ActivityRestartsTheTimeOutAndVariablesReadIt) {
    build();
    ScriptValue v;
    // With no limit set the remaining time reads 0.
    EXPECT_EQ(sysvar_owner_read(SVID_TimeOutRemaining, 0, &v), 1);
    EXPECT_DOUBLE_EQ(ev_get_real(&v), 0.0);
    ev_value_set_real(2.5, &v);
    EXPECT_EQ(sysvar_owner_write(SVID_TimeOutLimit, 0, &v), 1);
    EXPECT_FALSE(exclock_timeout_running()) << "no target yet";
    // Until a target exists the time-out does not run, and the remaining time reads as the whole
    // limit.
    EXPECT_DOUBLE_EQ(exclock_get_timeout_remaining(), 2.5);
    exclock_set_timeout_target(id(kTarget));
    ASSERT_TRUE(exclock_timeout_running());
    // 2000 of 2500 ms go by, leaving 0.5 seconds; the button press sent through the main
    // dispatcher brings back the full 2.5. The timer message after it restarts nothing, so one
    // more second leaves 1.5.
    pf::clock_advance(2000);
    pf::MSG m{};
    m.message = pf::WM_LBUTTONDOWN;
    main_dispatch_message(&m);
    EXPECT_DOUBLE_EQ(exclock_get_timeout_remaining(), 2.5) << "the learner acted";
    pf::clock_advance(1000);
    m.message = pf::WM_TIMER;
    main_dispatch_message(&m);
    EXPECT_DOUBLE_EQ(exclock_get_timeout_remaining(), 1.5) << "a timer is no activity";
    EXPECT_EQ(sysvar_owner_read(SVID_TimeOutLimit, 0, &v), 1);
    EXPECT_DOUBLE_EQ(ev_get_real(&v), 2.5);
    // Initialize clears the target, which stops the time-out.
    sysvar_get_setters()->clear_timeout_target();
    EXPECT_FALSE(exclock_timeout_running());
    // TimeRemaining belongs to an icon's own clock and is independent of the time-out just
    // stopped: 4000 ms less 1000 reads as 3.0 seconds.
    ASSERT_EQ(exclock_start_clock(id(kTarget), 4000, 0, 0), 1);
    pf::clock_advance(1000);
    EXPECT_EQ(sysvar_owner_read(SVID_TimeRemaining, id(kTarget), &v), 1);
    EXPECT_DOUBLE_EQ(ev_get_real(&v), 3.0);
}

TEST_F(Exclock, TimeOutGoToSetsOrClearsTheTarget) {
    build();
    // The function is reached through its table entry, the way a script call would find it, so its
    // registration is tested along with its effect.
    const SystemFunctionEntry* e = evsf_entry(EXCLOCK_SF_TIMEOUT_GOTO);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->handler.integer, nullptr);
    ScriptValue arg;
    ev_value_set_int(static_cast<int32_t>(id(kTarget)), &arg);
    EXPECT_EQ(e->handler.integer(1, &arg), 0);
    EXPECT_EQ(exclock_timeout_settings().target, id(kTarget));
    ev_value_set_int(0x7777, &arg);
    e->handler.integer(1, &arg);
    EXPECT_EQ(exclock_timeout_settings().target, 0u) << "no icon of the piece";
    // Repeating the call with no target set must leave it cleared.
    e->handler.integer(1, &arg);
    EXPECT_EQ(exclock_timeout_settings().target, 0u);
}

// Whatever target it is given, the module saves only what it takes back.
TEST_F(Exclock, AnIconOutsideThePieceIsNoTargetSoTheSavedRecordRestores) {
    build();
    // The limit stays set throughout. A record with a limit and no target is valid, so a refused
    // target need not clear the limit for the restore to succeed.
    exclock_set_timeout_limit(5.0);
    exclock_set_timeout_target(id(kTarget));
    ASSERT_EQ(exclock_timeout_settings().target, id(kTarget));
    for (NodeId bad : {NodeId{0x7777}, nd_make_id(1, 0), NodeId{0x80001234u}}) {
        exclock_set_timeout_target(bad);
        EXPECT_EQ(exclock_timeout_settings().target, 0u) << bad;
        uint8_t block[16] = {};
        ModuleStateMessage m;
        m.operation = EXOP_SAVE;
        m.state_size = 16;
        m.state = block;
        ASSERT_EQ(exclock_state(&m), 0);
        m.operation = EXOP_RESTORE;
        EXPECT_EQ(exclock_state(&m), 0) << bad;
        // A valid target is put back so that the next bad id has something to clear; otherwise the
        // expectation would hold without the call doing anything.
        exclock_set_timeout_target(id(kTarget));
    }
}

TEST_F(Exclock, RestoredTimeOutRecordsAreChecked) {
    build();
    // A record is accepted only if its size is 16, its target is 0 or an icon of the piece, and
    // its limit is not negative (0xFFFFFFFF is -1 as an int32_t). The last two words must be equal
    // and either 0 or 1: 1 with 1 passes, while 1 with 0 and 2 with 2 are refused.
    const struct {
        int16_t size;
        uint32_t target, limit, a, b;
        int answer;
    } cases[] = {
        {16, 0, 0, 0, 0, 0},
        {16, 0, 5000, 1, 1, 0},
        {16, 0, 0, 0, 0, 0},
        {15, 0, 0, 0, 0, EX_ERR_STATE_SIZE},
        {16, 0x7777, 1000, 0, 0, EX_ERR_STATE_SIZE},
        {16, 0, 0xFFFFFFFF, 0, 0, EX_ERR_STATE_SIZE},
        {16, 0, 1000, 1, 0, EX_ERR_STATE_SIZE},
        {16, 0, 1000, 2, 2, EX_ERR_STATE_SIZE},
    };
    for (const auto& c : cases) {
        uint8_t block[16];
        // Four 32-bit words fill the 16 bytes: the target at 0, the limit at 4, and the two flag
        // words at 8 and 12.
        mem_put_u32(block, c.target);
        mem_put_u32(block + 4, c.limit);
        mem_put_u32(block + 8, c.a);
        mem_put_u32(block + 12, c.b);
        ModuleStateMessage m;
        m.operation = EXOP_RESTORE;
        m.state_size = c.size;
        m.state = block;
        EXPECT_EQ(exclock_state(&m), c.answer) << c.target << " " << c.limit << " " << c.a;
    }
    // A good record saves back as it came.
    uint8_t block[16];
    mem_put_u32(block, id(kTarget));
    mem_put_u32(block + 4, 7000);
    mem_put_u32(block + 8, 0);
    mem_put_u32(block + 12, 0);
    ModuleStateMessage m;
    m.operation = EXOP_RESTORE;
    m.state_size = 16;
    m.state = block;
    ASSERT_EQ(exclock_state(&m), 0);
    // Zeroed first, so the target and the limit of 7000 can match only if the save really wrote
    // them.
    uint8_t out[16] = {};
    m.operation = EXOP_SAVE;
    m.state = out;
    ASSERT_EQ(exclock_state(&m), 0);
    EXPECT_EQ(0, std::memcmp(block, out, 16));
}

// The faces at no time gone, half the limit and past it, drawn by the
// clock's own handler into a white 34 x 34 area.
TEST_F(Exclock, GoldenFaces) {
    build();
    ASSERT_EQ(exclock_start_clock(id(kTarget), 1000, 1, 0), 1);
    const struct {
        uint32_t advance;
        const char* golden;
    } faces[] = {{0, "face_0.png"}, {500, "face_half.png"}, {700, "face_past.png"}};
    for (const auto& f : faces) {
        // The advances add up: the faces are drawn at 0, 500 and 1200 ms of a 1000 ms limit. No
        // tick runs in between, so the last face shows the time gone and not the work of the
        // clock's task.
        pf::clock_advance(f.advance);
        uint8_t* r = exobj_find(id(kTarget), EXOBJ_SUB_CLOCK);
        ASSERT_NE(r, nullptr);
        const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        // Drawn at the origin: the bounds moved to (0, 0) for the shot.
        const Rect at{0, 0, EXCLOCK_SIZE, EXCLOCK_SIZE};
        // Both the bounds and the draw region are moved, since the face has to land in a bitmap of
        // its own size. The record sits in the live list, so the old bounds and an empty region go
        // back before the unlock.
        dobj_put_rect(r, DOBJ_OFF_BOUNDS, at);
        mem_put_u16(r + DOBJ_OFF_DRAW, rl_add_rect(0, at));
        pf::HDC dc = pf::CreateCompatibleDC(0);
        pf::HBITMAP bm = pf::CreateBitmap(EXCLOCK_SIZE, EXCLOCK_SIZE, 1, 32, nullptr);
        pf::HGDIOBJ old = pf::SelectObject(dc, bm);
        pf::HBRUSH white = pf::CreateSolidBrush(pf::RGB(255, 255, 255));
        pf::FillRect(dc, &at, white);
        pf::DeleteObject(white);
        DisplayMessage m;
        m.dc = dc;
        m.word = DOBJ_LEVEL2;
        // Code 0 is the request to draw, made directly to the handler with a memory device context
        // and the level in the message word.
        exclock_proc(r, 0, &m);
        mem_put_u16(r + DOBJ_OFF_DRAW, 0);
        dobj_put_rect(r, DOBJ_OFF_BOUNDS, b);
        dml_unlock(list());
        pf::Surface got(EXCLOCK_SIZE, EXCLOCK_SIZE);
        for (int y = 0; y < EXCLOCK_SIZE; ++y)
            for (int x = 0; x < EXCLOCK_SIZE; ++x) {
                const pf::COLORREF c = pf::GetPixel(dc, x, y);
                // A COLORREF keeps red in its lowest byte, while the surface wants alpha, red,
                // green and blue from the top down, so the channels are reordered and the alpha
                // made opaque.
                got.set(x, y, 0xFF000000u | (pf::GetRValue(c) << 16) | (pf::GetGValue(c) << 8) | pf::GetBValue(c));
            }
        golden::check(got, std::string(L6_TEST_DATA) + "/" + f.golden, L6_BIN_DIR);
        // By the rules: the face's centre (17, 17); a point just left of
        // twelve o'clock and one at nine o'clock inside the face.
        const pf::COLORREF left_of_twelve = pf::GetPixel(dc, 15, 10), nine = pf::GetPixel(dc, 10, 17),
                           three = pf::GetPixel(dc, 24, 17);
        if (f.advance == 0) {
            EXPECT_EQ(nine, pf::RGB(0, 0, 0)) << "no time gone: a dark face";
            EXPECT_EQ(three, pf::RGB(0, 0, 0));
        } else if (f.advance == 500) {
            // The hand sweeps clockwise from twelve, so at half the limit the right side is white
            // and the left side is still dark.
            EXPECT_EQ(three, pf::RGB(255, 255, 255)) << "the first half swept white";
            EXPECT_EQ(nine, pf::RGB(0, 0, 0)) << "the second half still dark";
        } else {
            EXPECT_EQ(nine, pf::RGB(255, 255, 255)) << "past the limit: all white";
            EXPECT_EQ(three, pf::RGB(255, 255, 255));
            EXPECT_EQ(pf::GetPixel(dc, 17, 10), pf::RGB(0, 0, 0)) << "the hand at twelve";
            EXPECT_EQ(left_of_twelve, pf::RGB(255, 255, 255));
        }
        // The bitmap is selected out of the device context first, because GDI does not delete a
        // bitmap that is still selected.
        pf::SelectObject(dc, old);
        pf::DeleteObject(bm);
        pf::DeleteDC(dc);
    }
}

// The start and the tick are the same as for a response of the Interaction, but the parent here is
// a Sound icon. The run-out therefore goes to the media synchronisation, which enters the child
// without asking a response type.
TEST_F(Exclock, AChildSynchronisedToASoundIsEnteredWhenItsClockRunsOut) {
    tk::IconTree t = tree();
    t.add(40, ICON_SOUND, 1, 2, "Song");
    tk::TreeIcon& c = calc(t, 41, 40, "n := 9");
    c.response = 1;
    c.response_part = {0x10};   // entered at a time
    start(t);
    // Cleared after the start, so the list holds only what the tick itself asks.
    g_asked.clear();
    ASSERT_EQ(exclock_start_clock(id(41), 100, 0, 1), 1);
    pf::clock_advance(100);
    EXPECT_EQ(tick(41), 0);
    EXPECT_TRUE(g_asked.empty()) << "no response type is asked";
    EXPECT_EQ(exk_get_current_icon(), id(41)) << "the media synchronisation entered it";
}

}  // namespace
}  // namespace kerntest
