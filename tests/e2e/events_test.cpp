// External events end to end: calculations of the built player call the
// event functions and BackDoor 12, which activates the calculation's own
// icon as an Event response; the active list saved with the run state is
// found again when the piece and its record file are reopened.
#include "interact/eevt.h"
#include "store/open.h"
#include "tests/e2e/calcrun.h"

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

}  // namespace events_t
}  // namespace e2e
