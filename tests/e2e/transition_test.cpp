// Transitions played by the built player on the virtual clock: Display
// icons that dissolve and wipe in, and a Framework whose pages wipe, end on
// the pictures the plain runs show; a frame in the middle of the dissolve
// shows part of the welcome.  PrintScreen from a Calculation writes a page
// through the file printer, and an untrusted host's run writes none.
#include <filesystem>
#include <fstream>

#include "e2efix.h"
#include "shapes.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "testkit/textpiece.h"
#include "tests/common/golden.h"

namespace e2e {
namespace transition_t {

constexpr uint32_t kBackground = 0x00A06020;
constexpr uint32_t kWelcome = 500, kPanelA = 510, kPanelB = 511, kPanelC = 512;

class TransitionRun : public SnapshotRun {
public:
    TransitionRun() {
        fake_clock = "100000";
    }

    // The displays of the plain display run, the welcome dissolving in and
    // the panels wiping down.
    std::vector<uint8_t> displays() {
        tk::PieceOptions o;
        o.title = "Transitions";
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
        tk::TreeIcon& welcome = tk::tk_add_display(t, 20, 1, kWelcome, "Welcome");
        welcome.type_part[2] = 18;
        tk::tk_add_demo_text_styles(t, welcome);
        tk::tk_add_calc(t, 21, 1, "snap welcome", tk::tk_compile("passes := 1", vars));
        tk::tk_add_erase_all(t, 22, 1, "Clear");
        tk::tk_add_display(t, 23, 1, kPanelA, "Upper", "5").type_part[2] = 9;
        tk::tk_add_display(t, 24, 1, kPanelB, "Lower", "0").type_part[2] = 9;
        tk::tk_add_display(t, 25, 1, kPanelC, "Screen only", "0", true).type_part[2] = 9;
        tk::tk_add_calc(t, 26, 1, "snap after", tk::tk_compile("passes := 2", vars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }

    // The bundled demo's flow (its welcome dissolves, its pages wipe), or
    // the same without transitions.
    std::vector<uint8_t> demo(bool transitions) {
        tk::PieceOptions o;
        o.title = "Demo";
        o.background = kBackground;
        tk::IconTree t = tk::tk_flow_piece_tree(o, {tk::tk_flow_demo_variables(), {}});
        tk::tk_add_display_demo(t, 1, 100, kWelcome);
        t.find(116)->title = "snap page2";
        if (!transitions) {
            t.find(140)->type_part[2] = 0;
            t.find(110)->type_part[4] = 0;
        }
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }

    Surface load(const std::string& name) {
        Surface s;
        EXPECT_TRUE(surface_load_png(s, shots + "/" + name)) << "no " << name;
        return s;
    }

    std::string print_settings() {
        const std::string pages = root + "/pages";
        std::filesystem::create_directories(pages);
        std::ofstream(root + "/win.ini") << "[windows]\ndevice=Pages,PNGFILE," << pages
                                         << "\n[PNGFILE]\nResolution=96\nPaperWidth=2100\nPaperLength=1500\n";
        ::setenv("L6_WIN_INI", (root + "/win.ini").c_str(), 1);
        return pages;
    }

    std::vector<uint8_t> printing() {
        tk::PieceOptions o;
        o.title = "Print";
        o.background = kBackground;
        const std::vector<tk::PieceVariable> vars = {{"n", 0}};
        tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
        tk::tk_add_demo_graphics(t, kWelcome);
        tk::tk_add_display(t, 20, 1, kWelcome, "Welcome");
        tk::tk_add_calc(t, 21, 1, "Print", tk::tk_compile("n := PrintScreen()", vars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }
};

TEST_F(TransitionRun, DisplaysWithADissolveAndAWipeEndOnThePlainGoldens) {
    std::string times;
    for (int t = 50; t <= 3000; t += 50) times += (times.empty() ? "" : ",") + std::to_string(t);
    ::setenv("L6_SNAPSHOT_TIMES", times.c_str(), 1);
    const std::string trace = run_piece_to_end("fx.l6r", "Transitions", displays());
    ASSERT_NE(trace.find("snap after"), std::string::npos) << trace;

    // Some frame on the virtual clock catches the welcome's dissolve half
    // done: some of its blocks are there and some are not.
    int partial = 0;
    for (int t = 50; t <= 3000; t += 50) {
        Surface mid;
        if (!surface_load_png(mid, shots + "/t" + std::to_string(t) + ".png")) continue;
        int shown = 0, background = 0;
        for (int y = 20; y < 260; y += 4)
            for (int x = 20; x < 420; x += 4) {
                if (mid.at(x, y) == pixel_from_colorref(kBackground)) ++background;
                else ++shown;
            }
        if (shown > 200 && background > 200) ++partial;
    }
    EXPECT_GE(partial, 2) << "frames of the dissolve on the way" << trace;

    const Surface welcome = load("welcome.png");
    ASSERT_FALSE(welcome.empty());
    EXPECT_EQ(welcome.at(90, 80), rgb(0xE04040)) << "the ellipse";
    EXPECT_EQ(welcome.at(5, 5), pixel_from_colorref(kBackground));
    // Its two texts in their styles' colours (stored as COLORREFs): the
    // title's dark blue and the counted value's red.
    auto count = [&](uint32_t colour, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 30; x < 410; ++x) n += welcome.at(x, y) == pixel_from_colorref(colour);
        return n;
    };
    EXPECT_GT(count(0x603000, 166, 200), 50) << "the title";
    EXPECT_GT(count(0x0000C0, 204, 256), 5) << "the counted value";
    golden::check(welcome, std::string(L6_E2E_GOLDEN) + "/display_welcome.png", L6_BIN_DIR);

    const Surface after = load("after.png");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.at(200, 320), rgb(0xF0A040)) << "layer 5 over the later layer-0 panel";
    EXPECT_EQ(after.at(330, 380), rgb(0x40C040)) << "screen-only on top";
    golden::check(after, std::string(L6_E2E_GOLDEN) + "/display_after.png", L6_BIN_DIR);
}

TEST_F(TransitionRun, AFrameworkPageChangeWipesToThePlainPicture) {
    run_piece_to_end("plain.l6r", "Demo", demo(false));
    std::filesystem::rename(shots + "/page2.png", root + "/plain_page2.png");
    // Page 1 stays its wait's 4 s and goes at about 9.5 s; frames around then.
    std::vector<int> times;
    std::string listed;
    for (int t = 9000; t <= 10500; t += 25) {
        times.push_back(t);
        listed += (listed.empty() ? "" : ",") + std::to_string(t);
    }
    ::setenv("L6_SNAPSHOT_TIMES", listed.c_str(), 1);
    const std::string trace = run_piece_to_end("demo.l6r", "Demo", demo(true));
    // Some frame catches page 2 wiping in from the left: its panel (blue)
    // already on the left of the panels' common rows, page 1's (orange)
    // still on the right -- a picture that is neither page.
    const uint32_t page1 = rgb(0xF0C060), page2 = rgb(0x60C0F0);
    int between = 0, old_page = 0, new_page = 0;
    for (int t : times) {
        Surface f;
        if (!surface_load_png(f, shots + "/t" + std::to_string(t) + ".png")) continue;
        const bool left_new = f.at(110, 394) == page2, right_old = f.at(280, 394) == page1;
        if (left_new && right_old) ++between;
        else if (right_old) ++old_page;
        else if (left_new && f.at(280, 394) == page2) ++new_page;
    }
    EXPECT_GE(between, 1) << "a frame in the middle of the wipe";
    EXPECT_GE(old_page, 1) << "page 1 shown before it";
    EXPECT_GE(new_page, 1) << "page 2 shown after it";
    ASSERT_NE(trace.find("snap page2"), std::string::npos);
    const Surface wiped = load("page2.png");
    Surface plain;
    ASSERT_TRUE(surface_load_png(plain, root + "/plain_page2.png"));
    ASSERT_FALSE(wiped.empty());
    EXPECT_EQ(wiped.at(200, 350), rgb(0x60C0F0)) << "the second panel";
    EXPECT_EQ(wiped.at(90, 80), pixel_from_colorref(kBackground)) << "no welcome";
    EXPECT_TRUE(wiped.pixels == plain.pixels) << "the same picture as without transitions";
}

TEST_F(TransitionRun, PrintScreenWritesAPageAndAnUntrustedRunWritesNone) {
    const std::string pages = print_settings();
    std::string trace = run_piece_to_end("print.l6r", "Print", printing());
    Surface page;
    ASSERT_TRUE(surface_load_png(page, pages + "/page1.png")) << trace;
    EXPECT_EQ(page.width, 793);
    EXPECT_EQ(page.at(700, 500), pixel_from_colorref(RGB(255, 255, 255))) << "the page's margin";
    std::filesystem::remove(pages + "/page1.png");

    untrusted = true;
    trace = run_piece_to_end("print2.l6r", "Print", printing());
    EXPECT_NE(trace.find("alert 240 variant 14"), std::string::npos) << trace;
    EXPECT_FALSE(std::filesystem::exists(pages + "/page1.png"));
}

}  // namespace transition_t
}  // namespace e2e
