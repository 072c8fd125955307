// SyncPoint and SyncWait on the fake clock, with the nested pump, the idle
// pass and the blocking wait replaced by doubles: the wait ends at its
// time, after an awaited event, on a close, an icon change, the quit flag
// or a dead host, and a SyncWait inside a SyncWait answers at once.
#include <algorithm>

#include "flow/sfsync.h"
#include "platform/sys/clock.h"
#include "store/experm.h"
#include "tests/flow/kernel/kernfix.h"

namespace kerntest {
namespace {

constexpr int kSyncPoint = 31120, kSyncWait = 31121;

// What the doubles saw and how they answer.
struct SyncDoubles {
    int pumps = 0;
    int pump_answer = 0;            // 0 nothing, 1 a message, 2 a close
    std::vector<int> states;        // the kernel state at each pump
    std::vector<uint32_t> waits;    // each wait's time-out
    int quit_after = -1;            // the quit flag rises after this many pumps
    int host_dies_after = -1;
    int change_icon_after = -1;
    bool nested_call = false;       // a SyncWait from inside the pump
    int32_t nested_answer = -1;
    bool event_on_infinite = false; // an infinite wait brings the awaited event
    uint32_t step = 0xFFFFFFFFu;    // the most one wait moves the clock
};
SyncDoubles& dbl() {
    static SyncDoubles d;
    return d;
}

int32_t call_int(int id, std::vector<ScriptValue> args) {
    ScriptValue result;
    ev_value_clear(&result);
    evsf_call(0, id, static_cast<int>(args.size()), args.data(), &result);
    return ev_get_int(&result);
}

ScriptValue real(double d) {
    ScriptValue v;
    ev_value_set_real(d, &v);
    return v;
}
ScriptValue integer(int32_t i) {
    ScriptValue v;
    ev_value_set_int(i, &v);
    return v;
}

int pump_double() {
    SyncDoubles& d = dbl();
    ++d.pumps;
    d.states.push_back(exk_get_state());
    if (d.pumps == d.change_icon_after) exk_enter_child(exk_get_current_icon(), id(2), 0);
    if (d.nested_call && d.pumps == 1) d.nested_answer = call_int(kSyncWait, {real(5)});
    return d.pump_answer;
}
int idle_double(uint16_t) { return 1; }
void wait_double(uint32_t ms) {
    dbl().waits.push_back(ms);
    if (ms == pf::INFINITE) {
        if (dbl().event_on_infinite) experm_sync_event(experm_get_record().awaited_kind, 0, exk_get_current_icon());
        return;
    }
    pf::clock_advance(std::min(ms, dbl().step));
}
int quit_double() { return dbl().quit_after >= 0 && dbl().pumps >= dbl().quit_after ? 1 : 0; }
int alive_double() { return dbl().host_dies_after >= 0 && dbl().pumps >= dbl().host_dies_after ? 0 : 1; }

class SfSync : public KernelTest {
protected:
    uint32_t t0 = 0;

    void SetUp() override {
        KernelTest::SetUp();
        sfsync_install();
        dbl() = SyncDoubles{};
        SfSyncHost h;
        h.pump_one = pump_double;
        h.idle_pass = idle_double;
        h.wait = wait_double;
        h.quit_flag = quit_double;
        h.host_alive = alive_double;
        sfsync_set_host(&h);
        tk::IconTree t = tree();
        calc(t, 2, 1, "n := 1");
        start(t);
        experm_restart_sync_clock();
        exk_set_state(EXK_ST_ENTERED);
        t0 = pf::GetTickCount();
    }
    void TearDown() override {
        sfsync_set_host(nullptr);
        KernelTest::TearDown();
    }
};

// The wait blocks until the sync time; the kernel is in its SyncWait
// state meanwhile and back in state 4 after.
TEST_F(SfSync, WaitEndsAtItsTime) {
    EXPECT_EQ(call_int(kSyncWait, {real(2)}), 0);
    EXPECT_EQ(pf::GetTickCount() - t0, 2000u);
    EXPECT_EQ(dbl().waits, (std::vector<uint32_t>{2000}));
    EXPECT_EQ(dbl().states, (std::vector<int>{EXK_ST_SYNC_WAIT}));
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTERED);
    EXPECT_EQ(sfsync_waiting(), 0);
}

// While a message comes each pass, the wait does not block.
TEST_F(SfSync, BusyQueueIsServedWithoutBlocking) {
    dbl().pump_answer = 1;
    dbl().quit_after = 3;
    EXPECT_EQ(call_int(kSyncWait, {real(2)}), 0);
    EXPECT_TRUE(dbl().waits.empty());
    EXPECT_EQ(dbl().pumps, 3);
}

// An awaited event holds the clock: the wait blocks with no time-out
// until the event comes, then counts the time from it.
TEST_F(SfSync, AwaitedEventFirst) {
    EXPECT_EQ(call_int(kSyncPoint, {}), 0);
    EXPECT_EQ(experm_get_record().awaited_kind, 1u);
    dbl().event_on_infinite = true;
    EXPECT_EQ(call_int(kSyncWait, {real(1)}), 0);
    EXPECT_EQ(dbl().waits, (std::vector<uint32_t>{pf::INFINITE, 1000}));
    EXPECT_EQ(pf::GetTickCount() - t0, 1000u);
}

struct Ender {
    const char* what;
    int pump_answer, quit_after, dies_after, change_after;
    int pumps;   // pumps made before the wait ended
};

TEST_F(SfSync, EndsBeforeItsTime) {
    const Ender enders[] = {
        {"close command", 2, -1, -1, -1, 1},
        {"quit flag", 0, 2, -1, -1, 2},
        {"dead host", 0, -1, 1, -1, 1},
        {"icon change", 0, -1, -1, 1, 1},
    };
    for (const Ender& e : enders) {
        SCOPED_TRACE(e.what);
        dbl() = SyncDoubles{};
        dbl().pump_answer = e.pump_answer;
        dbl().quit_after = e.quit_after;
        dbl().host_dies_after = e.dies_after;
        dbl().change_icon_after = e.change_after;
        dbl().step = 10;
        exk_reset_to_root();
        exk_set_state(EXK_ST_ENTERED);
        experm_restart_sync_clock();
        uint32_t before = pf::GetTickCount();
        EXPECT_EQ(call_int(kSyncWait, {real(100)}), 0);
        EXPECT_EQ(dbl().pumps, e.pumps);
        EXPECT_LT(pf::GetTickCount() - before, 100000u);
        EXPECT_EQ(sfsync_waiting(), 0);
    }
}

// An expression run from the nested pump that calls SyncWait gets 0 at
// once; the outer wait goes on to its time.
TEST_F(SfSync, NestedWaitAnswersAtOnce) {
    dbl().nested_call = true;
    EXPECT_EQ(call_int(kSyncWait, {real(2)}), 0);
    EXPECT_EQ(dbl().nested_answer, 0);
    EXPECT_EQ(dbl().waits, (std::vector<uint32_t>{2000}));
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTERED);
}

// SyncPoint's kinds at a Map (not an Interaction): none 1, 1 gives 2, 2
// gives 2, others 1; the target is the kernel's icon.
TEST_F(SfSync, SyncPointKinds) {
    struct Kind {
        std::vector<ScriptValue> args;
        uint32_t kind;
    } kinds[] = {{{}, 1}, {{integer(1)}, 2}, {{integer(2)}, 2}, {{integer(9)}, 1}};
    for (Kind& k : kinds) {
        EXPECT_EQ(call_int(kSyncPoint, k.args), 0);
        EXPECT_EQ(experm_get_record().awaited_kind, k.kind);
        EXPECT_EQ(experm_get_record().awaited_target, exk_get_current_icon());
    }
}

}  // namespace
}  // namespace kerntest
