// The SDL backend under SDL's dummy video driver, so it runs without a
// display; skipped only when SDL cannot start even so.
#include "platform/backend/sdl.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/backend/cursorids.h"
#include "platform/backend/wave.h"
#include "platform/sys/clock.h"
#include "platform/backend/vkeys.h"
#include "waithelp.h"

namespace {

using backend_test::ActWhenAsleep;
using backend_test::Clock;
using backend_test::ms_since;
using pf::InputEvent;
using pf::InputKind;
using pf::RECT;
using pf::Surface;

struct SdlBackend : ::testing::Test {
    std::unique_ptr<pf::Backend> b;
    pid_t self = gettid();
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        b = pf::backend_create_sdl(64, 48);
        if (!b) GTEST_SKIP() << "SDL cannot start with the dummy video driver: " << SDL_GetError();
    }
    // Events pushed into SDL's queue stand in for the user.
    static void push_key(Uint32 type, SDL_Keycode key, SDL_Scancode scan, Uint16 mod, bool repeat) {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.key.type = type;
        e.key.repeat = repeat;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = scan;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
};

// The window waits hidden until the window system has a complete frame,
// then shows with the title it was given meanwhile.
TEST_F(SdlBackend, TheWindowShowsOnlyWithItsFirstCompleteFrame) {
    std::string title;
    EXPECT_FALSE(pf::sdl_window_shown(*b, &title)) << "hidden at first";
    b->set_title("Demo");
    b->present(Surface(64, 48, 0xFF204080u), {RECT{0, 0, 64, 48}});
    EXPECT_FALSE(pf::sdl_window_shown(*b, &title)) << "a frame alone does not show it";
    b->frame_complete();
    ASSERT_TRUE(pf::sdl_window_shown(*b, &title));
    EXPECT_EQ(title, "Demo");
    Surface shown;
    ASSERT_TRUE(pf::sdl_snapshot(*b, shown));
    EXPECT_EQ(shown.at(30, 20), 0xFF204080u) << "the frame, not black";
    b->frame_complete();
    EXPECT_TRUE(pf::sdl_window_shown(*b, nullptr));
}

TEST_F(SdlBackend, ShowsExactlyWhatWasPresentedInTheDirtyRectangles) {
    EXPECT_STREQ(b->name(), "sdl");
    EXPECT_EQ(b->screen_size(), (pf::SIZE{64, 48}));
    Surface shown;
    ASSERT_TRUE(pf::sdl_snapshot(*b, shown));
    EXPECT_EQ(shown.at(10, 10), 0xFF000000u);   // a fresh window is black
    Surface screen(64, 48, 0xFF000000u);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) screen.set(x, y, 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | 0x33);
    b->present(screen, {RECT{3, 2, 20, 7}, RECT{60, 40, 90, 90}, RECT{-5, -5, 1, 1}});
    ASSERT_TRUE(pf::sdl_snapshot(*b, shown));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            bool dirty = (x >= 3 && x < 20 && y >= 2 && y < 7) || (x >= 60 && y >= 40) || (x == 0 && y == 0);
            ASSERT_EQ(shown.at(x, y), dirty ? screen.at(x, y) : 0xFF000000u) << x << "," << y;
        }
    // A composed screen smaller than the window: only what exists is taken.
    Surface small(4, 4, 0xFFFFFFFFu);
    b->present(small, {RECT{0, 0, 64, 48}});
    ASSERT_TRUE(pf::sdl_snapshot(*b, shown));
    EXPECT_EQ(shown.at(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(shown.at(4, 4), screen.at(4, 4));
}

// Changes presented one after another (a dissolve's blocks) reach the
// screen together, and only the changed rectangles: not one upload each.
TEST_F(SdlBackend, PresentsCollectTillTheNextSleepAndThenUploadOnce) {
    b->present(Surface(64, 48, 0xFF000000u), {RECT{0, 0, 64, 48}});
    b->frame_complete();
    ASSERT_TRUE(pf::sdl_window_shown(*b, nullptr));
    Surface screen(64, 48, 0xFF000000u);
    const int64_t before = pf::sdl_upload_count(*b);
    constexpr int kBlocks = 48;
    for (int i = 0; i < kBlocks; ++i) {
        const int x = (i % 8) * 8, y = (i / 8) * 8;
        surface_fill(screen, RECT{x, y, x + 8, y + 8}, 0xFF000000u | static_cast<uint32_t>(i * 5) << 8);
        b->present(screen, {RECT{x, y, x + 8, y + 8}});
    }
    EXPECT_LT(pf::sdl_upload_count(*b) - before, kBlocks / 4) << "far fewer uploads than presents";
    b->wait(1, nullptr, 0);
    const int64_t after_sleep = pf::sdl_upload_count(*b);
    b->wait(1, nullptr, 0);
    EXPECT_EQ(pf::sdl_upload_count(*b), after_sleep) << "nothing new, nothing uploaded";
    Surface shown;
    ASSERT_TRUE(pf::sdl_snapshot(*b, shown));
    for (int i = 0; i < kBlocks; ++i)
        ASSERT_EQ(shown.at((i % 8) * 8 + 3, (i / 8) * 8 + 3), screen.at((i % 8) * 8 + 3, (i / 8) * 8 + 3)) << i;
}

// Once no window of the program shows, the backend's window leaves the
// screen and nothing more is uploaded; the next complete frame brings it
// back.
TEST_F(SdlBackend, WithNoWindowLeftTheWindowHidesUntilTheNextFrame) {
    b->present(Surface(64, 48, 0xFF204080u), {RECT{0, 0, 64, 48}});
    b->frame_complete();
    ASSERT_TRUE(pf::sdl_window_shown(*b, nullptr));
    b->windows_gone();
    EXPECT_FALSE(pf::sdl_window_shown(*b, nullptr));
    const int64_t before = pf::sdl_upload_count(*b);
    b->present(Surface(64, 48, 0xFF000000u), {RECT{0, 0, 64, 48}});
    b->wait(1, nullptr, 0);
    EXPECT_EQ(pf::sdl_upload_count(*b), before) << "nothing goes to a window that is gone";
    b->frame_complete();
    EXPECT_TRUE(pf::sdl_window_shown(*b, nullptr));
}

TEST_F(SdlBackend, WakeFromAnotherThreadEndsTheWait) {
    auto t = Clock::now();
    {
        ActWhenAsleep waker(self, [&] { b->wake(); });
        b->wait(10000, nullptr, 0);
    }
    EXPECT_LT(ms_since(t), 10000);
    b->wake();   // before the wait: not lost
    t = Clock::now();
    b->wait(10000, nullptr, 0);
    EXPECT_LT(ms_since(t), 10000);
    // A wake that poll_input came across is still owed to the next wait.
    b->wake();
    InputEvent ev;
    EXPECT_FALSE(b->poll_input(ev));
    t = Clock::now();
    b->wait(10000, nullptr, 0);
    EXPECT_LT(ms_since(t), 10000);
}

TEST_F(SdlBackend, ADescriptorBecomingReadableEndsTheWait) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    auto t = Clock::now();
    {
        ActWhenAsleep writer(self, [&] { ASSERT_EQ(write(p[1], "x", 1), 1); });
        b->wait(10000, &p[0], 1);
    }
    EXPECT_LT(ms_since(t), 10000);
    // Still unread: the next wait returns at once rather than blocking.
    t = Clock::now();
    b->wait(10000, &p[0], 1);
    EXPECT_LT(ms_since(t), 10000);
    char c;
    ASSERT_EQ(read(p[0], &c, 1), 1);
    // Read now, so a short wait runs to its time-out.
    t = Clock::now();
    b->wait(20, &p[0], 1);
    EXPECT_GE(ms_since(t), 20);
    close(p[0]);
    close(p[1]);
}

TEST_F(SdlBackend, TimesOutWithNothingToDo) {
    const int timeouts[] = {0, 20};
    for (int ms : timeouts) {
        auto t = Clock::now();
        b->wait(ms, nullptr, 0);
        EXPECT_GE(ms_since(t), ms);
        EXPECT_LT(ms_since(t), ms + 5000);
    }
}

TEST_F(SdlBackend, SdlInputArrivesAsInputEventsInOrder) {
    push_key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, false);
    push_key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, true);
    push_key(SDL_KEYUP, SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, false);
    push_key(SDL_KEYDOWN, SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, false);   // dropped
    SDL_Event q;
    SDL_zero(q);
    q.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&q), 1);
    b->wait(10000, nullptr, 0);
    InputEvent ev;
    ASSERT_TRUE(b->poll_input(ev));
    EXPECT_EQ(ev.kind, InputKind::KeyDown);
    EXPECT_EQ(ev.vk, 'A');
    EXPECT_EQ(ev.scancode, 0x1Eu);
    EXPECT_EQ(ev.mods, pf::MOD_SHIFT_DOWN);
    EXPECT_FALSE(ev.repeat);
    ASSERT_TRUE(b->poll_input(ev));
    EXPECT_TRUE(ev.repeat);
    ASSERT_TRUE(b->poll_input(ev));
    EXPECT_EQ(ev.kind, InputKind::KeyUp);
    EXPECT_EQ(ev.vk, pf::VK_LEFT);
    EXPECT_EQ(ev.scancode, 0x14Bu);
    ASSERT_TRUE(b->poll_input(ev));
    EXPECT_EQ(ev.kind, InputKind::Quit);
    EXPECT_FALSE(b->poll_input(ev));
}

TEST_F(SdlBackend, CursorAndTitleCallsKeepWorking) {
    const int ids[] = {pf::IDC_ARROW,    pf::IDC_IBEAM,    pf::IDC_WAIT,   pf::IDC_CROSS, pf::IDC_UPARROW,
                       pf::IDC_SIZENWSE, pf::IDC_SIZENESW, pf::IDC_SIZEWE, pf::IDC_SIZENS, pf::IDC_SIZEALL,
                       pf::IDC_NO,       pf::IDC_HAND,     pf::IDC_APPSTARTING, 12345};
    for (int id : ids) b->set_cursor(id, nullptr, {});
    Surface arrow(16, 16, 0x00000000u);
    for (int i = 0; i < 16; ++i) arrow.set(i, i, 0xFFFFFFFFu);
    b->set_cursor(0, &arrow, {3, 3});
    b->set_cursor(0, &arrow, {100, -100});   // a hotspot outside the image is pulled in
    Surface empty;
    b->set_cursor(pf::IDC_HAND, &empty, {});   // no image: the standard cursor
    b->set_cursor(pf::IDC_ARROW, nullptr, {});
    b->show_cursor(false);
    b->show_cursor(true);
    b->set_title("Lesson 1");
    // Present and wait still work after all of it.
    b->present(Surface(64, 48, 0xFF102030u), {RECT{0, 0, 64, 48}});
    Surface shown;
    ASSERT_TRUE(pf::sdl_snapshot(*b, shown));
    EXPECT_EQ(shown.at(63, 47), 0xFF102030u);
}

// On a machine without sound output (here an audio driver that cannot
// open) the wave output counts no device, yet a sound plays silently for
// its length on the clock, beeps and tones do nothing, and stderr says
// once why all is quiet.
TEST_F(SdlBackend, WithoutSoundOutputSoundsTakeTheirTimeSilentlyAndItIsSaidOnce) {
    setenv("SDL_AUDIODRIVER", "l6-no-such-driver", 1);
    testing::internal::CaptureStderr();
    pf::backend_install(std::move(b));
    pf::Backend& out = pf::backend();
    EXPECT_EQ(out.wave_output(), pf::WaveOutput::Absent);
    EXPECT_EQ(pf::wave_device_count(), 0u);
    out.beep(0x30);
    out.tone(440, 50);
    pf::clock_use_fake(1000);
    const std::vector<uint8_t> frames(2 * 22050, 0);   // a second of 16-bit mono
    pf::WaveVoice v = 0;
    ASSERT_EQ(pf::wave_open(pf::WaveFormat{22050, 1, 16}, frames.data(), 2 * 22050, &v), pf::WAVE_OK);
    ASSERT_EQ(pf::wave_start(v), pf::WAVE_OK);
    pf::clock_advance(500);
    EXPECT_EQ(pf::wave_state(v), pf::WaveState::Playing);
    EXPECT_EQ(pf::wave_position(v), 11025u);
    pf::clock_advance(500);
    EXPECT_EQ(pf::wave_state(v), pf::WaveState::Ended);
    const std::string said = testing::internal::GetCapturedStderr();
    pf::wave_reset();
    pf::clock_use_real();
    pf::backend_install(nullptr);
    unsetenv("SDL_AUDIODRIVER");
    const std::string line = "runl6w32: no sound output (";
    const size_t at = said.find(line);
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "said once: " << said;
    EXPECT_NE(said.find("sounds play silently"), std::string::npos) << said;
}

TEST(SdlSnapshot, RefusesAnotherBackend) {
    auto h = pf::backend_create_headless(4, 4);
    Surface s;
    EXPECT_FALSE(pf::sdl_snapshot(*h, s));
}

}  // namespace
