// The cursor functions end to end: the built player runs a piece that
// carries two cursors of its own, and its calculations set them, hide and
// show the cursor and move it; the cursor's position read back in
// presentation coordinates is where it was moved.
#include "tests/e2e/calcrun.h"
#include "testkit/cursors.h"

namespace e2e {
namespace cursorfn_t {

const std::vector<CalcRow> kCalls = {
    {"s", "s := SetCursor(51) + SetCursor(52) + SetCursor(2) + SetCursor(20)", "0"},
    {"h", "h := ShowCursor(0) + ShowCursor(0) + ShowCursor(1)", "0"},
    {"m", "m := MoveCursor(40, 30)", "0"},
    {"x", "x := CursorX", "40"},
    {"y", "y := CursorY", "30"},
    {"n", "n := MoveCursor(7, 9) ^ \",\" ^ CursorX ^ \",\" ^ CursorY", "0,7,9"},
};

TEST_F(EndToEndTest, CalculationsCallTheCursorFunctions) {
    check_calculations(*this, "cursors", "Cursors", kCalls, nullptr, [](tk::IconTree& tree) {
        tk::tk_add_cursor_group(tree, 40, {{1, tk::tk_cursor_resource(3, 4)}, {2, tk::tk_cursor_resource(5, 6, 16, 16)}});
    });
}

}  // namespace cursorfn_t
}  // namespace e2e
