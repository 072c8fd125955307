// The click tracker: the 5-pixel slop of a click, a press while busy,
// double clicks and the click variables, drags inside their limits,
// objects that take the press, given-up presses, mouse-over messages,
// the right and middle trackers, custom tracking, and the plain click's
// way to a pause and a Decision.
#include <map>

#include "clickfix.h"
#include "flow/exanim.h"
#include "platform/win/messages.h"
#include "script/exstate.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "testkit/waitpiece.h"

namespace clicktest {
namespace exclick_t {

// Icons numbered from 7 on carry titles.
constexpr uint16_t kHold = 7, kShow = 8, kOther = 9, kAsk = 10;
constexpr uint32_t kLogKind = 60;

// What the logging kind was sent: (icon number, code, word).
struct Sent {
    int icon, code, word;
    bool operator==(const Sent&) const = default;
};
std::vector<Sent>& log() {
    static std::vector<Sent> l;
    return l;
}
// Codes the logging kind answers 1 to (a taken press, a captured button).
std::map<int, int32_t>& answers() {
    static std::map<int, int32_t> a;
    return a;
}

int32_t log_kind(uint8_t* r, int code, DisplayMessage* m) {
    const int icon = static_cast<int>(exobj_icon_of(r) & 0xFFFF);
    if (code == 1) {
        const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        return m && m->x >= b.left && m->x < b.right && m->y >= b.top && m->y < b.bottom ? 1 : 0;
    }
    if (code == 3 || code == 4 || code == 6 || (code >= 50 && code <= 53) || (code >= 79 && code <= 81) || code == 84)
        log().push_back({icon, code, m ? m->word : 0});
    auto a = answers().find(code);
    return a != answers().end() ? a->second : dobj_default_proc(r, code, m);
}

class Exclick : public ClickWorld {
protected:
    void SetUp() override {
        ClickWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        dobj_set_handler(kLogKind, log_kind);
        log().clear();
        answers().clear();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        dobj_set_handler(kLogKind, nullptr);
        ClickWorld::TearDown();
    }

    // Root Map 1: Wait icon 7 (click option), where the flow stops, Display 8 of a red square
    // at (10, 10)-(30, 30) with the movable setting, Display 9, Interaction 10.
    void build(int movable = 0, uint8_t positioning = 0) {
        tk::IconTree t = tree();
        tk::WaitSettings w;
        w.click = true;
        tk::tk_add_wait(t, kHold, 1, w, "Hold");
        graphic(t, 900, square());
        tk::TreeIcon& d = display(t, kShow, 1, DisplaySettings(900, 0, false, false, false, positioning));
        tk::tk_set_movable(d, movable);
        if (positioning == 4) {
            TkBytes area;
            for (int16_t v : {120, 90, 100, 80}) area.u16(static_cast<uint16_t>(v));
            d.attrs.push_back(tk::tk_attr_bytes(16, area.bytes()));
        }
        display(t, kOther, 1, DisplaySettings());
        t.add(kAsk, kInteraction, 1, 2, "Ask");
        open(t);
        run();
    }
    bool waiting() { return exk_get_current_icon() == id(kHold) && exk_get_state() == EXK_ST_WAIT; }
    void show_square(bool movable) {
        exdisp_show_icon(id(kShow), 0);
        if (movable) exdata_set_flags(id(kShow), EXCLICK_RUNTIME_MOVABLE);
    }
    static uint32_t logged(uint16_t icon, Rect bounds, uint16_t flags = 0) {
        uint8_t r[kRecordSize] = {};
        dobj_init_record(r, kRecordSize, 0, flags, bounds);
        return exobj_create(r, kLogKind, id(icon), 0, 0, 0);
    }
};

TEST_F(Exclick, APressThatMovesFivePixelsIsStillAClickSixIsNot) {
    struct Case {
        int dx, dy;
        bool click;
    };
    for (const Case c : {Case{5, 0, true}, Case{0, -5, true}, Case{3, 4, true}, Case{6, 0, false},
                         Case{4, 4, false}}) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        build();
        ASSERT_TRUE(waiting());
        exclick_press(300, 200, 0);
        exclick_move(300 + c.dx, 200 + c.dy);
        exclick_release(300 + c.dx, 200 + c.dy);
        EXPECT_EQ(!waiting(), c.click);
        ex_close_state();
        close_piece();
    }
}

TEST_F(Exclick, APressWhileTheTrackerIsBusyFirstFinishesThePreviousOne) {
    build();
    exclick_press(300, 200, 0);
    EXPECT_EQ(exclick_state(), EXCLICK_PLAIN);
    // The release was lost (capture taken away): the next press ends it.
    exclick_press(310, 220, 0);
    EXPECT_FALSE(waiting());
    exclick_release(310, 220);
    EXPECT_EQ(exclick_state(), EXCLICK_IDLE);
}

TEST_F(Exclick, DoubleClicksAndTheClickVariables) {
    build();
    EXPECT_EQ(exclick_get_last_click(nullptr, nullptr, nullptr), 0);
    click(30, 40);
    pf::POINT p{};
    uint32_t tick = 0;
    EXPECT_EQ(exclick_get_last_click(&p, &tick, nullptr), 0);
    exclick_press(31, 41, 1);
    exclick_release(31, 41);
    EXPECT_EQ(exclick_get_last_click(&p, &tick, nullptr), 1);
    EXPECT_EQ(p.x, 31);
    EXPECT_EQ(p.y, 41);
    EXPECT_EQ(tick, pf::GetTickCount());
    EXPECT_EQ(var(SVID_ClickX), 31);
    EXPECT_EQ(var(SVID_ClickY), 41);
    EXPECT_EQ(var(SVID_DoubleClick), 1);
    pf::clock_virtual_advance(2500);
    ScriptValue v;
    exvar_get_value(1u << 16, SVID_ClickSeconds, 0, &v);
    EXPECT_DOUBLE_EQ(ev_get_real(&v), 2.5);
    ev_value_free(&v);
    // The drawing functions see the same click.
    pf::POINT q{};
    uint32_t t = 0;
    ASSERT_TRUE(evsf_services().exclick_get_last_click);
    EXPECT_EQ(evsf_services().exclick_get_last_click(&q, &t), 1);
    EXPECT_EQ(q.x, 31);
}

TEST_F(Exclick, APressOnAnObjectSetsTheClickedObjectVariables) {
    build();
    show_square(false);
    exclick_press(20, 20, 0);
    EXPECT_EQ(var(SVID_ObjectClickedID), static_cast<int32_t>(id(kShow)));
    EXPECT_EQ(text_var(SVID_ObjectClicked), "D8");
    EXPECT_EQ(text_var(SVID_LastObjectClicked), "D8");
    exclick_release(20, 20);
    // A press on nothing clears the current ones but not the last ones.
    exclick_press(300, 250, 0);
    EXPECT_EQ(var(SVID_ObjectClickedID), 0);
    EXPECT_EQ(text_var(SVID_ObjectClicked), "");
    EXPECT_EQ(text_var(SVID_LastObjectClicked), "D8");
    exclick_release(300, 250);
}

TEST_F(Exclick, DragsKeepInsideTheirLimitsAndTheDropSetsObjectMoved) {
    struct Case {
        const char* name;
        int movable;
        uint8_t positioning;
        pf::POINT to, centre;
    };
    // The owner window's client area is 400 x 300; the square is 20 x 20.
    const Case cases[] = {
        {"free", 0, 0, {150, 120}, {150, 120}},
        {"inside the window", 3, 0, {1000, -50}, {390, 10}},
        {"inside its area", 2, 4, {10, 300}, {100, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.movable, c.positioning);
        show_square(true);
        pf::POINT from{};
        ASSERT_TRUE(exobj_get_center(id(kShow), 0, &from));
        exclick_press(from.x, from.y, 0);
        ASSERT_EQ(exclick_state(), EXCLICK_DRAG);
        exclick_move(c.to.x, c.to.y);
        exclick_release(c.to.x, c.to.y);
        pf::POINT centre{};
        ASSERT_TRUE(exobj_get_center(id(kShow), 0, &centre));
        EXPECT_EQ(centre.x, c.centre.x);
        EXPECT_EQ(centre.y, c.centre.y);
        EXPECT_EQ(text_var(SVID_ObjectMoved), "D8");
        EXPECT_EQ(var(SVID_ObjectMovedID), static_cast<int32_t>(id(kShow)));
        // A drop is not a click for the flow.
        EXPECT_TRUE(waiting());
        exobj_erase(id(kShow), 0);
        ex_close_state();
        close_piece();
    }
}

TEST_F(Exclick, MovableAndItsVariable) {
    build();
    show_square(false);
    EXPECT_EQ(var_at(SVID_Movable, kShow), 0);
    exclick_press(20, 20, 0);
    // Icons start with the bit that sends a press on their object to the flow.
    EXPECT_EQ(exclick_state(), EXCLICK_FLOW_OBJECT);
    exclick_release(20, 20);
    ScriptValue one;
    ev_value_set_int(1, &one);
    exvar_set_value(1u << 16, SVID_Movable, id(kShow), &one);
    EXPECT_EQ(var_at(SVID_Movable, kShow), 1);
    exclick_press(20, 20, 0);
    EXPECT_EQ(exclick_state(), EXCLICK_DRAG);
    exclick_release(20, 20);
    // Not movable any more: a press on the object no longer goes to the
    // flow either (both bits go with the variable).
    ScriptValue zero;
    ev_value_set_int(0, &zero);
    exvar_set_value(1u << 16, SVID_Movable, id(kShow), &zero);
    EXPECT_EQ(var_at(SVID_Movable, kShow), 0);
    exclick_press(20, 20, 0);
    EXPECT_EQ(exclick_state(), EXCLICK_PLAIN);
    exclick_release(20, 20);
    exvar_set_value(1u << 16, SVID_Movable, id(kShow), &one);
    exclick_press(20, 20, 0);
    EXPECT_EQ(exclick_state(), EXCLICK_DRAG);
    exclick_release(20, 20);
}

TEST_F(Exclick, AnObjectThatTakesThePressGetsTheMovesAndTheRelease) {
    build();
    answers()[6] = 1;
    ASSERT_NE(logged(kOther, {200, 200, 240, 240}), 0u);
    int completed = 0;
    static int* seen;
    seen = &completed;
    exclick_press(210, 210, 0);
    exclick_set_completion([](int32_t a, int32_t b) { *seen += a + b; }, 2, 3);
    EXPECT_EQ(exclick_state(), EXCLICK_BUTTON);
    exclick_move(260, 260);
    exclick_release(260, 260);
    const std::vector<Sent> want{{kOther, 6, 0}, {kOther, 3, 0}, {kOther, 4, 0}};
    EXPECT_EQ(log(), want);
    EXPECT_EQ(completed, 5);
    // A pressed object that does not take it hears of a given-up press
    // once the mouse comes up (message 84), and the flow gets nothing;
    // unless its icon sends its presses to the flow however far they move.
    answers().clear();
    log().clear();
    exdata_set_flags(id(kOther), static_cast<uint16_t>(exdata_get_flags(id(kOther)) & ~EXCLICK_RUNTIME_TO_FLOW));
    exclick_press(210, 210, 0);
    exclick_move(230, 230);
    exclick_release(230, 230);
    const std::vector<Sent> given_up{{kOther, 6, 0}, {kOther, 84, 0}};
    EXPECT_EQ(log(), given_up);
    EXPECT_TRUE(waiting());
    exdata_set_flags(id(kOther), static_cast<uint16_t>(exdata_get_flags(id(kOther)) | EXCLICK_RUNTIME_TO_FLOW));
    exclick_press(210, 210, 0);
    exclick_move(230, 230);
    exclick_release(230, 230);
    EXPECT_FALSE(waiting());
}

TEST_F(Exclick, ObjectsThatAskForMouseOverHearOfEnteringStayingAndLeaving) {
    build();
    ASSERT_NE(logged(kOther, {200, 200, 240, 240}, DOBJ_MOUSE_OVER), 0u);
    ASSERT_NE(logged(kAsk, {250, 200, 290, 240}, DOBJ_MOUSE_OVER), 0u);
    exclick_move(210, 210);
    exclick_move(215, 212);
    exclick_move(260, 210);
    exclick_move(350, 210);
    const std::vector<Sent> want{{kOther, 79, 0}, {kOther, 81, 0}, {kOther, 80, 0}, {kAsk, 79, 0}, {kAsk, 80, 0}};
    EXPECT_EQ(log(), want);
}

TEST_F(Exclick, TheRightAndMiddleButtonsSendDownAndUpToTheObjectPressed) {
    build();
    answers()[50] = 1;
    answers()[52] = 1;
    ASSERT_NE(logged(kOther, {200, 200, 240, 240}), 0u);
    exclick_other_button(pf::WM_RBUTTONDOWN, 210, 210);
    exclick_other_button(pf::WM_RBUTTONUP, 300, 300);
    exclick_other_button(pf::WM_MBUTTONDBLCLK, 210, 210);
    exclick_other_button(pf::WM_MBUTTONUP, 210, 210);
    // A press on nothing is noted nowhere: its release sends nothing.
    exclick_other_button(pf::WM_RBUTTONDOWN, 10, 290);
    exclick_other_button(pf::WM_RBUTTONUP, 210, 210);
    const std::vector<Sent> want{{kOther, 50, 0}, {kOther, 51, 0}, {kOther, 52, 1}, {kOther, 53, 0}};
    EXPECT_EQ(log(), want);
    EXPECT_TRUE(waiting());
}

TEST_F(Exclick, CustomTrackingHandsMovesAndTheReleaseToItsCallbacks) {
    build();
    static std::vector<std::string> calls;
    calls.clear();
    ASSERT_EQ(exclick_start_custom([](int x, int y, void*) { calls.push_back("m" + std::to_string(x + y)); },
                                   [](int x, int y, void*) { calls.push_back("r" + std::to_string(x + y)); },
                                   nullptr),
              1);
    EXPECT_EQ(exclick_state(), EXCLICK_CUSTOM);
    exclick_move(10, 20);
    exclick_move(30, 40);
    exclick_release(50, 60);
    EXPECT_EQ(calls, (std::vector<std::string>{"m30", "m70", "r110"}));
    EXPECT_EQ(exclick_state(), EXCLICK_IDLE);
    EXPECT_TRUE(waiting());
}

TEST_F(Exclick, APlainClickEndsAPauseWithoutButtonAndIsNotedByADecision) {
    build();
    // An Interaction pauses without a wait button unless it asks for one.
    exk_pause_after(id(kAsk));
    ASSERT_EQ(exk_get_state(), EXK_ST_PAUSED);
    EXPECT_FALSE(exobj_exists(id(kAsk), EXOBJ_SUB_WAIT));
    click(300, 200);
    EXPECT_EQ(exk_get_state(), EXK_ST_PAUSE_DONE);
    exk_set_state(EXK_ST_LEAVE);
    exk_set_decision_interrupt(id(kAsk));
    EXPECT_FALSE(exk_decision_interrupted());
    click(300, 200);
    EXPECT_TRUE(exk_decision_interrupted());
}

}  // namespace exclick_t
}  // namespace clicktest
