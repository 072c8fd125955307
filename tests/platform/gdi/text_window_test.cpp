// Text in a window: a window DC places text at the client origin, inside
// the paint region, and the screen shows it once composed.
#include <stdlib.h>

#include <filesystem>

#include "platform/backend/backend.h"
#include "text_fixture.h"

namespace textt {
namespace {

// Gives each test a 320x240 headless screen with one 200x100 window at (30, 40), which therefore
// covers screen columns 30 to 229 and rows 40 to 139.
struct TextWindow : TextTest {
    std::string dir;
    HWND hwnd = 0;
    void SetUp() override {
        TextTest::SetUp();
        char tmpl[] = "/tmp/l6textXXXXXX";
        // mkdtemp replaces the X's in place, hence the writable array; the result points into it
        // and is copied to dir before it goes out of scope.
        char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir = d;
        setenv("L6_RUNTIME_DIR", (dir + "/rt").c_str(), 1);
        win_reset();
        backend_install(backend_create_headless(320, 240));
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "TextWindow";
        ASSERT_NE(RegisterClass(&wc), 0);
        hwnd = CreateWindow("TextWindow", "", WS_POPUP | WS_VISIBLE, 30, 40, 200, 100, 0, 0, 0, nullptr);
        ASSERT_NE(hwnd, 0u);
    }
    void TearDown() override {
        win_reset();
        TextTest::TearDown();
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The box of non-white pixels the screen shows inside the window.
    RECT screen_ink() {
        win_flush_screen();
        const Surface& s = backend_headless()->screen();
        // Unlike TextDc::ink, a blank window leaves this inverted rectangle as the result, not an
        // empty one at zero.
        RECT r{1 << 20, 1 << 20, 0, 0};
        for (int y = 40; y < 140; ++y)
            for (int x = 30; x < 230; ++x)
                if ((s.at(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
};

TEST_F(TextWindow, WindowDcTextLandsAtTheClientOrigin) {
    HDC dc = GetDC(hwnd);
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HFONT f = arial(-20);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkColor(dc, RGB(255, 0, 0));   // opaque: the cell is the ink box
    TEXTMETRICA tm;
    GetTextMetrics(dc, &tm);
    SIZE sz;
    GetTextExtentPoint32(dc, "Hello", 5, &sz);
    ASSERT_TRUE(TextOut(dc, 10, 20, "Hello", 5));
    SelectObject(dc, old);
    DeleteObject(f);
    ReleaseDC(hwnd, dc);
    // Client (10, 20) plus the window's origin (30, 40) gives (40, 60).
    EXPECT_EQ(screen_ink(), (RECT{40, 60, 40 + sz.cx, 60 + tm.tmHeight}));
}

TEST_F(TextWindow, PaintRegionLimitsText) {
    HDC dc = GetDC(hwnd);
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(hwnd, dc);
    win_flush_screen();
    // Clears whatever update region the window already has, so that BeginPaint covers just the
    // strip invalidated next.
    ValidateRect(hwnd, nullptr);
    RECT part{0, 0, 50, 100};
    InvalidateRect(hwnd, &part, FALSE);
    PAINTSTRUCT ps;
    HDC pdc = BeginPaint(hwnd, &ps);
    ASSERT_NE(pdc, 0u);
    HFONT f = arial(-20);
    HGDIOBJ old = SelectObject(pdc, f);
    // The opaque cell background inks every column up to the cut; with glyphs alone, a gap between
    // letters at the edge could make the right side fall short.
    SetBkColor(pdc, RGB(255, 0, 0));
    TextOut(pdc, 10, 20, "Hello world", 11);
    SelectObject(pdc, old);
    DeleteObject(f);
    EndPaint(hwnd, &ps);
    RECT ink = screen_ink();
    EXPECT_EQ(ink.left, 40);
    // The strip ends at client column 50, screen column 80, so only 40 columns of the text
    // starting at client 10 remain.
    EXPECT_EQ(ink.right, 30 + 50);
}

}  // namespace
}  // namespace textt
