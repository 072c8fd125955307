// Mouse messages of the presentation window: each reaches its click-tracker
// handler, and moves and single presses and releases raise their trigger
// events; double clicks raise none.
#include "trig_fixture.h"

#include "flow/exinput.h"
#include "flow/exwind.h"
#include "platform/win/messages.h"

namespace l6test {
namespace {

// Routes window mouse messages through exwind_route_mouse and compares two traces: the lines that
// the tracker hooks write, and the handler calls that the fixture records. The two live properties
// have different constant expressions, so a value of 1 means that the button trigger ran and 2
// that the move trigger did. Both traces outlive a single message and are emptied before each
// case.
constexpr int kButtonProp = 1500, kMoveProp = 1501;

// Static because the hooks are lambdas without captures and the tests have to read the same list.
std::vector<std::string>& tracker() {
    static std::vector<std::string> lines;
    return lines;
}

class MouseRouteTest : public TrigTest {
protected:
    void SetUp() override {
        TrigTest::SetUp();
        ExInputHooks h;
        h.click_move = [](int x, int y) { tracker().push_back("move " + std::to_string(x) + "," + std::to_string(y)); };
        // A left press and a left double click share this hook; the suffix is what tells them
        // apart in the trace.
        h.click_press = [](int x, int y, int dbl) {
            tracker().push_back("press " + std::to_string(x) + "," + std::to_string(y) + (dbl ? " double" : ""));
        };
        h.click_release = [](int x, int y) {
            tracker().push_back("release " + std::to_string(x) + "," + std::to_string(y));
        };
        // The message number stays in the line, since right and middle buttons share the hook: 516
        // is a right press, 519 a middle press.
        h.click_other_button = [](uint32_t msg, int x, int y) {
            tracker().push_back("other " + std::to_string(msg) + " " + std::to_string(x) + "," + std::to_string(y));
        };
        exinput_set_hooks(&h);
    }
    void TearDown() override {
        exinput_set_hooks(nullptr);
        TrigTest::TearDown();
    }
};

// The negative y shows that the sign of a coordinate survives the way to the hook.
TEST_F(MouseRouteTest, EachMessageReachesTheTrackerAndRaisesItsEvent) {
    set_expr(kIntro, kButtonProp, "1");
    set_expr(kIntro, kMoveProp, "2");
    const struct {
        uint32_t msg;
        std::string tracked;
        std::vector<std::string> events;   // the values of the triggers that ran
    } cases[] = {
        {pf::WM_MOUSEMOVE, "move 5,-7", {"i:2"}},
        {pf::WM_LBUTTONDOWN, "press 5,-7", {"i:1"}},
        {pf::WM_LBUTTONUP, "release 5,-7", {"i:1"}},
        {pf::WM_LBUTTONDBLCLK, "press 5,-7 double", {}},
        {pf::WM_RBUTTONDOWN, "other 516 5,-7", {"i:1"}},
        {pf::WM_RBUTTONUP, "other 517 5,-7", {"i:1"}},
        {pf::WM_RBUTTONDBLCLK, "other 518 5,-7", {}},
        {pf::WM_MBUTTONDOWN, "other 519 5,-7", {"i:1"}},
        {pf::WM_MBUTTONUP, "other 520 5,-7", {"i:1"}},
        {pf::WM_MBUTTONDBLCLK, "other 521 5,-7", {}},
    };
    for (const auto& c : cases) {
        // Fresh triggers each time, so every evaluation calls the handler.
        set_trigger(kIntro, kButtonProp, {{EXTRIG_EVENT_MOUSE_BUTTON, 0, 0}});
        set_trigger(kIntro, kMoveProp, {{EXTRIG_EVENT_MOUSE_MOVE, 0, 0}});
        ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kButtonProp, 0, 0), 1);
        ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kMoveProp, 0, 0), 1);
        // Emptied after the triggers are added, so that both lists hold just what the one message
        // causes.
        calls.clear();
        tracker().clear();
        exwind_route_mouse(c.msg, 5, -7);
        EXPECT_EQ(tracker(), std::vector<std::string>{c.tracked}) << c.msg;
        EXPECT_EQ(values(), c.events) << c.msg;
        extrig_remove_property(kIntro, kButtonProp);
        extrig_remove_property(kIntro, kMoveProp);
    }
}

TEST_F(MouseRouteTest, WithoutATrackerTheEventsStillFire) {
    exinput_set_hooks(nullptr);
    live(kIntro, kButtonProp, "1", {{EXTRIG_EVENT_MOUSE_BUTTON, 0, 0}});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, kIntro, kButtonProp, 0, 0), 1);
    // The double click goes first, while the trigger holds no value: an event raised by mistake
    // would show up as a call.
    exwind_route_mouse(pf::WM_RBUTTONDBLCLK, 1, 1);
    EXPECT_TRUE(calls.empty()) << "a right double click raises no button event";
    exwind_route_mouse(pf::WM_RBUTTONDOWN, 1, 1);
    EXPECT_EQ(values(), std::vector<std::string>{"i:1"});
}

}  // namespace
}  // namespace l6test
