// A layer change raising its icon's display event, played by the built
// player: a Display icon shows its own layer in an embedded value whose
// trigger listens only to that icon's display event.  Calculations lift
// another display and then the board itself while the board is shown;
// the board's value follows its own lift only.
#include "e2efix.h"
#include "textrun.h"
#include "shapes.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "testkit/textpiece.h"
#include "tests/common/pinned.h"

namespace e2e {
namespace layertrig_t {

constexpr uint32_t kBackground = 0x00A06020;
constexpr uint32_t kBoardGraphic = 500, kPanelGraphic = 501, kStyles = 45;
constexpr uint16_t kTag = 1100, kBoard = 20;
constexpr uint32_t kValueInk = 0x0000C0;   // the value style's red

class LayerTriggerRun : public PinnedTextRun {
public:
    std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Layer trigger";
        o.background = kBackground;
        const std::vector<tk::PieceVariable> vars = {{"n", 0}};
        tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
        tk::tk_add_style_table(t, kStyles, tk::tk_demo_styles());
        tk::PigBuilder g({40, 40, 400, 140});
        g.fill_on().fill_color(0xFFFFFF).line_on().pen(1, 1).line_color(0x000000).rect({40, 40, 400, 140});
        g.text({50, 60, 390, 130}, tk::tk_styled_text({50, 60, 390, 130}, {{"Layer ", tk::TK_STYLE_BODY},
                                                                          {"{Layer}", tk::TK_STYLE_VALUE, kTag}}));
        for (auto [n, bytes] :
             {std::pair{kBoardGraphic, g.bytes()}, {kPanelGraphic, panel({420, 40, 600, 140}, 0x40C040)}}) {
            tk::StoreObject obj;
            obj.number = n;
            obj.data = bytes;
            t.extra.push_back(obj);
        }
        tk::TreeIcon& board = tk::tk_add_display(t, kBoard, 1, kBoardGraphic, "Board");
        board.attrs.push_back(tk::tk_attr_bytes(kTag, tk::tk_compile("Layer", vars, 0)));
        // {unused, period, event mask, {code 5 (display changed), the board, -}}
        board.attrs.push_back({static_cast<uint16_t>(kTag + 2000),
                               [](TkBytes& d) { d.u32(0).u32(0).u32(1u << 5).u16(5).u32(kBoard).u32(0); }});
        tk::tk_add_display(t, 21, 1, kPanelGraphic, "Panel");
        tk::tk_add_calc(t, 22, 1, "snap shown", tk::tk_compile("n := 1", vars));
        tk::tk_add_calc(t, 23, 1, "Lift panel", tk::tk_compile("LayerDisplay(7, IconID(\"Panel\"))", vars));
        tk::tk_add_calc(t, 24, 1, "snap other", tk::tk_compile("n := 2", vars));
        tk::tk_add_calc(t, 25, 1, "Lift board", tk::tk_compile("LayerDisplay(12, IconID(\"Board\"))", vars));
        tk::tk_add_calc(t, 26, 1, "snap lifted", tk::tk_compile("n := 3", vars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }
};

TEST_F(LayerTriggerRun, LiftingAShownDisplayRunsItsDisplayTrigger) {
    const std::string trace = run_piece_to_end("layertrig.l6r", "Layer trigger", piece());
    ASSERT_NE(trace.find("snap lifted"), std::string::npos) << trace;
    const Surface shown = load("shown"), other = load("other"), lifted = load("lifted");
    ASSERT_FALSE(shown.empty());
    ASSERT_FALSE(other.empty());
    ASSERT_FALSE(lifted.empty());
    EXPECT_EQ(shown.at(45, 45), pixel_from_colorref(0xFFFFFF)) << "the board is shown";
    EXPECT_EQ(lifted.at(45, 45), pixel_from_colorref(0xFFFFFF)) << "and still shown when lifted";
    const int zero = ink(shown, kValueInk, 50, 60, 390, 130);
    EXPECT_GT(zero, 5) << "the value \"0\"";
    EXPECT_EQ(ink(other, kValueInk, 50, 60, 390, 130), zero) << "another display's lift leaves it";
    EXPECT_GT(ink(lifted, kValueInk, 50, 60, 390, 130), zero + 5) << "\"12\" is wider than \"0\"";
}

}  // namespace layertrig_t
}  // namespace e2e
