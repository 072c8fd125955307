// The drawing functions played by the built player: a Calculation draws a
// line, a box and a circle on layer 0 and again on layer 5, and calls
// SetPalette without a name.  The snapshot matches its golden and holds
// the colours the calculation asked for, the layer-5 shapes over the
// layer-0 ones; a resumed session shows the same picture.
#include <filesystem>

#include "e2efix.h"
#include "session.h"
#include "testkit/flowpiece.h"
#include "tests/common/golden.h"

namespace e2e {
namespace drawfn_t {

constexpr uint32_t kBackground = 0x00FFFFFF;

class DrawRun : public SnapshotRun {};

// Shapes on layer 0 and layer 5, then SetPalette without a name.
std::vector<uint8_t> drawing_piece() {
    tk::PieceOptions o;
    o.title = "Drawing";
    o.background = kBackground;
    const std::vector<tk::PieceVariable> vars = {{"n", 0}};
    tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
    const std::string code =
        "SetLayer(0)\r"
        "SetFill(1, RGB(0, 0, 255))\rBox(1, 20, 20, 120, 100)\r"
        "SetFill(1, RGB(0, 160, 0))\rCircle(1, 140, 20, 240, 100)\r"
        "SetFrame(1, RGB(255, 0, 0))\rLine(3, 20, 130, 240, 130)\r"
        "SetLayer(5)\r"
        "SetFill(1, RGB(255, 200, 0))\rBox(-1, 60, 60, 180, 160)\r"
        "SetFill(1, RGB(255, 0, 255))\rCircle(2, 200, 60, 280, 160)\r"
        "SetFrame(1, RGB(0, 0, 0))\rLine(1, 10, 180, 290, 180)\r"
        "SetPalette(\"\")";
    tk::tk_add_calc(t, 20, 1, "Draw", tk::tk_compile(code, vars));
    tk::tk_add_calc(t, 21, 1, "snap drawn", tk::tk_compile("n := 1", vars));
    return tk::tk_store_build(tk::tk_tree_image(t, false));
}

// The colours the calculation asked for, the layer-5 shapes over the
// layer-0 ones.
void expect_drawing(const Surface& s) {
    EXPECT_EQ(s.at(40, 40), pixel_from_colorref(0xFF0000)) << "the layer-0 box in blue";
    EXPECT_EQ(s.at(100, 70), pixel_from_colorref(0)) << "Box(-1) on layer 5 is black, over layer 0";
    EXPECT_EQ(s.at(190, 40), pixel_from_colorref(0x00A000)) << "the layer-0 circle in green";
    EXPECT_EQ(s.at(240, 110), pixel_from_colorref(0xFF00FF)) << "the layer-5 circle in magenta";
    EXPECT_EQ(s.at(30, 130), pixel_from_colorref(0x0000FF)) << "the width-3 line in red";
    EXPECT_EQ(s.at(150, 180), pixel_from_colorref(0)) << "the last line in black";
    EXPECT_EQ(s.at(5, 5), pixel_from_colorref(kBackground));
}

TEST_F(DrawRun, ShapesOnTwoLayers) {
    const std::string trace = run_piece_to_end("drawing.l6r", "Drawing", drawing_piece());
    EXPECT_NE(trace.find("snap drawn"), std::string::npos);
    Surface s;
    ASSERT_TRUE(surface_load_png(s, shots + "/drawn.png"));
    expect_drawing(s);
    golden::check(s, std::string(L6_E2E_GOLDEN) + "/drawing.png", L6_BIN_DIR);
}

// The shapes are kept with the run state: the next session shows the same
// picture without running the drawing Calculation again, and so does the
// one after it, which restores what a restored session saved.  Each
// resumed session ends as soon as its title shows, often before its
// window's first paint came; its end.png is cut after the restored
// picture has been painted all the same.
TEST_F(DrawRun, AResumedRunShowsTheSamePicture) {
    const std::string ran = run_piece_to_end("drawing.l6r", "Drawing", drawing_piece());
    ASSERT_NE(ran.find("msg 0 icon 00010014"), std::string::npos) << "the drawing Calculation ran";
    Surface first;
    ASSERT_TRUE(surface_load_png(first, shots + "/end.png"));
    expect_drawing(first);
    golden::check(first, std::string(L6_E2E_GOLDEN) + "/drawing.png", L6_BIN_DIR);

    for (const char* session : {"second", "third"}) {
        SCOPED_TRACE(session);
        std::filesystem::remove(shots + "/end.png");
        const std::string trace = root + "/" + session + ".trace";
        ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
        HostedRun run = run_hosted(served + "/drawing.l6r", "Drawing");
        ::unsetenv("L6_STEP_TRACE");
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.title, "Drawing");
        EXPECT_EQ(read_text(trace).find("msg 0 icon 00010014"), std::string::npos) << "the drawing ran again";
        Surface resumed;
        ASSERT_TRUE(surface_load_png(resumed, shots + "/end.png"));
        expect_drawing(resumed);
        golden::check(resumed, std::string(L6_E2E_GOLDEN) + "/drawing.png", L6_BIN_DIR);
    }
}

}  // namespace drawfn_t
}  // namespace e2e
