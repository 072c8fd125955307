// Display and Erase icons played by the built player: the welcome graphic
// (shapes, arrows, an 8-bit bitmap with its palette, a masked 24-bit
// bitmap), then an Erase icon, and panels on layer 5, layer 0 and
// screen-only.  Snapshots match their goldens and hold the colours the
// graphics ask for; the step trace shows the icons entered.
#include <filesystem>

#include "e2efix.h"
#include "shapes.h"
#include "session.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "testkit/textpiece.h"
#include "tests/common/golden.h"

namespace e2e {
namespace display_t {

constexpr uint32_t kBackground = 0x00A06020;   // COLORREF: red 0x20, green 0x60, blue 0xA0
constexpr uint32_t kWelcome = 500, kPanelA = 510, kPanelB = 511, kPanelC = 512;

class DisplayRun : public SnapshotRun {
public:
    std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Displays";
        o.background = kBackground;
        const std::vector<tk::PieceVariable> vars = tk::tk_flow_demo_variables();
        tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
        tk::tk_add_demo_graphics(t, kWelcome);
        for (auto [n, bytes] : {std::pair{kPanelA, panel({60, 300, 260, 400}, 0xF0A040)},
                                {kPanelB, panel({160, 300, 360, 400}, 0x60C0F0)},
                                {kPanelC, panel({300, 350, 500, 450}, 0x40C040)}}) {
            tk::StoreObject obj;
            obj.number = n;
            obj.data = bytes;
            t.extra.push_back(obj);
        }
        // The welcome's texts in the demo's styles.
        tk::tk_add_demo_text_styles(t, tk::tk_add_display(t, 20, 1, kWelcome, "Welcome"));
        tk::tk_add_calc(t, 21, 1, "snap welcome", tk::tk_compile("passes := 1", vars));
        tk::tk_add_erase_all(t, 22, 1, "Clear");
        tk::tk_add_display(t, 23, 1, kPanelA, "Upper", "5");
        tk::tk_add_display(t, 24, 1, kPanelB, "Lower", "0");
        tk::tk_add_display(t, 25, 1, kPanelC, "Screen only", "0", true);
        tk::tk_add_calc(t, 26, 1, "snap after", tk::tk_compile("passes := 2", vars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }

    // Plays the bundled demo to its end on the virtual clock (its waits
    // take no real time), the Calculation `snap_icon` retitled so that it
    // leaves `<shot>.png`.
    std::string run_demo(uint16_t snap_icon, const std::string& shot) {
        ::setenv("L6_FAKE_CLOCK", "100000", 1);
        tk::PieceOptions o;
        o.title = "Demo";
        o.background = kBackground;
        tk::IconTree t = tk::tk_flow_piece_tree(o, {tk::tk_flow_demo_variables(), {}});
        tk::tk_add_display_demo(t, 1, 100, kWelcome);
        t.find(snap_icon)->title = "snap " + shot;
        return run_piece_to_end("demo.l6r", "Demo", tk::tk_store_build(tk::tk_tree_image(t, false)));
    }

    Surface load(const std::string& name) {
        Surface s;
        EXPECT_TRUE(surface_load_png(s, shots + "/" + name)) << "no " << name;
        return s;
    }
};

TEST_F(DisplayRun, WelcomeEraseAndLayers) {
    const std::string trace = run_piece_to_end("displays.l6r", "Displays", piece());
    EXPECT_NE(trace.find("snap welcome"), std::string::npos);
    EXPECT_NE(trace.find("snap after"), std::string::npos);
    EXPECT_LT(trace.find("snap welcome"), trace.find("snap after"));

    const Surface welcome = load("welcome.png");
    ASSERT_FALSE(welcome.empty());
    EXPECT_EQ(welcome.at(5, 5), pixel_from_colorref(kBackground));
    EXPECT_EQ(welcome.at(90, 80), rgb(0xE04040)) << "the ellipse";
    EXPECT_EQ(welcome.at(180, 60), rgb(0x4040E0)) << "the rectangle";
    EXPECT_EQ(welcome.at(150, 159), rgb(0x000000)) << "the line between its arrows";
    EXPECT_EQ(welcome.at(295, 70), rgb(0xFFFF00)) << "the 8-bit bitmap's first palette colour";
    EXPECT_EQ(welcome.at(350, 70), rgb(0xFFFFFF)) << "its last";
    EXPECT_EQ(welcome.at(252, 102), rgb(0x00A000)) << "inside the mask";
    EXPECT_EQ(welcome.at(222, 72), rgb(0x4040E0)) << "outside the mask: the rectangle under it";
    EXPECT_EQ(welcome.at(282, 72), rgb(0xFFFFFF)) << "outside the mask: the white panel under it";
    golden::check(welcome, std::string(L6_E2E_GOLDEN) + "/display_welcome.png", L6_BIN_DIR);

    const Surface after = load("after.png");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.at(90, 80), pixel_from_colorref(kBackground)) << "the Erase icon cleared the welcome";
    EXPECT_EQ(after.at(200, 320), rgb(0xF0A040)) << "layer 5 over the later layer-0 panel";
    EXPECT_EQ(after.at(320, 320), rgb(0x60C0F0));
    EXPECT_EQ(after.at(330, 380), rgb(0x40C040)) << "screen-only on top";
    golden::check(after, std::string(L6_E2E_GOLDEN) + "/display_after.png", L6_BIN_DIR);
}

// A finished run's screen is saved with the run state: the next session
// restores the presentation list and shows the same screen without
// entering any Display icon again.
TEST_F(DisplayRun, AResumedRunShowsTheSameScreen) {
    const std::vector<uint8_t> bytes = piece();
    const std::string ran = run_piece_to_end("displays.l6r", "Displays", bytes);
    ASSERT_NE(ran.find("msg 0 icon 00010014"), std::string::npos);
    const Surface first = load("end.png");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.at(200, 320), rgb(0xF0A040)) << "the layer-5 panel";
    EXPECT_EQ(first.at(330, 380), rgb(0x40C040)) << "the screen-only panel";
    golden::check(first, std::string(L6_E2E_GOLDEN) + "/display_after.png", L6_BIN_DIR);
    std::filesystem::remove(shots + "/end.png");

    const std::string trace = root + "/resumed.trace";
    ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
    // The restored screen is painted when the window's first WM_PAINT
    // comes, reading the three panels' graphics from the host (two reads
    // of the piece, which holds them side by side): the channel stays open
    // until then, as a browser's page stays while it is looked at.
    int32_t reads_at_title = -1;
    HostedRun second = run_hosted_watching(served + "/displays.l6r", "Displays", [&](const HostServer& hs) {
        if (reads_at_title < 0) reads_at_title = hs.reads;
        return hs.reads >= reads_at_title + 2;
    });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.title, "Displays");
    const std::string steps = read_text(trace);
    EXPECT_EQ(steps.find("msg 0 icon 00010014"), std::string::npos) << "the welcome Display ran again";
    EXPECT_EQ(steps.find("msg 0 icon 00010017"), std::string::npos) << "the layer-5 Display ran again";

    const Surface resumed = load("end.png");
    ASSERT_FALSE(resumed.empty());
    EXPECT_EQ(resumed.at(200, 320), rgb(0xF0A040));
    EXPECT_EQ(resumed.at(90, 80), pixel_from_colorref(kBackground)) << "the erased welcome stays erased";
    golden::check(resumed, std::string(L6_E2E_GOLDEN) + "/display_after.png", L6_BIN_DIR);
}

// The bundled demo's displays: on the second page its panel is on screen,
// the first page's is gone and the Erase icon took the welcome; the trace shows the Display and
// Erase executors entered in order.
TEST_F(DisplayRun, DemoSecondPageShowsItsPanel) {
    const std::string trace = run_demo(116, "page2");   // the second page's Calculation
    for (const char* entered : {"msg 0 icon 0001008C", "msg 0 icon 0001008D", "msg 0 icon 0001008E",
                                "msg 0 icon 0001008F", "msg 0 icon 00010090"})
        EXPECT_NE(trace.find(entered), std::string::npos) << entered;
    EXPECT_LT(trace.find("msg 0 icon 0001008D"), trace.find("msg 0 icon 0001008E")) << "the Erase icon first";
    const Surface page = load("page2.png");
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.at(90, 80), pixel_from_colorref(kBackground)) << "no welcome";
    EXPECT_EQ(page.at(200, 350), rgb(0x60C0F0)) << "the second panel";
    EXPECT_EQ(page.at(80, 350), pixel_from_colorref(kBackground)) << "the first page's panel went with its page";
}

// The demo's last page: a long styled text in a scrolling field.  Only
// the field's visible area shows, framed, with the scroll bar at its right
// edge and the thumb at the top of the track (the text at its start).
TEST_F(DisplayRun, DemoLastPageScrollsItsLongText) {
    const std::string trace = run_demo(123, "page4");   // the fourth page's Calculation
    ASSERT_NE(trace.find("snap page4"), std::string::npos) << trace;
    EXPECT_NE(trace.find("msg 0 icon 00010092"), std::string::npos) << "the fourth page's Display";
    const Surface page = load("page4.png");
    ASSERT_FALSE(page.empty());
    const uint32_t black = rgb(0x000000), panel = rgb(0xF0E8D0), track = pixel_from_colorref(GetSysColor(COLOR_SCROLLBAR));
    // The field (120, 130)-(520, 330), its text 460 pixels tall: framed one
    // pixel outside, white where the text leaves room.
    EXPECT_EQ(page.at(119, 200), black) << "the frame's left edge";
    EXPECT_EQ(page.at(300, 129), black) << "its top";
    EXPECT_EQ(page.at(300, 330), black) << "its bottom, 200 pixels down: the visible height";
    EXPECT_EQ(page.at(300, 329), rgb(0xFFFFFF)) << "the field's background";
    int ink_below = 0;
    for (int y = 331; y < 345; ++y)
        for (int x = 102; x < 538; ++x) ink_below += page.at(x, y) != panel;
    EXPECT_EQ(ink_below, 0) << "the text is cut at the field's bottom";
    // The bar: 16 wide at the view's right (x 504), from one pixel above the
    // field; its track from 15 below the bar's top, the thumb (6 high on
    // this interface) at the track's top, the text being at its start.
    EXPECT_EQ(page.at(504, 250), black) << "the bar's left edge";
    EXPECT_EQ(page.at(510, 129), black) << "the bar's top";
    EXPECT_EQ(page.at(510, 145), rgb(0xFFFFFF)) << "the thumb's face, its top line";
    EXPECT_EQ(page.at(510, 149), black) << "the thumb's bottom outline";
    EXPECT_EQ(page.at(510, 150), track) << "the track below the thumb";
    EXPECT_EQ(page.at(510, 250), track);
    golden::check(page, std::string(L6_E2E_GOLDEN) + "/demo_page4.png", L6_BIN_DIR);
}

}  // namespace display_t
}  // namespace e2e
