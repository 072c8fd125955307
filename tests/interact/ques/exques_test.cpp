// The Interaction executor over a running piece: what each branch kind
// does once the response's flow has finished, which takes count a try,
// when the flow waits, the exit branch stopping the clock before the
// response runs, and a perpetual response that returns to where it was
// called from, also while the flow waits in a Wait icon.
#include "quesfix.h"
#include "platform/sys/clock.h"
#include "script/svid.h"
#include "testkit/waitpiece.h"

namespace questest {
namespace exques_t {

constexpr uint16_t kQuiz = 2, kFirst = 3, kSecond = 4, kAfter = 9;
constexpr uint8_t kKeyPress = 6;

class Exques : public QuesWorld {
protected:
    // Root Map 1: Interaction 2 with the responses `add` makes, then
    // Calculation 9 (m := m + 10), which runs once the flow leaves it.
    template <typename Add>
    void build(Add add) {
        tk::IconTree t = tree();
        t.add(kQuiz, kInteraction, 1, 2, "Quiz");
        add(t);
        calc(t, kAfter, 1, "m := m + 10");
        open(t);
        run();
    }
    void reset() {
        ex_close_state();
        close_piece();
    }
};

TEST_F(Exques, EachBranchKindDecidesWhetherTheFlowWaitsAgain) {
    struct Case {
        int branch;
        bool waits_again;
    };
    // Without a further match a continue branch tries again.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.branch);
        build([&](tk::IconTree& t) {
            response(t, kFirst, kQuiz, kKeyPress, tk::ResponseSettings{false, c.branch, 1}, "n := n + 1");
        });
        ASSERT_TRUE(waiting_in(kQuiz));
        EXPECT_EQ(exques_take_response(id(kFirst), 1), 1);
        run();
        EXPECT_EQ(var(1), 1) << "the response ran once";
        EXPECT_EQ(waiting_in(kQuiz), c.waits_again);
        EXPECT_EQ(var(2), c.waits_again ? 0 : 10);
        EXPECT_EQ(exbr_get_current_child(id(kQuiz)), id(kFirst));
        EXPECT_EQ(exdata_get_word2(id(kFirst)) & 0xFF, 1) << "times matched";
        EXPECT_EQ(exdata_get_flags(id(kFirst)) & EXQUES_NOT_TAKEN, 0);
        EXPECT_EQ(exbr_get_response_status(id(kQuiz)), 1);
        reset();
    }
}

TEST_F(Exques, OnlyALearnersTakeCountsATry) {
    build([&](tk::IconTree& t) {
        response(t, kFirst, kQuiz, kKeyPress, tk::ResponseSettings{false, 0}, "n := n + 1");
        response(t, kSecond, kQuiz, kKeyPress, tk::ResponseSettings{false, 0}, "n := n + 1");
    });
    ASSERT_TRUE(waiting_in(kQuiz));
    exques_take_response(id(kFirst), 0);
    run();
    EXPECT_EQ(tries(kQuiz), 0);
    exques_take_response(id(kSecond), 1);
    run();
    exques_take_response(id(kFirst), 1);
    run();
    EXPECT_EQ(tries(kQuiz), 2);
    EXPECT_EQ(var(1), 3);
    EXPECT_EQ(exdata_get_word2(id(kFirst)) & 0xFF, 2);
    EXPECT_TRUE(waiting_in(kQuiz));
}

TEST_F(Exques, TheFlowWaitsOnlyForAResponseThatIsNotPerpetual) {
    struct Case {
        const char* name;
        int responses;   // 0 none, 1 perpetual only, 2 a perpetual and a plain one
        bool waits;
    };
    for (const Case c : {Case{"no responses", 0, false}, Case{"all perpetual", 1, false}, Case{"mixed", 2, true}}) {
        SCOPED_TRACE(c.name);
        build([&](tk::IconTree& t) {
            if (c.responses >= 1) response(t, kFirst, kQuiz, kKeyPress, tk::ResponseSettings{true, 3});
            if (c.responses == 2) response(t, kSecond, kQuiz, kKeyPress, tk::ResponseSettings{false, 1});
        });
        EXPECT_EQ(waiting_in(kQuiz), c.waits);
        EXPECT_EQ(var(2), c.waits ? 0 : 10);
        // A perpetual response stays listed after its interaction was left.
        EXPECT_EQ(exans_is_perpetual_active(id(kFirst)), c.responses >= 1 ? 1 : 0);
        reset();
    }
}

TEST_F(Exques, TheExitBranchStopsTheClockBeforeTheResponseRuns) {
    build([&](tk::IconTree& t) {
        response(t, kFirst, kQuiz, kKeyPress, tk::ResponseSettings{false, 1}, "n := 1");
        response(t, kSecond, kQuiz, kKeyPress, tk::ResponseSettings{false, 0}, "n := 2");
    });
    ASSERT_TRUE(waiting_in(kQuiz));
    // A try-again response leaves the clock running.
    pf::clock_virtual_advance(100);
    exques_take_response(id(kSecond), 1);
    pf::clock_virtual_advance(200);
    run();
    EXPECT_EQ(exbr_get_time_in_icon(id(kQuiz)), 300u);
    // The exit response stops it as it is taken, before its flow runs.
    exques_take_response(id(kFirst), 1);
    pf::clock_virtual_advance(700);
    EXPECT_EQ(exbr_get_time_in_icon(id(kQuiz)), 300u);
    run();
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(var(2), 10);
}

TEST_F(Exques, APerpetualReturnResponseIsCalledAndComesBack) {
    constexpr uint16_t kOther = 5, kPlain = 6;
    tk::IconTree t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Menu");
    response(t, kFirst, kQuiz, kKeyPress, tk::ResponseSettings{true, 3}, "n := n + 1");
    t.add(kOther, kInteraction, 1, 2, "Quiz");
    response(t, kPlain, kOther, kKeyPress, tk::ResponseSettings{false, 1}, "m := 1");
    open(t);
    run();
    ASSERT_TRUE(waiting_in(kOther));
    EXPECT_EQ(exques_take_response(id(kFirst), 1), 1);
    run();
    EXPECT_EQ(var(1), 1);
    EXPECT_TRUE(waiting_in(kOther)) << "the call returned to the waiting interaction";
    EXPECT_EQ(exk_get_call_depth(), 0);
    exques_take_response(id(kPlain), 1);
    run();
    EXPECT_EQ(var(2), 1);
}

// A perpetual menu item chosen while the flow waits in a Wait icon (not
// an Interaction) is called there and the flow comes back to the wait.
TEST_F(Exques, APerpetualReturnResponseChosenDuringAWaitIconRunsAndComesBack) {
    constexpr uint16_t kHold = 5;
    tk::IconTree t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Menu");
    response(t, kFirst, kQuiz, kKeyPress, tk::ResponseSettings{true, 3}, "n := n + 1");
    tk::WaitSettings w;
    w.key = true;
    tk::tk_add_wait(t, kHold, 1, w, "Hold");
    calc(t, kAfter, 1, "m := m + 10");
    open(t);
    run();
    ASSERT_EQ(exk_get_current_icon(), id(kHold));
    ASSERT_EQ(exk_get_state(), EXK_ST_WAIT);
    exques_judge_response_directly(id(kFirst));
    run();
    EXPECT_EQ(var(1), 1) << "the item's response ran";
    EXPECT_EQ(exk_get_current_icon(), id(kHold)) << "back in the Wait icon";
    EXPECT_EQ(exk_get_state(), EXK_ST_WAIT);
    EXPECT_EQ(exk_get_call_depth(), 0);
    EXPECT_EQ(var(2), 0) << "the wait was not ended";
    exques_judge_response_directly(id(kFirst));
    run();
    EXPECT_EQ(var(1), 2) << "chosen a second time";
}

TEST_F(Exques, JudgeStringIsLeftAloneWhenThePieceTurnsItOff) {
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off);
        tk::IconTree t = tree();
        if (off) t.header_words.push_back({41, 0x4000});
        t.add(kQuiz, kInteraction, 1, 2, "Quiz");
        response(t, kFirst, kQuiz, kKeyPress, tk::ResponseSettings{false, 0});
        open(t);
        run();
        ASSERT_TRUE(waiting_in(kQuiz));
        EXPECT_EQ(exques_judge_string_off(id(kQuiz)), off ? 1 : 0);
        exvar_set_text(id(kQuiz), SVID_JudgeString, 0, "typed");
        exvar_set_text(id(kQuiz), SVID_PresetEntry, 0, "preset");
        exques_take_response(id(kFirst), 1);
        run();
        EXPECT_EQ(text_in(kQuiz, SVID_JudgeString), off ? "typed" : "");
        EXPECT_EQ(text_in(kQuiz, SVID_PresetEntry), "");
        reset();
    }
}

}  // namespace exques_t
}  // namespace questest
