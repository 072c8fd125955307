// A transition plug-in played by the built player on the virtual clock: the
// welcome Display icon names the "Bands" transition of tp_fade, which its
// player folder's Plux folder holds.  Two frames on the way show the top
// bands of the picture and not yet the rest, and the picture it ends on is
// the plain display's.
#include <filesystem>
#include <string>
#include <tuple>

#include "e2efix.h"
#include "testkit/flowpiece.h"
#include "testkit/textpiece.h"
#include "tests/common/golden.h"

namespace e2e {
namespace fxplug_t {

constexpr uint32_t kBackground = 0x00A06020;
constexpr uint32_t kWelcome = 500;
// The welcome's bounds, 400 x 240 at (20, 20), come in as four bands of 60
// rows, band k at k x 250 ms of the virtual clock after the display began.
constexpr int kLeft = 20, kTop = 20, kRight = 420, kBottom = 260, kBand = 60;
constexpr int kFirstFrame = 300, kSecondFrame = 800;
static_assert(kTop + 4 * kBand == kBottom);

class PluginTransitionRun : public SnapshotRun {
public:
    PluginTransitionRun() { fake_clock = "100000"; }

    // The welcome shown through the plug-in: 4 bands over 1 s.
    std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Transitions";
        o.background = kBackground;
        const std::vector<tk::PieceVariable> vars = tk::tk_flow_demo_variables();
        tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
        tk::tk_add_demo_graphics(t, kWelcome);
        tk::TreeIcon& welcome = tk::tk_add_display(t, 20, 1, kWelcome, "Welcome");
        welcome.type_part[2] = 255;
        const std::string display = "Fade in bands", symbol = "Bands";
        welcome.attrs.push_back(tk::tk_attr_bytes(63, std::vector<uint8_t>(display.begin(), display.end() + 1)));
        welcome.attrs.push_back(tk::tk_attr_bytes(64, std::vector<uint8_t>(symbol.begin(), symbol.end() + 1)));
        welcome.attrs.push_back(tk::tk_attr_bytes(65, {4, 0, 0, 0}));
        welcome.attrs.push_back(tk::tk_attr_bytes(1047, tk::tk_compile("1", {}, 0)));
        welcome.attrs.push_back(tk::tk_attr_bytes(1048, tk::tk_compile("0", {}, 0)));
        tk::tk_add_demo_text_styles(t, welcome);
        tk::tk_add_calc(t, 21, 1, "snap welcome", tk::tk_compile("passes := 1", vars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }
};

TEST_F(PluginTransitionRun, TheWelcomeWipesInInBandsAndEndsOnThePlainPicture) {
    use_player_folder({{"tp_fade", "fade.p32"}});
    std::string times;
    for (int t = 25; t <= 3000; t += 25) times += (times.empty() ? "" : ",") + std::to_string(t);
    ::setenv("L6_SNAPSHOT_TIMES", times.c_str(), 1);
    const std::string trace = run_piece_to_end("fxplug.l6r", "Transitions", piece());
    ASSERT_NE(trace.find("snap welcome"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("alert 24"), std::string::npos) << "the plug-in was found" << trace;

    Surface welcome;
    ASSERT_TRUE(surface_load_png(welcome, shots + "/welcome.png"));
    EXPECT_EQ(welcome.at(90, 80), rgb(0xE04040)) << "the ellipse";
    EXPECT_EQ(welcome.at(5, 5), pixel_from_colorref(kBackground));
    // The end of the plug-in's run is the plain display's picture.
    golden::check(welcome, std::string(L6_E2E_GOLDEN) + "/display_welcome.png", L6_BIN_DIR);
    // Each frame is the plain picture where its bands have come, and the
    // background everywhere else.
    const uint32_t bg = pixel_from_colorref(kBackground);
    for (auto [t, bands, name] : {std::tuple{kFirstFrame, 1, "fxplug_band1.png"}, {kSecondFrame, 3, "fxplug_band3.png"}}) {
        Surface f;
        ASSERT_TRUE(surface_load_png(f, shots + "/t" + std::to_string(t) + ".png")) << t;
        ASSERT_EQ(f.width, welcome.width);
        ASSERT_EQ(f.height, welcome.height);
        int wrong = 0;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const bool shown = x >= kLeft && x < kRight && y >= kTop && y < kTop + bands * kBand;
                wrong += f.at(x, y) != (shown ? welcome.at(x, y) : bg);
            }
        EXPECT_EQ(wrong, 0) << "frame " << t << " with " << bands << " bands";
        EXPECT_EQ(f.at(90, 60), rgb(0xE04040)) << "the ellipse's top, in the first band";
        EXPECT_EQ(f.at(200, 230), bg) << "the last band is not there yet";
        golden::check(f, std::string(L6_E2E_GOLDEN) + "/" + name, L6_BIN_DIR);
    }
    Surface first;
    ASSERT_TRUE(surface_load_png(first, shots + "/t" + std::to_string(kFirstFrame) + ".png"));
    EXPECT_EQ(first.at(90, 100), bg) << "the ellipse's lower half comes with the second band";
}

}  // namespace fxplug_t
}  // namespace e2e
