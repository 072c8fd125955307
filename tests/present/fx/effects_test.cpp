// The built-in effects through a recording copy target: each piece copied
// once, the orders the effects promise, the pacing against the fake clock,
// and the abort keys.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "fxfix.h"
#include "host/lib/hst.h"
#include "hostlink/inet.h"
#include "platform/win/messages.h"
#include "shell/mainwnd.h"
#include "shell/quit.h"
#include "tests/common/golden.h"

namespace {

using fxfix::Copy;

class TransitionsEffects : public fxfix::FxTest {};

struct Case {
    int number;
    int n;
    int w, h;
};

// Every effect, on square, wide, tall and odd areas and fine and coarse
// chunks, copies each pixel exactly once and ends on the plain picture.
TEST_F(TransitionsEffects, EveryEffectCopiesEachPieceOnceAndEndsOnThePicture) {
    const int numbers[] = {FX_SPIRAL, FX_WIPE_UP, FX_WIPE_DOWN, FX_WIPE_RIGHT, FX_WIPE_LEFT, FX_BOX_IN, FX_BOX_OUT,
                           FX_BLINDS_H, FX_BLINDS_V, FX_DOORS_CLOSE, FX_DOORS_OPEN, FX_DISSOLVE, FX_DISSOLVE2};
    const std::pair<int, int> sizes[] = {{64, 64}, {90, 30}, {17, 61}, {1, 1}, {5, 3}};
    for (auto [w, h] : sizes)
        for (int number : numbers)
            for (int n : {1, 3, 16, 64, 127}) {
                SCOPED_TRACE(testing::Message() << "effect " << number << " n " << n << " on " << w << "x" << h);
                make(w, h);
                rec.copies.clear();
                EXPECT_EQ(fx_effect(number, win, off, area(), n, 200), 1);
                const std::vector<int> cover = coverage();
                EXPECT_TRUE(std::all_of(cover.begin(), cover.end(), [](int c) { return c == 1; }));
                for (const Copy& c : rec.copies) EXPECT_EQ(c.rop, pf::SRCCOPY);
                EXPECT_TRUE(window_shows_picture());
            }
}

TEST_F(TransitionsEffects, PatternDissolveTakesFourPatternedStepsToThePicture) {
    ASSERT_EQ(fx_effect(FX_PATTERN, win, off, area(), 128, 500), 1);
    ASSERT_EQ(rec.copies.size(), 4u);
    for (const Copy& c : rec.copies) {
        EXPECT_EQ(c.rop, 0xCA0749u);
        EXPECT_EQ(c.w, W);
        EXPECT_EQ(c.h, H);
    }
    EXPECT_TRUE(window_shows_picture());
}

TEST_F(TransitionsEffects, SpiralWalksClockwiseFromTheTopLeftInward) {
    // 4 x 4 blocks of 16 pixels.
    ASSERT_EQ(fx_effect(FX_SPIRAL, win, off, area(), 4, 0), 1);
    const std::vector<std::pair<int, int>> want = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3},
                                                   {1, 3}, {0, 3}, {0, 2}, {0, 1}, {1, 1}, {2, 1}, {2, 2}, {1, 2}};
    ASSERT_EQ(rec.copies.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(rec.copies[i].x, want[i].first * 16) << i;
        EXPECT_EQ(rec.copies[i].y, want[i].second * 16) << i;
        EXPECT_EQ(rec.copies[i].w, 16);
    }
}

TEST_F(TransitionsEffects, DissolveVisitsEveryBlockOnceAndTheTopLeftLast) {
    make(128, 128);
    for (int n : {1, 8, 100, 128}) {
        rec.copies.clear();
        exrand_seed(static_cast<uint32_t>(n));
        ASSERT_EQ(fx_effect(FX_DISSOLVE, win, off, area(), n, 0), 1);
        int k = 2;
        while (k < 7 && (2 << k) <= n) ++k;
        const size_t c = size_t{1} << k;
        ASSERT_EQ(rec.copies.size(), c * c) << n;
        std::set<std::pair<int, int>> seen;
        for (const Copy& b : rec.copies) seen.insert({b.x, b.y});
        EXPECT_EQ(seen.size(), c * c);
        EXPECT_EQ(rec.copies.back().x, 0);
        EXPECT_EQ(rec.copies.back().y, 0);
        EXPECT_NE(rec.copies.front().x + rec.copies.front().y, 0);
    }
}

TEST_F(TransitionsEffects, TheCoarsestChunkGivesAFourByFourDissolveAndOneWipeBand) {
    // n = max(128 - 128, 1) = 1.
    ASSERT_EQ(fx_effect(FX_DISSOLVE, win, off, area(), 1, 500), 1);
    EXPECT_EQ(rec.copies.size(), 16u);
    EXPECT_EQ(rec.copies[0].w, 16);
    rec.copies.clear();
    ASSERT_EQ(fx_effect(FX_WIPE_DOWN, win, off, area(), 1, 500), 1);
    ASSERT_EQ(rec.copies.size(), 1u);
    EXPECT_EQ(rec.copies[0].h, H);
}

TEST_F(TransitionsEffects, AnEmptyOrInvertedAreaEndsAtOnce) {
    for (int number : {FX_SPIRAL, FX_WIPE_UP, FX_BOX_OUT, FX_DISSOLVE, FX_PATTERN, FX_PLAIN, 3}) {
        EXPECT_EQ(fx_effect(number, win, off, Rect{10, 10, 10, 40}, 16, 500), 1) << number;
        EXPECT_EQ(fx_effect(number, win, off, Rect{30, 30, 20, 20}, 16, 500), 1) << number;
    }
    EXPECT_TRUE(rec.copies.empty());
    EXPECT_EQ(pf::GetTickCount(), kStart);
}

TEST_F(TransitionsEffects, PlainNumbersLeaveTheCopyToTheCaller) {
    for (int number : {FX_NONE, FX_ZOOM, FX_ZOOM_HEIGHT, 3, 7, FX_PLAIN, 200}) {
        EXPECT_EQ(fx_effect(number, win, off, area(), 16, 500), 0) << number;
    }
    EXPECT_TRUE(rec.copies.empty());
}

// The steps are spread over the duration on the clock: nothing waits at
// duration 0, and a paced effect ends at its duration.
TEST_F(TransitionsEffects, PacingSpreadsTheStepsOverTheDuration) {
    for (int number : {FX_SPIRAL, FX_WIPE_LEFT, FX_BLINDS_V, FX_DISSOLVE, FX_PATTERN}) {
        pf::clock_set(kStart);
        EXPECT_EQ(fx_effect(number, win, off, area(), 16, 0), 1);
        EXPECT_EQ(pf::GetTickCount(), kStart) << "duration 0 never waits: " << number;
    }
    // A wipe of four bands over 400 ms: one band each 100 ms.
    pf::clock_set(kStart);
    rec.copies.clear();
    ASSERT_EQ(fx_effect(FX_WIPE_DOWN, win, off, area(), 4, 400), 1);
    ASSERT_EQ(rec.copies.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rec.copies[i].tick, kStart + 100 * (i + 1)) << i;
    // Sixteen spiral blocks over 800 ms: block k is due at 50 k.
    pf::clock_set(kStart);
    rec.copies.clear();
    ASSERT_EQ(fx_effect(FX_SPIRAL, win, off, area(), 4, 800), 1);
    ASSERT_EQ(rec.copies.size(), 16u);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(rec.copies[i].tick, kStart + 50 * i) << i;
}

TEST_F(TransitionsEffects, ASlowStepShortensTheNextWait) {
    pf::clock_set(kStart);
    ASSERT_EQ(fx_pace(kStart, 400, 4, 1), 1);
    EXPECT_EQ(pf::GetTickCount(), kStart + 100);
    pf::clock_advance(30);   // the step cost 30 ms
    ASSERT_EQ(fx_pace(kStart, 400, 4, 2), 1);
    // Due at 200, less twice the 30 ms since the last step.
    EXPECT_EQ(pf::GetTickCount(), kStart + 140);
    EXPECT_EQ(fx_pace(kStart, 400, 0, 0), 1) << "no steps counts as one, step 0 waits for nothing";
    EXPECT_EQ(pf::GetTickCount(), kStart + 140);
}

// The piece jump's transition: a wipe of four bands.
TEST_F(TransitionsEffects, EscInTheFirstStepOfAWipeShowsTheWholePicture) {
    ASSERT_EQ(fx_host_init(), 1);
    uint8_t* b = nullptr;
    ASSERT_EQ(fx_lock_pending(&b), 1);
    mem_put_u16(b + FX_PENDING_FLAG, 1);
    mem_put_u32(b + FX_PENDING_CHUNK, 4);
    mem_put_u32(b + FX_PENDING_DURATION, 400);
    fx_unlock_pending();
    pf::PostMessage(0, pf::WM_KEYDOWN, 0x1B, 0);
    EXPECT_EQ(fx_run(win, off, area(), area(), FX_WIPE_DOWN, 0, FX_GROUP_DISPLAY), 1);
    ASSERT_EQ(rec.copies.size(), 1u) << "only the plain copy of the rest";
    EXPECT_EQ(rec.copies[0].w, W);
    EXPECT_EQ(rec.copies[0].h, H);
    EXPECT_TRUE(window_shows_picture());
    pf::MSG m;
    EXPECT_FALSE(pf::PeekMessage(&m, 0, pf::WM_KEYDOWN, pf::WM_KEYDOWN, pf::PM_NOREMOVE)) << "Esc is taken";
    ASSERT_EQ(fx_lock_pending(&b), 1);
    EXPECT_EQ(mem_get_u16(b + FX_PENDING_FLAG), 0) << "the block is spent";
    fx_unlock_pending();
    fx_host_free();
}

// Every way the run ends stops an effect before its next step; the
// transition then shows the whole picture at once (the plain copy of the
// rest), and a close's message stays queued for the main loop.
TEST_F(TransitionsEffects, TheRunEndingStopsAnEffectAndThePictureJumpsToItsEnd) {
    struct Ending {
        const char* name;
        void (*begin)();
        pf::UINT left;   // the message that must stay queued (0: none)
    };
    const Ending endings[] = {
        {"WM_CLOSE", [] { pf::PostMessage(0, pf::WM_CLOSE, 0, 0); }, pf::WM_CLOSE},
        {"close command", [] { pf::PostMessage(0, pf::WM_SYSCOMMAND, pf::SC_CLOSE, 0); }, pf::WM_SYSCOMMAND},
        {"session end", [] { pf::PostMessage(0, pf::WM_ENDSESSION, 1, 0); }, pf::WM_ENDSESSION},
        {"close heard", [] { main_set_quit_flag(); }, 0},
        {"signal heard", [] { quit_request_session_end(); }, 0},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        rec.copies.clear();
        e.begin();
        EXPECT_EQ(fx_effect(FX_DISSOLVE, win, off, area(), 16, 500), 0);
        EXPECT_LE(rec.copies.size(), 1u);
        rec.copies.clear();
        EXPECT_EQ(fx_run(win, off, area(), area(), FX_DISSOLVE, 0, FX_GROUP_DISPLAY), 1);
        ASSERT_EQ(rec.copies.size(), 1u) << "only the plain copy of the whole";
        EXPECT_EQ(rec.copies[0].w, W);
        EXPECT_TRUE(window_shows_picture());
        pf::MSG m;
        if (e.left) {
            EXPECT_TRUE(pf::PeekMessage(&m, 0, e.left, e.left, pf::PM_REMOVE)) << "the message is left";
        }
        main_clear_quit_flag();
        quit_clear_shutdown_done();
    }
    // Another key, or a session end that does not end (wParam 0), does not stop it.
    pf::PostMessage(0, pf::WM_KEYDOWN, 'A', 0);
    pf::PostMessage(0, pf::WM_ENDSESSION, 0, 0);
    EXPECT_EQ(fx_effect(FX_DISSOLVE, win, off, area(), 16, 500), 1);
    pf::MSG m;
    EXPECT_TRUE(pf::PeekMessage(&m, 0, pf::WM_KEYDOWN, pf::WM_KEYDOWN, pf::PM_REMOVE));
}

// A host of the player's: while it lives an effect runs to its end; its
// close waiting in the queue stops the next effect at once (the picture
// jumps to its end) and stays there for the main loop.  The host runs in
// this process, whose queue its words reach without a second process.
TEST_F(TransitionsEffects, TheHostsCloseStopsAnEffectAndStaysQueued) {
    char tmpl[] = "/tmp/l6fxhostXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ::setenv("L6_RUNTIME_DIR", (dir + "/rt").c_str(), 1);
    pf::win_reset();
    static HostServer hs;
    HostConfig cfg;
    cfg.folder = dir;
    ASSERT_EQ(hst_start(&hs, cfg), 0);
    inet_register_class();
    std::string line = "-PARENT " + std::to_string(hs.window);
    ASSERT_EQ(inet_connect_host(line.data()), 0);
    ASSERT_TRUE(inet_host_alive());

    EXPECT_EQ(fx_effect(FX_DISSOLVE, win, off, area(), 16, 500), 1) << "a live host";
    hst_close_channel(&hs);
    rec.copies.clear();
    EXPECT_EQ(fx_effect(FX_DISSOLVE, win, off, area(), 16, 500), 0) << "the host's close waits";
    EXPECT_LE(rec.copies.size(), 1u);
    rec.copies.clear();
    EXPECT_EQ(fx_run(win, off, area(), area(), FX_DISSOLVE, 0, FX_GROUP_DISPLAY), 1);
    ASSERT_EQ(rec.copies.size(), 1u) << "only the plain copy of the whole";
    EXPECT_TRUE(window_shows_picture());
    const pf::UINT closed = pf::RegisterWindowMessage("itcMsgClosed");
    pf::MSG m;
    EXPECT_TRUE(pf::PeekMessage(&m, 0, closed, closed, pf::PM_NOREMOVE)) << "left for the main loop";
    EXPECT_TRUE(inet_host_alive()) << "not dispatched";

    inet_disconnect_host();
    hst_stop(&hs);
    pf::win_reset();   // the slot in the folder is given back before it goes
    ::unsetenv("L6_RUNTIME_DIR");
    std::filesystem::remove_all(dir);
}

// Frames at fixed fake times: each shows the copies due by then.
struct Frame {
    int number;
    int n;
    uint32_t at;   // ms after the start
    const char* golden;
};

TEST_F(TransitionsEffects, FramesOfTheSeededDissolveTheSpiralAndThePatternDissolve) {
    const Frame frames[] = {{FX_DISSOLVE, 8, 260, "dissolve_t260.png"},
                            {FX_SPIRAL, 4, 260, "spiral_t260.png"},
                            {FX_PATTERN, 128, 260, "pattern_t260.png"}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.golden);
        make(64, 64);
        exrand_seed(1);
        pf::clock_set(kStart);
        pf::Surface shot;
        size_t copies_before = 0;
        rec.copies.clear();
        rec.before = [&](const Copy& c) {
            if (shot.empty() && c.tick > kStart + f.at) {
                shot = window_surface();
                copies_before = rec.copies.size();
            }
        };
        ASSERT_EQ(fx_effect(f.number, win, off, area(), f.n, 500), 1);
        rec.before = nullptr;
        ASSERT_FALSE(shot.empty());
        const uint32_t white = pf::pixel_from_colorref(pf::RGB(255, 255, 255));
        auto shown = [&](int x, int y) { return shot.at(x, y) == pf::pixel_from_colorref(fxfix::picture_at(x, y, W, H)); };
        if (f.number == FX_SPIRAL) {
            // Blocks due at 500 k / 16 <= 260: the first nine (top row,
            // right column, bottom row to (1, 3)).
            EXPECT_EQ(copies_before, 9u);
            EXPECT_TRUE(shown(5, 5));
            EXPECT_TRUE(shown(60, 60));
            EXPECT_TRUE(shown(20, 60));
            EXPECT_EQ(shot.at(5, 60), white) << "block (0, 3) not yet";
            EXPECT_EQ(shot.at(30, 30), white) << "the centre last";
        } else if (f.number == FX_PATTERN) {
            // Two of four steps: the checkerboard.
            EXPECT_TRUE(shown(0, 0));
            EXPECT_EQ(shot.at(1, 0), white);
            EXPECT_TRUE(shown(1, 1));
            EXPECT_EQ(shot.at(0, 1), white);
        } else {
            // 8 x 8 blocks over 500 ms: those due by 260 ms.
            EXPECT_EQ(copies_before, 34u);
            EXPECT_EQ(shot.at(2, 2), white) << "the top-left block comes last";
        }
        golden::check(shot, std::string(L6_TEST_DATA) + "/" + f.golden, L6_BIN_DIR);
    }
}

}  // namespace
