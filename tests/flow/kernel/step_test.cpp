// Stepping the flowline: the states an icon goes through, the messages
// its executor gets, and what the step trace records.
#include "kernfix.h"
#include "flow/exidle.h"
#include "flow/exkint.h"
#include "platform/backend/backend.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "shell/wnd.h"

namespace kerntest {
namespace {

class Step : public KernelTest {};

TEST_F(Step, AnEmptyRootIsEnteredLeftAndEndsTheFlow) {
    tk::IconTree t = tree();
    start(t);
    ASSERT_EQ(exk_get_current_icon(), id(1));
    ASSERT_EQ(exk_get_state(), EXK_ST_ENTER);
    EXPECT_EQ(exk_step(), 0);
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTERED);
    EXPECT_EQ(exk_step(), 0);
    EXPECT_EQ(exk_get_state(), EXK_ST_LEAVE);
    EXPECT_EQ(exk_step(), 1);
    EXPECT_EQ(exk_get_state(), EXK_ST_ENDED);
    EXPECT_TRUE(exk_flow_ended());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(exk_step(), 1);
    EXPECT_EQ(trace()[0], "step 1 state 0 icon 00010001 type 6");
    EXPECT_EQ(trace()[1], "step 2 state 4 icon 00010001 type 6");
    EXPECT_EQ(trace()[2], "  msg 0 icon 00010001 arg 00000000 -> 0");
    EXPECT_EQ(trace()[3], "step 3 state 1 icon 00010001 type 6");
}

TEST_F(Step, MapsAndCalculationsRunDepthFirstToTheEnd) {
    tk::IconTree t = tree();
    calc(t, 2, 1, "n := n + 1");
    tk::tk_add_map(t, 3, 1, "Inner");
    calc(t, 4, 3, "n := n * 10");
    calc(t, 5, 3, "n := n + 3");
    calc(t, 6, 1, "m := n + 2");
    start(t);
    run();
    EXPECT_TRUE(exk_flow_ended());
    EXPECT_EQ(var(1), 13);
    EXPECT_EQ(var(2), 15);
    std::vector<std::string> entered;
    for (const std::string& l : lines("step"))
        if (l.find(" state 0 ") != std::string::npos) entered.push_back(l.substr(l.find("icon")));
    EXPECT_EQ(entered, (std::vector<std::string>{"icon 00010001 type 6", "icon 00010002 type 8", "icon 00010003 type 6",
                                                 "icon 00010004 type 8", "icon 00010005 type 8",
                                                 "icon 00010006 type 8"}));
    // Every icon was left once.
    for (uint16_t n = 1; n <= 6; ++n) EXPECT_TRUE(exdata_get_flags(id(n)) & 0x200) << n;
}

int choose_first(KernelMessage* m) {
    exk_enter_child(static_cast<NodeId>(m->icon), nd_get_first_child(static_cast<NodeId>(m->icon)), 0);
    return 0;
}

TEST_F(Step, AContainerAnsweringThreeStopsTheFlow) {
    tk::IconTree t = tree();
    t.add(2, kInteraction, 1, 2, "Ask");
    calc(t, 3, 2, "n := 7");
    calc(t, 4, 1, "m := 1");
    start(t);
    exk_set_executor(kInteraction, recording);
    rec().action[{EXK_NEXT, 2}] = choose_first;
    rec().answer_by_code[EXK_BRANCH_DONE] = 3;
    run();
    EXPECT_EQ(exk_get_state(), EXK_ST_STOPPED);
    EXPECT_EQ(exk_get_current_icon(), id(3));
    EXPECT_EQ(var(1), 7);
    EXPECT_EQ(var(2), 0);
    EXPECT_EQ(rec().seen, (std::vector<std::string>{"0 2 0", "2 2 0", "3 2 3", "12 2 3"}));
    EXPECT_EQ(exk_get_current_interaction(), id(2));
    EXPECT_EQ(exk_step(), 1);   // stopped: nothing to do
    // The key goes to the current icon, a Calculation without an executor.
    EXPECT_EQ(exk_send_key_when_stopped(13), 1);
    EXPECT_EQ(rec().seen.size(), 4u);
    EXPECT_EQ(exk_send_input_to_icon(nullptr, 13), 0);
}

TEST_F(Step, AWaitingIconGetsInputAndEndsItsWait) {
    tk::IconTree t = tree();
    t.add(2, kWait, 1, 2, "Hold");
    calc(t, 3, 1, "n := 1");
    start(t);
    exk_set_executor(kWait, recording);
    rec().action[{EXK_ENTER, 2}] = [](KernelMessage*) {
        exk_set_state(EXK_ST_WAIT);
        return 0;
    };
    run();
    EXPECT_EQ(exk_get_state(), EXK_ST_WAIT);
    EXPECT_FALSE(exk_wants_step());
    EXPECT_EQ(exk_send_input_to_icon(nullptr, 32), 0);
    EXPECT_EQ(rec().seen.back(), "8 2 0");
    EXPECT_EQ(exk_end_wait(id(2)), 1);
    run();
    EXPECT_TRUE(exk_flow_ended());
    EXPECT_EQ(var(1), 1);
}

// The next step works exactly when exk_wants_step says so.
TEST_F(Step, WantsStepMatchesWhatTheStepDoes) {
    tk::IconTree t = tree();
    t.add(2, kDecision, 1, 2, "D");
    t.add(3, kWait, 1, 2, "W");
    start(t);
    exk_set_executor(kDecision, recording);
    exk_set_executor(kWait, recording);
    struct Case {
        uint16_t icon;
        int state;
        bool pending;
        int wants;
    } cases[] = {
        {3, EXK_ST_ENTER, false, 1},      {3, EXK_ST_LEAVE, false, 1},     {3, EXK_ST_WAIT, false, 0},
        {2, EXK_ST_WAIT, false, 1},       {3, EXK_ST_DRAWING, false, 0},   {3, EXK_ST_ENTERED, false, 1},
        {3, EXK_ST_PAUSED, false, 0},     {3, EXK_ST_PAUSE_DONE, false, 1}, {3, EXK_ST_ENDED, false, 0},
        {3, EXK_ST_STOPPED, false, 0},    {3, EXK_ST_SYNC_WAIT, false, 0}, {3, EXK_ST_SOUND_WAIT, false, 0},
        {3, EXK_ST_ENDED, true, 1},
    };
    for (const Case& c : cases) {
        exk_make_current(id(c.icon), c.state);
        if (c.pending) {
            KernelRequest r;
            r.type = EXK_REQ_CALLBACK;
            exk_post_request(&r);
        }
        EXPECT_EQ(exk_wants_step(), c.wants) << c.icon << " " << c.state;
        EXPECT_EQ(exk_step(), c.wants ? 0 : 1) << c.icon << " " << c.state;
    }
}

int g_calls = 0;
void count_call(int32_t data) { g_calls += data; }

TEST_F(Step, ARequestRunsAtTheEndOfTheStepAndALaterOneIsDropped) {
    tk::IconTree t = tree();
    calc(t, 2, 1, "n := 1");
    start(t);
    g_calls = 0;
    KernelRequest first;
    first.type = EXK_REQ_CALLBACK;
    first.callback = count_call;
    first.data = 1;
    KernelRequest second = first;
    second.data = 100;
    EXPECT_EQ(exk_post_request(&first), 1);
    EXPECT_EQ(exk_post_request(&second), 0);
    EXPECT_EQ(exk_step(), 0);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTER);   // the request's step did nothing else
    EXPECT_FALSE(exk_request_pending());
}

TEST_F(Step, TheIconLogKeepsTheLatestHundred) {
    tk::IconTree t = tree();
    start(t);
    exk_set_icon_log_size(250);
    EXPECT_EQ(exk_get_icon_log_size(), 100);
    EXPECT_EQ(exk_get_logged_icon(0), id(1));
    for (uint32_t i = 1; i <= 150; ++i) exk_log_icon(0x10000 + 1000 + i);
    EXPECT_EQ(exk_get_logged_icon(0), 0x10000u + 1150);
    EXPECT_EQ(exk_get_logged_icon(1), 0x10000u + 1149);
    EXPECT_EQ(exk_get_logged_icon(100), 0x10000u + 1050);
    EXPECT_EQ(exk_get_logged_icon(101), 0u);
    EXPECT_EQ(exk_get_logged_icon(0x8000), 0u);
    exk_set_icon_log_size(0);
    EXPECT_EQ(exk_get_logged_icon(0), 0u);
}

TEST_F(Step, APauseNeedsTheInputLayer) {
    tk::IconTree t = tree();
    calc(t, 2, 1, "n := 1");
    start(t);
    // Without the input layer's pause test no pause applies.
    EXPECT_EQ(exk_pause_applies(id(2)), 0);
    ExkServices s;
    s.pause_applies = [](NodeId) { return 1; };
    exk_set_services(&s);
    EXPECT_EQ(exk_pause_applies(id(1)), 0);   // never after the root
    exk_pause_after(id(2));
    EXPECT_EQ(exk_get_state(), EXK_ST_PAUSED);
    EXPECT_EQ(exk_continue_from_pause(0), 1);
    EXPECT_EQ(exk_get_state(), EXK_ST_PAUSE_DONE);
    run();
    EXPECT_TRUE(exk_flow_ended());
}

int g_sound_playing = 0;
std::vector<NodeId> g_sound_queue;

TEST_F(Step, ASoundWaitingForThePreviousOneIsEnteredOnlyWhenReleased) {
    tk::IconTree t = tree();
    t.add(2, 10, 1, 2, "Tune").type_part = {0, 0, 0x08};   // waits for the previous sound
    start(t);
    exk_set_executor(10, recording);
    g_sound_playing = 1;
    g_sound_queue.clear();
    ExkServices s;
    s.sound_playing = [] { return g_sound_playing; };
    s.sound_queue = [](NodeId icon) { g_sound_queue.push_back(icon); };
    exk_set_services(&s);
    run();
    EXPECT_EQ(exk_get_state(), EXK_ST_SOUND_WAIT);
    EXPECT_EQ(exk_get_current_icon(), id(2));
    EXPECT_EQ(g_sound_queue, std::vector<NodeId>{id(2)});
    EXPECT_TRUE(rec().seen.empty());   // no code 0 yet
    EXPECT_EQ(exk_input_allowed(), 1);
    g_sound_playing = 0;
    EXPECT_EQ(exk_end_sound_wait(), 1);
    EXPECT_EQ(exk_end_sound_wait(), 0);
    run();
    EXPECT_TRUE(exk_flow_ended());
    EXPECT_EQ(rec().seen.front(), "0 2 0");
}

}  // namespace
}  // namespace kerntest

namespace kerntest {
namespace {

// A damaged link makes an icon current that the piece does not hold: the
// step reports the icon error once and the flow ends, instead of climbing
// through icon 0 for good.
TEST_F(Step, AMissingCurrentIconReportsOnceAndEndsTheFlow) {
    ASSERT_TRUE(alerts_up());

    tk::IconTree t = tree();
    calc(t, 2, 1, "n := 5");
    t.find(2)->next = 9;   // no icon 9 in the piece
    start(t);
    int steps = run(50);
    EXPECT_LT(steps, 50);
    EXPECT_TRUE(exk_flow_ended());
    EXPECT_EQ(var(1), 5);
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(exk_step(), 1);
    EXPECT_EQ(pf::ui_shown().size(), 1u);

    alerts_down();
}

}  // namespace
}  // namespace kerntest

namespace kerntest {
namespace {

// A damaged link names as an icon's parent one that holds no icons (a
// Calculation): leaving the icon reports the icon error once and ends the
// flow, instead of stopping where nothing waits.
TEST_F(Step, AParentThatHoldsNoIconsReportsOnceAndEndsTheFlow) {
    ASSERT_TRUE(alerts_up());

    tk::IconTree t = tree();
    calc(t, 2, 1, "n := 5");
    calc(t, 3, 1, "n := n + 1");
    calc(t, 4, 1, "n := 100");
    t.find(3)->parent = 2;
    start(t);
    int steps = run(50);
    EXPECT_LT(steps, 50);
    EXPECT_TRUE(exk_flow_ended());
    EXPECT_EQ(var(1), 6) << "the icon ran; nothing after it";
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(exk_step(), 1);
    EXPECT_EQ(pf::ui_shown().size(), 1u);

    alerts_down();
}

}  // namespace
}  // namespace kerntest

namespace kerntest {
namespace {

// A damaged link names as an icon's parent a container that does not list
// it: leaving the icon reports the icon error once and ends the flow,
// instead of going on from that container as if the icons between were
// done.  (One case a test: the error is reported once a run.)
class StepParent : public Step {
public:
    // Root: 2 "n := 5", map 3 of 4 "n := n * 10" and 5 "n := n + 3", 6
    // "m := n + 2"; `icon` names `parent` as its parent.
    void check(uint16_t icon, uint16_t parent, int n, int m) {
        ASSERT_TRUE(alerts_up());
        tk::IconTree t = tree();
        calc(t, 2, 1, "n := 5");
        tk::tk_add_map(t, 3, 1, "Inner");
        calc(t, 4, 3, "n := n * 10");
        calc(t, 5, 3, "n := n + 3");
        calc(t, 6, 1, "m := n + 2");
        t.find(icon)->parent = parent;
        start(t);
        EXPECT_LT(run(50), 50);
        EXPECT_TRUE(exk_flow_ended());
        EXPECT_EQ(var(1), n) << "the flow up to the icon ran";
        EXPECT_EQ(var(2), m) << "nothing after it ran";
        EXPECT_EQ(pf::ui_shown().size(), 1u);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(exk_step(), 1);
        EXPECT_EQ(pf::ui_shown().size(), 1u);
        alerts_down();
    }
};

// The last icon of a map names the root: climbing it would skip icon 6.
TEST_F(StepParent, TheLastIconOfAMapNamingTheRoot) { check(5, 1, 53, 0); }

// The last icon of the root names the map before it: climbing it would
// end the map again.
TEST_F(StepParent, TheLastIconNamingTheMapBeforeIt) { check(6, 3, 53, 55); }

}  // namespace
}  // namespace kerntest
