// The icon functions on screen, played by the built player: a Display
// erased and redrawn by DisplayIcon, one shown by DisplayIconNoErase that
// a layer erase passes over, LayerDisplay lifting a display above another,
// and EraseAll.  Snapshots match their goldens and hold the panels'
// colours; the step trace shows the calculations that called them.
#include <filesystem>

#include "e2efix.h"
#include "shapes.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "tests/common/golden.h"

namespace e2e {
namespace sficon_t {

constexpr uint32_t kBackground = 0x00A06020;   // COLORREF: red 0x20, green 0x60, blue 0xA0
// These storage object numbers tie a panel to its icon: the same value goes into the StoreObject's
// number and into the Display icon that shows it.
constexpr uint32_t kRed = 600, kGreen = 601, kBlue = 602;

class IconFunctionRun : public SnapshotRun {
public:
    // The flow is the test's timetable: icons 20 to 32 run in the order they are added here, and a
    // "snap" calculation follows the change it records. Moving a step changes what the later
    // snapshots hold.
    std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Icon functions";
        o.background = kBackground;
        const std::vector<tk::PieceVariable> vars = {{"n", 0}};
        tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
        // Red and green overlap from x 120 to 200 and y 100 to 140, so the pixel at (160, 120)
        // tells which of them is on top. Blue touches neither.
        for (auto [n, bytes] : {std::pair{kRed, panel({40, 40, 200, 140}, 0xE04040)},
                                {kGreen, panel({120, 100, 300, 220}, 0x40C040)},
                                {kBlue, panel({360, 40, 520, 160}, 0x4040E0)}}) {
            tk::StoreObject obj;
            obj.number = n;
            obj.data = bytes;
            t.extra.push_back(obj);
        }
        uint16_t next = 20;
        // Titles carry meaning here: "snap erased" is the step that leaves erased.png for the test
        // to load. IconID in the compiled code likewise names a display by its title, so renaming
        // an icon means changing both places.
        auto calc = [&](const std::string& title, const std::string& code) {
            tk::tk_add_calc(t, next++, 1, title, tk::tk_compile(code, vars));
        };
        tk::tk_add_display(t, next++, 1, kRed, "Red");
        tk::tk_add_display(t, next++, 1, kGreen, "Green");
        calc("Erase red", "EraseIcon(IconID(\"Red\"))");
        calc("snap erased", "n := 1");
        calc("Show red", "DisplayIcon(IconID(\"Red\"))");
        calc("snap redisplayed", "n := 2");
        calc("Show blue", "DisplayIconNoErase(IconID(\"Blue\"))");
        // The lift does two jobs: green covers red again at (160, 120), and it leaves layer 0
        // before the Wipe icon erases that layer.
        calc("Lift green", "LayerDisplay(3, IconID(\"Green\"))");
        calc("snap layered", "n := 3");
        // No graphic, and the erase-previous option (type byte 3, bit 0):
        // it erases layer 0.
        tk::tk_add_display(t, next++, 1, 0, "Wipe").type_part[3] |= 0x01;
        calc("snap wiped", "n := 4");
        calc("Clear", "EraseAll()");
        calc("snap cleared", "n := 5");
        // IconID("Blue") needs an icon of this title, but the flow must not reach it by itself.
        // Number 90 keeps clear of the numbers handed out by next.
        tk::tk_add_display(t, 90, 0, kBlue, "Blue");   // off the flowline
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }

    // A failed load is reported without ending the test, since a gtest ASSERT cannot be used in a
    // function that returns a value. Callers therefore assert that the surface is not empty before
    // they read pixels.
    Surface load(const std::string& name) {
        Surface s;
        EXPECT_TRUE(surface_load_png(s, shots + "/" + name)) << "no " << name;
        return s;
    }
};

TEST_F(IconFunctionRun, RedisplayLayersAndErases) {
    const std::string trace = run_piece_to_end("icons.l6r", "Icon functions", piece());
    size_t at = 0;
    for (const char* step : {"snap erased", "snap redisplayed", "snap layered", "snap wiped", "snap cleared"}) {
        size_t found = trace.find(step, at);
        EXPECT_NE(found, std::string::npos) << step;
        // The next search starts from this hit, which makes the loop check order as well as
        // presence. A missing step leaves the position alone, so the steps after it are still
        // looked for.
        if (found != std::string::npos) at = found;
    }
    const uint32_t back = pixel_from_colorref(kBackground);
    // Panel colours are written 0xRRGGBB and go through rgb(), which swaps red and blue first;
    // kBackground is a COLORREF already and must not be swapped.
    const uint32_t red = rgb(0xE04040), green = rgb(0x40C040), blue = rgb(0x4040E0);

    const Surface erased = load("erased.png");
    ASSERT_FALSE(erased.empty());
    EXPECT_EQ(erased.at(60, 60), back) << "red erased";
    EXPECT_EQ(erased.at(160, 120), green);

    const Surface shown = load("redisplayed.png");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.at(60, 60), red);
    EXPECT_EQ(shown.at(160, 120), red) << "shown anew, on top of green";
    EXPECT_EQ(shown.at(250, 200), green);
    golden::check(shown, std::string(L6_E2E_GOLDEN) + "/icons_redisplayed.png", L6_BIN_DIR);

    const Surface layered = load("layered.png");
    ASSERT_FALSE(layered.empty());
    EXPECT_EQ(layered.at(160, 120), green) << "layer 3 above red";
    EXPECT_EQ(layered.at(60, 60), red);
    EXPECT_EQ(layered.at(400, 100), blue);
    golden::check(layered, std::string(L6_E2E_GOLDEN) + "/icons_layered.png", L6_BIN_DIR);

    const Surface wiped = load("wiped.png");
    ASSERT_FALSE(wiped.empty());
    EXPECT_EQ(wiped.at(60, 60), back) << "red went with layer 0";
    EXPECT_EQ(wiped.at(160, 120), green) << "layer 3 stays";
    EXPECT_EQ(wiped.at(400, 100), blue) << "shown without auto-erase";
    golden::check(wiped, std::string(L6_E2E_GOLDEN) + "/icons_wiped.png", L6_BIN_DIR);

    const Surface cleared = load("cleared.png");
    ASSERT_FALSE(cleared.empty());
    // One point in red, one in the overlap, one in blue, and (5, 5), which was outside the panels
    // all along.
    for (auto [x, y] : {std::pair{60, 60}, {160, 120}, {400, 100}, {5, 5}}) EXPECT_EQ(cleared.at(x, y), back);
}

}  // namespace sficon_t
}  // namespace e2e
