// A hosted run on the virtual clock (L6_FAKE_CLOCK): the piece's timed
// wait takes no real time, the clock stops at each of L6_SNAPSHOT_TIMES
// on its way and the presentation is written there, the host's replies
// still reach the player, and the run ends normally when the host closes.
#include <filesystem>

#include "e2efix.h"

namespace e2e {
namespace vclock_t {

class VirtualClockRun : public SnapshotRun {
public:
    VirtualClockRun() {
        fake_clock = "100000";
        snapshot_times = "1500,500,30000";
    }
};

TEST_F(VirtualClockRun, AHostedRunEndsNormallyWithItsTimedSnapshots) {
    tk::PieceFlow flow;
    flow.variables = {{"Before", 0}, {"Waited", 0}};
    flow.calcs = {"Before := 1", "Waited := SyncWait(2.0) + 1"};
    HostedRun run;
    std::string trace = run_calculations("clock.l6r", "Clock", flow, &run);
    EXPECT_EQ(run.exit_code, 0) << "the run ends normally";
    EXPECT_EQ(run.title, "Clock");
    EXPECT_TRUE(std::filesystem::exists(shots + "/t500.png"));
    EXPECT_TRUE(std::filesystem::exists(shots + "/t1500.png"));
    EXPECT_FALSE(std::filesystem::exists(shots + "/t30000.png")) << "the clock only moves for what the run waits for";
    EXPECT_TRUE(std::filesystem::exists(shots + "/end.png"));
    size_t t500 = trace.find("snap t500"), t1500 = trace.find("snap t1500"), end = trace.find("snap end");
    ASSERT_NE(t500, std::string::npos) << trace;
    ASSERT_NE(t1500, std::string::npos);
    EXPECT_LT(t500, t1500) << "in the clock's order, not the list's";
    EXPECT_LT(t1500, end);
    EXPECT_NE(trace.find("  end 7"), std::string::npos) << "the flow ran to its end";
}

}  // namespace vclock_t
}  // namespace e2e
