// The quiz in a real window: the player runs under the host with the SDL2
// backend on a private X server, and xdotool clicks the quiz's Hint button
// as a learner would.  The step trace shows the button's response taken.
//
// The player places its window on its own screen as the piece's options
// say (frame and caption edges may lie off the screen), so the button is
// looked for where it shows: the X server keeps its screen in a file (an
// XWD image) that the test reads.  The test skips, saying why, when Xvfb
// or xdotool is missing.  Every wait is for an event (a line in the trace,
// the button on the screen, a command ending), each bounded so that a
// broken run fails instead of hanging.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2efix.h"
#include "session.h"
#include "testkit/demoquiz.h"
#include "tests/common/killrun.h"

namespace e2e {
namespace {

constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr const char* kTimeout = "/usr/bin/timeout";
const std::string kWaiting = "msg 11 icon 000100CA";                 // the quiz starts waiting
const std::string kHintTaken = "msg 3 icon 000100CA arg 000100CD";   // the Hint button's response
constexpr uint32_t kFace = 0xC0C0C0;                                 // the button's face

// Runs a command (bounded by timeout(1)); its exit status.
int run_command(std::vector<std::string> args) {
    args.insert(args.begin(), {kTimeout, "20"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, kTimeout, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Where the pixels of the colour (0xRRGGBB) lie within `area` of the
// screen the X server keeps as an XWD image (32 bits a pixel): their
// bounding box, empty when there are none or the file is not such an image.
pf::RECT find_colour(const std::string& xwd, uint32_t rgb, const pf::RECT& area) {
    const std::vector<uint8_t> b = EndToEndTest::read_bytes(xwd);
    pf::RECT box{0, 0, 0, 0};
    if (b.size() < 100) return box;
    const uint32_t header = be32(b, 0), width = be32(b, 16), height = be32(b, 20), order = be32(b, 28);
    const uint32_t bpp = be32(b, 44), line = be32(b, 48), ncolors = be32(b, 76);
    const uint32_t masks[3] = {be32(b, 56), be32(b, 60), be32(b, 64)};
    const size_t start = header + static_cast<size_t>(ncolors) * 12;
    if (bpp != 32 || start + static_cast<size_t>(line) * height > b.size()) return box;
    bool any = false;
    for (uint32_t y = static_cast<uint32_t>(area.top); y < std::min<uint32_t>(height, area.bottom); ++y)
        for (uint32_t x = static_cast<uint32_t>(area.left); x < std::min<uint32_t>(width, area.right); ++x) {
            const uint8_t* p = &b[start + static_cast<size_t>(y) * line + x * 4];
            const uint32_t v = order == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                                          : (static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
            uint32_t c = 0;
            for (uint32_t m : masks) {
                if (!m) return box;
                c = c << 8 | (v & m) / (m & ~(m << 1));   // the channel, shifted down to its low bits
            }
            if (c != rgb) continue;
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            if (!any) box = pf::RECT{ix, iy, ix + 1, iy + 1};
            box = pf::RECT{std::min(box.left, ix), std::min(box.top, iy), std::max(box.right, ix + 1),
                           std::max(box.bottom, iy + 1)};
            any = true;
        }
    return box;
}

class QuizSdl : public EndToEndTest {
public:
    pid_t xserver = -1;
    void TearDown() override {
        if (xserver > 0) kill(xserver, SIGKILL), waitpid(xserver, nullptr, 0);
        for (const char* v : {"DISPLAY", "L6_STEP_TRACE", "L6_SCREEN"}) ::unsetenv(v);
        ::setenv("L6_BACKEND", "headless", 1);
        EndToEndTest::TearDown();
    }
};

TEST_F(QuizSdl, XdotoolClicksTheHintButtonAndItsResponseIsTaken) {
    if (access(killrun::kXvfb, X_OK) != 0) GTEST_FAIL() << killrun::kXvfb << " is missing (package xvfb)";
    if (access(kXdotool, X_OK) != 0) GTEST_FAIL() << kXdotool << " is missing (package xdotool)";
    const std::string fb = root + "/fb";
    std::filesystem::create_directories(fb);
    std::string display;
    // A screen the size of the presentation, on the X server and for the
    // player: the SDL window shows the player's screen whole at the X
    // screen's corner (there is no window manager to move it).
    xserver = killrun::start_xvfb(&display, "640x480x24", fb.c_str());
    ASSERT_GT(xserver, 0) << "the X server starts";

    tk::PieceOptions o;
    o.title = "Quiz";
    // Real time runs here: the limit leaves room for a slow start.
    tk::IconTree t = tk::tk_demo_quiz_tree(o, {.time_limit_s = 600});
    const std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(t, false));
    const std::string piece = served + "/quiz.l6r";
    write_bytes(piece, bytes);
    write_bytes(root + "/data/drive_c/QUIZ.L6R", bytes);
    const std::string trace = root + "/steps.trace";
    ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("L6_BACKEND", "sdl", 1);
    ::setenv("L6_SCREEN", "640x480", 1);

    bool clicked = false;
    pf::RECT face{};
    std::string failure;
    HostedRun run = run_hosted_watching(piece, "Quiz", [&](const HostServer&) {
        const std::string steps = read_text(trace);
        if (steps.find(kHintTaken) != std::string::npos) return true;
        if (clicked || !failure.empty() || steps.find(kWaiting) == std::string::npos) return !failure.empty();
        // The button as the screen shows it, its face whole once drawn: the
        // face's colour in the screen's lower left, which holds the button
        // wherever the window's corner lies (the check-mark box, also grey
        // edged, lies right of it).
        face = find_colour(fb + "/Xvfb_screen0", kFace, pf::RECT{0, 300, 320, 480});
        if (face.right - face.left < 90 || face.bottom - face.top < 20) return false;
        const int x = (face.left + face.right) / 2, y = (face.top + face.bottom) / 2;
        if (run_command({kXdotool, "mousemove", "--sync", std::to_string(x), std::to_string(y)}) != 0 ||
            run_command({kXdotool, "click", "1"}) != 0)
            return failure = "xdotool could not click", true;
        clicked = true;
        return false;
    });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_TRUE(failure.empty()) << failure;
    EXPECT_TRUE(clicked) << "the button never showed whole; its face's box: " << face.left << "," << face.top
                         << " - " << face.right << "," << face.bottom;
    EXPECT_EQ(run.exit_code, 0);
    const std::string steps = read_text(trace);
    EXPECT_NE(steps.find(kHintTaken), std::string::npos) << "the button's response was taken\n" << steps;
}

}  // namespace
}  // namespace e2e
