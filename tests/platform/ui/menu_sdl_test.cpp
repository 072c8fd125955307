// Alt+Space through the real SDL backend on an X server opens the system
// menu.  The test starts a private Xvfb when it finds one (so it runs the
// same on a desktop, under ctest and under load), else uses $DISPLAY, and
// skips, saying why, when neither can be had.  Keys are pushed into SDL's
// queue, as the SDL backend tests do, and the window's messages are pumped
// until the menu opens or a deadline passes.
#include <gtest/gtest.h>
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/ui/dlg.h"
#include "platform/ui/menu.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"

extern char** environ;

namespace {

using namespace pf;
using Clock = std::chrono::steady_clock;

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// A private X server: Xvfb picks a free display and writes its number
// to a pipe once it accepts connections.
class PrivateX {
public:
    ~PrivateX() { stop(); }
    // The display's name (":N"), or an empty string with `why` set.
    std::string start(std::string* why) {
        int p[2];
        if (pipe(p) != 0) return *why = "no pipe", "";
        std::string fd = std::to_string(p[1]);
        const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                              "-noreset", nullptr};
        posix_spawn_file_actions_t acts;
        posix_spawn_file_actions_init(&acts);
        posix_spawn_file_actions_addclose(&acts, p[0]);
        posix_spawn_file_actions_addopen(&acts, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, kXvfb, &acts, nullptr, const_cast<char**>(args), environ);
        posix_spawn_file_actions_destroy(&acts);
        close(p[1]);
        if (rc != 0) {
            pid_ = 0;
            close(p[0]);
            return *why = "Xvfb did not start", "";
        }
        // The number, then a newline; Xvfb may take a while on a busy machine.
        std::string number;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline && (number.empty() || number.back() != '\n')) {
            pollfd f{p[0], POLLIN, 0};
            if (poll(&f, 1, 200) <= 0) continue;
            char c;
            if (read(p[0], &c, 1) != 1) break;
            number += c;
        }
        close(p[0]);
        if (number.empty() || number.back() != '\n') return *why = "Xvfb named no display", "";
        number.pop_back();
        return ":" + number;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

// Sets an environment variable for the test's time, then puts it back.
class EnvFor {
public:
    EnvFor(const char* name, const char* value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        setenv(name, value, 1);
    }
    ~EnvFor() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct Seen {
    std::vector<UINT> order;   // the menu loop's messages, in order
    bool system_popup = false;
};
Seen g_seen;

void push_key(Uint32 type, SDL_Keycode sym, SDL_Scancode scan, Uint16 mod) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scan;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

LRESULT recording_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_ENTERMENULOOP || m == WM_INITMENUPOPUP || m == WM_EXITMENULOOP) g_seen.order.push_back(m);
    if (m == WM_INITMENUPOPUP && HIWORD(lp) == 1) {
        g_seen.system_popup = true;
        // Open: Escape, taken by the menu loop itself, closes it again.
        push_key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE);
        push_key(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE);
    }
    return DefWindowProc(h, m, wp, lp);
}

class SdlMenu : public ::testing::Test {
protected:
    void SetUp() override {
        std::string display;
        std::string why = "no Xvfb (package xvfb) and no $DISPLAY";
        if (access(kXvfb, X_OK) == 0) display = x_.start(&why);
        else if (const char* d = std::getenv("DISPLAY"); d && *d) display = d;
        if (display.empty()) GTEST_SKIP() << why;
        display_.emplace("DISPLAY", display.c_str());
        driver_.emplace("SDL_VIDEODRIVER", "x11");
        clock_use_real();
        win_reset();
        ui_reset();
        ui_menu_reset();
        g_seen = Seen{};
        auto b = backend_create_sdl(320, 240);
        ASSERT_TRUE(b) << "SDL could not open a window on " << display << ": " << SDL_GetError();
        backend_install(std::move(b));
    }
    void TearDown() override {
        if (IsSkipped()) return;
        win_reset();
        ui_reset();
        ui_menu_reset();
        backend_install(nullptr);
        x_.stop();
    }

    PrivateX x_;
    std::optional<EnvFor> display_, driver_;
};

TEST_F(SdlMenu, AltSpaceOpensTheSystemMenu) {
    WNDCLASS wc;
    wc.lpfnWndProc = recording_proc;
    wc.lpszClassName = "SdlMenuWnd";
    RegisterClass(&wc);
    HWND w = CreateWindow("SdlMenuWnd", "Menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150, 0, 0, 0, nullptr);
    ASSERT_NE(w, 0u);
    SetActiveWindow(w);
    SetFocus(w);
    // Alt held across Space, both let go.
    push_key(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT);
    push_key(SDL_KEYDOWN, SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LALT);
    push_key(SDL_KEYUP, SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LALT);
    push_key(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE);
    // The loop runs inside the dispatch of the key's message and ends with
    // WM_EXITMENULOOP; wait for that, within a bound.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    auto ended = [] { return !g_seen.order.empty() && g_seen.order.back() == static_cast<UINT>(WM_EXITMENULOOP); };
    while (!ended() && Clock::now() < deadline) {
        MSG m;
        if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            backend().wait(50, nullptr, 0);
            continue;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    EXPECT_TRUE(g_seen.system_popup) << "the system menu did not open";
    ASSERT_GE(g_seen.order.size(), 3u);
    EXPECT_EQ(g_seen.order.front(), static_cast<UINT>(WM_ENTERMENULOOP));
    EXPECT_EQ(g_seen.order[1], static_cast<UINT>(WM_INITMENUPOPUP));
    EXPECT_TRUE(ended()) << "Escape closed the loop";
    DestroyWindow(w);
}

}  // namespace
