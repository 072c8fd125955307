// The caret: blinking under the fake clock, nesting of hide and show, and
// the XOR overlay that shows over whatever the window draws without ever
// entering the window's own pixels.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/clock.h"
#include "platform/ui/caret.h"

namespace {

using namespace pf;

constexpr COLORREF kWhite = RGB(255, 255, 255);

struct CaretTest : ::testing::Test {
    std::string dir;
    HWND hwnd = 0;
    void SetUp() override {
        char tmpl[] = "/tmp/l6caretXXXXXX";
        char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir = d;
        setenv("L6_RUNTIME_DIR", (dir + "/rt").c_str(), 1);
        clock_use_fake(1000);
        win_reset();
        gdi_reset();
        caret_reset();
        backend_install(backend_create_headless(320, 240));
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "CaretTest";
        ASSERT_NE(RegisterClass(&wc), 0);
        hwnd = CreateWindow("CaretTest", "", WS_POPUP | WS_VISIBLE, 10, 20, 100, 60, 0, 0, 0, nullptr);
        ASSERT_NE(hwnd, 0u);
        fill(kWhite);
        win_flush_screen();
    }
    void TearDown() override {
        DestroyCaret();
        win_reset();
        gdi_reset();
        caret_reset();
        clock_use_real();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // What the screen shows at a client point of the window.
    COLORREF shown(int x, int y) {
        win_flush_screen();
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return colorref_from_pixel(backend_headless()->screen().at(p.x, p.y));
    }
    void pump() {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    void fill(COLORREF c) {
        HDC dc = GetDC(hwnd);
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, 100, 60};
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(hwnd, dc);
    }
};

TEST_F(CaretTest, BlinksWithTheFakeClock) {
    ASSERT_TRUE(CreateCaret(hwnd, 0, 2, 10));
    ASSERT_TRUE(SetCaretPos(5, 5));
    EXPECT_EQ(shown(5, 5), kWhite);   // a new caret is hidden
    ASSERT_TRUE(ShowCaret(hwnd));
    EXPECT_EQ(shown(5, 5), RGB(0, 0, 0));
    EXPECT_EQ(shown(6, 14), RGB(0, 0, 0));
    EXPECT_EQ(shown(7, 5), kWhite);    // 2 wide
    EXPECT_EQ(shown(5, 15), kWhite);   // 10 high
    const UINT blink = GetCaretBlinkTime();
    EXPECT_EQ(blink, 530u);
    struct Step {
        UINT advance;
        COLORREF want;
    };
    const Step steps[] = {{blink - 1, 0}, {1, kWhite}, {blink, 0}, {blink, kWhite}};
    for (const Step& s : steps) {
        clock_advance(s.advance);
        pump();
        EXPECT_EQ(shown(5, 5), s.want) << GetTickCount();
    }
}

TEST_F(CaretTest, HideAndShowNest) {
    ASSERT_TRUE(CreateCaret(hwnd, 0, 1, 8));
    ShowCaret(hwnd);
    EXPECT_EQ(shown(0, 0), 0u);
    EXPECT_TRUE(HideCaret(0));
    EXPECT_TRUE(HideCaret(hwnd));
    EXPECT_EQ(shown(0, 0), kWhite);
    ShowCaret(hwnd);
    EXPECT_EQ(shown(0, 0), kWhite);   // still hidden once
    ShowCaret(0);
    EXPECT_EQ(shown(0, 0), 0u);
    HWND other = CreateWindow("CaretTest", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    EXPECT_FALSE(HideCaret(other));
    EXPECT_TRUE(DestroyCaret());
    EXPECT_EQ(shown(0, 0), kWhite);
    EXPECT_FALSE(DestroyCaret());
    EXPECT_FALSE(ShowCaret(0));
    EXPECT_FALSE(SetCaretPos(1, 1));
}

// The window draws under a shown caret: the screen shows the new drawing
// with the caret XORed on it, and the window's pixels never hold the caret.
TEST_F(CaretTest, OverlayOverTheWindowsDrawing) {
    ASSERT_TRUE(CreateCaret(hwnd, 0, 3, 3));
    SetCaretPos(40, 30);
    ShowCaret(hwnd);
    EXPECT_EQ(shown(41, 31), 0u);
    fill(RGB(255, 0, 0));
    EXPECT_EQ(shown(41, 31), RGB(0, 255, 255));
    EXPECT_EQ(shown(39, 31), RGB(255, 0, 0));
    HDC dc = GetDC(hwnd);
    EXPECT_EQ(GetPixel(dc, 41, 31), RGB(255, 0, 0));
    ReleaseDC(hwnd, dc);
    HideCaret(hwnd);
    EXPECT_EQ(shown(41, 31), RGB(255, 0, 0));
    // A partial repaint under the caret leaves no trace of it either.
    ShowCaret(hwnd);
    HDC dc2 = GetDC(hwnd);
    SetPixel(dc2, 40, 30, RGB(0, 0, 255));
    ReleaseDC(hwnd, dc2);
    EXPECT_EQ(shown(40, 30), RGB(255, 255, 0));
    EXPECT_EQ(shown(42, 32), RGB(0, 255, 255));
    HideCaret(hwnd);
    EXPECT_EQ(shown(40, 30), RGB(0, 0, 255));
    EXPECT_EQ(shown(42, 32), RGB(255, 0, 0));
}

TEST_F(CaretTest, MovingRestoresTheOldPlaceAndRestartsTheBlink) {
    ASSERT_TRUE(CreateCaret(hwnd, 1, 2, 2));   // grey: XOR with 0x808080
    ShowCaret(hwnd);
    EXPECT_EQ(shown(0, 0), RGB(127, 127, 127));
    clock_advance(400);
    pump();
    ASSERT_TRUE(SetCaretPos(50, 10));
    POINT p;
    ASSERT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(shown(0, 0), kWhite);
    EXPECT_EQ(shown(50, 10), RGB(127, 127, 127));
    clock_advance(400);   // 800 since shown, 400 since moved: still on
    pump();
    EXPECT_EQ(shown(50, 10), RGB(127, 127, 127));
    // Outside the client area the caret is not drawn at all.
    SetCaretPos(99, 59);
    EXPECT_EQ(shown(99, 59), RGB(127, 127, 127));
    SetCaretPos(500, 500);
    EXPECT_EQ(shown(99, 59), kWhite);
}

TEST_F(CaretTest, BitmapCaretAndDestroyedWindow) {
    const uint8_t rows[] = {0x80, 0, 0x40, 0};   // 2x2 mono: white at (0,0) and (1,1)
    HBITMAP bm = CreateBitmap(2, 2, 1, 1, rows, sizeof rows);
    ASSERT_TRUE(CreateCaret(hwnd, bm, 0, 0));
    ShowCaret(hwnd);
    EXPECT_EQ(shown(0, 0), 0u);
    EXPECT_EQ(shown(1, 0), kWhite);
    EXPECT_EQ(shown(1, 1), 0u);
    DeleteObject(bm);
    EXPECT_FALSE(CreateCaret(0x1234, 0, 1, 1));
    DestroyWindow(hwnd);
    clock_advance(600);
    pump();
    POINT p;
    EXPECT_FALSE(GetCaretPos(&p));   // gone with its window
    EXPECT_FALSE(SetCaretBlinkTime(0));
    EXPECT_TRUE(SetCaretBlinkTime(100));
    EXPECT_EQ(GetCaretBlinkTime(), 100u);
}

// A window above the caret's own hides the caret where it covers it.
TEST_F(CaretTest, WindowsAboveCoverTheCaret) {
    HWND top = CreateWindow("CaretTest", "", WS_POPUP | WS_VISIBLE, 50, 20, 30, 30, 0, 0, 0, nullptr);
    ASSERT_NE(top, 0u);
    HDC dc = GetDC(top);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 30, 30};
    FillRect(dc, &all, red);
    DeleteObject(red);
    ReleaseDC(top, dc);
    ASSERT_TRUE(CreateCaret(hwnd, 0, 4, 2));
    SetCaretPos(38, 5);   // screen x 48..51: 50 and 51 lie under `top`
    ShowCaret(hwnd);
    EXPECT_EQ(shown(39, 5), 0u);
    EXPECT_EQ(shown(40, 5), RGB(255, 0, 0));
    MoveWindow(top, 200, 150, 30, 30, TRUE);
    EXPECT_EQ(shown(40, 5), 0u);
    EXPECT_EQ(shown(39, 5), 0u);
    HideCaret(hwnd);
    EXPECT_EQ(shown(40, 5), kWhite);
    EXPECT_EQ(shown(39, 5), kWhite);
}

}  // namespace
