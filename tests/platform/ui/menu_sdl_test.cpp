// Alt+Space through the real SDL backend on an X server opens the system
// menu.  The test starts a private Xvfb when it finds one (so it runs the
// same on a desktop, under ctest and under load), else uses $DISPLAY, and
// skips, saying why, when neither can be had.  Keys are pushed into SDL's
// queue, as the SDL backend tests do, and the window's messages are pumped
// until the menu has opened and closed again or a deadline passes.
//
// The SDL session runs in a child process that reports what it saw through
// a pipe: SDL on X11 leaves process-wide state of the libraries it loads
// (D-Bus for input methods, the GL driver) that no call of ours frees, and
// a modal loop that never ended could not be stopped from inside.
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
#include "privatex.h"

extern char** environ;

namespace {

using namespace pf;
using namespace sdltest;
using Clock = std::chrono::steady_clock;

std::string g_seen;   // the menu loop's messages, in order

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
    if (m == WM_ENTERMENULOOP) g_seen += "enter ";
    if (m == WM_EXITMENULOOP) g_seen += "exit ";
    if (m == WM_INITMENUPOPUP) {
        g_seen += HIWORD(lp) == 1 ? "system-popup " : "popup ";
        // Open: Escape, taken by the menu loop itself, closes it again.
        push_key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE);
        push_key(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE);
    }
    return DefWindowProc(h, m, wp, lp);
}

// The child's session: a window on the SDL backend, Alt+Space, and the
// messages pumped until the menu loop has ended (or 10 s have passed).
// Its report: the messages seen, or why there was no window.
std::string alt_space_session() {
    clock_use_real();
    win_reset();
    ui_reset();
    ui_menu_reset();
    auto b = backend_create_sdl(320, 240);
    if (!b) return std::string("no SDL window: ") + SDL_GetError();
    backend_install(std::move(b));
    WNDCLASS wc;
    wc.lpfnWndProc = recording_proc;
    wc.lpszClassName = "SdlMenuWnd";
    RegisterClass(&wc);
    HWND w = CreateWindow("SdlMenuWnd", "Menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150, 0, 0, 0, nullptr);
    if (!w) return "no window";
    SetActiveWindow(w);
    SetFocus(w);
    // Alt held across Space, both let go.
    push_key(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT);
    push_key(SDL_KEYDOWN, SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LALT);
    push_key(SDL_KEYUP, SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LALT);
    push_key(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE);
    // The loop runs inside the dispatch of the key's message.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (g_seen.find("exit") == std::string::npos && Clock::now() < deadline) {
        MSG m;
        if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            backend().wait(50, nullptr, 0);
            continue;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return g_seen;
}

// Runs the session in a child and returns its report; a child that has
// not reported within `limit` is killed.
std::string run_in_child(std::chrono::seconds limit) {
    int p[2];
    if (pipe(p) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        close(p[0]);
        const std::string report = alt_space_session();
        const ssize_t wrote = write(p[1], report.data(), report.size());
        _exit(wrote == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(p[1]);
    std::string report;
    const auto deadline = Clock::now() + limit;
    bool closed = false;
    while (!closed && Clock::now() < deadline) {
        pollfd f{p[0], POLLIN, 0};
        if (poll(&f, 1, 200) <= 0) continue;
        char buf[256];
        const ssize_t n = read(p[0], buf, sizeof buf);
        if (n > 0) report.append(buf, static_cast<size_t>(n));
        else closed = true;
    }
    close(p[0]);
    if (!closed) {
        kill(child, SIGKILL);
        report += "(no end within the limit)";
    }
    waitpid(child, nullptr, 0);
    return report;
}

class SdlMenu : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        const std::string display = x_.start_or_desktop(&why);
        if (display.empty()) GTEST_FAIL() << why;
        display_.emplace("DISPLAY", display.c_str());
        driver_.emplace("SDL_VIDEODRIVER", "x11");
    }
    void TearDown() override { x_.stop(); }

    PrivateX x_;
    std::optional<EnvFor> display_, driver_;
};

TEST_F(SdlMenu, AltSpaceOpensTheSystemMenu) {
    // Open, then closed by Escape: the loop's first pop-up is the system
    // menu (the flag of WM_INITMENUPOPUP).
    EXPECT_EQ(run_in_child(std::chrono::seconds(60)), "enter system-popup exit ");
}

}  // namespace
