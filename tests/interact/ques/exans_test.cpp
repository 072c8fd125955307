// Responses over a running piece: the area of a response and its
// expressions, a conditional that fires on a change to true, the order of
// the perpetual list, a target area putting its object back or snapping
// it, DisplayResponse and EraseResponse, and module 5's save and restore.
#include <cmath>
#include <functional>

#include "quesfix.h"
#include "flow/exanim.h"
#include "flow/extextq.h"
#include "flow/exwind.h"
#include "interact/exclock.h"
#include "shell/mainwnd.h"
#include "platform/sys/clock.h"
#include "script/sfsvc.h"
#include "store/exrec.h"
#include "testkit/pig.h"

namespace questest {
namespace {

// Icon numbers as the tests build them; the icons hang under root Map 1. The second row holds
// response type codes, the same values that response() is given and that a judge record carries in
// its kind.
constexpr uint16_t kQuiz = 2, kFirst = 3, kSecond = 4;
constexpr uint8_t kClickArea = 3, kTarget = 4, kKeyPress = 6, kConditional = 8, kTimeLimit = 9;

class Exans : public QuesWorld {
protected:
    // Lets a loop open a fresh piece for each case. The executors' state is closed first, while
    // the piece it refers to is still open, and only then the piece itself.
    void reset() {
        ex_close_state();
        close_piece();
    }
};

TEST_F(Exans, TheAreaComesFromItsExpressionsWithinTheScreensBounds) {
    // The computed flag decides whether the expressions count at all; expressions maps a record
    // number to its text: 1040 left, 1041 top, 1042 width, 1043 height. A value without an
    // expression keeps what the stored area gives, here 10, 20, width 100 and height 50.
    struct Case {
        const char* name;
        bool computed;
        std::vector<std::pair<uint16_t, std::string>> expressions;
        pf::RECT expected;
    };
    // Without the flag the "500" is ignored. With it, left 40 keeps the width of 100 and gives
    // right 140, and n = 0 gives top 5 and bottom 55. Edges are limited to -1000 and 2000 after
    // the far edge is worked out: top -99999 with height 10 puts the bottom at -99989, and both
    // become -1000 rather than -1000 and -990. A negative width collapses to zero, so right equals
    // left.
    const Case cases[] = {
        {"stored", false, {{1040, "500"}}, {10, 20, 110, 70}},
        {"defaults", true, {}, {10, 20, 110, 70}},
        {"moved", true, {{1040, "40"}, {1041, "n + 5"}}, {40, 5, 140, 55}},
        {"far right", true, {{1040, "5000"}}, {2000, 20, 2000, 70}},
        {"far up", true, {{1041, "-99999"}, {1043, "10"}}, {10, -1000, 110, -1000}},
        {"negative width", true, {{1042, "-30"}}, {10, 20, 10, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::IconTree t = tree();
        t.add(kQuiz, kInteraction, 1, 2, "Quiz");
        tk::TreeIcon& r = response(t, kFirst, kQuiz, kClickArea, tk::ResponseSettings{false, 0});
        tk::tk_set_response_area(r, 10, 20, 110, 70, c.computed);
        for (const auto& e : c.expressions) expression(r, e.first, e.second);
        open(t);
        run();
        ASSERT_TRUE(waiting_in(kQuiz));
        pf::RECT a{};
        EXPECT_EQ(exans_get_response_rect(id(kFirst), &a), 1);
        EXPECT_EQ(a.left, c.expected.left);
        EXPECT_EQ(a.top, c.expected.top);
        EXPECT_EQ(a.right, c.expected.right);
        EXPECT_EQ(a.bottom, c.expected.bottom);
        reset();
    }
}

TEST_F(Exans, AClickAreaMatchesInsideItsAreaAndADoubleClickWhenItAsksForOne) {
    tk::IconTree t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Quiz");
    tk::TreeIcon& plain = response(t, kFirst, kQuiz, kClickArea, tk::ResponseSettings{false, 0});
    tk::tk_set_response_area(plain, 10, 20, 110, 70, false);
    tk::TreeIcon& twice = response(t, kSecond, kQuiz, kClickArea, tk::ResponseSettings{false, 0});
    tk::tk_set_response_area(twice, 10, 20, 110, 70, false);
    // The first option asks for a double click. This response shares its area with the plain one,
    // so the two cases at 50,50 differ by nothing but double_click.
    tk::tk_set_click_options(twice, true, false, false, false);
    open(t);
    run();
    struct Case {
        uint16_t response;
        int x, y, double_click, matches;
    };
    // The left and top edges belong to the area and the right edge does not: 10,20 matches, x =
    // 110 fails, and y = 19 lies one pixel above the top.
    for (const Case c : {Case{kFirst, 10, 20, 0, 1}, Case{kFirst, 110, 50, 0, 0}, Case{kFirst, 50, 19, 0, 0},
                         Case{kSecond, 50, 50, 0, 0}, Case{kSecond, 50, 50, 1, 1}}) {
        ResponseMessage m;
        m.code = RMSG_MATCH;
        m.interaction = id(kQuiz);
        m.judge.kind = kClickArea;
        m.judge.x = c.x;
        m.judge.y = c.y;
        m.judge.double_click = c.double_click;
        // The handler writes its answer into the message, so each case needs a new one; a result
        // carried over from an earlier case would hide a handler that set nothing.
        exans_send_to_response_type(id(c.response), &m);
        EXPECT_EQ(m.result != 0, c.matches != 0) << c.response << " at " << c.x << "," << c.y;
    }
}

TEST_F(Exans, EachTypeAnswersTheMatchTestByItsOwnRule) {
    constexpr uint8_t kText = 2, kMenu = 5, kButton = 7, kTries = 10, kHot = 11;
    constexpr uint16_t kAnyText = 3, kMenuItem = 4, kYes = 13, kPush = 6, kWhen = 7, kLimit = 8, kHotSpot = 9,
                       kDrop = 10, kAnyDrop = 11, kPicture = 12;
    tk::IconTree t = tree();
    tk::TreeIcon& quiz = t.add(kQuiz, kInteraction, 1, 2, "Quiz");
    quiz.type_part.assign(8, 0);
    quiz.type_part[7] = 0x02;   // an empty entry never matches
    tk::TreeIcon& any = response(t, kAnyText, kQuiz, kText, {});
    tk::tk_set_text_options(any, true, false);
    response(t, kMenuItem, kQuiz, kMenu, {});
    tk::tk_add_response(t, kYes, kQuiz, kKeyPress, {}, "y");   // titled: numbered 7 or more
    response(t, kPush, kQuiz, kButton, {});
    // The condition is evaluated when the match test is sent, not when the piece opens, so the
    // cases below can switch it by setting n just beforehand.
    expression(response(t, kWhen, kQuiz, kConditional, {}), 1011, "n = 1");
    expression(response(t, kLimit, kQuiz, kTries, {}), 1010, "2");
    // The entries are pairs of icon and sub-object. Sub-objects 0 and 10 of the picture are
    // listed, so a click on its sub-object 1 must fail although the icon is right.
    tk::tk_set_response_objects(response(t, kHotSpot, kQuiz, kHot, {}), 30, {{kPicture, 0}, {kPicture, 10}});
    tk::TreeIcon& drop = response(t, kDrop, kQuiz, kTarget, {});
    tk::tk_set_response_area(drop, 100, 100, 200, 200);
    tk::tk_set_response_objects(drop, 39, {{99, 0}, {kPicture, 0}});   // 99 names no icon
    tk::TreeIcon& any_drop = response(t, kAnyDrop, kQuiz, kTarget, {});
    tk::tk_set_response_area(any_drop, 100, 100, 200, 200);
    // With the first option set the target takes an object without having any list. Dropping kWhen
    // at 150,150 therefore matches here, while kDrop, with the same area, refuses it.
    tk::tk_set_target_options(any_drop, true, 0);
    t.add(kPicture, kMap, 1, 2, "Picture");
    open(t);
    run();
    ASSERT_TRUE(waiting_in(kQuiz));

    struct Case {
        const char* name;
        uint16_t response;
        uint8_t type;
        // Prepares a case just before its message is sent: either a field of the judge record or
        // state outside it, such as variable n or the interaction's try counter. That outer state
        // lasts into the following cases, so each case that depends on it sets its own value.
        std::function<void(JudgeRecord&)> fill;
        bool matches;
    };
    const Case cases[] = {
        {"any text", kAnyText, kText, [](JudgeRecord& j) { j.text = "whatever"; }, true},
        {"empty text", kAnyText, kText, [](JudgeRecord& j) { j.text = ""; }, false},
        {"its menu item", kMenuItem, kMenu, [](JudgeRecord& j) { j.response = id(kMenuItem); }, true},
        {"another item", kMenuItem, kMenu, [](JudgeRecord& j) { j.response = id(kPush); }, false},
        {"its key", kYes, kKeyPress, [](JudgeRecord& j) { j.key = 'y'; }, true},
        {"another key", kYes, kKeyPress, [](JudgeRecord& j) { j.key = 'n'; }, false},
        {"its button", kPush, kButton, [](JudgeRecord& j) { j.response = id(kPush); }, true},
        {"a false condition", kWhen, kConditional, [](JudgeRecord&) { set_var(1, 0); }, false},
        {"a true condition", kWhen, kConditional, [](JudgeRecord&) { set_var(1, 1); }, true},
        {"one try of two", kLimit, kTries, [](JudgeRecord&) { exbr_set_counter(id(kQuiz), 1); }, false},
        {"two tries of two", kLimit, kTries, [](JudgeRecord&) { exbr_set_counter(id(kQuiz), 2); }, true},
        {"a listed object", kHotSpot, kHot, [](JudgeRecord& j) { j.object = id(kPicture), j.sub = 10; }, true},
        {"an object not listed", kHotSpot, kHot, [](JudgeRecord& j) { j.object = id(kPicture), j.sub = 1; }, false},
        {"the first valid object inside", kDrop, kTarget,
         [](JudgeRecord& j) { j.object = id(kPicture), j.drop_x = 150, j.drop_y = 150; }, true},
        {"dropped outside", kDrop, kTarget,
         [](JudgeRecord& j) { j.object = id(kPicture), j.drop_x = 250, j.drop_y = 150; }, false},
        {"another object", kDrop, kTarget, [](JudgeRecord& j) { j.object = id(kWhen), j.drop_x = 150, j.drop_y = 150; },
         false},
        {"any object", kAnyDrop, kTarget, [](JudgeRecord& j) { j.object = id(kWhen), j.drop_x = 150, j.drop_y = 150; },
         true},
    };
    // The messages go straight to each response's handler, so no branch is followed and no
    // response is taken. That is why one waiting interaction can serve all the cases.
    for (const Case& c : cases) {
        ResponseMessage m;
        m.code = RMSG_MATCH;
        m.interaction = id(kQuiz);
        m.judge.kind = c.type;
        c.fill(m.judge);
        exans_send_to_response_type(id(c.response), &m);
        EXPECT_EQ(m.result != 0, c.matches) << c.name;
    }
    // A tries limit already matched once does not match again.
    exdata_set_word2(id(kLimit), 1);
    // The try counter is still 2 from the last tries case, so the limit of 2 is met by count
    // alone. Only the times-matched count just written to the response can turn the result to 0.
    ResponseMessage m;
    m.code = RMSG_MATCH;
    m.interaction = id(kQuiz);
    m.judge.kind = kTries;
    exans_send_to_response_type(id(kLimit), &m);
    EXPECT_EQ(m.result, 0);
}

// Interaction 2 waits with a conditional (3) on "n = 1" in mode 2 that
// counts m up, and a key response (4) whose flow sets n to 1.
class Conditional : public Exans {
protected:
    // The base set-up may skip or fail fatally, and GoogleTest's macros only return from the
    // function they stand in. The check keeps this body from building a piece on a world that was
    // not set up.
    void SetUp() override {
        Exans::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        tk::IconTree t = tree();
        t.add(kQuiz, kInteraction, 1, 2, "Quiz");
        tk::TreeIcon& c = response(t, kFirst, kQuiz, kConditional, tk::ResponseSettings{false, 0}, "m := m + 1");
        tk::tk_set_conditional_mode(c, 2);
        // A live expression is needed because the conditional has to react when n changes while
        // the flow waits, without anything sending it a match test.
        live_expression(c, 1011, "n = 1");
        response(t, kSecond, kQuiz, kKeyPress, tk::ResponseSettings{false, 0}, "n := 1");
        open(t);
        run();
        ASSERT_TRUE(waiting_in(kQuiz));
    }
};

TEST_F(Conditional, ItFiresWhenTheConditionTurnsTrue) {
    // Variable 1 is n and variable 2 is m. Setting n from 0 to 1 makes the condition turn true,
    // and run() lets the response's flow raise m to 1. The second assignment leaves the condition
    // true all along, so there is no new change to fire on and m stays 1.
    set_var(1, 1);
    run();
    EXPECT_EQ(var(2), 1);
    EXPECT_TRUE(waiting_in(kQuiz));
    set_var(1, 1);
    run();
    EXPECT_EQ(var(2), 1) << "no change, no second take";
}

TEST_F(Conditional, ATrueConditionFiresWhenTheFlowWaitsAgain) {
    // The key response's flow sets n while the conditional is held; the
    // conditional fires as soon as the flow waits again.
    exques_take_response(id(kSecond), 1);
    run();
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(var(2), 1);
    // The key response was taken first and the conditional after it, so the interaction's current
    // child is the conditional, the last one taken.
    EXPECT_EQ(exbr_get_current_child(id(kQuiz)), id(kFirst));
    EXPECT_TRUE(waiting_in(kQuiz));
}

TEST_F(Conditional, ItIsHeldWhileTheFlowIsPaused) {
    // The pause comes before n changes, so the condition turns true while the flow is held.
    // Neither m nor the times-matched count in the low byte of word 2 may move: the response is
    // not run and not counted either.
    exk_send_code(EXK_PAUSE, id(kQuiz), 0);
    set_var(1, 1);
    run();
    EXPECT_EQ(var(2), 0);
    EXPECT_EQ(exdata_get_word2(id(kFirst)) & 0xFF, 0);
}

TEST_F(Exans, PerpetualResponsesGoToTheFrontInFlowlineOrderAndMoveWhenEnteredAgain) {
    constexpr uint16_t kLater = 5, kThird = 6, kWait = 7, kPlain = 8;
    tk::IconTree t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Menu");
    // Settings {true, 3} make a response perpetual with the return branch. An interaction that has
    // only such responses does not hold the flow, so the flow runs through both menus and stops at
    // kWait, whose response is not perpetual.
    response(t, kFirst, kQuiz, kKeyPress, tk::ResponseSettings{true, 3});
    response(t, kSecond, kQuiz, kKeyPress, tk::ResponseSettings{true, 3});
    t.add(kLater, kInteraction, 1, 2, "More");
    response(t, kThird, kLater, kKeyPress, tk::ResponseSettings{true, 3});
    t.add(kWait, kInteraction, 1, 2, "Quiz");
    response(t, kPlain, kWait, kKeyPress, tk::ResponseSettings{false, 1});
    open(t);
    run();
    ASSERT_TRUE(waiting_in(kWait));
    // Each interaction entered puts its responses in front as one group and keeps their flowline
    // order inside it. The first menu gives 3, 4; the second then puts 6 before them, giving 6, 3,
    // 4.
    EXPECT_EQ(perpetual_list(), (std::vector<int>{kThird, kFirst, kSecond}));
    // Entered again, an interaction's perpetual responses move to the front.
    exans_dispatch(id(kQuiz), RMSG_ENTER);
    EXPECT_EQ(perpetual_list(), (std::vector<int>{kFirst, kSecond, kThird}));
    // Only responses inside the given icon leave the list, and the rest keep their order. Given
    // the root Map, which holds both menus, the same call empties it.
    exans_deactivate_within(id(kLater));
    EXPECT_EQ(perpetual_list(), (std::vector<int>{kFirst, kSecond}));
    EXPECT_EQ(exans_is_perpetual_active(id(kThird)), 0);
    exans_deactivate_within(id(1));
    EXPECT_TRUE(perpetual_list().empty());
}

TEST_F(Exans, ATargetAreaPutsItsObjectBackOrSnapsItToItsCentre) {
    constexpr uint16_t kPicture = 5;
    struct Case {
        int how;
        pf::POINT expected;
        bool takes_time;
    };
    // How 1 puts the object back at its starting centre 20,20. How 2 snaps it to the area's
    // centre: (200 + 260) / 2 = 230 and (100 + 160) / 2 = 130. How 0 leaves it at 300,300, where
    // the test moved it.
    for (const Case c : {Case{1, {20, 20}, true}, Case{2, {230, 130}, false}, Case{0, {300, 300}, false}}) {
        SCOPED_TRACE(c.how);
        tk::IconTree t = tree();
        display(t, kPicture, 1, DisplaySettings(40));
        graphic(t, 40, square());
        t.add(kQuiz, kInteraction, 1, 2, "Quiz");
        tk::TreeIcon& r = response(t, kFirst, kQuiz, kTarget, tk::ResponseSettings{false, 0});
        tk::tk_set_response_area(r, 200, 100, 260, 160, false);
        tk::tk_set_target_options(r, false, c.how);
        tk::tk_set_response_objects(r, 39, {{kPicture, 0}});
        open(t);
        run();
        ASSERT_TRUE(waiting_in(kQuiz));
        ASSERT_GT(exdisp_show_icon(id(kPicture), 0), 0);
        // A successful exobj_find leaves the display list locked, so the record pointer can be
        // used for the move. The unlock right after it must come before the handler works on the
        // list, and the pointer is not to be used beyond that point.
        uint8_t* o = exobj_find(id(kPicture), 0);
        ASSERT_NE(o, nullptr);
        exmotion_move_centre(300, 300, o);
        dml_unlock(list());
        // The time is taken around the handler call because the way back is travelled inside it:
        // no run() follows before the centre is read. Putting back must take at least 1500 ms,
        // while snapping or leaving alone must be practically immediate.
        const uint32_t before = pf::GetTickCount();
        ResponseMessage m;
        // RMSG_MATCHED is sent directly and skips the match test, so it does not matter that
        // 300,300 lies outside the target area.
        m.code = RMSG_MATCHED;
        m.interaction = id(kQuiz);
        exans_send_to_response_type(id(kFirst), &m);
        pf::POINT at{};
        ASSERT_EQ(exobj_get_center(id(kPicture), 0, &at), 1);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
        const uint32_t spent = pf::GetTickCount() - before;
        if (c.takes_time) EXPECT_GE(spent, 1500u);
        else EXPECT_LT(spent, 100u);
        reset();
    }
}

// A drag of several steps, the screen drawn after each, then the drop
// inside a put-back area: every step saved the object's placement anew,
// yet it goes back to where the drag began, not a step short of the drop.
TEST_F(Exans, ATargetAreaPutsADraggedObjectBackWhereItsDragBegan) {
    constexpr uint16_t kPicture = 5;
    for (int steps : {1, 4, 10}) {
        SCOPED_TRACE(steps);
        tk::IconTree t = tree();
        display(t, kPicture, 1, DisplaySettings(40));
        graphic(t, 40, square());
        t.add(kQuiz, kInteraction, 1, 2, "Quiz");
        tk::TreeIcon& r = response(t, kFirst, kQuiz, kTarget, tk::ResponseSettings{false, 0});
        tk::tk_set_response_area(r, 200, 100, 260, 160, false);
        tk::tk_set_target_options(r, false, 1);
        tk::tk_set_response_objects(r, 39, {{kPicture, 0}});
        open(t);
        run();
        ASSERT_TRUE(waiting_in(kQuiz));
        ASSERT_GT(exdisp_show_icon(id(kPicture), 0), 0);
        // The object has to be movable before the press; the test requires that the press starts a
        // drag, since the place to return to is the one where that drag began.
        exdata_set_flags(id(kPicture), EXCLICK_RUNTIME_MOVABLE);
        pf::POINT from{};
        ASSERT_EQ(exobj_get_center(id(kPicture), 0, &from), 1);
        exclick_press(from.x, from.y, 0);
        ASSERT_EQ(exclick_state(), EXCLICK_DRAG);
        const pf::POINT to{230, 130};
        // Multiplying before dividing makes the last step land exactly on the target whatever the
        // rounding before it. From 20,20 in 4 steps the points are 72,47, then 125,75, then
        // 177,102 and finally 230,130. Drawing after each step is what makes the saved placement
        // change during the drag.
        for (int k = 1; k <= steps; ++k) {
            exclick_move(from.x + (to.x - from.x) * k / steps, from.y + (to.y - from.y) * k / steps);
            exwind_flush_display();
        }
        pf::POINT dropped{};
        ASSERT_EQ(exobj_get_center(id(kPicture), 0, &dropped), 1);
        ASSERT_EQ(dropped.x, to.x);
        // The release both ends the drag and carries out the put-back, so the centre can be read
        // at once. The check before it proves the object had really reached the drop point, as
        // otherwise an object that never moved would pass.
        exclick_release(to.x, to.y);
        pf::POINT at{};
        ASSERT_EQ(exobj_get_center(id(kPicture), 0, &at), 1);
        EXPECT_EQ(at.x, from.x);
        EXPECT_EQ(at.y, from.y);
        reset();
    }
}

TEST_F(Exans, ATypedAnswerStaysOnScreenWhenTheInteractionIsLeftAndAnEmptyFieldGoes) {
    constexpr uint8_t kText = 2;
    for (const std::string typed : {"", "paris"}) {
        SCOPED_TRACE(typed);
        tk::IconTree t = tree();
        t.add(kQuiz, kInteraction, 1, 2, "Quiz");
        // Both responses have the exit branch. The test leaves through the key response, so the
        // typed text is never judged and its content alone decides whether the field survives.
        response(t, kFirst, kQuiz, kText, tk::ResponseSettings{false, 1});
        response(t, kSecond, kQuiz, kKeyPress, tk::ResponseSettings{false, 1});
        open(t);
        run();
        ASSERT_TRUE(waiting_in(kQuiz));
        ASSERT_TRUE(exobj_exists(id(kQuiz), EXOBJ_SUB_ENTRY));
        // The field is filled directly through its record, without pressing Enter. The lock taken
        // by finding it must be given back before the flow runs again.
        if (uint8_t* field = exobj_find(id(kQuiz), EXOBJ_SUB_ENTRY)) {
            extextq_set_field_text(field, typed.c_str());
            dml_unlock(list());
        }
        exques_take_response(id(kSecond), 1);
        run();
        EXPECT_FALSE(waiting_in(kQuiz));
        EXPECT_EQ(exobj_exists(id(kQuiz), EXOBJ_SUB_ENTRY) != 0, !typed.empty());
        reset();
    }
}

TEST_F(Exans, PushButtonsComeWithTheInteractionAndRestWhileATakenResponseRuns) {
    tk::IconTree t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Quiz");
    push_button(t, kFirst, kQuiz, "Again");    // try again
    // Replaces the button's settings byte with the exit branch, so that taking "Done" leaves the
    // interaction while "Again" returns to it.
    push_button(t, kSecond, kQuiz, "Done").response_part[0] = tk::tk_response_byte({false, 1});
    open(t);
    run();
    ASSERT_TRUE(waiting_in(kQuiz));
    ASSERT_TRUE(button(kFirst, EXOBJ_SUB_BUTTON).exists);
    ASSERT_TRUE(button(kSecond, EXOBJ_SUB_BUTTON).exists);
    EXPECT_EQ(exans_is_active(id(kFirst)), 1);
    // Taken, the interaction's buttons rest; waiting again, they are back.
    exques_take_response(id(kFirst), 1);
    // Read before run(), so the buttons must come to rest as the response is taken and not only
    // once its flow gets going. They still exist at this point; just the active flag is cleared.
    EXPECT_EQ(button(kSecond, EXOBJ_SUB_BUTTON).flags & EXBTN_F_ACTIVE, 0);
    run();
    ASSERT_TRUE(waiting_in(kQuiz));
    EXPECT_NE(button(kSecond, EXOBJ_SUB_BUTTON).flags & EXBTN_F_ACTIVE, 0);
    // Left, they go.
    exques_take_response(id(kSecond), 1);
    run();
    EXPECT_FALSE(button(kFirst, EXOBJ_SUB_BUTTON).exists);
    EXPECT_FALSE(button(kSecond, EXOBJ_SUB_BUTTON).exists);
    EXPECT_EQ(exans_is_active(id(kFirst)), 0);
}

TEST_F(Exans, AButtonTitledByAnExpressionIsBuiltAgainWhenItsLabelChanges) {
    constexpr uint16_t kTitled = 13;
    tk::IconTree t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Quiz");
    live_expression(push_button(t, kTitled, kQuiz, "Label"), 1011, "n");
    open(t);
    run();
    ASSERT_TRUE(waiting_in(kQuiz));
    // Returns the record id of the button, or 0 when there is none. The id is copied out before
    // the unlock because the record pointer is good only while the list is locked; when nothing is
    // found there is no lock to give back.
    auto object_id = [] {
        uint8_t* r = exobj_find(id(kTitled), EXOBJ_SUB_BUTTON);
        if (!r) return 0u;
        const uint32_t v = dml_rec_id(r);
        dml_unlock(list());
        return v;
    };
    const uint32_t before = object_id();
    ASSERT_NE(before, 0u);
    // The title expression follows n, so the label has to become "5" after the flow has run. A
    // different record id shows that the button was replaced, not just relabelled in place.
    set_var(1, 5);
    run();
    const uint32_t after = object_id();
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, before) << "the button was made again";
    char label[32];
    exbtn_get_label(id(kTitled), EXOBJ_SUB_BUTTON, label, sizeof label);
    EXPECT_STREQ(label, "5");
}

TEST_F(Exans, ATimeLimitStartsItsClockWithTheInteractionAndTakesItAwayWhenLeft) {
    // This test needs the clock module, which the time limit uses for its clock object, and has to
    // undo the registration itself at the end.
    ASSERT_EQ(exclock_register(), 0);
    tk::IconTree t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Quiz");
    tk::TreeIcon& limit = response(t, kFirst, kQuiz, kTimeLimit, {false, 1}, "n := 7");
    tk::tk_set_time_options(limit, 0, false, true);
    expression(limit, 1009, "2");
    response(t, kSecond, kQuiz, kKeyPress, {false, 1});
    open(t);
    run();
    ASSERT_TRUE(waiting_in(kQuiz));
    EXPECT_TRUE(exobj_exists(id(kFirst), EXOBJ_SUB_CLOCK));
    EXPECT_EQ(exans_is_active(id(kFirst)), 1);
    // Leaving by the key response must remove the clock although the limit has not run out. n
    // staying 0 shows that the limit's own code, n := 7, did not run.
    exques_take_response(id(kSecond), 1);
    run();
    EXPECT_FALSE(exobj_exists(id(kFirst), EXOBJ_SUB_CLOCK));
    EXPECT_EQ(var(1), 0) << "the time limit was never taken";
    // The state is closed while the clock module is still registered, so that the module can take
    // part in the closing. Then the timeout is stopped, the module unregistered and the dispatch
    // hooks cleared, so that nothing of this test reaches the next one.
    ex_close_state();
    exclock_stop_timeout();
    exclock_unregister();
    main_set_dispatch_hooks(nullptr);
}

TEST_F(Exans, DisplayResponseShowsOneResponseAndEraseResponseTakesItAway) {
    tk::IconTree t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Quiz");
    push_button(t, kFirst, kQuiz, "Yes");
    push_button(t, kSecond, kQuiz, "No");
    open(t);
    // The piece is open but its flow has not run, so no button has been made by entering the
    // interaction. Whatever appears comes from the call through the service table, and only for
    // the response named in it.
    const SfServices& sf = evsf_services();
    ASSERT_NE(sf.exans_send_to_response_type, nullptr);
    EXPECT_EQ(sf.exans_send_to_response_type(id(kFirst), RMSG_DISPLAY, id(kQuiz)), 1);
    EXPECT_TRUE(exobj_exists(id(kFirst), EXOBJ_SUB_BUTTON));
    EXPECT_FALSE(exobj_exists(id(kSecond), EXOBJ_SUB_BUTTON));
    sf.exans_send_to_response_type(id(kFirst), RMSG_ERASE, id(kQuiz));
    EXPECT_FALSE(exobj_exists(id(kFirst), EXOBJ_SUB_BUTTON));
}

TEST_F(Exans, TheClockAsksATimeLimitWhetherItIsActive) {
    tk::IconTree t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Quiz");
    tk::TreeIcon& limit = response(t, kFirst, kQuiz, kTimeLimit, tk::ResponseSettings{false, 1});
    // Record 1008 is the active-if condition. With n = 0 the time limit answers 0, and after n
    // becomes 1 it answers 1; the question is settled by the condition when it is asked, as the
    // flow has not run here. The key response has no condition and answers 1.
    expression(limit, 1008, "n = 1");
    response(t, kSecond, kQuiz, kKeyPress, tk::ResponseSettings{false, 0});
    open(t);
    const SfServices& sf = evsf_services();
    EXPECT_EQ(sf.exans_send_to_response_type(id(kFirst), RMSG_MATCHED, id(kQuiz)), 0);
    set_var(1, 1);
    EXPECT_EQ(sf.exans_send_to_response_type(id(kFirst), RMSG_MATCHED, id(kQuiz)), 1);
    EXPECT_EQ(sf.exans_send_to_response_type(id(kSecond), RMSG_MATCHED, id(kQuiz)), 1) << "other types: active";
}

TEST_F(Exans, ThePerpetualListIsSavedAndRestoredWithoutStaleOrRepeatedEntries) {
    constexpr uint16_t kWait = 5, kPlain = 6;
    tk::IconTree t = tree();
    t.add(kQuiz, kInteraction, 1, 2, "Menu");
    response(t, kFirst, kQuiz, kKeyPress, tk::ResponseSettings{true, 3});
    response(t, kSecond, kQuiz, kKeyPress, tk::ResponseSettings{true, 3});
    t.add(kWait, kInteraction, 1, 2, "Quiz");
    response(t, kPlain, kWait, kKeyPress, tk::ResponseSettings{false, 1});
    open(t);
    run();
    ASSERT_EQ(perpetual_list(), (std::vector<int>{kFirst, kSecond}));
    // The saved block starts with four bytes for the handle, which are written as 0 because a
    // handle means nothing in a later session. The number of the record holding the list follows
    // at offset 4.
    uint8_t block[EXANS_STATE_SIZE] = {};
    ModuleStateMessage m;
    m.operation = EXOP_SAVE;
    m.state_size = EXANS_STATE_SIZE;
    m.state = block;
    ASSERT_EQ(exans_state(&m), 0);
    EXPECT_EQ(mem_get_u32(block), 0u) << "no handle is stored";
    const uint16_t record = mem_get_u16(block + 4);
    // The record is a count word followed by one word per response: 2 + 2 * 2 = 6 bytes for two
    // entries.
    EXPECT_EQ(exrec_record_size(record), 2 + 2 * 2);
    // Closing empties the list in memory, so the entries seen after the restore can only come from
    // the stored record.
    m.operation = EXOP_CLOSE;
    exans_state(&m);
    EXPECT_TRUE(perpetual_list().empty());
    m.operation = EXOP_RESTORE;
    ASSERT_EQ(exans_state(&m), 0);
    EXPECT_EQ(perpetual_list(), (std::vector<int>{kFirst, kSecond}));

    // A stored list naming a missing icon, a response that is not
    // perpetual and one response twice keeps the sound entries once.
    const uint16_t stored[] = {5, 999, kFirst, kPlain, kSecond, kFirst};
    // Built in the same layout: the count 5, then five icon numbers, 12 bytes in all. It is stored
    // under the record number the block already names, so the same block restores it.
    const MemHandle h = mem_alloc(2 + 2 * 5, MEM_MOVEABLE | MEM_ZEROINIT);
    auto* p = static_cast<uint8_t*>(mem_lock(h));
    for (int i = 0; i < 6; ++i) mem_put_u16(p + 2 * i, stored[i]);
    mem_unlock(h);
    ASSERT_EQ(exrec_store_record(record, h, 2 + 2 * 5), 0);
    exrec_release_record(record);
    ASSERT_EQ(exans_state(&m), 0);
    EXPECT_EQ(perpetual_list(), (std::vector<int>{kFirst, kSecond}));

    // A block of another size, and a record whose size disagrees with its count.
    m.state_size = 10;
    EXPECT_EQ(exans_state(&m), EX_ERR_STATE_SIZE);
    m.state_size = EXANS_STATE_SIZE;
    // Four zeroed bytes with the first set to 3 make a count of 3, which would need 2 + 2 * 3 = 8
    // bytes. The block size was put right again just before, so the error now comes from the
    // record alone.
    const MemHandle bad = mem_alloc(4, MEM_MOVEABLE | MEM_ZEROINIT);
    static_cast<uint8_t*>(mem_peek(bad))[0] = 3;
    ASSERT_EQ(exrec_store_record(record, bad, 4), 0);
    exrec_release_record(record);
    EXPECT_EQ(exans_state(&m), EX_ERR_STATE_SIZE);
}

}  // namespace
}  // namespace questest
