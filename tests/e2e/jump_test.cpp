// Jumps between pieces and to other programs under the stand-in host: A
// jumps with return to B, B quits and A resumes with B's score, the step
// trace matching the golden file and the values in A's user record file;
// and JumpOutReturn starts a program built for the test with a name no
// shell may split.
#include <sched.h>

#include "tests/e2e/e2efix.h"
#include "tests/e2e/session.h"

namespace e2e {
namespace {

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class PieceJumpRun : public EndToEndTest {};

TEST_F(PieceJumpRun, AJumpsWithReturnToBWhichQuitsAndAResumes) {
    tk::PieceOptions b;
    b.title = "Beta";
    const tk::PieceFlow beta = {{{"score", 0}}, {"score := score * 10", "Quit(0)", "score := 0"}};
    write_bytes(root + "/data/drive_c/B.L6R", tk::tk_flow_piece_file(b, beta));

    tk::PieceOptions a;
    a.title = "Alpha";
    const tk::PieceFlow alpha = {{{"score", 0}, {"n", 0}},
                                 {"score := 5", "JumpFileReturn(\"C:\\\\B.L6R\", \"score*\")", "n := score + 1"}};
    const std::vector<uint8_t> bytes = tk::tk_flow_piece_file(a, alpha);
    // A web piece comes back as its packaged map file.
    write_bytes(served + "/a.lqm", bytes);
    const std::string trace = run_piece_to_end("a.l6r", "Alpha", bytes);
    const std::string golden_path = std::string(L6_E2E_GOLDEN) + "/jump_return.trace";
    if (std::getenv("L6_UPDATE_GOLDEN")) std::ofstream(golden_path, std::ios::trunc) << trace;
    const std::string golden = read_all(golden_path);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(trace, golden);
    EXPECT_TRUE(std::filesystem::exists(saves("B.rec"))) << "B kept its own user record file";
    EXPECT_FALSE(std::filesystem::exists(saves("RESUME.LM0")));

    Resumed later = resume_in_process("C:\\A.L6R", "C:\\SAVES\\a.rec", 2);
    ASSERT_EQ(later.rc, 0);
    EXPECT_EQ(later.values, (std::vector<int32_t>{50, 51})) << "B's score came back; A went on from the jump";
}

TEST_F(PieceJumpRun, JumpOutReturnRunsTheRecordingProgram) {
    // The recording program is built beside the test programs.
    const std::string player = L6_PLAYER;
    const std::string build = player.substr(0, player.rfind('/'));
    const std::string program = build + "/tests/l6argrec";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    const std::string out = root + "/argrec.out";
    std::filesystem::create_directories(root + "/data/drive_c/DOCS");
    write_bytes(root + "/data/drive_c/DOCS/a b;$(id)'c", {'x'});
    ::setenv("L6_ARGREC_OUT", out.c_str(), 1);
    ::setenv("L6_DRIVE_E", build.c_str(), 1);
    tk::PieceOptions o;
    o.title = "Runs";
    const tk::PieceFlow flow = {{{"n", 0}}, {"JumpOutReturn(\"E:\\\\tests\\\\l6argrec\", \"C:\\\\DOCS\\\\a b;$(id)'c\")",
                                             "n := 1"}};
    run_piece_to_end("runs.l6r", "Runs", tk::tk_flow_piece_file(o, flow));
    ::unsetenv("L6_DRIVE_E");
    ::unsetenv("L6_ARGREC_OUT");
    // The program ends by itself; its record is complete once it has two lines.
    std::string text;
    for (int n = 0; n < 5000000; ++n) {
        text = read_all(out);
        if (std::count(text.begin(), text.end(), '\n') >= 2) break;
        sched_yield();
    }
    const std::string docs = root + "/data/drive_c/DOCS";
    EXPECT_EQ(text, docs + "\n" + docs + "/a b;$(id)'c\n");
}

}  // namespace
}  // namespace e2e
