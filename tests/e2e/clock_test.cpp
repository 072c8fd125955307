// Clocks and the time-out under the host, on the virtual clock with
// scripted input: a Wait icon with a shown countdown times out and the
// flow goes on; a Decision repeating until clicked runs passes until the
// learner clicks; TimeOutGoTo moves an idle learner on, later when the
// learner moves the mouse.
#include <filesystem>

#include "e2efix.h"
#include "testkit/flowpiece.h"

namespace e2e {
namespace clock_t {

constexpr uint8_t kWait = 7;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

std::string icon_line(uint16_t number) {
    char s[32];
    std::snprintf(s, sizeof s, "msg 0 icon %08x", 0x10000u | number);
    return s;
}

class ClockRun : public SnapshotRun {
public:
    ClockRun() { fake_clock = "100000"; }

    const std::vector<tk::PieceVariable> vars = {{"n", 0}, {"m", 0}};

    tk::IconTree base() {
        tk::PieceOptions o;
        o.title = "Clocks";
        return tk::tk_flow_piece_tree(o, {vars, {}});
    }
    std::vector<uint8_t> bytes(tk::IconTree& t) { return tk::tk_store_build(tk::tk_tree_image(t, false)); }
    void calc(tk::IconTree& t, uint16_t number, uint16_t parent, const std::string& code) {
        tk::tk_add_calc(t, number, parent, "C" + std::to_string(number), tk::tk_compile(code, vars));
    }
    Surface shot(const char* name) {
        Surface s;
        EXPECT_TRUE(surface_load_png(s, shots + "/" + name + ".png")) << name;
        return s;
    }
};

TEST_F(ClockRun, AWaitIconTimesOut) {
    tk::IconTree t = base();
    // Wait 20: a 2-second limit with its countdown shown at (200, 150).
    tk::TreeIcon& w = t.add(20, kWait, 1, 2, "Pause");
    w.type_part = {0x10, 0, 0, 0, 0, 0, 0, 0};
    tk::tk_set_time_limit(w, 1007, "2", 200, 150, vars);
    calc(t, 21, 1, "n := 1");
    use_input_script("wait 1000\nsnap half\nwait 1500\nsnap after\nwait 2000\nclose\n");
    const std::string trace = run_piece_to_end("waitclock.l6r", "Clocks", bytes(t));
    const size_t half = trace.find("snap half"), after = trace.find("snap after"), next = trace.find(icon_line(21));
    ASSERT_NE(half, std::string::npos) << trace;
    ASSERT_NE(after, std::string::npos) << trace;
    ASSERT_NE(next, std::string::npos) << trace;
    EXPECT_LT(half, next) << "still waiting after 1 s";
    EXPECT_LT(next, after) << "gone on within 2.5 s";
    // Half the time gone: the face's right half white, its left half dark;
    // once the wait ended the clock is erased.
    Surface h = shot("half"), a = shot("after");
    ASSERT_FALSE(h.empty() || a.empty());
    EXPECT_EQ(h.at(206, 150), kWhite);
    EXPECT_EQ(h.at(194, 150), kBlack);
    EXPECT_EQ(a.at(194, 150), a.at(10, 10)) << "the clock has gone";
}

TEST_F(ClockRun, ADecisionRepeatsUntilClicked) {
    tk::IconTree t = base();
    // Each pass waits 0.2 s (a hidden clock), so the learner's time passes.
    tk::tk_add_decision(t, 20, 1, {.repeat = 4}, "Loop");
    tk::TreeIcon& w = t.add(21, kWait, 20, 2, "Beat");
    w.type_part = {0, 0, 0, 0, 0, 0, 0, 0};
    tk::tk_set_time_limit(w, 1007, "0.2", 0, 0, vars);
    calc(t, 22, 1, "m := 1");
    use_input_script("wait 700\nclick 300 300\nwait 1000\nclose\n");
    const std::string trace = run_piece_to_end("untilclick.l6r", "Clocks", bytes(t));
    size_t passes = 0;
    for (size_t at = trace.find(icon_line(21)); at != std::string::npos; at = trace.find(icon_line(21), at + 1))
        ++passes;
    EXPECT_GE(passes, 3u) << trace;
    EXPECT_LE(passes, 5u) << "0.7 s of 0.2 s passes, then the click";
    const size_t after = trace.find(icon_line(22)), last_pass = trace.rfind(icon_line(21));
    ASSERT_NE(after, std::string::npos) << "the click ends the repeats";
    EXPECT_LT(last_pass, after);
}

TEST_F(ClockRun, TimeOutGoToFires) {
    tk::IconTree t = base();
    // A 2-second time-out to calculation 23; the Wait icon waits for a click.
    calc(t, 20, 1, "TimeOutLimit := 2\rTimeOutGoTo(65559)");
    t.add(21, kWait, 1, 2, "Click").type_part = {0x80, 0, 0, 0, 0, 0, 0, 0};
    calc(t, 22, 1, "m := 1");
    calc(t, 23, 1, "n := 9");
    use_input_script("wait 1000\nmove 100 100\nwait 1500\nsnap moved\nwait 2000\nsnap late\nclose\n");
    const std::string trace = run_piece_to_end("timeout.l6r", "Clocks", bytes(t));
    const size_t moved = trace.find("snap moved"), late = trace.find("snap late"), gone = trace.find(icon_line(23));
    ASSERT_NE(moved, std::string::npos) << trace;
    ASSERT_NE(gone, std::string::npos) << trace;
    EXPECT_LT(moved, gone) << "moving the mouse at 1 s put the time-out off";
    if (late != std::string::npos) {
        EXPECT_LT(gone, late);
    }
    EXPECT_EQ(trace.find(icon_line(22)), std::string::npos) << "the jump skips the rest";
}

}  // namespace clock_t
}  // namespace e2e
