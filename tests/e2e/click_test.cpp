// Clicks under the host, from scripted input on the virtual clock: a Wait
// icon's "Continue" button clicked, the pause after a Decision's Display
// ended by its button, and a movable picture dragged.  Each run's trace
// shows the flow held until the click, and its snapshots show the button
// and the picture where the rules put them.
#include <string>

#include "e2efix.h"
#include "shapes.h"
#include "testkit/flowpiece.h"
#include "testkit/waitpiece.h"
#include "tests/common/golden.h"

namespace e2e {
namespace click_t {

constexpr uint32_t kBackground = 0x00A06020;   // COLORREF: red 0x20, green 0x60, blue 0xA0
constexpr uint32_t kPanel = 520, kSquare = 521;
const std::vector<tk::PieceVariable> kVars = {{"n", 0}};

class ClickRun : public SnapshotRun {
public:
    ClickRun() { fake_clock = "100000"; }

    // The piece's root with the "Continue" label and the graphics.
    tk::IconTree tree() {
        tk::PieceOptions o;
        o.title = "Clicks";
        o.background = kBackground;
        tk::IconTree t = tk::tk_flow_piece_tree(o, {kVars, {}});
        tk::tk_set_wait_label(*t.find(1), "Continue");
        for (auto [n, bytes] : {std::pair{kPanel, panel({100, 200, 300, 300}, 0xF0A040)},
                                {kSquare, panel({290, 190, 330, 230}, 0xE02020)}}) {
            tk::StoreObject obj;
            obj.number = n;
            obj.data = bytes;
            t.extra.push_back(obj);
        }
        return t;
    }
    static std::vector<uint8_t> bytes(tk::IconTree& t) { return tk::tk_store_build(tk::tk_tree_image(t, false)); }
};

// The wait button of a piece that names no place sits at (4, 24) of the
// presentation; a click on its middle ends the wait.
TEST_F(ClickRun, ContinueClicked) {
    tk::IconTree t = tree();
    tk::tk_add_display(t, 20, 1, static_cast<uint16_t>(kPanel), "Panel");
    tk::WaitSettings w;
    w.button = true;
    tk::tk_add_wait(t, 21, 1, w, "Hold");
    tk::tk_add_calc(t, 22, 1, "Go on", tk::tk_compile("n := 1", kVars));
    use_input_script("wait 500\nsnap waiting\nclick 300 400\nwait 500\nsnap still\nclick 30 34\n");
    const std::string trace = run_piece_to_end("clicks.l6r", "Clicks", bytes(t));
    const size_t waiting = trace_at(trace, "snap waiting"), still = trace_at(trace, "snap still"), go = trace_at(trace, "icon 00010016");
    EXPECT_LT(waiting, still);
    EXPECT_LT(still, go) << "a click beside the button does not end the wait";
    const Surface s = load("waiting");
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.at(200, 250), rgb(0xF0A040)) << "the panel";
    EXPECT_EQ(s.at(2, 22), pixel_from_colorref(kBackground)) << "outside the button";
    EXPECT_EQ(s.at(8, 40), rgb(0xC0C0C0)) << "the button's face";
    golden::check(s, std::string(L6_E2E_GOLDEN) + "/click_continue.png", L6_BIN_DIR);
    const Surface end = load("end");
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.at(8, 40), pixel_from_colorref(kBackground)) << "the button went with the wait";
}

// A Decision's path that pauses after it: its Display stays, the flow
// waits at the pause's button, and the click goes on to the next icon.
TEST_F(ClickRun, APauseAfterADisplay) {
    tk::IconTree t = tree();
    tk::tk_add_decision(t, 20, 1, tk::DecisionSettings{}, "Once");
    tk::TreeIcon& shown = tk::tk_add_display(t, 21, 20, static_cast<uint16_t>(kPanel), "Panel");
    tk::tk_set_pause(shown);
    tk::tk_add_calc(t, 22, 1, "Go on", tk::tk_compile("n := 1", kVars));
    use_input_script("wait 500\nsnap paused\nclick 30 34\n");
    const std::string trace = run_piece_to_end("pause.l6r", "Clicks", bytes(t));
    EXPECT_LT(trace_at(trace, "icon 00010015"), trace_at(trace, "snap paused"));
    EXPECT_LT(trace_at(trace, "snap paused"), trace_at(trace, "icon 00010016"));
    const Surface s = load("paused");
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.at(200, 250), rgb(0xF0A040)) << "the panel stays";
    EXPECT_EQ(s.at(8, 40), rgb(0xC0C0C0)) << "the pause's button";
}

// A movable picture follows the mouse; the drop is no click, so the Wait
// icon that waits for one holds the flow until the click after it.
TEST_F(ClickRun, ADrag) {
    tk::IconTree t = tree();
    tk::TreeIcon& picture = tk::tk_add_display(t, 20, 1, static_cast<uint16_t>(kSquare), "Picture");
    tk::tk_set_movable(picture, 1);
    tk::WaitSettings w;
    w.click = true;
    tk::tk_add_wait(t, 21, 1, w, "Hold");
    tk::tk_add_calc(t, 22, 1, "Go on", tk::tk_compile("n := 1", kVars));
    use_input_script("wait 500\ndrag 310 210 110 410 5\nwait 200\nsnap dropped\nclick 600 60\n");
    const std::string trace = run_piece_to_end("drag.l6r", "Clicks", bytes(t));
    EXPECT_LT(trace_at(trace, "snap dropped"), trace_at(trace, "icon 00010016"));
    const Surface s = load("dropped");
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.at(310, 210), pixel_from_colorref(kBackground)) << "gone from where it was";
    EXPECT_EQ(s.at(110, 410), rgb(0xE02020)) << "its centre under the mouse";
    EXPECT_EQ(s.at(92, 392), rgb(0xE02020));
    EXPECT_EQ(s.at(88, 410), pixel_from_colorref(kBackground));
}

}  // namespace click_t
}  // namespace e2e
