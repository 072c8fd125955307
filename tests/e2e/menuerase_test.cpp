// An Erase icon that lists an interaction's pull-down menu takes the menu
// off the bar, played by the built player from scripted input on the
// virtual clock: before the Erase the menu opens from the bar and its
// item is taken; after it the bar holds only File, a click where the menu
// was opens nothing and the item's shortcut takes nothing.
#include <string>

#include "e2efix.h"
#include "session.h"
#include "shapes.h"
#include "testkit/flowpiece.h"
#include "testkit/quizpiece.h"
#include "testkit/waitpiece.h"

namespace e2e {
namespace menuerase_t {

constexpr uint32_t kBackground = 0x00A06020;   // COLORREF: red 0x20, green 0x60, blue 0xA0
// The Tools interaction (icon 7) takes its item (8).
const std::string kItemTaken = "msg 3 icon 00010007 arg 00010008";
constexpr uint16_t kItemText = 1011;   // a pull-down item's text expression
constexpr uint16_t kEraseList = 11;    // an Erase icon's list of {icon, sub-index}
constexpr uint16_t kMenuSub = 7;       // an interaction's pull-down menu

class MenuEraseRun : public SnapshotRun {
public:
    MenuEraseRun() { fake_clock = "100000"; }

    std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Menu erase";
        o.background = kBackground;
        tk::tk_window_below_menu_bar(o);
        const std::vector<tk::PieceVariable> vars = {{"taken", 0}, {"before", -1}, {"after", -1}};
        tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
        // Tools, with one perpetual item (Ctrl+X) that counts its takings:
        // the flow passes the interaction and the item stays on the bar.
        tk::tk_add_interaction(t, 7, 1, "Tools");
        tk::TreeIcon& item = tk::tk_add_response(t, 8, 7, tk::TK_RESP_MENU,
                                                 tk::ResponseSettings{true, tk::TK_RETURN, 0, 3}, "x");
        item.attrs.push_back(tk::tk_attr_bytes(kItemText, tk::tk_compile("\"Count the taking\"", {}, 0)));
        tk::tk_add_calc(t, 9, 8, "Count", tk::tk_compile("taken := taken + 1", vars));
        wait(t, 10, "1", vars);
        tk::tk_add_calc(t, 11, 1, "Before", tk::tk_compile("before := taken", vars));
        // The Erase icon lists the menu of Tools (list mode).
        tk::TreeIcon& erase = t.add(12, 3, 1, 2, "Take the menu");
        erase.type_part = {0, 0, 0, 0, 0, 0, 0, 0};
        erase.attrs.push_back({kEraseList, [](TkBytes& b) {
                                   b.u16(7);
                                   b.u16(kMenuSub);
                               }});
        wait(t, 13, "3", vars);
        tk::tk_add_calc(t, 14, 1, "After", tk::tk_compile("after := taken", vars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }

    // A Wait icon that only waits `seconds`.
    static void wait(tk::IconTree& t, uint16_t number, const char* seconds, const std::vector<tk::PieceVariable>& vars) {
        tk::tk_set_time_limit(tk::tk_add_wait(t, number, 1, tk::WaitSettings{}), 1007, seconds, 0, 0, vars);
    }
};

TEST_F(MenuEraseRun, AnErasedPullDownMenuLeavesTheBarAndItsItemCannotBeChosen) {
    // The first wait runs from the start for 1 s, the second from about
    // 1 s for 3 s.
    use_input_script(
        "wait 300\nclick 52 -8\nwait 100\nsnap open\nclick 60 10\n"
        "wait 2000\nclick 52 -8\nwait 100\nsnap erased\nkey Ctrl+X\n");
    const std::string trace = run_piece_to_end("menuerase.l6r", "Menu erase", piece());

    const uint32_t bg = pixel_from_colorref(kBackground);
    const Surface open = load("open");
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(open.at(100, 12), rgb(0xC0C0C0)) << "the Tools drop-down under its title";
    const Surface erased = load("erased");
    ASSERT_FALSE(erased.empty());
    EXPECT_EQ(erased.at(100, 12), bg) << "nothing opens where Tools was";
    EXPECT_EQ(erased.at(60, 12), bg);

    // The item was taken before the Erase and not after it.
    const size_t first = trace_at(trace, kItemTaken);
    EXPECT_EQ(trace.find(kItemTaken, first + 1), std::string::npos) << trace;
    EXPECT_LT(first, trace_at(trace, "icon 0001000C"));
    EXPECT_EQ(resume_texts("C:\\MENUERASE.L6R", "C:\\SAVES\\menuerase.rec", 3),
              (std::vector<std::string>{"1", "1", "1"}));
}

}  // namespace menuerase_t
}  // namespace e2e
