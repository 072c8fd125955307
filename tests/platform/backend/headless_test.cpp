/*
 * Exercises the in-memory backend, the choice of a backend from environment variables, and the
 * parser for screen sizes. The first tests each build a private backend and read its screen, input
 * queue, cursor and title back through accessors. The HeadlessWait tests time wait() against a
 * deadline, with a helper ending the sleep from another thread where one is needed. The Selection
 * tests work on the process-wide backend instead, so their fixture clears the variables first, and
 * afterwards drops the backend and puts the variables back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/backend/backend.h"
#include "platform/backend/cursorids.h"
#include "platform/backend/sdl.h"
#include "platform/backend/sdlapi.h"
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

// The static_cast is unchecked and holds only while backend_create_headless really makes a
// HeadlessBackend. release() gives up the first owner, so exactly one unique_ptr deletes the
// object.
std::unique_ptr<pf::HeadlessBackend> make_headless(int w, int h) {
    auto b = pf::backend_create_headless(w, h);
    return std::unique_ptr<pf::HeadlessBackend>(static_cast<pf::HeadlessBackend*>(b.release()));
}

// Owns both ends for the length of a test. The -1 values mean that after a failed pipe2 the
// destructor's close calls just return an error instead of hitting some other descriptor.
struct Pipe {
    int fd[2] = {-1, -1};
    // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and cannot
    // be used in a constructor.
    Pipe() { EXPECT_EQ(pipe2(fd, O_CLOEXEC), 0); }
    ~Pipe() {
        close(fd[0]);
        close(fd[1]);
    }
    void put() { EXPECT_EQ(write(fd[1], "x", 1), 1); }
};

TEST(Headless, PresentCopiesOnlyTheDirtyRectanglesClipped) {
    auto b = make_headless(10, 8);
    EXPECT_EQ(b->screen_size(), (pf::SIZE{10, 8}));
    Surface screen(10, 8, 0xFF00FF00u);
    // Right and bottom edges are exclusive. On the 10x8 screen the first rectangle covers 2
    // pixels, the second is cut to x 8-9, y 6-7 (4 pixels), the third to the single pixel (0,7),
    // and the last has no width and copies nothing: 7 green pixels in all.
    b->present(screen, {RECT{1, 1, 3, 2}, RECT{8, 6, 20, 20}, RECT{-4, 7, 1, 9}, RECT{5, 5, 5, 9}});
    EXPECT_EQ(b->present_count(), 1);
    int green = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            bool inside = (x >= 1 && x < 3 && y == 1) || (x >= 8 && y >= 6) || (x == 0 && y == 7);
            EXPECT_EQ(b->screen().at(x, y), inside ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
            green += b->screen().at(x, y) == 0xFF00FF00u;
        }
    EXPECT_EQ(green, 2 + 4 + 1);
    // A smaller composed screen than the backend's: copied where it exists.
    Surface small(3, 3, 0xFFFF0000u);
    // The rectangle spans the whole backend but the source is only 3x3, so (2,2) is the last pixel
    // copied and (3,3) keeps its earlier black.
    b->present(small, {RECT{0, 0, 10, 8}});
    EXPECT_EQ(b->screen().at(2, 2), 0xFFFF0000u);
    EXPECT_EQ(b->screen().at(3, 3), 0xFF000000u);
    // An empty list copies nothing yet still counts as a present, which brings the count to 3.
    b->present(small, {});
    EXPECT_EQ(b->present_count(), 3);
}

TEST(Headless, ScriptedInputComesOutInOrder) {
    auto b = make_headless(10, 10);
    InputEvent ev;
    EXPECT_FALSE(b->poll_input(ev));
    // Between them the events give every compared field a value other than zero at least once, so
    // a field lost in the queue shows up in the loop below.
    const InputEvent script[] = {
        {InputKind::MouseMove, 3, 4},
        {InputKind::MouseDown, 3, 4, 1},
        {InputKind::KeyDown, 0, 0, 0, pf::VK_RETURN, 0x1C, pf::MOD_SHIFT_DOWN, 0, true},
        {InputKind::MouseWheel, 1, 2, 0, 0, 0, 0, -240},
        {InputKind::Quit},
    };
    for (const auto& e : script) b->push_input(e);
    for (const auto& e : script) {
        // Fatal on failure, since the comparisons would otherwise read an ev left over from the
        // previous round.
        ASSERT_TRUE(b->poll_input(ev));
        EXPECT_EQ(ev.kind, e.kind);
        EXPECT_EQ(ev.x, e.x);
        EXPECT_EQ(ev.y, e.y);
        EXPECT_EQ(ev.button, e.button);
        EXPECT_EQ(ev.vk, e.vk);
        EXPECT_EQ(ev.scancode, e.scancode);
        EXPECT_EQ(ev.mods, e.mods);
        EXPECT_EQ(ev.wheel, e.wheel);
        EXPECT_EQ(ev.repeat, e.repeat);
    }
    EXPECT_FALSE(b->poll_input(ev));
}

TEST(Headless, RecordsCursorAndTitle) {
    auto b = make_headless(10, 10);
    EXPECT_TRUE(b->cursor_visible());
    b->set_cursor(pf::IDC_WAIT, nullptr, {});
    EXPECT_EQ(b->cursor_id(), pf::IDC_WAIT);
    b->show_cursor(false);
    EXPECT_FALSE(b->cursor_visible());
    b->set_title("Lesson 1");
    EXPECT_EQ(b->title(), "Lesson 1");
}

// wait(): every reason to return, and the time-out when there is none.
struct HeadlessWait : ::testing::Test {
    std::unique_ptr<pf::HeadlessBackend> b = make_headless(10, 10);
    // Taken on the thread that runs the test body, which is the one that will sleep in wait(); the
    // helper needs this id to know whose sleep to look for.
    pid_t self = gettid();
};

TEST_F(HeadlessWait, ReturnsAtOnceWithQueuedInputAndKeepsIt) {
    b->push_input(InputEvent{InputKind::MouseMove, 1, 1});
    auto t = Clock::now();
    b->wait(10000, nullptr, 0);
    // Still queued: every wait returns at once until it is taken.
    b->wait(10000, nullptr, 0);
    // One limit covers both waits: if either had slept to its time-out, the total would be at
    // least 10000 ms.
    EXPECT_LT(ms_since(t), 10000);
    InputEvent ev;
    EXPECT_TRUE(b->poll_input(ev));
    // Taking the input leaves nothing to wake for: a short wait times out.
    t = Clock::now();
    b->wait(20, nullptr, 0);
    EXPECT_GE(ms_since(t), 20);
}

TEST_F(HeadlessWait, ReturnsWhenADescriptorBecomesReadable) {
    Pipe p;
    auto t = Clock::now();
    {
        // The inner block destroys the helper before the elapsed time is read. Its action refers
        // to p, so p is declared outside and outlives it.
        ActWhenAsleep writer(self, [&] { p.put(); });
        b->wait(10000, &p.fd[0], 1);
    }
    EXPECT_LT(ms_since(t), 10000);
    // It stays readable until read, so the next wait returns at once too.
    t = Clock::now();
    b->wait(10000, &p.fd[0], 1);
    EXPECT_LT(ms_since(t), 10000);
}

TEST_F(HeadlessWait, ReturnsWhenWokenFromAnotherThread) {
    auto t = Clock::now();
    {
        ActWhenAsleep waker(self, [&] { b->wake(); });
        // No input and no descriptors are given, so before the time-out only the wake can end this
        // wait.
        b->wait(10000, nullptr, 0);
    }
    EXPECT_LT(ms_since(t), 10000);
    // The wake is used up: the next wait runs to its time-out.
    t = Clock::now();
    b->wait(20, nullptr, 0);
    EXPECT_GE(ms_since(t), 20);
}

TEST_F(HeadlessWait, AWakeBeforeTheWaitIsNotLost) {
    // Nobody is waiting yet, so the backend has to remember the wake until the next wait().
    // Otherwise a wake landing just before the sleep would cost the full time-out.
    b->wake();
    auto t = Clock::now();
    b->wait(10000, nullptr, 0);
    EXPECT_LT(ms_since(t), 10000);
}

TEST_F(HeadlessWait, InputPushedFromAnotherThreadEndsTheWait) {
    {
        // The push has to do two things: queue the event for the poll below and end the sleep.
        ActWhenAsleep pusher(self, [&] { b->push_input(InputEvent{InputKind::KeyDown, 0, 0, 0, 'A'}); });
        b->wait(10000, nullptr, 0);
    }
    InputEvent ev;
    ASSERT_TRUE(b->poll_input(ev));
    EXPECT_EQ(ev.vk, 'A');
}

TEST_F(HeadlessWait, TimesOutWithNothingToDo) {
    Pipe p;   // never written
    // For 0 the lower bound proves nothing, and the check is that wait() does not block. The 5000
    // ms of slack leaves room for a busy machine.
    const int timeouts[] = {0, 1, 20};
    for (int ms : timeouts) {
        auto t = Clock::now();
        b->wait(ms, &p.fd[0], 1);
        auto took = ms_since(t);
        EXPECT_GE(took, ms);
        EXPECT_LT(took, ms + 5000);
    }
}

// Selecting the backend from the environment.
struct Selection : ::testing::Test {
    // names, saved and had are parallel arrays joined by index. A further variable means changing
    // all three sizes and both loops.
    const char* names[5] = {"L6_BACKEND", "L6_SCREEN", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    std::string saved[5];
    bool had[5] = {};
    void SetUp() override {
        for (int i = 0; i < 5; ++i) {
            const char* v = getenv(names[i]);
            // Kept apart from the text because a variable set to an empty string and one not set
            // at all must be restored differently. The text is copied before unsetenv, which may
            // invalidate the pointer from getenv.
            had[i] = v != nullptr;
            if (v) saved[i] = v;
            unsetenv(names[i]);
        }
    }
    // Runs after a failed ASSERT or a skip in the test body too, so neither the backend nor the
    // variables leak into later tests.
    void TearDown() override {
        pf::backend_install(nullptr);
        for (int i = 0; i < 5; ++i) {
            if (had[i]) setenv(names[i], saved[i].c_str(), 1);
            else unsetenv(names[i]);
        }
    }
    // Installing null discards the current backend, so the backend() call after it has to choose
    // again. A changed variable therefore takes effect in these tests only through a new call of
    // chosen().
    std::string chosen() {
        pf::backend_install(nullptr);
        return pf::backend().name();
    }
};

TEST_F(Selection, ChoosesByVariableAndDisplay) {
    EXPECT_EQ(chosen(), "headless");   // no display at all
    setenv("L6_BACKEND", "headless", 1);
    setenv("DISPLAY", ":0", 1);
    EXPECT_EQ(chosen(), "headless");   // asked for, even with a display
    ASSERT_NE(pf::backend_headless(), nullptr);
    EXPECT_EQ(pf::backend_headless(), &pf::backend());
    // A headless run never opens SDL (it would map SDL's drivers' libraries).
    EXPECT_FALSE(pf::sdl_api_loaded());
}

TEST_F(Selection, SdlWhenAskedOrWithADisplay) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("L6_BACKEND", "sdl", 1);
    std::string name = chosen();
    // A failed SDL start falls back to headless, so any other name here means that this machine
    // cannot run the rest of the test.
    if (name != "sdl") GTEST_SKIP() << "SDL cannot start even with its dummy video driver";
    EXPECT_TRUE(pf::sdl_api_loaded());
    EXPECT_EQ(pf::backend_headless(), nullptr);
    // From here one display variable at a time is set, so each is shown to select SDL by itself.
    // The dummy driver stays in force, and no display server has to answer.
    unsetenv("L6_BACKEND");
    setenv("DISPLAY", ":0", 1);
    EXPECT_EQ(chosen(), "sdl");
    unsetenv("DISPLAY");
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_EQ(chosen(), "sdl");
}

TEST_F(Selection, FallsBackToHeadlessWithOneLineWhenSdlFails) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    setenv("L6_BACKEND", "sdl", 1);
    ::testing::internal::CaptureStderr();
    // The choice is made inside chosen(), so the capture has to surround this call to get the
    // message.
    std::string name = chosen();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(name, "headless");
    EXPECT_NE(err.find("headless"), std::string::npos);
    EXPECT_NE(err.find("no-such-driver"), std::string::npos) << err;   // SDL's reason
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(Selection, ScreenSizeFromL6Screen) {
    setenv("L6_BACKEND", "headless", 1);
    EXPECT_EQ(chosen(), "headless");
    EXPECT_EQ(pf::backend().screen_size(), (pf::SIZE{1024, 768}));
    setenv("L6_SCREEN", "640x480", 1);
    EXPECT_EQ(chosen(), "headless");
    EXPECT_EQ(pf::backend().screen_size(), (pf::SIZE{640, 480}));
    EXPECT_EQ(pf::backend_headless()->screen().width, 640);
    // A malformed size is reported on stderr and replaced by the same 1024x768 that is used when
    // the variable is unset; the 640x480 from before does not linger.
    setenv("L6_SCREEN", "640by480", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(chosen(), "headless");
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(pf::backend().screen_size(), (pf::SIZE{1024, 768}));
}

TEST(ScreenSize, ParsesWidthByHeightAndRefusesTheRest) {
    // Each side may run from 1 to 16384, with x or X between them. The whole text has to match, so
    // signs, leading spaces and a third number are refused, and the 20-digit width must be refused
    // and not wrap round to a small number.
    const struct { const char* text; int rc; int w, h; } cases[] = {
        {"800x600", 0, 800, 600},   {"1X1", 0, 1, 1},         {"16384x16384", 0, 16384, 16384},
        {"0x600", -1, 0, 0},        {"800x0", -1, 0, 0},      {"16385x10", -1, 0, 0},
        {"800", -1, 0, 0},          {"800x", -1, 0, 0},       {"x600", -1, 0, 0},
        {"-800x600", -1, 0, 0},     {"800x600x2", -1, 0, 0},  {" 800x600", -1, 0, 0},
        {"99999999999999999999x1", -1, 0, 0},                 {"", -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case parses to 7x7, so finding it afterwards proves that a refused text wrote
        // nothing.
        pf::SIZE s{7, 7};
        EXPECT_EQ(pf::backend_parse_size(c.text, &s), c.rc);
        if (c.rc == 0) EXPECT_EQ(s, (pf::SIZE{c.w, c.h}));
        else EXPECT_EQ(s, (pf::SIZE{7, 7}));   // untouched on error
    }
    pf::SIZE s;
    EXPECT_EQ(pf::backend_parse_size(nullptr, &s), -1);
}

}  // namespace
