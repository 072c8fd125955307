// The clipboard mirror through a real SDL backend (runs where a display is
// available, for instance under xvfb-run; skipped otherwise).
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/cursor.h"

namespace {

using namespace pf;

struct SdlClipboard : ::testing::Test {
    void SetUp() override {
        clip_reset();
        cursor_reset();
        // An empty DISPLAY names no desktop, as the backend's own choice reads it.
        auto named = [](const char* v) { return std::getenv(v) && *std::getenv(v); };
        if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) GTEST_SKIP() << "no desktop here";
        auto b = backend_create_sdl(64, 48);
        if (!b) GTEST_SKIP() << "no SDL display here";
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || (std::string(driver) != "x11" && std::string(driver) != "wayland"))
            GTEST_SKIP() << "SDL runs without a desktop here (" << (driver ? driver : "none") << ")";
        backend_install(std::move(b));
    }
    void TearDown() override {
        clip_reset();
        cursor_reset();
        backend_install(nullptr);
    }
};

TEST_F(SdlClipboard, TextGoesBothWays) {
    ASSERT_TRUE(OpenClipboard(0));
    EmptyClipboard();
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
    EXPECT_EQ(std::string(got.begin(), got.end()), std::string("\x80 5\r\nok") + '\0');
    CloseClipboard();
}

TEST_F(SdlClipboard, CursorsReachSdl) {
    const uint8_t and_plane[] = {0x0F, 0xFF, 0x0F, 0xFF};
    const uint8_t xor_plane[] = {0xF0, 0x00, 0x00, 0x00};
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
