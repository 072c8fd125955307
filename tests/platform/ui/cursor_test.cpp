// Cursors: standard and custom shapes reaching the backend, the display
// count of ShowCursor, and DefWindowProc's WM_SETCURSOR going through
// SetCursor.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/ui/cursor.h"

namespace {

using namespace pf;

struct CursorTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/l6cursXXXXXX";
        char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir = d;
        setenv("L6_RUNTIME_DIR", (dir + "/rt").c_str(), 1);
        clock_use_fake(1000);
        win_reset();
        cursor_reset();
        backend_install(backend_create_headless(320, 240));
    }
    void TearDown() override {
        win_reset();
        cursor_reset();
        clock_use_real();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    HeadlessBackend& hb() { return *backend_headless(); }
};

TEST_F(CursorTest, StandardCursorsReachTheBackend) {
    EXPECT_EQ(LoadCursor(0, IDC_ARROW), static_cast<HCURSOR>(IDC_ARROW));
    EXPECT_EQ(LoadCursor(0, IDC_WAIT), static_cast<HCURSOR>(IDC_WAIT));
    EXPECT_EQ(LoadCursor(0, 12345), 0u);
    EXPECT_EQ(LoadCursor(7, IDC_ARROW), 0u);   // no cursor resources in this program
    EXPECT_EQ(LoadCursor(0, "ARROW"), 0u);
    EXPECT_EQ(GetCursor(), static_cast<HCURSOR>(IDC_ARROW));
    EXPECT_EQ(SetCursor(LoadCursor(0, IDC_IBEAM)), static_cast<HCURSOR>(IDC_ARROW));
    EXPECT_EQ(hb().cursor_id(), IDC_IBEAM);
    EXPECT_TRUE(hb().cursor_visible());
    EXPECT_EQ(SetCursor(0), static_cast<HCURSOR>(IDC_IBEAM));   // none: hidden
    EXPECT_FALSE(hb().cursor_visible());
    EXPECT_EQ(SetCursor(0x777), 0u);                            // unknown: nothing changes
    EXPECT_EQ(GetCursor(), 0u);
    SetCursor(IDC_HAND);
    EXPECT_TRUE(hb().cursor_visible());
    EXPECT_TRUE(DestroyCursor(IDC_HAND));                       // standard: kept
    EXPECT_EQ(GetCursor(), static_cast<HCURSOR>(IDC_HAND));
}

// The display count goes down and up one step per call; the cursor shows
// while it is not negative.
TEST_F(CursorTest, ShowCursorCounts) {
    struct Step {
        BOOL show;
        int count;
        bool visible;
    };
    const Step steps[] = {{FALSE, -1, false}, {FALSE, -2, false}, {TRUE, -1, false},
                          {TRUE, 0, true},    {TRUE, 1, true},    {FALSE, 0, true}};
    for (const Step& s : steps) {
        EXPECT_EQ(ShowCursor(s.show), s.count);
        EXPECT_EQ(hb().cursor_visible(), s.visible) << s.count;
    }
    ShowCursor(FALSE);
    SetCursor(IDC_CROSS);   // a new shape while hidden stays hidden
    EXPECT_FALSE(hb().cursor_visible());
    EXPECT_EQ(hb().cursor_id(), IDC_CROSS);
}

TEST_F(CursorTest, CustomCursorFromMasks) {
    // 16x2: row 0 AND 0xFF00 / XOR 0x0F0F, row 1 AND 0x0000 / XOR 0xFFFF.
    const uint8_t and_plane[] = {0xFF, 0x00, 0x00, 0x00};
    const uint8_t xor_plane[] = {0x0F, 0x0F, 0xFF, 0xFF};
    EXPECT_EQ(CreateCursor(0, 0, 0, 16, 2, and_plane, xor_plane, 3), 0u);   // short planes
    EXPECT_EQ(CreateCursor(0, 0, 0, 0, 2, and_plane, xor_plane, 4), 0u);
    EXPECT_EQ(CreateCursor(0, 0, 0, 257, 2, and_plane, xor_plane, 4), 0u);
    HCURSOR c = CreateCursor(0, 40, 1, 16, 2, and_plane, xor_plane, sizeof and_plane);
    ASSERT_NE(c, 0u);
    POINT hot;
    const Surface* img = cursor_image(c, &hot);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(hot.x, 15);   // clamped inside
    EXPECT_EQ(hot.y, 1);
    struct Px {
        int x, y;
        uint32_t want;
    };
    const Px px[] = {
        {0, 0, 0x00000000u},  // AND 1, XOR 0: transparent
        {4, 0, 0xFF000000u},  // AND 1, XOR 1: inverting, shown black
        {8, 0, 0xFF000000u},  // AND 0, XOR 0: black
        {12, 0, 0xFFFFFFFFu}, // AND 0, XOR 1: white
        {3, 1, 0xFFFFFFFFu},
    };
    for (const Px& p : px) EXPECT_EQ(img->at(p.x, p.y), p.want) << p.x << "," << p.y;
    SetCursor(c);
    EXPECT_EQ(hb().cursor_id(), 0);   // custom images are not standard ids
    EXPECT_EQ(GetCursor(), c);
    EXPECT_TRUE(DestroyCursor(c));
    EXPECT_FALSE(DestroyCursor(c));
    EXPECT_EQ(cursor_image(c, nullptr), nullptr);
    EXPECT_EQ(GetCursor(), 0u);
}

LRESULT plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// WM_SETCURSOR over the client area shows the class cursor through
// SetCursor, so GetCursor knows it.
TEST_F(CursorTest, WindowClassCursorGoesThroughSetCursor) {
    WNDCLASS wc;
    wc.lpfnWndProc = plain_proc;
    wc.hCursor = LoadCursor(0, IDC_IBEAM);
    wc.lpszClassName = "CursorTest";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND w = CreateWindow("CursorTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    ASSERT_NE(w, 0u);
    SendMessage(w, WM_SETCURSOR, static_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), static_cast<HCURSOR>(IDC_IBEAM));
    EXPECT_EQ(hb().cursor_id(), IDC_IBEAM);
    SendMessage(w, WM_SETCURSOR, static_cast<WPARAM>(w), MAKELPARAM(HTCAPTION, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), static_cast<HCURSOR>(IDC_ARROW));
}

}  // namespace
