// The Interaction executor with real judging: typed answers go through
// the entry field's Enter, drops and clicks through the judging walk, and
// the responses' handlers, the matcher and the score answer for real.
// What the branch of a taken response does next (a continued match, a
// tries limit, waiting again), the tries and score of a wrong answer and
// a right one, the Tries a match test sees, JudgeString given before the
// interaction is reached, and perpetual responses judged after their
// interaction was left.
#include "quesfix.h"
#include "flow/extextq.h"
#include "interact/exjudge.h"
#include "interact/exscore.h"
#include "interact/match.h"
#include "script/svid.h"

namespace questest {
namespace exquesjudge_t {

// Icons below number 7 have no title, so the responses that a title
// gives a pattern come later.
constexpr uint16_t kQuiz = 2, kFirst = 11, kSecond = 12, kThird = 13, kAfter = 9;
constexpr uint8_t kText = 2, kClickArea = 3, kTarget = 4, kTries = 10;
constexpr uint16_t kExprTries = 1010, kExprActive = 1008;

class JudgedQuiz : public QuesWorld {
protected:
    JudgedQuiz() { vars = {{"n", 0}, {"m", 0}, {"seen", 0}, {"first", 0}, {"second", 0}, {"limit", 0}}; }
    void SetUp() override {
        QuesWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        match_install();
        ASSERT_EQ(exscore_register(), 0);
        ASSERT_EQ(exjudge_register(), 0);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        ex_close_state();
        exjudge_unregister();
        extextq_set_hooks(nullptr);
        QuesWorld::TearDown();
    }
    void reset() {
        ex_close_state();
        close_piece();
    }

    // The learner types `text` into the waiting interaction's field and
    // presses Enter.
    void enter(const std::string& text) {
        uint8_t* field = exobj_find(id(kQuiz), EXOBJ_SUB_ENTRY);
        ASSERT_NE(field, nullptr) << "the entry field";
        extextq_set_field_text(field, text.c_str());
        dml_unlock(list());
        exjudge_judge_entry();
        run();
    }
    static int32_t score(int variable) {
        ScriptValue v;
        if (!exscore_get_variable(variable, &v)) return -1;
        const int32_t n = ev_get_int(&v);
        ev_value_free(&v);
        return n;
    }
    // A text-entry response titled by its pattern, running `code` when taken.
    tk::TreeIcon& answer(tk::IconTree& t, uint16_t number, const std::string& pattern, const tk::ResponseSettings& s,
                         const std::string& code) {
        tk::TreeIcon& r = calc(t, number, kQuiz, code);
        r.title = pattern;
        tk::tk_make_response(r, kText, s);
        return r;
    }
};

// After the first response's flow its branch decides: a continue branch
// takes the next response that matches the same entry, without a new try;
// a tries limit that is due is taken after a try-again or an unmatched
// continue; otherwise the flow waits again.  An exit leaves in every case.
TEST_F(JudgedQuiz, EachBranchKindWithAContinuedMatchATriesLimitOrNothing) {
    enum Follow { kContinued, kLimit, kNothing };
    struct Case {
        int branch;
        Follow follow;
        int taken;     // the response after the first one: 0 none, else its number
        bool waits;    // the flow waits in the interaction again
    };
    const Case cases[] = {
        {tk::TK_TRY_AGAIN, kContinued, 0, true},   {tk::TK_TRY_AGAIN, kLimit, kThird, false},
        {tk::TK_TRY_AGAIN, kNothing, 0, true},     {tk::TK_EXIT, kContinued, 0, false},
        {tk::TK_EXIT, kLimit, 0, false},           {tk::TK_EXIT, kNothing, 0, false},
        {tk::TK_CONTINUE, kContinued, kSecond, false}, {tk::TK_CONTINUE, kLimit, kThird, false},
        {tk::TK_CONTINUE, kNothing, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("branch " + std::to_string(c.branch) + " follow " + std::to_string(c.follow));
        tk::IconTree t = tree();
        t.add(kQuiz, kInteraction, 1, 2, "Quiz");
        answer(t, kFirst, "yes", tk::ResponseSettings{false, c.branch, 1}, "first := first + 1");
        // Also matches "yes"; exits when taken.
        answer(t, kSecond, c.follow == kContinued ? "y*" : "no", tk::ResponseSettings{false, tk::TK_EXIT, 1},
               "second := second + 1");
        tk::TreeIcon& limit = calc(t, kThird, kQuiz, "limit := limit + 1");
        tk::tk_make_response(limit, kTries, tk::ResponseSettings{false, tk::TK_EXIT});
        expression(limit, kExprTries, c.follow == kLimit ? "1" : "5");
        calc(t, kAfter, 1, "m := m + 10");
        open(t);
        run();
        ASSERT_TRUE(waiting_in(kQuiz));
        enter("yes");
        EXPECT_EQ(var(4), 1) << "the first response ran";
        EXPECT_EQ(var(5), c.taken == kSecond ? 1 : 0);
        EXPECT_EQ(var(6), c.taken == kThird ? 1 : 0);
        EXPECT_EQ(waiting_in(kQuiz), c.waits);
        EXPECT_EQ(var(2), c.waits ? 0 : 10);
        EXPECT_EQ(tries(kQuiz), 1) << "a continued match or a tries limit is no new try";
        if (c.taken) {
            EXPECT_EQ(exbr_get_current_child(id(kQuiz)), id(c.taken));
        }
        reset();
    }
}

// A wrong answer, then a right one: two tries; the wrong one counts as
// wrong on the first try, the right one as correct but not on the first.

TEST_F(JudgedQuiz, AWrongTypedAnswerThenARightOne) {
    tk::IconTree t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Quiz");
    answer(t, kFirst, "paris", tk::ResponseSettings{false, tk::TK_EXIT, 1}, "first := Tries");
    tk::TreeIcon& wrong = answer(t, kSecond, "*", tk::ResponseSettings{false, tk::TK_TRY_AGAIN, 2}, "second := Tries");
    tk::tk_set_text_options(wrong, true, false);
    calc(t, kAfter, 1, "m := m + 10");
    open(t);
    run();
    ASSERT_TRUE(waiting_in(kQuiz));
    EXPECT_EQ(score(SVID_JudgedInteractions), 1);
    enter("lyon");
    EXPECT_TRUE(waiting_in(kQuiz)) << "the wrong answer tries again";
    EXPECT_EQ(var(5), 1) << "Tries while the wrong answer ran";
    EXPECT_EQ(var(4), 0);
    enter("paris");
    EXPECT_EQ(var(4), 2) << "Tries while the right answer ran";
    EXPECT_EQ(tries(kQuiz), 2);
    EXPECT_FALSE(waiting_in(kQuiz));
    EXPECT_EQ(var(2), 10);
    EXPECT_EQ(score(SVID_JudgedInteractions), 1);
    EXPECT_EQ(score(SVID_JudgedResponses), 2);
    EXPECT_EQ(score(SVID_TotalWrong), 1);
    EXPECT_EQ(score(SVID_TotalCorrect), 1);
    EXPECT_EQ(score(SVID_FirstTryWrong), 1);
    EXPECT_EQ(score(SVID_FirstTryCorrect), 0);
    EXPECT_EQ(score(SVID_PercentCorrect), 50);
}

// Tries reads 1 during the first judging of an interaction just entered,
// both in an active-if condition and in an alternative kept for one try;
// on the second judging both see 2.
TEST_F(JudgedQuiz, TriesShowsOneDuringTheFirstJudging) {
    tk::IconTree t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Quiz");
    // "#1" keeps the alternative for the first try only.
    answer(t, kFirst, "#1first", tk::ResponseSettings{}, "first := first + 1");
    tk::TreeIcon& once = answer(t, kSecond, "once", tk::ResponseSettings{}, "second := second + 1");
    expression(once, kExprActive, "Tries = 1");
    tk::TreeIcon& other = answer(t, kThird, "*", tk::ResponseSettings{}, "seen := seen + 1");
    tk::tk_set_text_options(other, true, false);
    open(t);
    run();
    ASSERT_TRUE(waiting_in(kQuiz));
    EXPECT_EQ(tries(kQuiz), 0);
    enter("first");
    EXPECT_EQ(var(4), 1) << "the first try's alternative";
    enter("first");
    EXPECT_EQ(var(4), 1) << "not on the second try";
    EXPECT_EQ(var(3), 1);
    reset();

    // The condition, first judged on try 1, then on try 2.
    t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Quiz");
    tk::TreeIcon& once2 = answer(t, kSecond, "once", tk::ResponseSettings{}, "second := second + 1");
    expression(once2, kExprActive, "Tries = 1");
    tk::TreeIcon& other2 = answer(t, kThird, "*", tk::ResponseSettings{}, "seen := seen + 1");
    tk::tk_set_text_options(other2, true, false);
    open(t);
    run();
    ASSERT_TRUE(waiting_in(kQuiz));
    enter("once");
    EXPECT_EQ(var(5), 1);
    enter("once");
    EXPECT_EQ(var(5), 1) << "the condition is false on try 2";
    EXPECT_EQ(var(3), 1);
}

// JudgeString given before the interaction is reached answers it: the
// matching response is taken without waiting, as a try, and JudgeString is
// empty again afterwards.
TEST_F(JudgedQuiz, JudgeStringGivenBeforehandAnswersWithoutWaiting) {
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given);
        tk::IconTree t = tree();
        calc(t, 8, 1, given ? "JudgeString := \"paris\"" : "n := 0");
        t.add(kQuiz, kInteraction, 1, 2, "Quiz");
        answer(t, kFirst, "paris", tk::ResponseSettings{false, tk::TK_EXIT, 1}, "first := Tries");
        calc(t, kAfter, 1, "m := m + 10");
        open(t);
        run();
        EXPECT_EQ(waiting_in(kQuiz), !given);
        EXPECT_EQ(var(4), given ? 1 : 0);
        EXPECT_EQ(var(2), given ? 10 : 0);
        EXPECT_EQ(text_in(kQuiz, SVID_JudgeString), "");
        reset();
    }
}

// A perpetual target area of an interaction that was left takes a drop of
// its object while a later interaction waits (its active bit lets it take
// part in the perpetual pass); the call returns to the waiting
// interaction.  Deactivated, it no longer takes part, and a drop then
// goes to the waiting interaction's own responses.
TEST_F(JudgedQuiz, ALeftInteractionsPerpetualTargetTakesADropUntilDeactivated) {
    constexpr uint16_t kShelf = 6, kBall = 7, kLater = 14, kHere = 15, kDropHere = 16;
    tk::IconTree t = tree();
    t.add(kBall, kDisplay, 1, 2, "Ball");
    t.add(kShelf, kInteraction, 1, 2, "Shelf");
    tk::TreeIcon& target = calc(t, kFirst, kShelf, "first := first + 1");
    tk::tk_make_response(target, kTarget, tk::ResponseSettings{true, tk::TK_RETURN});
    tk::tk_set_response_area(target, 100, 100, 200, 200);
    tk::tk_set_response_objects(target, 39, {{kBall, 0}});
    t.add(kLater, kInteraction, 1, 2, "Later");
    tk::TreeIcon& here = calc(t, kHere, kLater, "second := second + 1");
    tk::tk_make_response(here, kClickArea, tk::ResponseSettings{});
    tk::tk_set_response_area(here, 0, 0, 640, 480);
    tk::TreeIcon& drop_here = calc(t, kDropHere, kLater, "seen := seen + 1");
    tk::tk_make_response(drop_here, kTarget, tk::ResponseSettings{});
    tk::tk_set_response_area(drop_here, 0, 0, 640, 480);
    tk::tk_set_response_objects(drop_here, 39, {{kBall, 0}});
    open(t);
    run();
    ASSERT_TRUE(waiting_in(kLater));
    ASSERT_EQ(perpetual_list(), std::vector<int>{kFirst});
    EXPECT_TRUE(exans_is_active(id(kFirst)));
    JudgeRecord drop;
    drop.kind = JUDGE_DROP;
    drop.object = id(kBall);
    drop.drop_x = drop.drop_y = 150;
    JudgeMatch m;
    ASSERT_EQ(exjudge_judge_action(&drop, &m), 1);
    EXPECT_EQ(m.response, id(kFirst));
    exques_take_response(m.response, 1);
    run();
    EXPECT_EQ(var(4), 1);
    EXPECT_TRUE(waiting_in(kLater)) << "the call came back";
    exans_deactivate_within(id(kShelf));
    EXPECT_EQ(perpetual_list(), std::vector<int>{});
    EXPECT_FALSE(exans_is_active(id(kFirst)));
    ASSERT_EQ(exjudge_judge_action(&drop, &m), 1);
    EXPECT_EQ(m.response, id(kDropHere)) << "the waiting interaction's own target";
}

}  // namespace exquesjudge_t
}  // namespace questest
