// The clipboard mirror through a real SDL backend on an X server: a
// private Xvfb when there is one (so it runs the same on a desktop, under
// ctest and in CI), else $DISPLAY; skipped, saying why, when neither can
// be had.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/cursor.h"
#include "privatex.h"

namespace {

using namespace pf;
using namespace sdltest;

// Runs the clipboard and cursor calls on SDL's x11 video driver and compares the result with what
// SDL itself reports. Setup takes a display name and puts it in the environment together with the
// driver's name before the backend is created, because SDL reads both when it starts video. The
// backend is installed only after SDL confirms the x11 driver, so a test cannot pass on another
// one. Teardown lets go of the backend first and stops the X server last.
struct SdlClipboard : ::testing::Test {
    void SetUp() override {
        clip_reset();
        cursor_reset();
        std::string why;
        const std::string display = x_.start_or_desktop(&why);
        if (display.empty()) GTEST_FAIL() << why;
        display_.emplace("DISPLAY", display.c_str());
        driver_.emplace("SDL_VIDEODRIVER", "x11");
        auto b = backend_create_sdl(64, 48);
        ASSERT_TRUE(b) << "SDL opened no window on " << display;
        const char* driver = SDL_GetCurrentVideoDriver();
        ASSERT_TRUE(driver && std::string(driver) == "x11") << "SDL's driver: " << (driver ? driver : "none");
        backend_install(std::move(b));
    }
    void TearDown() override {
        clip_reset();
        cursor_reset();
        // The backend goes while its X server is still running; the other way round it would lose
        // its display while installed.
        backend_install(nullptr);
        x_.stop();
    }

    PrivateX x_;
    std::optional<EnvFor> display_, driver_;
};

TEST_F(SdlClipboard, TextGoesBothWays) {
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
    // The 8 bytes are five letters, CR, LF and the literal's own NUL. SDL gets them back as UTF-8
    // with a bare LF and no extra character for the NUL.
    SetClipboardData(CF_TEXT, "na\xefve\r\n", 8);
    CloseClipboard();
    char* t = SDL_GetClipboardText();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "na\xc3\xafve\n");
    SDL_free(t);

    SDL_SetClipboardText("\xe2\x82\xac 5\nok");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(0));
    std::vector<uint8_t> got;
    ASSERT_TRUE(GetClipboardData(CF_TEXT, &got));
    // The euro sign becomes the single byte 0x80 of code page 1252, LF grows to CR LF, and a
    // closing NUL is added.
    EXPECT_EQ(std::string(got.begin(), got.end()), std::string("\x80 5\r\nok") + '\0');
    CloseClipboard();
}

TEST_F(SdlClipboard, CursorsReachSdl) {
    const uint8_t and_plane[] = {0x0F, 0xFF, 0x0F, 0xFF};
    const uint8_t xor_plane[] = {0xF0, 0x00, 0x00, 0x00};
    // A row of 16 pixels takes 2 bytes, so two rows fill the 4 bytes given for each plane.
    HCURSOR c = CreateCursor(0, 1, 1, 16, 2, and_plane, xor_plane, 4);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(SetCursor(c), static_cast<HCURSOR>(IDC_ARROW));
    EXPECT_NE(SDL_GetCursor(), nullptr);
    SetCursor(LoadCursor(0, IDC_WAIT));
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
