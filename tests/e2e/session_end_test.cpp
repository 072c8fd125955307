// Every way a session can end keeps the learner's work: closing the window
// (WM_CLOSE, the close command, Alt+F4), the session ending, the signals
// that end a process, and the host being killed.  The player saves the run
// state as it ends, so the next session resumes with exactly the work the
// flow had done: the counter a looping Decision adds to equals the number
// of times its path was entered in the step trace.
#include <cstdlib>

#include "flow/exdecis.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "tests/common/killrun.h"
#include "tests/e2e/e2efix.h"
#include "tests/e2e/session.h"

namespace e2e {
namespace {

// A Decision that repeats until n is two thousand million, its one path
// adding 1 to n: a flow that is always busy when the session ends.
std::vector<uint8_t> counting_piece() {
    tk::PieceOptions o;
    o.title = "Counter";
    const std::vector<tk::PieceVariable> vars = {{"n", 0}, {"done", 0}};
    tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
    tk::tk_add_decision(t, 7, 1, {.repeat = 5, .branch = 0}, "Loop")
        .attrs.push_back(tk::tk_attr_bytes(EXDECIS_EXPR_UNTIL, tk::tk_compile("n >= 2000000000", vars, 0)));
    tk::tk_add_calc(t, 8, 7, "Add", tk::tk_compile("n := n + 1", vars));
    tk::tk_add_calc(t, 9, 1, "Done", tk::tk_compile("done := 1", vars));
    return tk::tk_store_build(tk::tk_tree_image(t, false));
}

class SessionEndTest : public EndToEndTest {
public:
    std::string piece;

    void SetUp() override {
        EndToEndTest::SetUp();
        std::vector<uint8_t> bytes = counting_piece();
        piece = served + "/counter.l6r";
        write_bytes(piece, bytes);
        write_bytes(root + "/data/drive_c/COUNTER.L6R", bytes);
    }

    // Ends one session as planned, then checks what the next one finds.
    void end_and_check(const killrun::Plan& plan, const std::string& trace) {
        SCOPED_TRACE(std::string(killrun::way_name(plan.way)) + " after " + std::to_string(plan.steps) + " steps");
        std::filesystem::remove(saves("counter.rec"));
        killrun::Outcome out = killrun::play_and_end(L6_PLAYER, served, hfile_url(piece), trace, plan);
        ASSERT_TRUE(out.started);
        ASSERT_TRUE(out.reached);
        EXPECT_TRUE(out.exited);
        EXPECT_EQ(out.exit_code, 0);
        // The path's icon is 8; its entries are the steps in state 0.
        int added = killrun::count_lines(read_text(trace), "state 0 icon 00010008");
        EXPECT_GT(added, 0);
        Resumed later = resume_in_process("C:\\COUNTER.L6R", "C:\\SAVES\\counter.rec", 2);
        ASSERT_EQ(later.rc, 0);
        EXPECT_EQ(later.values, (std::vector<int32_t>{added, 0}));
        EXPECT_FALSE(later.ended);
    }
};

void check_ways(SessionEndTest* t, std::initializer_list<killrun::EndWay> ways, const std::string& trace) {
    for (killrun::EndWay w : ways) t->end_and_check(killrun::Plan{w, 60}, trace);
}

class CloseSaves : public SessionEndTest {};
class SignalEndSaves : public SessionEndTest {};
class HostDeathSaves : public SessionEndTest {};

TEST_F(CloseSaves, EachWayOfClosingSavesForTheNextSession) {
    check_ways(this, {killrun::EndWay::Close, killrun::EndWay::SysClose, killrun::EndWay::AltF4,
                      killrun::EndWay::EndSession},
               root + "/close.trace");
}

TEST_F(SignalEndSaves, EachEndingSignalSavesForTheNextSession) {
    check_ways(this, {killrun::EndWay::SigTerm, killrun::EndWay::SigHup, killrun::EndWay::SigInt},
               root + "/signal.trace");
}

TEST_F(HostDeathSaves, AKilledHostEndsThePlayerWithItsWorkSaved) {
    check_ways(this, {killrun::EndWay::HostKilled}, root + "/host.trace");
}

// Seeded ways and moments; L6_KILLRUN_COUNT and L6_KILLRUN_SEED make the
// long run of tools/killrun.sh.
TEST_F(SessionEndTest, SeededEndsAlwaysResume) {
    const char* count = std::getenv("L6_KILLRUN_COUNT");
    const char* seed = std::getenv("L6_KILLRUN_SEED");
    int n = count ? std::atoi(count) : 4;
    uint32_t first = seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 1;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("seed " + std::to_string(first + static_cast<uint32_t>(i)));
        end_and_check(killrun::plan_for(first + static_cast<uint32_t>(i)), root + "/seeded.trace");
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace e2e
