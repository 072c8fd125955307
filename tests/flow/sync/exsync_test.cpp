// Media synchronisation: the ten-level stack, the children's reactions by
// mode and the condition and clock suspensions around branches and pauses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../trig/trig_fixture.h"
#include "flow/exk.h"
#include "flow/exsync.h"
#include "script/exstate.h"

namespace exsync_test_t {

using namespace l6test;

// The low half of each id is the icon number that adjust_tree gives (0xB is 11, 0xC is 12, 0xD is
// 13), so the constants and the tree have to change together.
constexpr NodeId kSong = 0x1000B, kAtTime = 0x1000C, kOnCondition = 0x1000D;

// The log outlives a single test, so SetUp empties it; a test that wants only the calls of a later
// step clears it again itself.
std::vector<std::string>& clock_log() {
    static std::vector<std::string> log;
    return log;
}

// Logs the icon number without the id's upper half, then the time: child 0x1000C with 2500 ms
// gives "start 12 2500". The answer 1 is fixed, and no real clock runs, so a test has to send an
// expiry itself.
int clock_start(NodeId child, int32_t ms) {
    clock_log().push_back("start " + std::to_string(child & 0xFFFF) + " " + std::to_string(ms));
    return 1;
}
void clock_pause(NodeId child) { clock_log().push_back("pause " + std::to_string(child & 0xFFFF)); }
void clock_resume(NodeId child) { clock_log().push_back("resume " + std::to_string(child & 0xFFFF)); }

class MediaSync : public TrigTest {
protected:
    void SetUp() override {
        TrigTest::SetUp();
        // Passes of the trigger module reach the children through this handler: it turns a
        // condition that became true into an entry of its child.
        extrig_set_handler(EXTRIG_KIND_SYNC, exsync_trigger_handler);
        ExsyncClockHooks h;
        h.start = clock_start;
        h.pause = clock_pause;
        h.resume = clock_resume;
        exsync_set_clock_hooks(&h);
        exsync_reset();
        // Puts the kernel back at the root, so that a later check of the current icon can't be met
        // by an icon an earlier test entered.
        exk_reset_to_root();
        clock_log().clear();
        // The expression is in seconds and the clock hook gets milliseconds, so 2.5 arrives as
        // 2500.
        set_expr(kAtTime, EXSYNC_EXPR_TIME, "2.5");
        // The condition depends on the variable Score alone: setting Score marks it, and the next
        // extrig_run_marked evaluates it.
        live(kOnCondition, EXSYNC_EXPR_CONDITION, "Score > 50", {{EXTRIG_EVENT_VARIABLE, kScore, 0}});
    }

    void TearDown() override {
        exsync_unregister();
        TrigTest::TearDown();
    }

    // A Sound icon holding a child at a time (mode 1) and one on a condition.
    void adjust_tree(tk::IconTree& t) override {
        t.add(11, ICON_SOUND, 1, 2, "Song");
        tk::TreeIcon& a = t.add(12, ICON_CALC, 11, 2, "AtTime");
        a.response = 1;
        // This byte tells the two children apart: 0x10 makes icon 12 wait for a time, while 0x00
        // makes icon 13 wait for its condition.
        a.response_part = {0x10};
        tk::TreeIcon& c = t.add(13, ICON_CALC, 11, 2, "OnCondition");
        c.response = 1;
        c.response_part = {0x00};
    }

    static void send(int code) { exsync_send(kSong, code); }
    // Masks out whatever else the child's word holds, so the tests can compare the three flags
    // with plain equality.
    static uint16_t bits(NodeId child) {
        return exdata_get_word2(child) & (EXSYNC_ARMED | EXSYNC_BRANCH | EXSYNC_PAUSE);
    }
    static bool suspended() {
        return (extrig_get_flags(kOnCondition, EXSYNC_EXPR_CONDITION) & EXTRIG_FLAG_SUSPENDED) != 0;
    }
};

TEST_F(MediaSync, TenLevelsNestAndAFailedEleventhLeavesTheOuterLevelWhole) {
    // Fills and then empties the stack, which leaves depth 0 for the entries counted in the second
    // half.
    for (int i = 0; i < EXSYNC_LEVELS; ++i) ASSERT_EQ(exsync_push(), 1) << i;
    EXPECT_EQ(exsync_push(), 0);
    EXPECT_EQ(exsync_depth(), EXSYNC_LEVELS);
    for (int i = 0; i < EXSYNC_LEVELS; ++i) ASSERT_EQ(exsync_pop(), 1);
    EXPECT_EQ(exsync_pop(), 0) << "an empty stack";

    // Entries of nested media icons: the eleventh has no level, and leaving
    // it pops nothing.
    for (int i = 0; i < EXSYNC_LEVELS; ++i) ASSERT_EQ(exsync_enter_level(), 1);
    // Moves the tenth level's child counter from 0 to 1. The refused entry that follows must not
    // disturb it, which the later call shows by giving the second child.
    EXPECT_EQ(exsync_next_child(kSong), kAtTime);
    EXPECT_EQ(exsync_enter_level(), 0);
    EXPECT_EQ(exsync_entry_has_level(), 0);
    exsync_leave_level();
    EXPECT_EQ(exsync_depth(), EXSYNC_LEVELS);
    EXPECT_EQ(exsync_entry_has_level(), 1);
    EXPECT_EQ(exsync_next_child(kSong), kOnCondition) << "the tenth level's counter went on from 1";
    EXPECT_EQ(exsync_next_child(kSong), 0u) << "past the last child";
    exsync_leave_level();
    EXPECT_EQ(exsync_depth(), EXSYNC_LEVELS - 1);
    EXPECT_EQ(exsync_reset(), 1);
    EXPECT_EQ(exsync_depth(), 0);
}

TEST_F(MediaSync, ChildrenReactByTheirMode) {
    struct Case {
        int code;
        uint16_t time_bits;
        std::vector<std::string> clock;   // calls this code made
        uint16_t condition_bits;
        bool suspended;
    };
    // The rows form one sequence, each starting from the flags the row before left, so they can't
    // be reordered or run alone. Leaving a branch resumes the clock even while the pause flag is
    // set, but the condition is freed only when both flags are gone. Disarming clears the branch
    // and pause flags, keeps the armed one and makes no clock call.
    const Case cases[] = {
        {EXSYNC_ARM, EXSYNC_ARMED, {"start 12 2500"}, EXSYNC_ARMED, false},
        {EXSYNC_BRANCH_START, EXSYNC_ARMED | EXSYNC_BRANCH, {"pause 12"}, EXSYNC_ARMED | EXSYNC_BRANCH, true},
        {EXSYNC_PAUSE_START, EXSYNC_ARMED | EXSYNC_BRANCH | EXSYNC_PAUSE, {"pause 12"},
         EXSYNC_ARMED | EXSYNC_BRANCH | EXSYNC_PAUSE, true},
        // Back from the branch while paused: the clock resumes, the
        // condition stays suspended for the pause.
        {EXSYNC_BRANCH_END, EXSYNC_ARMED | EXSYNC_PAUSE, {"resume 12"}, EXSYNC_ARMED | EXSYNC_PAUSE, true},
        {EXSYNC_PAUSE_END, EXSYNC_ARMED, {"resume 12"}, EXSYNC_ARMED, false},
        {EXSYNC_PAUSE_START, EXSYNC_ARMED | EXSYNC_PAUSE, {"pause 12"}, EXSYNC_ARMED | EXSYNC_PAUSE, true},
        {EXSYNC_DISARM, EXSYNC_ARMED, {}, EXSYNC_ARMED, false},
    };
    for (const Case& c : cases) {
        clock_log().clear();
        send(c.code);
        EXPECT_EQ(bits(kAtTime), c.time_bits) << "code " << c.code;
        EXPECT_EQ(clock_log(), c.clock) << "code " << c.code;
        EXPECT_EQ(bits(kOnCondition), c.condition_bits) << "code " << c.code;
        // Disarming has removed the trigger, so there is no suspended flag left to compare.
        if (c.code != EXSYNC_DISARM) {
            EXPECT_EQ(suspended(), c.suspended) << "code " << c.code;
        }
    }
    EXPECT_EQ(extrig_count_live(), 0) << "disarming removes the condition's trigger";
}

TEST_F(MediaSync, ArmingStoresTheConditionsTruthAndATrueChangeEntersTheChild) {
    send(EXSYNC_ARM);
    ScriptValue v;
    ASSERT_EQ(extrig_get_value(kOnCondition, EXSYNC_EXPR_CONDITION, &v), 1);
    EXPECT_EQ(ev_get_int(&v), 0);
    // 60 > 50 turns the stored 0 into 1, but setting the variable enters nothing by itself; the
    // child is entered by the pass on the next line.
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 60));
    extrig_run_marked();
    EXPECT_EQ(exk_get_current_icon(), kOnCondition);
    EXPECT_EQ(exk_get_state(), EXK_ST_ENTER);
}

TEST_F(MediaSync, AConditionTrueDuringAPauseFiresOnTheFirstPassAfterResuming) {
    send(EXSYNC_ARM);
    send(EXSYNC_PAUSE_START);
    send(EXSYNC_BRANCH_START);
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 60));
    // This pass runs while the condition is held, so the change to 60 must outlast it to fire
    // later.
    extrig_run_marked();
    EXPECT_NE(exk_get_current_icon(), kOnCondition) << "suspended while paused";
    send(EXSYNC_RESUME);
    send(EXSYNC_PAUSE_END);
    EXPECT_NE(exk_get_current_icon(), kOnCondition) << "nothing fires before the pass";
    extrig_run_marked();
    EXPECT_EQ(exk_get_current_icon(), kOnCondition);
}

TEST_F(MediaSync, AConditionThatTurnedFalseDuringAPauseOnlyUpdatesItsValue) {
    // Score is 60 before arming, so the truth stored on arming is 1, and the later 10 is a change
    // from true to false.
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 60));
    extrig_run_marked();
    send(EXSYNC_ARM);
    send(EXSYNC_PAUSE_START);
    send(EXSYNC_BRANCH_START);
    ASSERT_TRUE(exvar_set_int(0, kScore, 0, 10));
    extrig_run_marked();
    send(EXSYNC_RESUME);
    send(EXSYNC_PAUSE_END);
    ScriptValue v;
    ASSERT_EQ(extrig_get_value(kOnCondition, EXSYNC_EXPR_CONDITION, &v), 1);
    EXPECT_EQ(ev_get_int(&v), 0);
    // Comparing with the icon from just before the pass shows that it enters no child at all, not
    // merely that it avoids this one.
    const NodeId before = exk_get_current_icon();
    extrig_run_marked();
    EXPECT_EQ(exk_get_current_icon(), before);
}

TEST_F(MediaSync, ATimeChildPausedByABranchStaysPausedThroughPauseAndResume) {
    send(EXSYNC_ARM);
    send(EXSYNC_BRANCH_START);
    // Drops the start and the branch's own pause, leaving just the calls made by the pause inside
    // the branch.
    clock_log().clear();
    send(EXSYNC_PAUSE_START);
    // Ending a pause resumes the clock only if no branch is running, unlike ending a branch, which
    // resumes it even during a pause.
    send(EXSYNC_PAUSE_END);
    EXPECT_EQ(clock_log(), (std::vector<std::string>{"pause 12"})) << "no resume while the branch runs";
    EXPECT_EQ(bits(kAtTime), EXSYNC_ARMED | EXSYNC_BRANCH);
    send(EXSYNC_BRANCH_END);
    EXPECT_EQ(clock_log().back(), "resume 12");
}

TEST_F(MediaSync, AnExpiredClockEntersTheChildAndClearsItsWord) {
    ExsyncMessage m;
    m.code = EXSYNC_CLOCK_EXPIRED;
    m.parent = kSong;
    // Any nonzero value would do; it lets the check below see that handling the message set the
    // word to 0.
    m.clock_word = 7;
    EXPECT_EQ(exsync_handle(kAtTime, &m), 1);
    EXPECT_EQ(m.clock_word, 0);
    EXPECT_EQ(exk_get_current_icon(), kAtTime);
    EXPECT_EQ(exsync_is_child(kAtTime), 1);
    // The Sound icon holds sync children but is not one itself.
    EXPECT_EQ(exsync_is_child(kSong), 0);
}

}  // namespace exsync_test_t
