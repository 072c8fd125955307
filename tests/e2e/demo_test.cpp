// The bundled demo as l6mkdemo writes it, played under the host on the
// virtual clock: frames taken at set times show the welcome circling
// inside the window, the count changing while the Decision makes its
// passes, each of the Framework's four pages with the wait's button and
// countdown, and the finished last page with its photograph; a second
// start shows that page.
#include <cstdlib>
#include <filesystem>

#include "e2efix.h"
#include "session.h"
#include "shapes.h"
#include "testkit/demo.h"
#include "testkit/demoquiz.h"
#include "testkit/picture.h"
#include "tests/common/golden.h"

namespace e2e {
namespace demo_t {

constexpr uint32_t kBackground = 0x00A06020;   // COLORREF: red 0x20, green 0x60, blue 0xA0

// When the frames are taken, in ms past the clock's start: the welcome
// dissolves in for 0.5 s and circles until 2 s; the passes add 1, 10 and
// 100 at about 2, 3 and 4 s; the pages come at about 5, 9.5, 14 and 18.5 s,
// each staying its 4 s wait and wipe; then the quiz waits its 20 s, the
// movie plays from about 43.6 s for its 3 s, the last page dissolves
// in, and the run's end at 60 s leaves end.png.
constexpr int kMotion[] = {750, 1000, 1250, 1500, 1750};
constexpr int kCounts[] = {2500, 3500, 4500};
constexpr int kPages[] = {7000, 11750, 16250, 20750};
constexpr int kQuiz = 30000;
constexpr int kMovie = 45060;   // about its 37th frame, in its third colours

class DemoRun : public SnapshotRun {
public:
    DemoRun() { fake_clock = "100000"; }

    void take_frames() {
        std::string times;
        auto add = [&](int t) { times += (times.empty() ? "" : ",") + std::to_string(t); };
        for (int t : kMotion) add(t);
        for (int t : kCounts) add(t);
        for (int t : kPages) add(t);
        add(kQuiz);
        add(kMovie);
        ::setenv("L6_SNAPSHOT_TIMES", times.c_str(), 1);
    }
    Surface frame(int ms) { return load("t" + std::to_string(ms)); }
    static int count(const Surface& s, uint32_t pixel, int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += s.at(x, y) == pixel;
        return n;
    }
    static std::string golden(const char* name) { return std::string(L6_E2E_GOLDEN) + "/" + name; }
    // The strip of the asset test Plux below the finished panel: its first
    // stripe in its colour, white after it, and four clicks' squares along
    // its top edge, which the calculator test Plux counted.
    static void expect_sprite(const Surface& s) {
        const int x = tk::kDemoSpriteLeft, y = tk::kDemoSpriteTop;
        EXPECT_EQ(s.at(x + 5, y + 20), rgb(tk::kDemoSpriteColour)) << "the first stripe";
        EXPECT_EQ(s.at(x + 15, y + 20), rgb(0xFFFFFF)) << "white after it";
        for (int k = 0; k < 4; ++k) EXPECT_EQ(s.at(x + 4 + 8 * k, y + 4), rgb(0)) << "square " << k;
        EXPECT_NE(s.at(x + 4 + 8 * 4, y + 4), rgb(0)) << "no fifth";
        EXPECT_EQ(s.at(x - 1, y + 20), pixel_from_colorref(kBackground)) << "left of the strip";
    }
    // The photograph above the panel, a JPEG: blocks of its sky, its sun
    // and its fields average the colours of the picture it was made from
    // (JPEG keeps them, though not pixel for pixel).
    static void expect_photo(const Surface& s) {
        const int w = tk::kDemoPhotoRight - tk::kDemoPhotoLeft, h = tk::kDemoPhotoBottom - tk::kDemoPhotoTop;
        const tk::TestPicture photo = tk::tk_photo(w, h, tk::kDemoPhotoSeed);
        const struct {
            int x, y;
            const char* what;
        } blocks[] = {{10, 6, "sky"}, {138, 24, "sun"}, {96, 108, "fields"}, {180, 112, "bottom right"}};
        for (const auto& b : blocks) {
            int want[3] = {}, got[3] = {};
            for (int y = b.y; y < b.y + 6; ++y)
                for (int x = b.x; x < b.x + 6; ++x) {
                    const tk::Rgba c = photo.at(x, y);
                    const uint32_t p = s.at(tk::kDemoPhotoLeft + x, tk::kDemoPhotoTop + y);
                    want[0] += c.r, want[1] += c.g, want[2] += c.b;
                    got[0] += (p >> 16) & 0xFF, got[1] += (p >> 8) & 0xFF, got[2] += p & 0xFF;
                }
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k] / 36, want[k] / 36, 8) << b.what << " channel " << k;
        }
        EXPECT_EQ(s.at(tk::kDemoPhotoRight, tk::kDemoPhotoTop + 10), pixel_from_colorref(kBackground))
            << "right of the photograph";
    }
};

TEST_F(DemoRun, ShowsItsCountPagesAndLastPageAndResumesThere) {
    const std::vector<uint8_t> piece = tk::tk_demo_piece();
    serve_demo_movie();
    take_frames();
    const std::string sounds = root + "/sound.log";
    ::setenv("L6_SOUND_LOG", sounds.c_str(), 1);
    const std::string movie_log = root + "/xmo.log";
    ::setenv("L6_XMO_LOG", movie_log.c_str(), 1);
    // The last page waits for the strip's events: the run is closed once
    // the quiz has timed out and the page has come.
    use_input_script("wait 60000\nclose\n");
    const std::string trace = run_piece_to_end("demo.l6r", "Lumora demo", piece);
    ::unsetenv("L6_SOUND_LOG");
    ::unsetenv("L6_XMO_LOG");
    // After the quiz the movie plays its three seconds with its sound (the
    // first voice), the flow waiting for it; then the chime sounds once, as
    // the last page comes.
    const std::string chime = read_text(sounds);
    EXPECT_NE(chime.find("voice 1 open 44100 Hz 16-bit 2 ch 132300 frames"), std::string::npos) << chime;
    EXPECT_NE(chime.find("voice 1 end at 132300"), std::string::npos) << "the movie's sound played out" << chime;
    EXPECT_NE(chime.find("voice 2 open 11025 Hz 16-bit 1 ch 3535 frames"), std::string::npos) << chime;
    EXPECT_NE(chime.find("voice 2 end at 3535"), std::string::npos) << "played to its end" << chime;
    EXPECT_EQ(chime.find("voice 3 open"), std::string::npos) << chime;
    const std::string movie = read_text(movie_log);
    EXPECT_NE(movie.find("open demo.avi 240x180 75 frames 25 fps sound yes"), std::string::npos) << movie;
    EXPECT_NE(movie.find("end at frame 74, "), std::string::npos) << movie;
    EXPECT_NE(movie.find(", dropped 0"), std::string::npos) << movie;
    EXPECT_LT(trace_at(trace, "msg 0 icon 000100FE"), trace_at(trace, "msg 0 icon 00010093")) << "the movie page first";
    const uint32_t bg = pixel_from_colorref(kBackground);
    ASSERT_NE(trace.find("msg 0 icon 00010093"), std::string::npos) << "the finished page" << trace;
    // Nobody answers the quiz before the last page: its time limit leaves it.
    EXPECT_NE(trace.find("msg 3 icon 000100CA arg 000100D2"), std::string::npos) << "the quiz timed out" << trace;

    // The welcome circles down and right and back: some frame has moved
    // it off its top-left corner, and none carries it past the window's
    // edges (the window's outermost rows and columns stay background).
    int moved = 0;
    for (int t : kMotion) {
        const Surface f = frame(t);
        ASSERT_FALSE(f.empty());
        moved += f.at(20, 20) == bg;
        EXPECT_EQ(count(f, bg, 0, 0, 640, 2), 2 * 640) << "the top edge at " << t;
        EXPECT_EQ(count(f, bg, 0, 0, 2, 480), 2 * 480) << "the left edge at " << t;
        EXPECT_EQ(count(f, bg, 0, 478, 640, 480), 2 * 640) << "the bottom edge at " << t;
    }
    EXPECT_GE(moved, 2) << "the welcome moved";

    // The counted value (bold red) grows from "1" to "11" to "111".
    int ink[3];
    for (int i = 0; i < 3; ++i) {
        const Surface f = frame(kCounts[i]);
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(f.at(90, 80), rgb(0xE04040)) << "the welcome is back in place";
        ink[i] = count(f, rgb(0xC00000), 200, 226, 320, 250);
    }
    EXPECT_GT(ink[0], 0);
    EXPECT_GT(ink[1], ink[0]);
    EXPECT_GT(ink[2], ink[1]);
    golden::check(frame(kCounts[1]), golden("demo_count.png"), L6_BIN_DIR);

    // Each page's panel, the earlier page's gone, the wait's button and
    // its clock at the bottom right.
    const struct {
        int x, y;
        uint32_t fill;
    } panels[] = {{200, 380, 0xF0C060}, {250, 380, 0x60C0F0}, {300, 380, 0xA0F0A0}, {110, 340, 0xF0E8D0}};
    for (int p = 0; p < 4; ++p) {
        const Surface f = frame(kPages[p]);
        ASSERT_FALSE(f.empty());
        SCOPED_TRACE("page " + std::to_string(p + 1));
        EXPECT_EQ(f.at(panels[p].x, panels[p].y), rgb(panels[p].fill));
        for (int q = 0; q < 4; ++q) {
            if (q == p) continue;
            EXPECT_NE(f.at(panels[q].x, panels[q].y), rgb(panels[q].fill)) << "page " << q + 1;
        }
        EXPECT_EQ(f.at(90, 80), bg) << "no welcome";
        EXPECT_EQ(f.at(544, 444), rgb(0xC0C0C0)) << "the button's face";
        EXPECT_GT(count(f, rgb(0x000000), 503, 441, 526, 464), 20) << "the clock";
    }
    golden::check(frame(kPages[0]), golden("demo_page1.png"), L6_BIN_DIR);

    // The quiz alone, the book gone before it.
    const Surface quiz = frame(kQuiz);
    ASSERT_FALSE(quiz.empty());
    EXPECT_EQ(quiz.at(tk::kQuizPanelRight - 6, tk::kQuizPanelTop + 24), rgb(tk::kQuizPanelFill)) << "the question";
    EXPECT_EQ(quiz.at(110, 340), bg) << "no page";
    EXPECT_EQ(quiz.at(544, 444), bg) << "no page button";

    // The movie in the middle of the window, scaled to the icon's size:
    // its halves in their third colours (MPEG-4 keeps them within a few
    // steps), the background around it.
    const Surface film = frame(kMovie);
    ASSERT_FALSE(film.empty());
    const auto near = [](uint32_t pixel, uint32_t colour) {
        for (int shift : {16, 8, 0})
            if (std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 8) return false;
        return true;
    };
    const int mx = tk::kDemoMovieLeft, my = tk::kDemoMovieTop, mw = tk::kDemoMovieWidth, mh = tk::kDemoMovieHeight;
    EXPECT_TRUE(near(film.at(mx + mw / 4, my + mh / 2), 0x40B060)) << std::hex << film.at(mx + mw / 4, my + mh / 2);
    EXPECT_TRUE(near(film.at(mx + 3 * mw / 4, my + mh / 2), 0xE05030)) << std::hex << film.at(mx + 3 * mw / 4, my + mh / 2);
    EXPECT_TRUE(near(film.at(mx + 1, my + 1), 0x40B060));
    EXPECT_TRUE(near(film.at(mx + mw - 2, my + mh - 2), 0xE05030));
    EXPECT_EQ(film.at(mx - 1, my + mh / 2), bg);
    EXPECT_EQ(film.at(mx + mw, my + mh / 2), bg);
    EXPECT_EQ(film.at(mx + mw / 2, my + mh), bg);
    EXPECT_EQ(film.at(mx + mw / 2, my - 1), bg);
    golden::check(film, golden("demo_movie.png"), L6_BIN_DIR);

    // The finished page stays while the run lasts.
    const Surface last = load("end");
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.at(130, 280), rgb(0xFFF4D8)) << "the finished panel";
    EXPECT_EQ(last.at(580, 60), rgb(0xF0D020)) << "the disc to drag";
    EXPECT_EQ(last.at(544, 444), bg) << "no button";
    EXPECT_EQ(last.at(200, 380), bg) << "no page";
    expect_sprite(last);
    expect_photo(last);
    golden::check(last, golden("demo_finished.png"), L6_BIN_DIR);
    std::filesystem::remove(shots + "/end.png");

    // A second start resumes the run on its last page: no Display runs
    // again and the page shows.
    ::unsetenv("L6_SNAPSHOT_TIMES");
    const std::string steps = root + "/resumed.trace";
    ::setenv("L6_STEP_TRACE", steps.c_str(), 1);
    use_input_script("wait 100\nsnap resumed\nclose\n");
    HostedRun second = run_hosted_watching(served + "/demo.l6r", "Lumora demo", [](const HostServer&) { return false; });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_EQ(second.exit_code, 0);
    const std::string resumed_steps = read_text(steps);
    EXPECT_EQ(resumed_steps.find("msg 0 icon 00010093"), std::string::npos) << "the finished page ran again";
    const Surface resumed = load("resumed");
    ASSERT_FALSE(resumed.empty());
    EXPECT_EQ(resumed.at(130, 280), rgb(0xFFF4D8)) << "the finished panel";
    expect_sprite(resumed);
    expect_photo(resumed);
    golden::check(resumed, golden("demo_finished.png"), L6_BIN_DIR);
}

}  // namespace demo_t
}  // namespace e2e
