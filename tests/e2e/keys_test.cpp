// Keys and the menu bar under the host, from scripted input on the
// virtual clock: a Wait icon that ends on a key, the bar's File menu
// opened and its Quit chosen, and Ctrl+Q.  Each run waits at a last Wait
// icon that only a key ends, so only a quit ends the run before it.
#include <string>

#include "e2efix.h"
#include "shapes.h"
#include "testkit/flowpiece.h"
#include "testkit/waitpiece.h"
#include "tests/common/golden.h"

namespace e2e {
namespace keys_t {

constexpr uint32_t kBackground = 0x00A06020;
const std::vector<tk::PieceVariable> kVars = {{"n", 0}};

class KeysRun : public SnapshotRun {
public:
    KeysRun() { fake_clock = "100000"; }

    // Wait 20 (a key ends it), Calculation 21, Wait 22 (a key ends it),
    // Calculation 23.
    static std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Keys";
        o.background = kBackground;
        tk::tk_window_below_menu_bar(o);
        tk::IconTree t = tk::tk_flow_piece_tree(o, {kVars, {}});
        tk::WaitSettings w;
        w.key = true;
        tk::tk_add_wait(t, 20, 1, w, "First");
        tk::tk_add_calc(t, 21, 1, "Keyed", tk::tk_compile("n := 1", kVars));
        tk::tk_add_wait(t, 22, 1, w, "Second");
        tk::tk_add_calc(t, 23, 1, "Never", tk::tk_compile("n := 2", kVars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }
};

// The bar's File item sits at the left of the strip above the client
// area; its drop-down opens below it with "Quit" as its one item.
TEST_F(KeysRun, AKeyEndsTheWaitAndFileQuitEndsTheRun) {
    use_input_script("wait 500\nsnap waiting\nkey g\nwait 500\nclick 12 -8\nwait 100\nsnap fileopen\nclick 20 10\n");
    const std::string trace = run_piece_to_end("keys.l6r", "Keys", piece());
    EXPECT_LT(trace_at(trace, "snap waiting"), trace_at(trace, "icon 00010015")) << "the key ended the first wait";
    EXPECT_LT(trace_at(trace, "icon 00010015"), trace_at(trace, "snap fileopen"));
    EXPECT_EQ(trace.find("icon 00010017"), std::string::npos) << "Quit ended the run in the second wait\n" << trace;
    Surface s;
    ASSERT_TRUE(surface_load_png(s, shots + "/fileopen.png"));
    EXPECT_EQ(s.at(300, 300), pixel_from_colorref(kBackground)) << "the presentation";
    EXPECT_EQ(s.at(8, 6), rgb(0xC0C0C0)) << "the drop-down's face";
    EXPECT_EQ(s.at(120, 10), pixel_from_colorref(kBackground)) << "right of the drop-down";
    // The bar grew the window: the client area is the presentation's whole.
    ASSERT_GE(s.height, 480);
    EXPECT_EQ(s.at(300, 475), pixel_from_colorref(kBackground)) << "the presentation's bottom";
    golden::check(s, std::string(L6_E2E_GOLDEN) + "/keys_file_menu.png", L6_BIN_DIR);
}

TEST_F(KeysRun, CtrlQEndsTheRun) {
    use_input_script("wait 500\nkey g\nwait 500\nkey Ctrl+Q\n");
    const std::string trace = run_piece_to_end("ctrlq.l6r", "Keys", piece());
    trace_at(trace, "icon 00010015");
    EXPECT_EQ(trace.find("icon 00010017"), std::string::npos) << "Ctrl+Q went to the quit, not the wait\n" << trace;
}

}  // namespace keys_t
}  // namespace e2e
