// The FFmpeg movie driver through its entry points, as the player drives
// it: what it reports of a movie, its first frame's pixels, its frames at
// their times on the host's clock, its sound handed to the host's voice in
// step with the pictures, going to frames back and forth, pausing, and
// the files it must refuse without crashing.
#include "ffxmofix.h"

namespace ffxmo_t {

constexpr uint32_t kLeft = 0xD03020, kRight = 0x2040E0;

// Ten frames of ten colours, so that each frame shows which it is.
const std::vector<uint32_t> kTen = {0xC02020, 0x20C020, 0x2020C0, 0xC0C020, 0xC020C0,
                                    0x20C0C0, 0xE0E0E0, 0x604020, 0x206080, 0x802060};

TEST_F(FfxmoTest, DiscoveryReportsOneTypeWithTheMovieExtensions) {
    XmoInfo info{};
    ASSERT_EQ(driver().entry(nullptr, XMO_CMD_INFO, reinterpret_cast<intptr_t>(&info)), 0);
    EXPECT_EQ(info.version, XMO_INFO_VERSION);
    EXPECT_EQ(info.type_count, 1);
    XmoTypeRecord type{};
    type.index = 1;
    ASSERT_EQ(driver().entry(nullptr, XMO_CMD_TYPE, reinterpret_cast<intptr_t>(&type)), 0);
    EXPECT_STREQ(type.name, "FFmpeg movies");
    XmoFilterRecord filter{};
    filter.index = 1;
    ASSERT_EQ(driver().entry(nullptr, XMO_CMD_FILTER, reinterpret_cast<intptr_t>(&filter)), 0);
    const std::string f = filter.filter;
    for (const char* ext : {"*.avi", "*.cel", "*.stg", "*.flc", "*.fli", "*.qmv", "*.mov", "*.mpg", "*.mve"})
        EXPECT_NE(f.find(ext), std::string::npos) << ext;
    EXPECT_EQ(f.back(), '|');
    type.index = 2;
    EXPECT_NE(driver().entry(nullptr, XMO_CMD_TYPE, reinterpret_cast<intptr_t>(&type)), 0);
}

struct Kind {
    const char* file;
    const char* codec;
};

class FirstFrame : public FfxmoTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(FirstFrame, ReportsTheMovieAndPaintsItsFirstFrameScaled) {
    tk::EncodedMovie spec;
    spec.codec = GetParam().codec;
    spec.left = {kLeft};
    spec.right = {kRight};
    ASSERT_EQ(open_file(encode(GetParam().file, spec)), 0) << log_text();
    XmoMovieInfo info{};
    ASSERT_EQ(call(XMO_CMD_MOVIE_INFO, &info), 0);
    EXPECT_EQ(info.right - info.left, 64);
    EXPECT_EQ(info.bottom - info.top, 48);
    EXPECT_EQ(info.frames, 10u);
    EXPECT_DOUBLE_EQ(info.rate, 25.0);
    ASSERT_EQ(call(XMO_CMD_SET_FRAME, 0), 0);

    // At its own size: the left half red, the right half blue, opaque.
    std::vector<uint32_t> px = draw(64, 48);
    EXPECT_TRUE(near_colour(px[24 * 64 + 8], kLeft));
    EXPECT_TRUE(near_colour(px[24 * 64 + 56], kRight));
    EXPECT_EQ(px[0] >> 24, 0xFFu);
    // Twice the size: the halves follow.
    px = draw(128, 96);
    EXPECT_TRUE(near_colour(px[48 * 128 + 16], kLeft));
    EXPECT_TRUE(near_colour(px[48 * 128 + 112], kRight));
    EXPECT_TRUE(near_colour(px[95 * 128 + 127], kRight));
}

INSTANTIATE_TEST_SUITE_P(Codecs, FirstFrame,
                         ::testing::Values(Kind{"mpeg4.avi", "mpeg4"}, Kind{"mjpeg.avi", "mjpeg"},
                                           Kind{"mpeg4.mov", "mpeg4"}),
                         [](const auto& info) { return std::string(info.param.codec) + (info.index == 2 ? "Mov" : "Avi"); });

TEST_F(FfxmoTest, DrawingKeepsToTheClip) {
    tk::EncodedMovie spec;
    spec.left = {kLeft};
    ASSERT_EQ(open_file(encode("clip.avi", spec)), 0);
    ASSERT_EQ(call(XMO_CMD_SET_FRAME, 0), 0);
    std::vector<uint32_t> px(64 * 48, 0xFF808080u);
    XmoSurface s{reinterpret_cast<uint8_t*>(px.data()), 64 * 4, 64, 48, 10, 5, 30, 20};
    XmoDraw d{&s, 0, 0, 64, 48};
    call(XMO_CMD_DRAW, &d);
    EXPECT_EQ(px[4 * 64 + 10], 0xFF808080u);
    EXPECT_EQ(px[5 * 64 + 9], 0xFF808080u);
    EXPECT_EQ(px[20 * 64 + 29], 0xFF808080u);
    EXPECT_TRUE(near_colour(px[5 * 64 + 10], kLeft));
    EXPECT_TRUE(near_colour(px[19 * 64 + 29], kLeft));
}

TEST_F(FfxmoTest, FramesComeAtTheirTimesOnTheHostClock) {
    tk::EncodedMovie spec;
    spec.left = kTen;
    ASSERT_EQ(open_file(encode("ten.avi", spec)), 0);
    start(9, false);
    int32_t changed = -1;
    ASSERT_EQ(call(XMO_CMD_CHANGED, &changed), 0);
    EXPECT_EQ(changed, 1);
    draw(64, 48);
    call(XMO_CMD_CHANGED, &changed);
    EXPECT_EQ(changed, 0) << "drawn: nothing new";
    // 25 frames a second: a frame each 40 ms, none before its time.
    for (int ms = 0; ms < 360; ms += 10) {
        g_host.clock = 1000 + uint32_t(ms);
        ASSERT_EQ(call(XMO_CMD_IS_PLAYING, 0), 0) << ms;
        EXPECT_EQ(frame(), ms / 40) << ms;
        call(XMO_CMD_CHANGED, &changed);
        EXPECT_EQ(changed, ms % 40 == 0 && ms > 0 ? 1 : 0) << ms;
        if (changed) {
            EXPECT_TRUE(near_colour(draw(64, 48)[100], kTen[size_t(ms / 40)])) << ms;
        }
    }
    // The last frame shows for its 40 ms too.
    g_host.clock = 1360;
    EXPECT_EQ(call(XMO_CMD_IS_PLAYING, 0), 0);
    EXPECT_EQ(frame(), 9);
    g_host.clock = 1399;
    EXPECT_EQ(call(XMO_CMD_IS_PLAYING, 0), 0);
    g_host.clock = 1400;
    EXPECT_NE(call(XMO_CMD_IS_PLAYING, 0), 0) << "its time is over";
    EXPECT_EQ(frame(), 9);
    const std::string text = log_text();
    EXPECT_NE(text.find("frame 1 at 1040 ms"), std::string::npos) << text;
    EXPECT_NE(text.find("frame 9 at 1360 ms"), std::string::npos) << text;
    EXPECT_NE(text.find("end at frame 9, 1400 ms, dropped 0"), std::string::npos) << text;
}

TEST_F(FfxmoTest, ItsSoundGoesToAVoiceInStepWithThePictures) {
    tk::EncodedMovie spec;
    spec.left = kTen;
    spec.sound_rate = 22050;
    ASSERT_EQ(open_file(encode("sound.avi", spec)), 0) << log_text();
    ASSERT_EQ(g_host.voices.size(), 1u);
    const Voice& v = g_host.voices.begin()->second;
    EXPECT_EQ(v.rate, 44100u);
    EXPECT_EQ(v.channels, 2u);
    EXPECT_EQ(v.frames, 17640u) << "the movie's 0.4 s";
    XmoOptions opt{};
    call(XMO_CMD_OPTIONS, &opt);
    EXPECT_EQ(opt.sound, 1u);
    start(9);
    EXPECT_TRUE(v.playing);
    EXPECT_FALSE(v.given.empty()) << "its first sound is there as it starts";
    for (int ms = 0; ms <= 360; ms += 20) {
        g_host.clock = 1000 + uint32_t(ms);
        call(XMO_CMD_IS_PLAYING, 0);
        // The sound's place and the picture's at most a frame apart.
        const double sound_ms = position_of(v) * 1000.0 / 44100;
        EXPECT_LE(std::abs(sound_ms - frame() * 40.0), 40.0) << ms;
    }
    // The movie and its sound end together.
    g_host.clock = 1400;
    EXPECT_NE(call(XMO_CMD_IS_PLAYING, 0), 0);
    EXPECT_EQ(position_of(v), v.frames);
    // What it was given: the tone from the start, every frame handed over
    // once and in order.
    uint32_t next = 0;
    size_t loud = 0;
    for (const auto& [at, samples] : v.given) {
        EXPECT_EQ(at, next);
        next = at + static_cast<uint32_t>(samples.size() / 2);
        for (int16_t s : samples) loud += (s > 4000 || s < -4000) ? 1 : 0;
    }
    EXPECT_EQ(next, v.frames);
    EXPECT_GT(loud, size_t(v.frames));   // most of both channels
    const std::string text = log_text();
    EXPECT_NE(text.find("sound yes"), std::string::npos) << text;
    EXPECT_NE(text.find("frame 5 at 1200 ms sound 200 ms"), std::string::npos) << text;
    call(XMO_CMD_CLOSE, 0);
    EXPECT_EQ(g_host.closed, 1);
}

TEST_F(FfxmoTest, AMovieThatDoesNotTakeTheSoundIsSilent) {
    tk::EncodedMovie spec;
    spec.sound_rate = 8000;
    ASSERT_EQ(open_file(encode("quiet.avi", spec)), 0);
    start(9, false);
    g_host.clock += 200;
    call(XMO_CMD_IS_PLAYING, 0);
    EXPECT_FALSE(g_host.voices.begin()->second.playing);
    EXPECT_EQ(frame(), 5);
}

class Seeking : public FfxmoTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Seeking, GoesToFramesBackAndForth) {
    tk::EncodedMovie spec;
    spec.codec = GetParam();
    spec.frames = 30;   // past a key frame of MPEG-4's twelve
    spec.left = kTen;
    ASSERT_EQ(open_file(encode("seek.avi", spec)), 0);
    for (int n : {0, 17, 3, 29, 13, 12, 28, 0}) {
        ASSERT_EQ(call(XMO_CMD_SET_FRAME, n), 0) << n;
        EXPECT_EQ(frame(), n);
        EXPECT_TRUE(near_colour(draw(64, 48)[24 * 64 + 32], kTen[size_t(n) % kTen.size()])) << n;
    }
    EXPECT_NE(call(XMO_CMD_SET_FRAME, 30), 0) << "past the last frame";
    EXPECT_NE(call(XMO_CMD_SET_FRAME, -1), 0);
    EXPECT_EQ(frame(), 0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, Seeking, ::testing::Values("mpeg4", "mjpeg"));

TEST_F(FfxmoTest, APauseHoldsThePictureAndItsSound) {
    tk::EncodedMovie spec;
    spec.left = kTen;
    spec.sound_rate = 11025;
    ASSERT_EQ(open_file(encode("pause.avi", spec)), 0);
    start(9);
    const Voice& v = g_host.voices.begin()->second;
    step_to(1080);
    EXPECT_EQ(frame(), 2);
    call(XMO_CMD_PAUSE, 1);
    EXPECT_FALSE(v.playing);
    step_to(5000);
    EXPECT_EQ(call(XMO_CMD_IS_PLAYING, 0), 0);
    EXPECT_EQ(frame(), 2) << "the paused time does not count";
    call(XMO_CMD_PAUSE, 0);
    EXPECT_TRUE(v.playing);
    step_to(5040);
    EXPECT_EQ(frame(), 3);
    EXPECT_LE(std::abs(position_of(v) * 1000.0 / 44100 - 120.0), 40.0);
    // The player's stop: the picture stays, the sound stops.
    call(XMO_CMD_STOP, 0);
    EXPECT_FALSE(v.playing);
    EXPECT_NE(call(XMO_CMD_IS_PLAYING, 0), 0);
}

// The player's steps come a millisecond apart, unless it was busy: a step
// that comes late shows the few frames it missed one a step, so none is
// passed over; further behind, the picture goes straight to its time and
// the frames between are counted as passed over.
TEST_F(FfxmoTest, ALateStepCatchesUpFrameByFrameOrPassesFramesOver) {
    tk::EncodedMovie spec;
    spec.frames = 30;
    spec.left = kTen;
    ASSERT_EQ(open_file(encode("late.avi", spec)), 0);
    start(29, false);
    step_to(1040);
    EXPECT_EQ(frame(), 1);
    g_host.clock = 1160;   // 120 ms late: frames 2, 3 and 4 are due
    for (int want : {2, 3, 4, 4}) {
        call(XMO_CMD_IS_PLAYING, 0);
        EXPECT_EQ(frame(), want);
        ++g_host.clock;
    }
    g_host.clock = 1800;   // 16 frames behind
    call(XMO_CMD_IS_PLAYING, 0);
    EXPECT_EQ(frame(), 20);
    EXPECT_TRUE(near_colour(draw(64, 48)[100], kTen[0])) << "frame 20's own picture";
    step_to(2200);
    const std::string text = log_text();
    EXPECT_NE(text.find("end at frame 29, 2200 ms, dropped 15"), std::string::npos) << text;
}

// A movie whose picture codec this build has no decoder for: the driver
// refuses it (the player then says it cannot play it) and names why.
TEST_F(FfxmoTest, AMissingCodecIsRefusedAndNamed) {
    tk::EncodedMovie spec;
    const std::string path = encode("codec.avi", spec);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    size_t tags = 0;
    for (size_t at = bytes.find("FMP4"); at != std::string::npos; at = bytes.find("FMP4", at + 4), ++tags)
        bytes.replace(at, 4, "QQ9Z");
    ASSERT_GT(tags, 0u) << "the MPEG-4 tag the muxer writes";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(open_file(path), 4);
    const std::string text = log_text();
    EXPECT_NE(text.find("cannot play codec.avi: no decoder for the picture codec"), std::string::npos) << text;
    XmoMovieInfo info{};
    EXPECT_NE(call(XMO_CMD_MOVIE_INFO, &info), 0);
}

// A file cut short still reports the frames its header counts: going to
// one past what is left keeps showing the last frame there is (the
// decoder's failed try must not take the picture with it).
TEST_F(FfxmoTest, AFrameBeyondACutFileShowsTheLastThereIs) {
    tk::EncodedMovie spec;
    spec.codec = "mjpeg";
    spec.frames = 20;
    spec.left = kTen;
    const std::string path = encode("cut.avi", spec);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes.resize(bytes.size() * 2 / 3);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(open_file(path), 0) << log_text();
    XmoMovieInfo info{};
    ASSERT_EQ(call(XMO_CMD_MOVIE_INFO, &info), 0);
    ASSERT_EQ(info.frames, 20u) << "the header's count";
    ASSERT_EQ(call(XMO_CMD_SET_FRAME, 2), 0);
    EXPECT_TRUE(near_colour(draw(64, 48)[100], kTen[2])) << "frame 2";
    ASSERT_EQ(call(XMO_CMD_SET_FRAME, 19), 0);
    const uint32_t shown = draw(64, 48)[100];
    bool some = false;
    for (uint32_t c : kTen) some = some || near_colour(shown, c);
    EXPECT_TRUE(some) << std::hex << shown << ": a frame of the movie, not the background";
}

// The file's name comes from the piece: it is read as a local file and
// nothing else, whatever protocol of FFmpeg's the name spells.
TEST_F(FfxmoTest, ANameIsOnlyEverALocalFile) {
    tk::EncodedMovie spec;
    const std::string path = encode("plain.avi", spec);
    for (const std::string& name : {"concat:" + path + "|" + path, "subfile,,start,0,end,0,,:" + path,
                                    "file:" + path, std::string("http://127.0.0.1:9/plain.avi")}) {
        SCOPED_TRACE(name);
        context = XmoContext{};
        const int status = open_file(name);
        if (name.rfind("file:", 0) == 0) EXPECT_EQ(status, 0) << log_text();
        else EXPECT_NE(status, 0);
        call(XMO_CMD_CLOSE_END, 0);
        open = false;
    }
    context = XmoContext{};
    EXPECT_EQ(open_file(path), 0);
}

// Damaged files: each is refused with a cause, or plays to its end; none
// crashes or reads out of bounds (the sanitizer build runs these).
enum class Outcome { Refused, Plays, Either };
struct Damage {
    const char* name;
    void (*apply)(std::string& bytes);
    Outcome outcome;
};

const Damage kDamage[] = {
    {"empty", [](std::string& b) { b.clear(); }, Outcome::Refused},
    {"header only", [](std::string& b) { b.resize(64); }, Outcome::Refused},
    {"not a movie", [](std::string& b) { b.assign(4096, 'x'); }, Outcome::Refused},
    {"cut in half", [](std::string& b) { b.resize(b.size() / 2); }, Outcome::Plays},
    {"frames scrambled",
     [](std::string& b) {
         for (size_t i = b.size() / 3; i < b.size() * 2 / 3; i += 7) b[i] = static_cast<char>(b[i] ^ 0x5A);
     },
     Outcome::Plays},
    // The container's size is taken only as far as the picture stream
    // agrees: refused, or played at the stream's own size.
    {"huge picture size",
     [](std::string& b) {
         // The stream format's width and height (after "strf" and its
         // size and header size): 60000 x 60000.
         const size_t at = b.find("strf");
         if (at == std::string::npos) return;
         for (size_t k : {at + 12, at + 16}) {
             b[k] = static_cast<char>(0x60);
             b[k + 1] = static_cast<char>(0xEA);
         }
     },
     Outcome::Either},
};

TEST_F(FfxmoTest, DamagedFilesAreRefusedOrPlayWithoutCrashing) {
    tk::EncodedMovie spec;
    spec.left = kTen;
    spec.frames = 20;
    spec.sound_rate = 8000;
    const std::string good = encode("good.avi", spec);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (const Damage& d : kDamage) {
        SCOPED_TRACE(d.name);
        std::string damaged = bytes;
        d.apply(damaged);
        const std::string path = (dir / "damaged.avi").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        std::filesystem::remove(log);
        context = XmoContext{};
        const int status = open_file(path);
        if (status != 0) {
            EXPECT_NE(d.outcome, Outcome::Plays) << log_text();
            EXPECT_NE(log_text().find("cannot play damaged.avi: "), std::string::npos) << log_text();
        } else {
            EXPECT_NE(d.outcome, Outcome::Refused);
            XmoMovieInfo info{};
            ASSERT_EQ(call(XMO_CMD_MOVIE_INFO, &info), 0);
            EXPECT_LE(info.right - info.left, 8192);
            EXPECT_LE(info.bottom - info.top, 8192);
            call(XMO_CMD_SET_FRAME, 0);
            draw(64, 48);
            XmoPlayTo to{info.frames - 1, 1};
            call(XMO_CMD_SOUND, 3);
            call(XMO_CMD_PLAY_TO, &to);
            for (int i = 0; i < 100 && call(XMO_CMD_IS_PLAYING, 0) == 0; ++i) {
                g_host.clock += 40;
                draw(64, 48);
            }
            EXPECT_NE(call(XMO_CMD_IS_PLAYING, 0), 0) << "it came to an end";
        }
        call(XMO_CMD_CLOSE, 0);
        call(XMO_CMD_CLOSE_END, 0);
        open = false;
        EXPECT_EQ(g_host.voices.size(), 0u) << "no voice left behind";
    }
}

}  // namespace ffxmo_t
