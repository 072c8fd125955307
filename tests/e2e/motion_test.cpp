// A Motion icon played by the built player on the virtual clock: it moves
// a Display icon's square along a curved path over 2 s while the flow
// waits, then the flow goes on.  The square's centre at 1000 ms and at the
// end is where the path puts it, computed here from the path itself.
#include <filesystem>

#include "e2efix.h"
#include "present/curve.h"
#include "testkit/flowpiece.h"
#include "testkit/motion.h"
#include "testkit/pig.h"
#include "tests/common/golden.h"

namespace e2e {
namespace motion_t {

constexpr uint32_t kBackground = 0x00A06020;   // COLORREF: red 0x20, green 0x60, blue 0xA0
constexpr uint32_t kSquare = 500;
constexpr uint32_t kRed = 0xFFE02020;          // pixel of 0xE02020

const std::vector<tk::PathPointSpec> kPath = {{60, 60, false}, {200, 200, true}, {340, 80, true}, {480, 300, false}};

class MotionRun : public SnapshotRun {
public:
    MotionRun() {
        fake_clock = "50000";
        snapshot_times = "1000";
    }

    std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Motion";
        o.background = kBackground;
        const std::vector<tk::PieceVariable> vars = {{"n", 0}};
        tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
        // A 40 x 40 square centred on the path's first point.
        tk::tk_pig_add_graphic(t, kSquare,
                               tk::PigBuilder({40, 40, 80, 80}).fill_on().fill_color(0xE02020).line_off().rect({40, 40, 80, 80}));
        tk::tk_add_display(t, 20, 1, kSquare, "Square");
        tk::MotionSpec m;
        m.target = 20;
        m.rate = "2";
        m.path = kPath;
        tk::tk_add_motion(t, 21, 1, m, "Along");
        tk::tk_add_calc(t, 22, 1, "After", tk::tk_compile("n := 1", vars));
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }

    Surface load(const std::string& name) {
        Surface s;
        EXPECT_TRUE(surface_load_png(s, shots + "/" + name)) << "no " << name;
        return s;
    }

    // The path's point at a fraction, as the player computes it.
    static Point at(int32_t fraction) {
        const std::vector<uint8_t> stored = tk::tk_path_points(kPath);
        PathRecord p;
        curve_init(&p);
        curve_set_points(&p, stored.data(), static_cast<int32_t>(stored.size()));
        const Point r = curve_point_at(&p, fraction);
        curve_free(&p);
        return r;
    }
};

TEST_F(MotionRun, ASquareFollowsItsCurvedPathWhileTheFlowWaits) {
    const std::string trace = run_piece_to_end("motion.l6r", "Motion", piece());
    // The flow enters the Motion icon, waits there, then goes on to the Calculation.
    const size_t motion = trace.find("msg 0 icon 00010015"), after = trace.find("msg 0 icon 00010016");
    const size_t t1000 = trace.find("snap t1000");
    ASSERT_NE(motion, std::string::npos) << trace;
    ASSERT_NE(after, std::string::npos) << trace;
    ASSERT_NE(t1000, std::string::npos) << trace;
    EXPECT_LT(motion, t1000);
    EXPECT_LT(t1000, after) << "the flow waited for the motion";

    // At 1000 ms the square is about half way: the motion starts a few
    // milliseconds into the run, so its centre lies a little before the
    // path's middle, and the 40 x 40 square covers both.
    const Surface half = load("t1000.png");
    ASSERT_FALSE(half.empty());
    const Point mid = at(0x8000), before = at(0x8000 - 0x10000 / 50), ahead = at(0x8000 + 0x10000 / 10);
    EXPECT_EQ(half.at(mid.x, mid.y), kRed) << mid.x << "," << mid.y;
    EXPECT_EQ(half.at(before.x, before.y), kRed) << before.x << "," << before.y;
    EXPECT_EQ(half.at(ahead.x, ahead.y), pixel_from_colorref(kBackground)) << "not there yet";
    EXPECT_EQ(half.at(60, 60), pixel_from_colorref(kBackground)) << "gone from its start";
    golden::check(half, std::string(L6_E2E_GOLDEN) + "/motion_t1000.png", L6_BIN_DIR);

    const Surface end = load("end.png");
    ASSERT_FALSE(end.empty());
    const Point last = at(0x10000);
    EXPECT_EQ(480, last.x);
    EXPECT_EQ(300, last.y);
    EXPECT_EQ(end.at(480, 300), kRed);
    EXPECT_EQ(end.at(461, 281), kRed);
    EXPECT_EQ(end.at(498, 318), kRed);
    EXPECT_EQ(end.at(456, 300), pixel_from_colorref(kBackground)) << "the square's left edge is at 460";
    EXPECT_EQ(end.at(mid.x, mid.y), pixel_from_colorref(kBackground));
    golden::check(end, std::string(L6_E2E_GOLDEN) + "/motion_end.png", L6_BIN_DIR);
}

}  // namespace motion_t
}  // namespace e2e
