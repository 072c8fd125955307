// The built player paints a piece's background through the off-screen
// levels: the end.png that L6_SNAPSHOT_DIR asks for matches its golden and
// holds the piece's colour, under the headless backend and under SDL (its
// dummy video driver), which must show the same picture.
#include <filesystem>

#include "e2efix.h"
#include "tests/common/golden.h"

namespace e2e {
namespace paint_t {

// COLORREF 0x00BBGGRR: red 0x30, green 0x90, blue 0x60.
constexpr uint32_t kBackground = 0x00609030;

class PaintRun : public SnapshotRun {
public:
    // Runs the coloured piece to its end; the end.png it left.
    Surface run_to_end() {
        tk::PieceOptions o;
        o.title = "Colour";
        o.background = kBackground;
        const std::string piece = served + "/colour.l6r";
        // The Calculation titled "snap mid" writes mid.png while the
        // window is shown, cut from the composed screen.
        tk::IconTree tree = tk::tk_piece_tree(o);
        tree.find(8)->title = "snap mid";
        write_bytes(piece, tk::tk_store_build(tk::tk_tree_image(tree, false)));
        const std::string mid_path = shots + "/mid.png";
        HostedRun run = run_hosted_until(piece, "Colour", [&] { return std::filesystem::exists(mid_path); });
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.title, "Colour");
        Surface end, mid;
        EXPECT_TRUE(surface_load_png(end, shots + "/end.png")) << "no end.png";
        EXPECT_TRUE(surface_load_png(mid, mid_path)) << "no mid.png";
        EXPECT_EQ(mid.width, end.width);
        EXPECT_EQ(mid.height, end.height);
        EXPECT_TRUE(mid.pixels == end.pixels);
        return end;
    }

    void check(const Surface& end) {
        ASSERT_FALSE(end.empty());
        // The window's client area, nothing on it but the background.
        EXPECT_EQ(end.width, 640);
        const uint32_t want = pixel_from_colorref(kBackground);
        const int w = end.width, h = end.height;
        for (auto [x, y] : {std::pair{0, 0}, {w - 1, h - 1}, {w / 2, h / 2}, {0, h - 1}})
            EXPECT_EQ(end.at(x, y), want) << x << "," << y;
        golden::check(end, std::string(L6_E2E_GOLDEN) + "/background.png", L6_BIN_DIR);
    }
};

TEST_F(PaintRun, HeadlessBackgroundMatchesGolden) { check(run_to_end()); }

TEST_F(PaintRun, SdlBackgroundMatchesTheSameGolden) {
    ::setenv("L6_BACKEND", "sdl", 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    check(run_to_end());
}

}  // namespace paint_t
}  // namespace e2e
