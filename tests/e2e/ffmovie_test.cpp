// Movie icons playing movie files through the FFmpeg movie driver beside
// the player, on the virtual clock: an AVI made by FFmpeg's encoders
// shows its frames at their times with its sound on the mixer in step
// (the driver's log and the sound log), ends on its last frame where the
// icon put it, and a movie whose codec has no decoder says that it cannot
// be played instead of showing nothing.
#include <filesystem>
#include <fstream>
#include <regex>

#include "e2efix.h"
#include "shapes.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/movenc/movenc.h"
#include "testkit/movie.h"

namespace e2e {
namespace ffmovie_t {

constexpr uint32_t kBackground = 0x00303030;   // COLORREF: a dark grey
const std::vector<uint32_t> kColours = {0xC02020, 0x20C020, 0x2020C0, 0xC0C020, 0xC020C0,
                                        0x20C0C0, 0xE0E0E0, 0x604020, 0x206080, 0x802060};
constexpr uint32_t kRight = 0x2040E0;
constexpr int16_t kX = 120, kY = 90;

// A pixel within a few steps of 0xRRGGBB in each channel: the codec is
// lossy.
::testing::AssertionResult near(uint32_t pixel, uint32_t rgb_colour) {
    for (int shift : {16, 8, 0}) {
        const int d = int((pixel >> shift) & 0xFF) - int((rgb_colour >> shift) & 0xFF);
        if (d > 8 || d < -8) return ::testing::AssertionFailure() << std::hex << pixel << " for " << rgb_colour;
    }
    return ::testing::AssertionSuccess();
}

class FfMovieRun : public SnapshotRun {
public:
    FfMovieRun() { fake_clock = "100000"; }

protected:
    std::string xmo_log, sound_log;

    void SetUp() override {
        SnapshotRun::SetUp();
        const std::string dir = use_player_folder({});
        std::filesystem::copy_file(std::string(L6_BIN_DIR) + "/ffmovie.xmo", dir + "/ffmovie.xmo",
                                   std::filesystem::copy_options::overwrite_existing);
        xmo_log = root + "/xmo.log";
        sound_log = root + "/sound.log";
        ::setenv("L6_XMO_LOG", xmo_log.c_str(), 1);
        ::setenv("L6_SOUND_LOG", sound_log.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("L6_XMO_LOG");
        ::unsetenv("L6_SOUND_LOG");
        SnapshotRun::TearDown();
    }

    // Plays C:\CLIP.AVI with a Movie icon, then a Calculation; the trace.
    std::string play_clip() {
        tk::PieceOptions o;
        o.title = "Clip";
        o.background = kBackground;
        tk::PieceFlow flow;
        flow.variables = {{"After", 0}};
        tk::IconTree tree = tk::tk_flow_piece_tree(o, flow);
        tk::ExternalMovie movie;
        movie.file = "C:\\CLIP.AVI";
        movie.x = kX;
        movie.y = kY;
        tk::tk_add_external_movie_icon(tree, 8, 1, movie, "Clip");
        tk::tk_add_calc(tree, 9, 1, "After", tk::tk_compile("After := 1", flow.variables));
        return run_piece_to_end("clip.l6r", "Clip", tk::tk_store_build(tk::tk_tree_image(tree, false)));
    }
    std::string clip_path() const { return root + "/data/drive_c/CLIP.AVI"; }
};

// The tick of the first line matching `pattern` (its first group), -1 when none.
long tick_of(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::stol(m[1]) : -1;
}

TEST_F(FfMovieRun, FramesComeAtTheirTimesWithTheirSoundAndTheLastStays) {
    tk::EncodedMovie spec;
    spec.width = 80;
    spec.height = 60;
    spec.frames = 20;
    spec.left = kColours;
    spec.right = {kRight};
    spec.sound_rate = 22050;
    ASSERT_EQ(tk::tk_encode_movie(clip_path(), spec), "");
    const std::string trace = play_clip();
    EXPECT_LT(trace_at(trace, "msg 0 icon 00010008"), trace_at(trace, "msg 0 icon 00010009")) << "the flow waited";
    EXPECT_EQ(trace.find("alert"), std::string::npos) << trace;

    const std::string log = text_of(xmo_log);
    EXPECT_NE(log.find("open CLIP.AVI 80x60 20 frames 25 fps sound yes"), std::string::npos) << log;
    const long start = tick_of(log, "play from 0 to 19 at ([0-9]+) ms");
    ASSERT_GT(start, 0) << log;
    // Frame n at n x 40 ms, its sound no more than a frame away.
    for (int n = 1; n < 20; ++n) {
        std::smatch m;
        const std::regex line("frame " + std::to_string(n) + " at ([0-9]+) ms sound ([0-9]+) ms");
        ASSERT_TRUE(std::regex_search(log, m, line)) << n << "\n" << log;
        EXPECT_EQ(std::stol(m[1]) - start, n * 40) << n;
        EXPECT_LE(std::abs(std::stol(m[2]) - n * 40), 40) << n;
    }
    EXPECT_NE(log.find("end at frame 19, " + std::to_string(start + 800) + " ms, dropped 0"), std::string::npos) << log;

    // The mixer: the movie's voice, 0.8 s of 16-bit stereo at 44,100 Hz,
    // starts with the first frame and ends with the movie's time.
    const std::string sounds = text_of(sound_log);
    EXPECT_NE(sounds.find("voice 1 open 44100 Hz 16-bit 2 ch 35280 frames"), std::string::npos) << sounds;
    EXPECT_EQ(tick_of(sounds, "([0-9]+) voice 1 start at 0"), start) << sounds;
    EXPECT_EQ(tick_of(sounds, "([0-9]+) voice 1 end at 35280"), start + 800) << sounds;

    // The last frame where the icon put it, at the driver's size.
    const Surface end = load("end");
    ASSERT_FALSE(end.empty());
    EXPECT_TRUE(near(end.at(kX + 2, kY + 2), kColours[9]));
    EXPECT_TRUE(near(end.at(kX + 20, kY + 30), kColours[9]));
    EXPECT_TRUE(near(end.at(kX + 77, kY + 57), kRight));
    EXPECT_EQ(end.at(kX - 1, kY + 30), pixel_from_colorref(kBackground));
    EXPECT_EQ(end.at(kX + 80, kY + 30), pixel_from_colorref(kBackground));
    EXPECT_EQ(end.at(kX + 40, kY + 60), pixel_from_colorref(kBackground));
}

// The driver refuses a movie whose picture codec it has no decoder for:
// the player shows its alert that the movie cannot be played, and the
// flow goes on.
TEST_F(FfMovieRun, AMovieWithoutItsDecoderSaysItCannotPlay) {
    tk::EncodedMovie spec;
    ASSERT_EQ(tk::tk_encode_movie(clip_path(), spec), "");
    std::string bytes = text_of(clip_path());
    for (size_t at = bytes.find("FMP4"); at != std::string::npos; at = bytes.find("FMP4", at + 4)) bytes.replace(at, 4, "QQ9Z");
    std::ofstream(clip_path(), std::ios::binary | std::ios::trunc) << bytes;
    const std::string trace = play_clip();
    EXPECT_NE(trace.find("alert 101"), std::string::npos) << trace;
    EXPECT_NE(trace.find("msg 0 icon 00010009"), std::string::npos) << "the flow went on" << trace;
    const std::string log = text_of(xmo_log);
    EXPECT_NE(log.find("cannot play CLIP.AVI: no decoder for the picture codec"), std::string::npos) << log;
}

}  // namespace ffmovie_t
}  // namespace e2e
