// The presentation window played by the built player takes its size from
// the piece's settings: each size option, with and without a title bar,
// gives the client area the placement's rules make of it, filled with the
// piece's background to its last pixel.
#include <string>

#include "e2efix.h"
#include "shapes.h"

namespace e2e {
namespace window_t {

constexpr uint32_t kBackground = 0x0040A080;   // COLORREF: red 0x80, green 0xA0, blue 0x40

struct SizeCase {
    int option;
    int width, height;   // the option's client size
};

// The client height the placement gives a window of the option's height
// that has no menu attached: the outer rectangle is made for a client with
// a menu bar (the menu flag), so the client keeps the bar's height; with a
// title bar the height first loses the caption's height less one.
int client_height(int height, bool title_bar) {
    const int caption = pf::GetSystemMetrics(pf::SM_CYCAPTION), menu = pf::GetSystemMetrics(pf::SM_CYMENU);
    return height + menu - (title_bar ? caption - 1 : 0);
}

class WindowSizeRun : public SnapshotRun {};

TEST_F(WindowSizeRun, EachSizeOptionGivesItsClientAreaWithAndWithoutATitleBar) {
    // The player's screen is 1024 x 768: none of these fills it.
    const SizeCase cases[] = {{0, 512, 342}, {3, 640, 480}, {4, 640, 350}, {5, 800, 600}, {14, 832, 624}};
    for (const SizeCase& c : cases) {
        for (bool title_bar : {true, false}) {
            const std::string name = "size" + std::to_string(c.option) + (title_bar ? "t" : "");
            SCOPED_TRACE(name);
            tk::PieceOptions o;
            o.title = "Window " + name;
            o.background = kBackground;
            o.size_option = c.option;
            o.title_bar = title_bar;
            tk::IconTree t = tk::tk_flow_piece_tree(o, {{{"n", 0}}, {"n := 1"}});
            t.find(7)->title = "snap " + name;
            run_piece_to_end(name + ".l6r", o.title, tk::tk_store_build(tk::tk_tree_image(t, false)));
            const Surface shot = load(name);
            ASSERT_FALSE(shot.empty());
            EXPECT_EQ(shot.width, c.width);
            EXPECT_EQ(shot.height, client_height(c.height, title_bar));
            const uint32_t bg = pixel_from_colorref(kBackground);
            EXPECT_EQ(shot.at(0, 0), bg);
            EXPECT_EQ(shot.at(shot.width - 1, shot.height - 1), bg) << "the last pixel is the piece's";
            EXPECT_EQ(shot.at(c.width / 2, c.height - 1), bg);
        }
    }
}

}  // namespace window_t
}  // namespace e2e
