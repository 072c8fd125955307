// Styled text played by the built player: a Display icon whose graphic
// holds a title and a body in two styles with an embedded variable, and a
// later Calculation that changes the variable.  Snapshots before and after
// match their goldens and show the value's change; a resumed run rebuilds
// the text from its saved state and shows the same.
#include <filesystem>

#include "e2efix.h"
#include "textrun.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "testkit/textpiece.h"
#include "tests/common/golden.h"
#include "tests/common/pinned.h"

namespace e2e {
namespace text_t {

constexpr uint32_t kBackground = 0x00A06020;
constexpr uint32_t kGraphic = 500, kStyles = 45;
constexpr uint16_t kTag = 1100;

class TextRun : public PinnedTextRun {
public:
    std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Text";
        o.background = kBackground;
        const std::vector<tk::PieceVariable> vars = {{"n", 0}};
        tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
        tk::tk_add_style_table(t, kStyles, tk::tk_demo_styles());
        tk::PigBuilder g({40, 40, 400, 200});
        g.fill_on().fill_color(0xFFFFFF).line_on().pen(1, 1).line_color(0x000000).rect({40, 40, 400, 200});
        g.text({50, 50, 390, 90}, tk::tk_styled_text({50, 50, 390, 90}, {{"Score board", tk::TK_STYLE_TITLE}}));
        g.text({50, 100, 390, 190}, tk::tk_styled_text({50, 100, 390, 190},
                                                     {{"The value is ", tk::TK_STYLE_BODY},
                                                      {"{n}", tk::TK_STYLE_VALUE, kTag},
                                                      {" points.", tk::TK_STYLE_EMPHASIS}}));
        tk::StoreObject obj;
        obj.number = kGraphic;
        obj.data = g.bytes();
        t.extra.push_back(obj);
        tk::TreeIcon& shown = tk::tk_add_display(t, 20, 1, kGraphic, "Board");
        tk::tk_add_live_value(shown, kTag, tk::tk_compile("n", vars, 0), 1);
        tk::tk_add_calc(t, 21, 1, "snap before", tk::tk_compile("n := n", vars));
        tk::tk_add_calc(t, 22, 1, "Set", tk::tk_compile("n := 42", vars));
        tk::tk_add_calc(t, 23, 1, "snap after", tk::tk_compile("n := n", vars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }
};

TEST_F(TextRun, AnEmbeddedValueFollowsItsVariableAndSurvivesAResume) {
    const std::vector<uint8_t> bytes = piece();
    const std::string trace = run_piece_to_end("text.l6r", "Text", bytes);
    ASSERT_NE(trace.find("snap before"), std::string::npos);
    ASSERT_NE(trace.find("snap after"), std::string::npos);
    const Surface before = load("before"), after = load("after"), end = load("end");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(before.at(45, 45), pixel_from_colorref(0xFFFFFF)) << "the panel";
    EXPECT_EQ(before.at(20, 20), pixel_from_colorref(kBackground));
    EXPECT_GT(ink(before, 0x603000, 50, 50, 390, 90), 40) << "the title in its colour";
    // The value's red: one digit before, two after; the body around it in
    // its own colours.
    const int red_before = ink(before, 0x0000C0, 50, 100, 390, 140);
    const int red_after = ink(after, 0x0000C0, 50, 100, 390, 140);
    EXPECT_GT(red_before, 5);
    EXPECT_GT(red_after, red_before + 5) << "42 is wider than 0";
    EXPECT_GT(ink(after, 0xC04000, 50, 100, 390, 140), 20) << "the emphasis";
    EXPECT_GT(ink(after, 0x202020, 50, 100, 390, 140), 20) << "the body";
    golden::check(before, std::string(L6_E2E_GOLDEN) + "/text_before.png", L6_BIN_DIR);
    golden::check(after, std::string(L6_E2E_GOLDEN) + "/text_after.png", L6_BIN_DIR);
    EXPECT_EQ(end.pixels, after.pixels) << "the run ends as it was";

    // The run state was saved: a second run restores the board, its text
    // rebuilt from the saved stored text.
    std::filesystem::remove(shots + "/end.png");
    // The restored screen is painted when the window's first WM_PAINT
    // comes, reading the panel's graphic from the host: the channel stays
    // open until that read.
    int32_t reads_at_title = -1;
    HostedRun second = run_hosted_watching(served + "/text.l6r", "Text", [&](const HostServer& hs) {
        if (reads_at_title < 0) reads_at_title = hs.reads;
        return hs.reads >= reads_at_title + 1;
    });
    EXPECT_EQ(second.exit_code, 0);
    const Surface resumed = load("end");
    ASSERT_FALSE(resumed.empty());
    EXPECT_EQ(resumed.pixels, after.pixels) << "a resumed run shows the same";
}

}  // namespace text_t
}  // namespace e2e
