// External events end to end: calculations of the built player call the
// event functions and BackDoor 12, which activates the calculation's own
// icon as an Event response; the active list saved with the run state is
// found again when the piece and its record file are reopened.  And the
// demo's last page, waiting in an Interaction, takes the events that the
// asset test Plux's strip sends when it is clicked (its quiz answered on
// the way with F2).
#include <string>

#include "interact/eevt.h"
#include "store/open.h"
#include "tests/e2e/calcrun.h"
#include "tests/e2e/e2efix.h"
#include "tests/e2e/session.h"
#include "tests/e2e/shapes.h"
#include "testkit/demo.h"
#include "testkit/demoquiz.h"
#include "tests/common/golden.h"

namespace e2e {
namespace events_t {

const std::vector<CalcRow> kEvents = {
    {"a", "a := BackDoor(12, 0)", "0"},   // no sprites, no plug-ins: no senders
    {"b", "BackDoor(12, 7, IconID, 0, 0, 1)\rb := FlushEventQueue()", "0"},
    {"c", "c := SendEventReply(5, 6)", "0"},
    {"d", "EventsSuspended := 1\rd := EventsSuspended", "1"},
};

int visit(NodeId icon, void* argument) {
    if (eevt_is_active(icon)) static_cast<std::vector<NodeId>*>(argument)->push_back(icon);
    return 1;
}

TEST_F(EndToEndTest, TheActiveEventResponsesAreKeptWithTheRunState) {
    check_calculations(*this, "events", "Events", kEvents);
    tk::tk_world_up({eevt_register});
    FileSpec* piece = spec_of("C:\\EVENTS.L6R");
    FileSpec* records = spec_of("C:\\SAVES\\events.rec");
    ASSERT_TRUE(piece && records);
    ASSERT_EQ(tk::tk_open_running(piece), 0);
    EXPECT_EQ(ex_open_state(records, 1), 0);
    std::vector<NodeId> active;
    nd_walk(nd_make_id(OPEN_PIECE_SLOT, 1), 5, visit, &active);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(nd_get_type(active[0]), ICON_CALC);
    ex_close_state();
    eevt_unregister();
    fsp_release(piece);
    fsp_release(records);
    tk::tk_world_down();
}

// The demo's last page: the Interaction (icon 242) with its Event response
// (243), which counts in the demo's variable 15 ("heard").
const std::string kStripWaits = "msg 11 icon 000100F2";
const std::string kStripTaken = "msg 3 icon 000100F2 arg 000100F3";
constexpr int kHeardVariable = 15;
constexpr uint32_t kValueInk = 0xC00000;   // the value style's bold red
// The strip's middle, and a point of the panel below it left of its text.
const int kStripX = (tk::kDemoSpriteLeft + tk::kDemoSpriteRight) / 2;
const int kStripY = (tk::kDemoSpriteTop + tk::kDemoSpriteBottom) / 2;
const int kHeardX = tk::kDemoHeardLeft + 4, kHeardY = tk::kDemoHeardTop + 4;

class DemoEventsRun : public SnapshotRun {
public:
    DemoEventsRun() { fake_clock = "100000"; }

    // The strip's black squares along its top edge.
    static int squares(const Surface& s) {
        int n = 0;
        while (n < 40 && s.at(tk::kDemoSpriteLeft + 4 + 8 * n, tk::kDemoSpriteTop + 4) == rgb(0)) ++n;
        return n;
    }
    // The count's ink in the panel.
    static int count_ink(const Surface& s) {
        int n = 0;
        for (int y = tk::kDemoHeardTop; y < tk::kDemoHeardBottom; ++y)
            for (int x = tk::kDemoHeardLeft; x < tk::kDemoHeardRight; ++x) n += s.at(x, y) == rgb(kValueInk);
        return n;
    }
};

// Each click on the strip: the actor adds its square and posts "Clicked";
// the idle pump dispatches it to the waiting Interaction's Event response,
// which counts it in the panel below the strip, all before the virtual
// clock moves on.  The next start resumes the page still waiting, with
// its Event response active.
TEST_F(DemoEventsRun, TheLastPageTakesTheStripsClicksAsEvents) {
    const std::string click = "click " + std::to_string(kStripX) + " " + std::to_string(kStripY) + "\n";
    // The clicks lie apart in time, so that they make no double click.
    // The quiz on the way there is answered with F2, which says so at
    // once; the disc still drags about the window while the page waits.
    use_input_script("wait 30000\nkey F2\nsnap quiz_right\nwait 10000\nsnap waiting\n" + click +
                     "snap heard\nwait 1000\n" + click +
                     "snap heard_again\nwait 1000\ndrag 580 60 400 90\nsnap dragged\nclose\n");
    serve_demo_movie();
    const std::string trace = run_piece_to_end("demo.l6r", "Lumora demo", tk::tk_demo_piece());
    const size_t waits = trace_at(trace, kStripWaits);
    const size_t first = trace_at(trace, kStripTaken);
    EXPECT_LT(waits, trace_at(trace, "snap waiting")) << "the page waited before the click";
    EXPECT_LT(first, trace_at(trace, "snap heard"));
    const size_t second = trace.find(kStripTaken, first + 1);
    ASSERT_NE(second, std::string::npos) << "the second click's event\n" << trace;
    EXPECT_LT(trace_at(trace, "snap heard\n"), second);
    EXPECT_LT(second, trace_at(trace, "snap heard_again"));

    const uint32_t bg = pixel_from_colorref(0x00A06020);
    const Surface right = load("quiz_right");
    ASSERT_FALSE(right.empty());
    EXPECT_EQ(right.at(tk::kQuizSayLeft + 4, tk::kQuizSayTop + 4), rgb(tk::kQuizSayFill)) << "F2's word";
    EXPECT_EQ(right.at(tk::kQuizPanelRight - 6, tk::kQuizPanelTop + 24), rgb(tk::kQuizPanelFill)) << "on the quiz";
    EXPECT_NE(trace.find("msg 3 icon 000100CA arg 000100CF"), std::string::npos) << "F2 taken";
    EXPECT_EQ(trace.find("msg 3 icon 000100CA arg 000100D2"), std::string::npos) << "the quiz did not time out";
    const Surface waiting = load("waiting"), heard = load("heard"), again = load("heard_again");
    ASSERT_FALSE(waiting.empty() || heard.empty() || again.empty());
    EXPECT_EQ(squares(waiting), 4) << "the squares the calculator counted";
    EXPECT_EQ(waiting.at(kHeardX, kHeardY), bg) << "no panel before an event";
    EXPECT_EQ(squares(heard), 5) << "the click's square";
    EXPECT_EQ(heard.at(kHeardX, kHeardY), rgb(tk::kDemoHeardFill)) << "the panel shows the event taken";
    const int one = count_ink(heard);
    EXPECT_GT(one, 0) << "its count";
    EXPECT_EQ(squares(again), 6);
    EXPECT_EQ(again.at(kHeardX, kHeardY), rgb(tk::kDemoHeardFill));
    EXPECT_GT(count_ink(again), 0);
    EXPECT_NE(count_ink(again), one) << "the count moved on from 1 to 2";
    golden::check(heard, std::string(L6_E2E_GOLDEN) + "/demo_event_taken.png", L6_BIN_DIR);
    const Surface dragged = load("dragged");
    ASSERT_FALSE(dragged.empty());
    EXPECT_EQ(dragged.at(400, 90), rgb(0xF0D020)) << "the disc where it was dragged";
    EXPECT_EQ(dragged.at(580, 60), bg) << "and gone from where it was";

    tk::tk_world_up({eevt_register});
    FileSpec* piece = spec_of("C:\\DEMO.L6R");
    FileSpec* records = spec_of("C:\\SAVES\\demo.rec");
    ASSERT_TRUE(piece && records);
    ASSERT_EQ(tk::tk_open_running(piece), 0);
    EXPECT_EQ(ex_open_state(records, 1), 0);
    EXPECT_EQ(saved_integers(kHeardVariable).back(), 2) << "both events counted";
    EXPECT_FALSE(exk_flow_ended()) << "the page still waits";
    EXPECT_TRUE(eevt_is_active(nd_make_id(OPEN_PIECE_SLOT, 243))) << "its Event response is active";
    ex_close_state();
    eevt_unregister();
    fsp_release(piece);
    fsp_release(records);
    tk::tk_world_down();
}

}  // namespace events_t
}  // namespace e2e
