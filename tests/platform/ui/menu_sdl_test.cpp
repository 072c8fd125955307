// Alt+Space through a real SDL backend (runs where a display is available,
// for instance under xvfb-run; skipped otherwise): SDL's key events carry
// the Alt modifier to the window system, which opens the system menu.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dlg_fixture.h"
#include "platform/ui/menu.h"

namespace dt {
namespace {

std::vector<std::pair<UINT, LPARAM>> g_menu_msgs;

LRESULT sdl_menu_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_ENTERMENULOOP || m == WM_INITMENUPOPUP || m == WM_EXITMENULOOP) g_menu_msgs.emplace_back(m, lp);
    return DefWindowProc(h, m, wp, lp);
}

struct SdlMenu : DialogTest {
    void SetUp() override {
        DialogTest::SetUp();
        ui_menu_reset();
        g_menu_msgs.clear();
        auto named = [](const char* v) { return std::getenv(v) && *std::getenv(v); };
        if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) GTEST_SKIP() << "no desktop here";
        auto b = backend_create_sdl(320, 240);
        if (!b) GTEST_SKIP() << "no SDL display here";
        backend_install(std::move(b));
    }
    void TearDown() override {
        DialogTest::TearDown();
        ui_menu_reset();
        backend_install(nullptr);
    }
    static void key(Uint32 type, SDL_Keycode sym, SDL_Scancode scan, Uint16 mod) {
        SDL_Event e{};
        e.type = type;
        e.key.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scan;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
};

TEST_F(SdlMenu, AltSpaceOpensTheSystemMenu) {
    WNDCLASS wc;
    wc.lpfnWndProc = sdl_menu_proc;
    wc.lpszClassName = "SdlMenuWnd";
    RegisterClass(&wc);
    HWND w = CreateWindow("SdlMenuWnd", "Menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150, 0, 0, 0, nullptr);
    SetActiveWindow(w);
    SetFocus(w);
    // Alt, then Space with Alt held, both released; Escape closes the menu.
    key(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT);
    key(SDL_KEYDOWN, SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LALT);
    key(SDL_KEYUP, SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LALT);
    key(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE);
    key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE);
    key(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE);
    MSG m;
    for (int i = 0; i < 200 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    ASSERT_GE(g_menu_msgs.size(), 3u);
    EXPECT_EQ(g_menu_msgs[0].first, static_cast<UINT>(WM_ENTERMENULOOP));
    EXPECT_EQ(g_menu_msgs[1].first, static_cast<UINT>(WM_INITMENUPOPUP));
    EXPECT_EQ(HIWORD(g_menu_msgs[1].second), 1) << "the system menu";
    EXPECT_EQ(g_menu_msgs.back().first, static_cast<UINT>(WM_EXITMENULOOP));
    DestroyWindow(w);
}

}  // namespace
}  // namespace dt
