// The drawing functions played by the built player: a Calculation draws a
// line, a box and a circle on layer 0 and again on layer 5, and calls
// SetPalette without a name.  The snapshot matches its golden and holds
// the colours the calculation asked for, the layer-5 shapes over the
// layer-0 ones.
#include <filesystem>

#include "e2efix.h"
#include "testkit/flowpiece.h"
#include "tests/common/golden.h"

namespace e2e {
namespace {

constexpr uint32_t kBackground = 0x00FFFFFF;

class DrawRun : public EndToEndTest {
public:
    std::string shots;

    void SetUp() override {
        EndToEndTest::SetUp();
        shots = root + "/shots";
        std::filesystem::create_directories(shots);
        ::setenv("L6_SNAPSHOT_DIR", shots.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("L6_SNAPSHOT_DIR");
        EndToEndTest::TearDown();
    }
};

TEST_F(DrawRun, ShapesOnTwoLayers) {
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
    const std::string trace =
        run_piece_to_end("drawing.l6r", "Drawing", tk::tk_store_build(tk::tk_tree_image(t, false)));
    EXPECT_NE(trace.find("snap drawn"), std::string::npos);
    Surface s;
    ASSERT_TRUE(surface_load_png(s, shots + "/drawn.png"));
    EXPECT_EQ(s.at(40, 40), pixel_from_colorref(0xFF0000)) << "the layer-0 box in blue";
    EXPECT_EQ(s.at(100, 70), pixel_from_colorref(0)) << "Box(-1) on layer 5 is black, over layer 0";
    EXPECT_EQ(s.at(190, 40), pixel_from_colorref(0x00A000)) << "the layer-0 circle in green";
    EXPECT_EQ(s.at(5, 5), pixel_from_colorref(kBackground));
    golden::check(s, std::string(L6_E2E_GOLDEN) + "/drawing.png", L6_BIN_DIR);
}

}  // namespace
}  // namespace e2e
