// A flowline of calculations run end to end: the built player, served by
// the stand-in host, walks the piece to its end; its step trace matches
// the golden file, and the values the calculations left are in the user
// record file for the next session.
#include "tests/e2e/e2efix.h"

#include "tests/e2e/session.h"

namespace e2e {
namespace flow_t {

const tk::PieceFlow kFlow = {
    {{"n", 0}, {"m", 0}, {"total", 0}},
    {"n := 1", "n := n + 41", "m := n * 2", "total := m - n"},
};

TEST_F(EndToEndTest, AFlowlineOfCalculationsRunsToItsEnd) {
    tk::PieceOptions o;
    o.title = "Sums";
    std::vector<uint8_t> bytes = tk::tk_flow_piece_file(o, kFlow);
    std::string piece = served + "/sums.l6r";
    write_bytes(piece, bytes);
    write_bytes(root + "/data/drive_c/SUMS.L6R", bytes);
    std::string trace = root + "/steps.trace";
    ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
    HostedRun run = run_hosted_until(piece, "Sums", [&] { return read_text(trace).find("  end 7") != std::string::npos; });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.title, "Sums");
    std::string golden = read_text(std::string(L6_E2E_GOLDEN) + "/calcs.trace");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(read_text(trace), golden);

    Resumed later = resume_in_process("C:\\SUMS.L6R", "C:\\SAVES\\sums.rec", 3);
    ASSERT_EQ(later.rc, 0);
    EXPECT_EQ(later.values, (std::vector<int32_t>{42, 84, 42}));
    EXPECT_TRUE(later.ended);
}

}  // namespace flow_t
}  // namespace e2e
