// Transition plug-ins through the test Plux tp_fade, which this suite's
// own Plux folder holds: the transitions' table from its registration,
// the calls the runner makes and the elapsed times it hands over under the
// fake clock, the picture the bands build, a failed begin that leaves a
// plain copy, and a missing name reported once.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gfxfix.h"
#include "platform/sys/clock.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "plugin/vtrans.h"
#include "present/fx.h"
#include "shell/msg.h"
#include "shell/wnd.h"

namespace trans_test_t {

using namespace gfxfix;

// The fake clock starts here and not at zero, so a test tells the time a run took from
// pf::GetTickCount() less kStart.
constexpr uint32_t kStart = 50000;
constexpr int W = 40, H = 32;

// Three flat areas that differ both across and down: with W = 40 and H = 32, (19, 15) is red, (20,
// 15) green and (0, 16) blue. None is white, the window's first colour, so a pixel that was never
// copied shows up.
inline COLORREF picture(int x, int y) { return y < H / 2 ? (x < W / 2 ? kRed : kGreen) : kBlue; }

// A test fills the pending block with pend, plays it from offscreen to window with run, then
// checks the calls through log_lines and the pixels through expect_whole_picture.
class PluginTransition : public GfxEnv {
protected:
    std::string log_;
    // Both stay null if SetUp stops at an assertion; TearDown still runs then, and deleting null
    // does nothing.
    Surface* window = nullptr;
    Surface* offscreen = nullptr;

    void SetUp() override {
        // The process id in the name keeps test processes running side by side out of each other's
        // logs. The path is put in the environment before GfxEnv::SetUp starts the host.
        log_ = ::testing::TempDir() + "l6_fade_" + std::to_string(::getpid()) + ".log";
        std::remove(log_.c_str());
        ::setenv("L6_TEST_PLUX_LOG", log_.c_str(), 1);
        GfxEnv::SetUp();
        pf::ui_reset();
        pf::ui_set_modal_hook(nullptr, nullptr);   // alerts end at once, recorded
        pf::ui_clear_shown();
        wnd_registry_init();
        ASSERT_EQ(fx_host_init(), 1);
        pf::clock_use_fake(kStart);
        window = new Surface(W, H, kWhite);
        offscreen = new Surface(W, H, kBlack);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) pf::SetPixelV(offscreen->dc, x, y, picture(x, y));
    }
    void TearDown() override {
        // The surfaces go first because their destructors still call into the graphics layer,
        // which GfxEnv::TearDown resets.
        delete window;
        delete offscreen;
        pf::clock_use_real();
        fx_host_free();
        pf::ui_clear_shown();
        wnd_registry_free();
        pf::ui_reset();
        GfxEnv::TearDown();
        ::unsetenv("L6_TEST_PLUX_LOG");
        std::remove(log_.c_str());
    }

    // Reads the whole file afresh on each call; a log that was never created gives an empty list.
    std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        std::ifstream f(log_);
        for (std::string line; std::getline(f, line);) lines.push_back(line);
        return lines;
    }

    // The piece jump's transition block naming the plug-in, with the band
    // count as its parameters (none when negative).
    void pend(const char* symbol, int32_t duration, int32_t bands) {
        uint8_t* b = nullptr;
        ASSERT_EQ(fx_lock_pending(&b), 1);
        // Frees the block left by an earlier pend before the memset wipes its handle, the only
        // reference to it here.
        mem_free(mem_get_u32(b + FX_PENDING_PARAMS));
        // The zeros also end the name, since the memcpy below leaves out its terminator.
        std::memset(b, 0, FX_PENDING_SIZE);
        std::memcpy(b + FX_PENDING_SYMBOL, symbol, std::strlen(symbol));
        // Zero still makes a four-byte block holding 0; only a negative count leaves handle and
        // size at zero.
        if (bands >= 0) {
            MemHandle params = mem_alloc(4, MEM_MOVEABLE);
            mem_put_u32(static_cast<uint8_t*>(mem_lock(params)), static_cast<uint32_t>(bands));
            mem_unlock(params);
            mem_put_u32(b + FX_PENDING_PARAMS, params);
            mem_put_u32(b + FX_PENDING_PARAMS_SIZE, 4);
        }
        mem_put_u32(b + FX_PENDING_DURATION, static_cast<uint32_t>(duration));
        mem_put_u16(b + FX_PENDING_FLAG, 1);
        fx_unlock_pending();
    }

    int run() {
        const Rect area{0, 0, W, H};
        return fx_run(window->dc, offscreen->dc, area, area, FX_PLUGIN, 0, FX_GROUP_DISPLAY);
    }

    // Every third pixel is enough to catch a missing strip three or more pixels wide. A mismatch
    // ends this helper, not the calling test.
    void expect_whole_picture() {
        for (int y = 0; y < H; y += 3)
            for (int x = 0; x < W; x += 3) ASSERT_EQ(window->at(x, y), picture(x, y)) << x << "," << y;
    }
};

// Entries count from 1, which leaves 0 to mean that no name matched.
TEST_F(PluginTransition, TheTableHoldsTheRegisteredTransition) {
    EXPECT_EQ(fx_plugin_count(), 1);
    EXPECT_EQ(fx_find_plugin("Bands"), 1);
    EXPECT_EQ(fx_find_plugin("BANDS"), 1) << "names match in any letter case";
    EXPECT_EQ(fx_plugin_class(1), 1u);
    EXPECT_EQ(fx_find_plugin("Ripple"), 0);
}

TEST_F(PluginTransition, CallsComeInOrderWithTheElapsedTimesOfTheFakeClock) {
    // The step times drop their fractions: 100 x 1 / 6 gives 16 and 100 x 5 / 6 gives 83. The
    // bands due at 25, 50, 75 and 100 ms are therefore first met by the steps at 33, 50, 83 and
    // 100.
    pend("Bands", 100, 4);
    EXPECT_EQ(run(), 1);
    // Steps every 100 x k / 6 ms; band k of 4 shows at 25 x k ms.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"tp_fade load 4", "tp_fade prepare 4", "tp_fade begin 100",
                                                     "tp_fade step 16", "tp_fade step 33", "tp_fade step 50",
                                                     "tp_fade step 66", "tp_fade step 83", "tp_fade step 100",
                                                     "tp_fade end 100"}));
    // The fake clock has moved by exactly the duration, so the pacing neither overruns nor stops
    // early.
    EXPECT_EQ(pf::GetTickCount(), kStart + 100);
    expect_whole_picture();
}

TEST_F(PluginTransition, TheRunnerWritesTheElapsedTimeIntoTheSetting) {
    // Calling vtrans_run directly, without the pending block, lets the test read the setting
    // afterwards. The parameter handle stays the test's own to free.
    FxSetting s;
    s.chunk = 10;
    s.duration = 64;
    MemHandle params = mem_alloc(4, MEM_MOVEABLE | MEM_ZEROINIT);
    mem_put_u32(static_cast<uint8_t*>(mem_lock(params)), 2);
    mem_unlock(params);
    const Rect area{0, 0, W, H};
    int steps = 0;
    ASSERT_EQ(vtrans_run(1, window->dc, offscreen->dc, area, &s, params), 1);
    mem_free(params);
    // rfind with position 0 matches only at the start of the line, so each step line adds one.
    for (const std::string& line : log_lines()) steps += line.rfind("tp_fade step", 0) == 0;
    EXPECT_EQ(steps, 4) << "at 16, 32, 48 and 64 ms";
    EXPECT_EQ(s.elapsed, 64);
    expect_whole_picture();
}

TEST_F(PluginTransition, WithoutParametersTheTransitionKeepsItsDefault) {
    // With no parameter block there is no load call, and prepare reports 4 bands. The zero
    // duration leaves a single step at 0, which must show them all.
    pend("bands", 0, -1);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"tp_fade prepare 4", "tp_fade begin 0", "tp_fade step 0",
                                                     "tp_fade end 0"}));
    EXPECT_EQ(pf::GetTickCount(), kStart) << "a duration of 0 waits for nothing";
    expect_whole_picture();
}

TEST_F(PluginTransition, AFailedBeginCopiesPlainly) {
    // A count of 0 is loaded and prepared, but begin fails on it: neither a step nor an end
    // follows in the log.
    pend("Bands", 100, 0);
    EXPECT_EQ(run(), 1) << "the plain copy's answer";
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"tp_fade load 0", "tp_fade prepare 0", "tp_fade begin 100"}));
    expect_whole_picture();
    const Rect area{0, 0, W, H};
    FxSetting s;
    // A null parameter handle brings back the default count, so the same entry runs again after
    // the failure. The window already holds the picture, so only the answers are checked here.
    EXPECT_EQ(vtrans_run(1, window->dc, offscreen->dc, area, &s, 0), 1) << "4 bands by default";
    EXPECT_EQ(vtrans_run(2, window->dc, offscreen->dc, area, &s, 0), 0) << "no such entry";
}

TEST_F(PluginTransition, AMissingNameShowsAlert24Once) {
    for (int i = 0; i < 2; ++i) {
        pend("Ripple", 100, 4);
        // Whitening the window makes each pass prove its own copy; otherwise the first pass's
        // picture would satisfy the second check.
        pf::PatBlt(window->dc, 0, 0, W, H, pf::WHITENESS);
        EXPECT_EQ(run(), 1);
        expect_whole_picture();
    }
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_EQ(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT),
              "The transition Plux (\"Ripple\") specified by this icon is not available.");
    EXPECT_TRUE(log_lines().empty());
}

// Esc pressed before the run: the transition ends at its first pacing, and
// its end still shows the whole picture.
TEST_F(PluginTransition, AnEscCutsItShortAndTheEndCompletesThePicture) {
    pf::PostMessage(0, pf::WM_KEYDOWN, 0x1B, 0);
    pend("Bands", 1000, 8);
    EXPECT_EQ(run(), 1);
    // No step is logged and end receives 0, the time elapsed, not the duration of 1000.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"tp_fade load 8", "tp_fade prepare 8", "tp_fade begin 1000",
                                                     "tp_fade end 0"}));
    expect_whole_picture();
}

}  // namespace trans_test_t
