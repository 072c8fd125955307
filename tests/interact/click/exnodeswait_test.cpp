// The Wait icon: no options no stop, keys always taken, the click and key
// options, its button, a call's pause and resume, and time limits turned
// into milliseconds.
#include <cmath>
#include <limits>

#include "clickfix.h"
#include "script/exeval.h"
#include "testkit/waitpiece.h"

namespace clicktest {
namespace exnodeswait_t {

constexpr uint16_t kHold = 2, kAfter = 3;

class ExnodesWait : public ClickWorld {
protected:
    // Root Map 1: Wait icon 2 with the options, then Calculation 3 (n := 1).
    void build(bool button, bool key, bool click) {
        tk::IconTree t = tree();
        tk::WaitSettings w;
        w.button = button;
        w.key = key;
        w.click = click;
        tk::tk_add_wait(t, kHold, 1, w, "Hold");
        calc(t, kAfter, 1, "n := 1");
        open(t);
        run();
    }
    bool waiting() { return exk_get_current_icon() == id(kHold) && exk_get_state() == EXK_ST_WAIT; }
};

TEST_F(ExnodesWait, WithoutAnyOptionTheFlowGoesStraightOn) {
    build(false, false, false);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(var(1), 1);
}

TEST_F(ExnodesWait, AKeyIsAlwaysTakenAndEndsTheWaitOnlyWithTheKeyOption) {
    struct Case {
        bool key_option;
        bool ends;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.key_option);
        build(false, c.key_option, true);
        ASSERT_TRUE(waiting());
        EXPECT_EQ(exk_send_input_to_icon(nullptr, 'a'), 1);
        EXPECT_EQ(!waiting(), c.ends);
        ex_close_state();
        close_piece();
    }
}

TEST_F(ExnodesWait, AClickEndsTheWaitWithTheClickOption) {
    build(false, true, true);
    ASSERT_TRUE(waiting());
    click(300, 200);
    EXPECT_FALSE(waiting());
    run();
    EXPECT_EQ(var(1), 1);
}

TEST_F(ExnodesWait, TheButtonEndsTheWaitAndGoesWithIt) {
    build(true, false, false);
    ASSERT_TRUE(waiting());
    const Seen b = button(kHold, EXOBJ_SUB_WAIT);
    ASSERT_TRUE(b.exists);
    // A click elsewhere does nothing without the click option.
    click(b.bounds.right + 40, b.bounds.bottom + 40);
    EXPECT_TRUE(waiting());
    // A call interrupting the wait disables the button; its return enables it.
    exk_send_code(EXK_PAUSE, id(kHold), 0);
    EXPECT_EQ(button(kHold, 4).look, EXBTN_DISABLED);
    EXPECT_EQ(exbtn_can_press(id(kHold), 4), 0);
    exk_send_code(EXK_RESUME, id(kHold), 0);
    EXPECT_EQ(button(kHold, 4).look, EXBTN_UP);
    const pf::POINT c = centre(b.bounds);
    click(c.x, c.y);
    EXPECT_FALSE(waiting());
    EXPECT_FALSE(button(kHold, 4).exists);
}

TEST_F(ExnodesWait, TimeLimitsBecomeMillisecondsClamped) {
    struct Case {
        double seconds;
        int32_t ms;
    };
    const Case cases[] = {
        {1.5, 1500}, {0, 0}, {-3, 0}, {std::nan(""), 0}, {1e12, 2147483647}, {0.0004, 0},
        {std::numeric_limits<double>::infinity(), 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(exeval_seconds_to_ms(c.seconds), c.ms) << c.seconds;
}

}  // namespace exnodeswait_t
}  // namespace clicktest
