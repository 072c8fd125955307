// The FFmpeg movie driver loaded from the build folder as the player loads
// it, with a host of the test's own: a clock the test moves, and voices
// that record what the driver hands them.
#pragma once
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/include/xmo.h"
#include "testkit/movenc/movenc.h"

namespace ffxmo_t {

// One voice of the test host: where it plays and what it was given.
struct Voice {
    uint32_t rate = 0, channels = 0, frames = 0;
    bool playing = false;
    uint32_t position = 0;          // the frame playing now
    uint32_t played_at = 0;         // the clock when it last started
    uint32_t from = 0;              // position then
    std::map<uint32_t, std::vector<int16_t>> given;   // frame -> samples handed over
    uint32_t wanted = 0;            // the next frame it asks for
};

struct Host {
    uint32_t clock = 1000;
    std::map<uint32_t, Voice> voices;
    uint32_t next_voice = 1;
    int opened = 0, closed = 0;
};
inline Host g_host;

inline uint32_t position_of(const Voice& v) {
    if (!v.playing) return v.position;
    const uint64_t p = v.from + uint64_t(g_host.clock - v.played_at) * v.rate / 1000;
    return static_cast<uint32_t>(std::min<uint64_t>(p, v.frames));
}

inline uint32_t h_ticks() { return g_host.clock; }
inline uint32_t h_open(uint32_t rate, uint32_t channels, uint32_t frames) {
    Voice v;
    v.rate = rate;
    v.channels = channels;
    v.frames = frames;
    ++g_host.opened;
    g_host.voices[g_host.next_voice] = v;
    return g_host.next_voice++;
}
// Room for two seconds ahead of where it plays.
inline uint32_t h_room(uint32_t id, uint32_t* frame) {
    auto it = g_host.voices.find(id);
    if (it == g_host.voices.end()) return 0;
    Voice& v = it->second;
    const uint32_t ahead = position_of(v) + 2 * v.rate;
    *frame = v.wanted;
    const uint32_t limit = std::min(ahead, v.frames);
    return v.wanted < limit ? limit - v.wanted : 0;
}
inline int32_t h_put(uint32_t id, uint32_t frame, const int16_t* samples, uint32_t frames) {
    auto it = g_host.voices.find(id);
    if (it == g_host.voices.end() || frame != it->second.wanted) return 1;
    Voice& v = it->second;
    v.given[frame].assign(samples, samples + size_t(frames) * v.channels);
    v.wanted += frames;
    return 0;
}
inline int32_t h_play(uint32_t id) {
    Voice& v = g_host.voices[id];
    if (!v.playing) {
        v.playing = true;
        v.played_at = g_host.clock;
        v.from = v.position;
    }
    return 0;
}
inline int32_t h_pause(uint32_t id) {
    Voice& v = g_host.voices[id];
    v.position = position_of(v);
    v.playing = false;
    return 0;
}
inline int32_t h_seek(uint32_t id, uint32_t frame) {
    Voice& v = g_host.voices[id];
    v.position = v.from = std::min(frame, v.frames);
    v.played_at = g_host.clock;
    // Its buffer starts again where it now plays.
    v.wanted = v.position;
    return 0;
}
inline uint32_t h_position(uint32_t id) { return position_of(g_host.voices[id]); }
inline void h_close(uint32_t id) {
    ++g_host.closed;
    g_host.voices.erase(id);
}

inline const XmoHost kHost = {sizeof(XmoHost), XMO_HOST_VERSION, h_ticks, h_open, h_room, h_put,
                              h_play,          h_pause,          h_seek,  h_position, h_close};

// The driver, loaded once for the program.
struct Driver {
    void* library = nullptr;
    XmoEntry entry = nullptr;
    XmoHostEntry host = nullptr;
};
inline Driver& driver() {
    static Driver d = [] {
        Driver x;
        x.library = dlopen((std::string(L6_BIN_DIR) + "/ffmovie.xmo").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (x.library) {
            x.entry = reinterpret_cast<XmoEntry>(dlsym(x.library, XMO_ENTRY_NAME));
            x.host = reinterpret_cast<XmoHostEntry>(dlsym(x.library, XMO_HOST_NAME));
        }
        return x;
    }();
    return d;
}

// A test folder with a driver log; the driver gets the test host.
class FfxmoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(driver().entry && driver().host) << "ffmovie.xmo beside the build: " << dlerror();
        g_host = Host{};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("l6ffxmo_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        log = (dir / "xmo.log").string();
        ::setenv("L6_XMO_LOG", log.c_str(), 1);
        ASSERT_EQ(driver().host(&kHost), uint32_t{XMO_CAN_CHANGED});
    }
    void TearDown() override {
        if (open) call(XMO_CMD_CLOSE_END, 0);
        ::unsetenv("L6_XMO_LOG");
        std::filesystem::remove_all(dir);
    }

    int call(int32_t command, intptr_t argument) { return driver().entry(&context, command, argument); }
    template <class T> int call(int32_t command, T* record) { return call(command, reinterpret_cast<intptr_t>(record)); }

    std::string encode(const std::string& name, const tk::EncodedMovie& spec) {
        const std::string path = (dir / name).string();
        const std::string why = tk::tk_encode_movie(path, spec);
        EXPECT_EQ(why, "") << name;
        return path;
    }

    // Commands 4 and 10; the status of 10.
    int open_file(const std::string& path) {
        XmoOpenRecord o{};
        o.one = 1;
        if (call(XMO_CMD_OPEN, &o) != 0) return -1;
        open = true;
        XmoFileRecord f{path.c_str(), "C:\\MOVIE.AVI"};
        return call(XMO_CMD_FILE, &f);
    }

    // The order the player plays a movie in: options, sound, place, rate,
    // the first frame, then on to the end frame.
    void start(int32_t end, bool sound = true) {
        XmoOptions opt{};
        ASSERT_EQ(call(XMO_CMD_OPTIONS, &opt), 0);
        call(XMO_CMD_SOUND, sound ? 3 : 0);
        XmoOptionList none{XMO_OPTION_NONE, 0, 0};
        call(XMO_CMD_OPTION, &none);
        ASSERT_EQ(call(XMO_CMD_SET_FRAME, 0), 0);
        XmoPlayTo to{static_cast<uint32_t>(end), 1};
        call(XMO_CMD_PLAY_TO, &to);
    }

    // Moves the clock on to `clock` in steps of 10 ms, asking at each
    // whether the movie plays, as the player's steps do.
    void step_to(uint32_t clock) {
        while (g_host.clock < clock) {
            g_host.clock = std::min(clock, g_host.clock + 10);
            call(XMO_CMD_IS_PLAYING, 0);
        }
    }

    int32_t frame() {
        int32_t f = -1;
        call(XMO_CMD_GET_FRAME, &f);
        return f;
    }

    // Paints the movie into a w x h surface of a grey background.
    std::vector<uint32_t> draw(int w, int h) {
        std::vector<uint32_t> px(size_t(w) * h, 0xFF808080u);
        XmoSurface s{reinterpret_cast<uint8_t*>(px.data()), w * 4, w, h, 0, 0, w, h};
        XmoDraw d{&s, 0, 0, w, h};
        call(XMO_CMD_DRAW, &d);
        return px;
    }

    std::string log_text() {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir;
    std::string log;
    XmoContext context{};
    bool open = false;
};

// A BGRA pixel within `tolerance` of 0xRRGGBB in each channel (lossy
// codecs move a solid colour by a few steps).
inline ::testing::AssertionResult near_colour(uint32_t pixel, uint32_t rgb, int tolerance = 8) {
    const int d[3] = {int((pixel >> 16) & 0xFF) - int((rgb >> 16) & 0xFF), int((pixel >> 8) & 0xFF) - int((rgb >> 8) & 0xFF),
                      int(pixel & 0xFF) - int(rgb & 0xFF)};
    for (int x : d)
        if (x > tolerance || x < -tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "pixel %08x, wanted %06x", pixel, rgb);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

}  // namespace ffxmo_t
