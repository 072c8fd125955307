// Judging: which response a learner action answers, in the interaction
// the flow waits in and over the perpetual list; what it keeps for
// continued judging and for incremental text entry; the entry field's
// Enter; and a click on an object a target area takes, which drags it.
#include <gtest/gtest.h>

#include "interact/exclick.h"
#include "script/exstate.h"
#include "judgefix.h"

namespace judgetest {
namespace exjudge_t {

constexpr uint16_t kAsk = 2;

class Exjudge : public JudgeWorld {};

// Every response type against every action kind: which handler tests it,
// and as what.  Response n + 1 has type n; none matches.
TEST_F(Exjudge, ActionKindsMapOntoResponseTypes) {
    tk::IconTree t = tree();
    interaction(t, kAsk);
    for (uint8_t type = 2; type <= 12; ++type) response(t, static_cast<uint16_t>(type + 1), kAsk, type);
    wait_in(t, kAsk);
    exvar_set_entry_text(id(kAsk), "blue");
    const struct {
        int kind;
        const char* tested;   // "response:type tested as"
    } cases[] = {
        // Typed text tests click areas, keys, buttons and hot objects by their key texts.
        {JUDGE_TEXT, "3:2 4:6 7:6 8:6 9:8 11:10 12:6"},
        // A key tests a text entry against the entry text.
        {JUDGE_KEY, "3:2 4:6 7:6 8:6 9:8 11:10 12:6"},
        {JUDGE_CLICK, "4:3 9:8 11:10 12:11"},
        {JUDGE_DROP, "5:4 9:8 11:10"},
        {JUDGE_MENU, "6:5 9:8 11:10"},
        {JUDGE_BUTTON, "8:7 9:8 11:10"},
        // A conditional is not a tries limit.
        {JUDGE_TRIES, "11:10"},
        {JUDGE_EVENT, "9:8 11:10 13:12"},
        // Kinds no source makes meet only conditionals and tries limits.
        {0, "9:8 11:10"},
        {1, "9:8 11:10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        fakes().tests.clear();
        EXPECT_EQ(judge(action(c.kind)).response, 0u);
        EXPECT_EQ(tested(), c.tested);
        // Text and keys are judged with the entry text lent to the tests.
        const std::string lent = c.kind == JUDGE_TEXT || c.kind == JUDGE_KEY ? "blue" : "";
        for (const MatchTest& test : fakes().tests) EXPECT_EQ(test.text, lent) << test.response;
    }
}

struct Resp {
    uint8_t type;
    uint8_t byte0;   // perpetual, status, branch
    int answer;      // the handler's answer
    bool lists_object = false;
};

// The interactions and what an action there answers.
TEST_F(Exjudge, EdgeCases) {
    constexpr uint16_t kObject = 90;
    const struct {
        const char* name;
        std::vector<Resp> responses;
        int kind;
        int chosen;     // kinds 5 and 7: the response chosen (index)
        int expected;   // index, -1 none
        int then;       // continued judging after the answer: index, -1 none
    } cases[] = {
        {"a button after a true conditional takes the conditional",
         {{RESP_CONDITIONAL, 0, 1}, {RESP_BUTTON, 0, 1}}, JUDGE_BUTTON, 1, 0, -1},
        {"a click that matches nothing takes nothing, a true conditional or not",
         {{RESP_CONDITIONAL, 0, 1}, {RESP_CLICK_AREA, 0, 0}}, JUDGE_CLICK, -1, -1, -1},
        {"Enter with a true conditional before the text responses takes the conditional",
         {{RESP_CONDITIONAL, 0, 1}, {RESP_TEXT, 0, 1}, {RESP_TEXT, 0, 1}}, JUDGE_TEXT, -1, 0, -1},
        {"the first judging shows one try", {{RESP_TEXT, 0, 1}}, JUDGE_TEXT, -1, 0, -1},
        {"a continue branch, then the next match without a new action",
         {{RESP_TEXT, kBranchContinue, 1}, {RESP_CLICK_AREA, 0, 0}, {RESP_TEXT, 0, 1}}, JUDGE_TEXT, -1, 0, 2},
        {"a click on an object a target area takes matches nothing",
         {{RESP_TARGET_AREA, 0, 1, true}, {RESP_CLICK_AREA, 0, 1}}, JUDGE_CLICK, -1, -1, -1},
    };
    // One interaction per case, each after the other on the flowline.
    tk::IconTree t = tree();
    uint16_t n = 10;
    std::vector<uint16_t> asks;
    std::vector<std::vector<uint16_t>> numbers;
    for (const auto& c : cases) {
        asks.push_back(n);
        interaction(t, n);
        std::vector<uint16_t> rs;
        for (const Resp& r : c.responses) {
            tk::TreeIcon& icon = response(t, static_cast<uint16_t>(++n), asks.back(), r.type, r.byte0);
            if (r.lists_object) listed(icon, 39, {{kObject, 0}});
            fakes().answers[n] = r.answer;
            rs.push_back(n);
        }
        numbers.push_back(rs);
        n = static_cast<uint16_t>(n + 10 - n % 10);
    }
    t.add(kObject, kDisplay, 1, 2, "Ball");
    for (uint16_t a : asks) rec().action[{EXK_START, a}] = [](KernelMessage*) {
        exk_set_state(EXK_ST_WAIT);
        return 0;
    };
    start(t);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        if (i > 0) exk_jump_to_icon(id(asks[i]), 0);
        run();
        ASSERT_EQ(exk_get_current_icon(), id(asks[i]));
        ASSERT_EQ(exk_get_state(), EXK_ST_WAIT);
        fakes().tests.clear();
        JudgeRecord r = action(c.kind);
        if (c.chosen >= 0) r.response = id(numbers[i][static_cast<size_t>(c.chosen)]);
        r.object = id(kObject);
        const JudgeMatch m = judge(r);
        EXPECT_EQ(number(m.response), c.expected < 0 ? 0 : numbers[i][static_cast<size_t>(c.expected)]);
        EXPECT_EQ(m.pressed, 0u);
        // Tries is 0 before the first try: the tests see 1, except for
        // the types that never look at it.
        for (const MatchTest& test : fakes().tests) {
            if (test.kind != RESP_CLICK_AREA && test.kind != RESP_KEY && test.kind != RESP_HOT_OBJECT) {
                EXPECT_EQ(test.tries, 1) << test.response;
            }
        }
        EXPECT_EQ(exbr_get_counter(id(asks[i])), 0);
        if (c.expected < 0) continue;
        fakes().tests.clear();
        const NodeId next = exjudge_continue(id(asks[i]), m.response);
        EXPECT_EQ(number(next), c.then < 0 ? 0 : numbers[i][static_cast<size_t>(c.then)]);
        // Continued judging shows no further try.
        for (const MatchTest& test : fakes().tests) EXPECT_EQ(test.tries, 0) << test.response;
    }
}

// Tries counts the try being judged in active-if conditions too, and is
// put back after each test.
TEST_F(Exjudge, TriesShowsTheTryBeingJudged) {
    tk::IconTree t = tree();
    interaction(t, kAsk);
    expression(response(t, 3, kAsk, RESP_TEXT), 1008, "Tries = 1");
    fakes().answers[3] = 1;
    wait_in(t, kAsk);
    EXPECT_EQ(number(judge(action(JUDGE_TEXT)).response), 3) << "the first try: Tries = 1 holds";
    ASSERT_EQ(fakes().tests.size(), 1u);
    EXPECT_EQ(fakes().tests[0].tries, 1);
    EXPECT_EQ(exbr_get_counter(id(kAsk)), 0);
    exbr_set_counter(id(kAsk), 1);
    EXPECT_EQ(judge(action(JUDGE_TEXT)).response, 0u) << "the second try: Tries = 2";
    EXPECT_EQ(fakes().tests.back().tries, 2);
    EXPECT_EQ(exbr_get_counter(id(kAsk)), 1);
}

// A button answers its own click even while its condition is false;
// other types need it to hold.
TEST_F(Exjudge, OnlyButtonsIgnoreTheirCondition) {
    tk::IconTree t = tree();
    interaction(t, kAsk);
    expression(response(t, 3, kAsk, RESP_MENU), 1008, "0");
    expression(response(t, 4, kAsk, RESP_BUTTON), 1008, "0");
    fakes().answers = {{3, 1}, {4, 1}};
    wait_in(t, kAsk);
    JudgeRecord menu = action(JUDGE_MENU);
    menu.response = id(3);
    EXPECT_EQ(judge(menu).response, 0u);
    JudgeRecord button = action(JUDGE_BUTTON);
    button.response = id(4);
    EXPECT_EQ(number(judge(button).response), 4);
}

// Among matches: deferred ones wait for a plain match (other actions) or
// end the walk (typed text); a perpetual conditional answers only typed
// text; the pressed look goes with a click area's own answer.
TEST_F(Exjudge, ChoosingAmongMatches) {
    tk::IconTree t = tree();
    interaction(t, kAsk);
    response(t, 3, kAsk, RESP_CONDITIONAL, kPerpetual);
    response(t, 4, kAsk, RESP_TEXT);
    response(t, 5, kAsk, RESP_KEY);
    response(t, 6, kAsk, RESP_CLICK_AREA, 0, kPressedLook);
    wait_in(t, kAsk);
    fakes().answers = {{3, 1}, {4, 1}, {5, 1}, {6, 1}};
    EXPECT_EQ(number(judge(action(JUDGE_TEXT)).response), 3) << "typed text takes the perpetual conditional";
    JudgeMatch key = judge(action(JUDGE_KEY));
    EXPECT_EQ(number(key.response), 4) << "a key: the text entry it matched, once a plain match ends the walk";
    EXPECT_EQ(key.pressed, 0u);
    fakes().answers[4] = 0;
    fakes().answers[5] = 0;
    const JudgeMatch click = judge(action(JUDGE_CLICK));
    EXPECT_EQ(number(click.response), 6);
    EXPECT_EQ(number(click.pressed), 6) << "shown pressed, taken on release";
    fakes().answers[6] = 0;
    EXPECT_EQ(judge(action(JUDGE_KEY)).response, 0u) << "only the conditional: passed over";
}

// The perpetual pass comes first; the waiting interaction's own listed
// responses wait for its own pass; a perpetual match drops the kept record.
TEST_F(Exjudge, PerpetualResponsesAreJudgedFirst) {
    tk::IconTree t = tree();
    interaction(t, 5);
    response(t, 6, 5, RESP_CLICK_AREA, kPerpetual);
    expression(response(t, 7, 5, RESP_CLICK_AREA, kPerpetual), 1008, "0");
    response(t, 8, 5, RESP_BUTTON, kPerpetual);
    interaction(t, kAsk);
    response(t, 3, kAsk, RESP_TEXT, kBranchContinue);
    response(t, 4, kAsk, RESP_CLICK_AREA, kPerpetual);
    wait_in(t, kAsk);
    fakes().perpetual = {4, 7, 8, 6};
    fakes().answers = {{3, 1}};
    EXPECT_EQ(number(judge(action(JUDGE_TEXT)).response), 3);
    // The text action is kept for continuing: the click area after 3 is
    // tested as a key.
    fakes().tests.clear();
    EXPECT_EQ(exjudge_continue(id(kAsk), id(3)), 0u);
    EXPECT_EQ(tested(), "4:6");
    fakes().answers = {{3, 1}, {4, 1}, {6, 1}, {7, 1}, {8, 1}};
    fakes().tests.clear();
    const JudgeMatch m = judge(action(JUDGE_CLICK));
    EXPECT_EQ(number(m.response), 6);
    // Response 4 is the waiting interaction's own, 7's condition is
    // false, 8 is a button that its handler never marked active.
    EXPECT_EQ(tested(), "6:3");
    EXPECT_EQ(fakes().tests[0].tries, 0) << "the perpetual pass shows no try";
    fakes().tests.clear();
    EXPECT_EQ(exjudge_continue(id(kAsk), id(3)), 0u);
    EXPECT_EQ(tested(), "") << "a perpetual match drops the kept action";
    // Marked active, the button takes part.
    exdata_set_word2(id(8), static_cast<uint16_t>(exdata_get_word2(id(8)) | 0x200));
    fakes().tests.clear();
    JudgeRecord b = action(JUDGE_BUTTON);
    b.response = id(8);
    EXPECT_EQ(number(judge(b).response), 8);
}

// The tries limits after the current child answer by their handler alone.
TEST_F(Exjudge, TriesLimitsAfterTheCurrentResponse) {
    tk::IconTree t = tree();
    interaction(t, kAsk);
    response(t, 3, kAsk, RESP_TRIES);
    response(t, 4, kAsk, RESP_TEXT);
    expression(response(t, 5, kAsk, RESP_TRIES), 1008, "0");
    response(t, 6, kAsk, RESP_TRIES);
    wait_in(t, kAsk);
    fakes().answers = {{3, 1}, {5, 1}, {6, 1}};
    EXPECT_EQ(number(exjudge_check_tries_limit(id(kAsk))), 3) << "no current child: from the first";
    exbr_set_current_child(id(kAsk), id(4));
    EXPECT_EQ(number(exjudge_check_tries_limit(id(kAsk))), 5) << "its condition is not asked";
    fakes().answers[5] = 0;
    fakes().tests.clear();
    EXPECT_EQ(number(exjudge_check_tries_limit(id(kAsk))), 6);
    EXPECT_EQ(tested(), "5:10 6:10");
}

// Enter in the entry field: a match is taken; without one the try counts
// and the field is asked for another.
TEST_F(Exjudge, EnterJudgesTheTypedEntry) {
    tk::IconTree t = tree();
    interaction(t, kAsk);
    response(t, 3, kAsk, RESP_TEXT);
    wait_in(t, kAsk);
    exvar_set_entry_text(id(kAsk), "red");
    EXPECT_EQ(exjudge_judge_entry(), 0);
    EXPECT_EQ(exbr_get_counter(id(kAsk)), 1);
    ASSERT_EQ(fakes().tests.size(), 1u);
    EXPECT_EQ(fakes().tests[0].text, "red");
    fakes().answers[3] = 1;
    EXPECT_EQ(exjudge_judge_entry(), 1);
    EXPECT_EQ(fakes().tests.back().tries, 2);
}

// The hot object hit at a point: the first listed object on screen whose
// object answers the hit test there.
TEST_F(Exjudge, HotObjectsAreHitInListOrder) {
    tk::IconTree t = tree();
    interaction(t, kAsk);
    listed(response(t, 3, kAsk, RESP_HOT_OBJECT), 30, {{7, 0}, {6, 0}, {5, 0}});
    for (uint16_t d : {5, 6, 7}) t.add(d, kDisplay, 1, 2, "D");
    wait_in(t, kAsk);
    make(5, 0, 0, 0, Rect{0, 0, 50, 50});
    make(6, 0, 0, 0, Rect{20, 20, 40, 40});
    const ExobjKey a = exjudge_hit_hot_object(id(3), 25, 25);
    EXPECT_EQ(number(a.icon), 6) << "7 is not on screen; 6 comes before 5 in the list";
    EXPECT_EQ(number(exjudge_hit_hot_object(id(3), 5, 5).icon), 5);
    EXPECT_EQ(exjudge_hit_hot_object(id(3), 60, 5).icon, 0u);
}

// A press on a movable object that a target area takes drags it, though
// a click area under it would match the click.
TEST_F(Exjudge, AClickOnAnObjectATargetTakesStartsADrag) {
    for (bool target : {false, true}) {
        SCOPED_TRACE(target ? "with the target" : "without");
        tk::IconTree t = tree();
        interaction(t, kAsk);
        if (target) listed(response(t, 3, kAsk, RESP_TARGET_AREA), 39, {{5, 0}});
        response(t, 4, kAsk, RESP_CLICK_AREA);
        t.add(5, kDisplay, 1, 2, "Ball");
        fakes().answers[4] = 1;
        wait_in(t, kAsk);
        make(5, 0, 0, 0, Rect{10, 10, 30, 30});
        exdata_set_flags(id(5), EXCLICK_RUNTIME_MOVABLE);
        fakes().tests.clear();
        exclick_press(20, 20, 0);
        EXPECT_EQ(exclick_state(), target ? EXCLICK_DRAG : EXCLICK_IDLE);
        EXPECT_EQ(tested(), target ? "" : "4:3");
        exclick_release(20, 20);
        exobj_erase(id(5), 0);
        ex_close_state();
        close_piece();
    }
}

}  // namespace exjudge_t
}  // namespace judgetest

namespace judgetest {
namespace exjudge_t {

// The kernel's jump to a response of the interaction it stands in forgets
// the action kept there for continuing.
TEST_F(Exjudge, AJumpToAResponseForgetsTheKeptAction) {
    tk::IconTree t = tree();
    interaction(t, kAsk);
    response(t, 3, kAsk, RESP_TEXT, kBranchContinue);
    response(t, 4, kAsk, RESP_TEXT);
    fakes().answers = {{3, 1}};
    wait_in(t, kAsk);
    EXPECT_EQ(number(judge(action(JUDGE_TEXT)).response), 3);
    EXPECT_EQ(exjudge_continue(id(kAsk), id(3)), 0u);
    EXPECT_EQ(tested(), "3:2 4:2") << "kept: 4 was judged on";
    fakes().tests.clear();
    exk_jump_to_icon(id(4), 0);
    EXPECT_EQ(exjudge_continue(id(kAsk), id(3)), 0u);
    EXPECT_EQ(tested(), "");
}

}  // namespace exjudge_t
}  // namespace judgetest
