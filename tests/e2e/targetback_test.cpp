// A target area that puts its object back, under the host from scripted
// input on the virtual clock: the square is dragged in several steps, each
// drawn, and dropped inside the area; it goes back to exactly where it
// stood before the drag, whatever the number of steps.
#include <string>

#include "e2efix.h"
#include "shapes.h"
#include "testkit/flowpiece.h"
#include "testkit/quizpiece.h"
#include "testkit/waitpiece.h"

namespace e2e {
namespace targetback_t {

constexpr uint32_t kBackground = 0x00A06020;   // COLORREF: red 0x20, green 0x60, blue 0xA0
constexpr uint32_t kSquareFill = 0xE02020;
constexpr uint16_t kSquare = 520;
// The square stands at (75, 200)-(115, 240), its centre at (95, 220); the
// area's centre is (320, 220).
constexpr int kLeft = 75, kTop = 200, kRight = 115, kBottom = 240;
constexpr int kFromX = 95, kFromY = 220, kToX = 320;

class TargetBackRun : public SnapshotRun {
public:
    TargetBackRun() { fake_clock = "100000"; }

    // A Display of the movable square (on layer 1, above the Interaction's
    // own display), then an Interaction whose one response, a
    // target area around (320, 220) that takes the square, puts it back
    // and leaves the interaction; the flow then ends.
    static std::vector<uint8_t> piece() {
        tk::PieceOptions o;
        o.title = "Back";
        o.background = kBackground;
        o.resumes = false;   // each run begins afresh
        tk::IconTree t = tk::tk_flow_piece_tree(o, {{{"n", 0}}, {}});
        tk::StoreObject obj;
        obj.number = kSquare;
        obj.data = panel({kLeft, kTop, kRight, kBottom}, kSquareFill);
        t.extra.push_back(obj);
        tk::tk_set_movable(tk::tk_add_display(t, 20, 1, kSquare, "Square", "1"), 1);
        tk::tk_add_interaction(t, 21, 1, "Ask");
        tk::TreeIcon& area = tk::tk_add_response(t, 22, 21, tk::TK_RESP_TARGET, {.branch = tk::TK_EXIT}, "Area");
        tk::tk_set_response_area(area, 280, 180, 360, 260);
        tk::tk_set_target_options(area, false, 1);
        tk::tk_set_response_objects(area, 39, {{20, 0}});
        return tk::tk_store_build(tk::tk_tree_image(t, false));
    }
};

TEST_F(TargetBackRun, ADraggedObjectGoesBackToWhereItsDragBegan) {
    for (int steps : {1, 4, 10}) {
        SCOPED_TRACE(std::to_string(steps) + " steps");
        use_input_script("wait 500\ndrag " + std::to_string(kFromX) + " " + std::to_string(kFromY) + " " +
                         std::to_string(kToX) + " " + std::to_string(kFromY) + " " + std::to_string(steps) + "\n");
        const std::string trace = run_piece_to_end("back.l6r", "Back", piece());
        EXPECT_NE(trace.find("msg 3 icon 00010015 arg 00010016"), std::string::npos) << "the area took the drop\n"
                                                                                      << trace;
        const Surface s = load("end");
        ASSERT_FALSE(s.empty());
        // Its edges where they were: not a step short of the drop.
        EXPECT_EQ(s.at(kLeft, kFromY), rgb(kSquareFill));
        EXPECT_EQ(s.at(kRight - 1, kFromY), rgb(kSquareFill));
        EXPECT_EQ(s.at(kLeft - 1, kFromY), pixel_from_colorref(kBackground));
        EXPECT_EQ(s.at(kRight, kFromY), pixel_from_colorref(kBackground));
        EXPECT_EQ(s.at(kFromX, kTop), rgb(kSquareFill));
        EXPECT_EQ(s.at(kFromX, kTop - 1), pixel_from_colorref(kBackground));
        EXPECT_EQ(s.at(kToX, kFromY), pixel_from_colorref(kBackground)) << "nothing left in the area";
        for (int x = kRight; x < kToX + 30; x += 5)
            EXPECT_EQ(s.at(x, kFromY), pixel_from_colorref(kBackground)) << "x " << x;
    }
}

}  // namespace targetback_t
}  // namespace e2e
