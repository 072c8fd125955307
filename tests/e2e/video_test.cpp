// A hosted run of a Video icon on the virtual clock: the settings name the
// test drivers beside the player; the icon waits while the player is busy,
// then the Calculation after it runs.  The step trace and the driver's
// command log match their golden files.
#include <fstream>

#include "e2efix.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/piece.h"

namespace e2e {
namespace video_t {

class VideoIconRun : public SnapshotRun {
public:
    // A snapshot while the player is busy marks in the trace where the
    // flow waited.
    VideoIconRun() {
        fake_clock = "100000";
        snapshot_times = "400";
    }

protected:
    std::string log;

    void SetUp() override {
        SnapshotRun::SetUp();
        log = root + "/vdr.log";
        ::setenv("L6_VDR_LOG", log.c_str(), 1);
        ::setenv("L6_VDR_BUSY", "4", 1);
        ini_init();
        const char* keys[][2] = {{INI_PORT, "Com1"},
                                 {INI_PLAYER, "Test Player"},
                                 {INI_OVERLAY, "Test Overlay"},
                                 {INI_PLAYER_DRIVER32, "testvdr.vdr"},
                                 {INI_OVERLAY_DRIVER32, "testvdr.vdr"}};
        for (const auto& k : keys) ASSERT_NE(ini_write_string(INI_VIDEO, k[0], k[1]), 0);
        ini_close();
    }
    void TearDown() override {
        ::unsetenv("L6_VDR_LOG");
        ::unsetenv("L6_VDR_BUSY");
        SnapshotRun::TearDown();
    }

};

TEST_F(VideoIconRun, TheCalculationRunsOnceTheVideoIsDone) {
    tk::PieceOptions o;
    o.title = "Disc";
    tk::PieceFlow flow;
    flow.variables = {{"Before", 0}, {"After", 0}};
    flow.calcs = {"Before := 1"};
    tk::IconTree tree = tk::tk_flow_piece_tree(o, flow);
    // Speed 3, sound channel 1, picture on; the flow waits for frames 100
    // to 400.
    tk::TreeIcon& v = tree.add(8, 11, 1, 2, "Disc");
    v.type_part = {0xC0, 0x18, 0, 0};
    v.attrs.push_back(tk::tk_attr_bytes(1033, tk::tk_compile("100", flow.variables, 0)));
    v.attrs.push_back(tk::tk_attr_bytes(1034, tk::tk_compile("400", flow.variables, 0)));
    tk::tk_add_calc(tree, 9, 1, "After", tk::tk_compile("After := 1", flow.variables));
    const std::string trace =
        run_piece_to_end("disc.l6r", "Disc", tk::tk_store_build(tk::tk_tree_image(tree, false)));
    const std::string commands = text_of(log);
    ASSERT_NE(commands.find("player 4 400 1 0"), std::string::npos) << commands;
    const size_t video_entered = trace.find("msg 0 icon 00010008");
    const size_t after = trace.find("icon 00010009");
    const size_t mid = trace.find("snap t400");
    ASSERT_NE(video_entered, std::string::npos) << trace;
    ASSERT_NE(after, std::string::npos) << trace;
    ASSERT_NE(mid, std::string::npos) << trace;
    EXPECT_LT(video_entered, mid);
    EXPECT_LT(mid, after) << "the flow waited for the video";
    expect_golden(commands, "video_wait.log");
    expect_golden(trace, "video_wait.trace");
}

}  // namespace video_t
}  // namespace e2e
