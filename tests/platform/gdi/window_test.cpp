// Window and screen DCs on the window system and the headless backend:
// drawing lands in the backing surface at the client origin, BeginPaint
// clips to the update region and erases with the class brush.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "helpers.h"
#include "platform/backend/backend.h"

namespace {

using namespace gdit;

std::optional<LRESULT>& erase_answer() {
    static std::optional<LRESULT> a;
    return a;
}

int& erase_count() {
    static int n = 0;
    return n;
}

LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_ERASEBKGND) {
        ++erase_count();
        if (erase_answer()) return *erase_answer();
    }
    return DefWindowProc(h, m, w, l);
}

struct Windows : GdiTest {
    std::string dir;
    HBRUSH red = 0;
    void SetUp() override {
        GdiTest::SetUp();
        char tmpl[] = "/tmp/l6gdiXXXXXX";
        char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir = d;
        setenv("L6_RUNTIME_DIR", (dir + "/rt").c_str(), 1);
        win_reset();
        backend_install(backend_create_headless(320, 240));
        erase_answer().reset();
        erase_count() = 0;
        red = CreateSolidBrush(kRed);
        WNDCLASS wc;
        wc.lpfnWndProc = proc;
        wc.hbrBackground = red;
        wc.lpszClassName = "GdiRed";
        ASSERT_NE(RegisterClass(&wc), 0);
        wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOWTEXT + 1);
        wc.lpszClassName = "GdiSys";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    void TearDown() override {
        win_reset();
        GdiTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static HWND top(const char* cls = "GdiRed") {
        return CreateWindowEx(0, cls, "t", WS_POPUP | WS_VISIBLE, 10, 20, 100, 80, 0, 0, 0, nullptr);
    }
    static COLORREF screen_at(int x, int y) {
        win_flush_screen();
        return colorref_from_pixel(backend_headless()->screen().at(x, y));
    }
    static void validate(HWND w) { ValidateRect(w, nullptr); }
};

TEST_F(Windows, GetDcDrawsAtTheClientOriginWithinTheClient) {
    HWND w = top();
    HWND c = CreateWindowEx(0, "GdiRed", "", WS_CHILD | WS_VISIBLE, 20, 30, 40, 20, w, 0, 0, nullptr);
    ASSERT_NE(c, 0u);
    validate(w);
    validate(c);
    HDC dc = GetDC(c);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(GetObjectType(dc), OBJ_DC);
    RECT box;
    GetClipBox(dc, &box);
    EXPECT_EQ(box, (RECT{0, 0, 40, 20}));
    HBRUSH blue = CreateSolidBrush(kBlue);
    RECT big{-5, -5, 100, 100};
    FillRect(dc, &big, blue);   // limited to the child's client area
    EXPECT_EQ(screen_at(10 + 20, 20 + 30), kBlue);
    EXPECT_EQ(screen_at(10 + 59, 20 + 49), kBlue);
    EXPECT_NE(screen_at(10 + 60, 20 + 30), kBlue);
    EXPECT_NE(screen_at(10 + 19, 20 + 30), kBlue);
    EXPECT_EQ(ReleaseDC(c, dc), 1);
    EXPECT_EQ(GetObjectType(dc), 0u);
    DeleteObject(blue);
    EXPECT_EQ(GetDC(0x7777), 0u);
}

TEST_F(Windows, BeginPaintClipsToTheUpdateRegionAndErases) {
    HWND w = top();
    validate(w);
    // Erase without the class proc taking it: DefWindowProc fills with the
    // class brush through the graphics layer's hook.
    RECT a{0, 0, 10, 10}, b{50, 40, 60, 50};
    InvalidateRect(w, &a, TRUE);
    InvalidateRect(w, &b, TRUE);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(erase_count(), 1);
    EXPECT_FALSE(ps.fErase);
    EXPECT_EQ(ps.rcPaint, (RECT{0, 0, 60, 50}));
    EXPECT_TRUE(PtVisible(dc, 5, 5));
    EXPECT_FALSE(PtVisible(dc, 30, 30));
    EXPECT_EQ(GetPixel(dc, 5, 5), kRed);   // erased
    HBRUSH green = CreateSolidBrush(kGreen);
    RECT all{0, 0, 100, 80};
    FillRect(dc, &all, green);
    EndPaint(w, &ps);
    EXPECT_EQ(screen_at(10 + 9, 20 + 9), kGreen);
    EXPECT_EQ(screen_at(10 + 55, 20 + 45), kGreen);
    EXPECT_NE(screen_at(10 + 30, 20 + 30), kGreen);
    RECT u;
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));   // validated

    // A procedure that answers the erase itself with 0 leaves fErase set.
    erase_answer() = 0;
    const COLORREF before = screen_at(10 + 30, 20 + 30);
    InvalidateRect(w, nullptr, TRUE);
    dc = BeginPaint(w, &ps);
    EXPECT_TRUE(ps.fErase);
    EndPaint(w, &ps);
    EXPECT_EQ(screen_at(10 + 30, 20 + 30), before);
    DeleteObject(green);
}

TEST_F(Windows, EraseWithoutADcUsesOneOfItsOwn) {
    HWND w = top();
    validate(w);
    EXPECT_TRUE(gdi_erase_background(w, 0));
    EXPECT_EQ(screen_at(10 + 99, 20 + 79), kRed);
    EXPECT_FALSE(gdi_erase_background(0x7777, 0));
}

TEST_F(Windows, WindowDcIncludesTheFrame) {
    HWND w = CreateWindowEx(0, "GdiRed", "t", WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 20, 100, 80, 0, 0, 0,
                            nullptr);
    validate(w);
    POINT c{0, 0};
    ClientToScreen(w, &c);
    ASSERT_GT(c.y, 20);   // a caption above the client area
    HDC wdc = GetWindowDC(w);
    HDC cdc = GetDC(w);
    SetPixel(wdc, 0, 0, kBlue);
    SetPixel(cdc, 0, 0, kGreen);
    EXPECT_EQ(screen_at(10, 20), kBlue);
    EXPECT_EQ(screen_at(c.x, c.y), kGreen);
    RECT box;
    GetClipBox(wdc, &box);
    EXPECT_EQ(box, (RECT{0, 0, 100, 80}));
    ReleaseDC(w, wdc);
    ReleaseDC(w, cdc);
    HWND child = CreateWindowEx(0, "GdiRed", "", WS_CHILD | WS_VISIBLE, -5, 0, 30, 30, w, 0, 0, nullptr);
    validate(child);
    HDC chdc = GetWindowDC(child);
    GetClipBox(chdc, &box);
    EXPECT_EQ(box, (RECT{5, 0, 30, 30}));   // the parent's client area cuts it
    ReleaseDC(child, chdc);
}

TEST_F(Windows, SystemColourBackgroundBrush) {
    HWND w = top("GdiSys");
    validate(w);
    InvalidateRect(w, nullptr, TRUE);
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    EXPECT_EQ(screen_at(10 + 50, 20 + 40), GetSysColor(COLOR_WINDOWTEXT));
}

TEST_F(Windows, ScreenDcAndPaletteDisplay) {
    HDC dc = GetDC(0);
    win_flush_screen();   // the first composition covers the whole screen
    SetPixel(dc, 3, 4, kBlue);
    EXPECT_EQ(screen_at(3, 4), kBlue);
    ReleaseDC(0, dc);

    gdi_set_display_depth(8);
    HWND w = top();
    validate(w);
    HDC wdc = GetDC(w);
    SetPixel(wdc, 0, 0, RGB(250, 2, 2));
    EXPECT_EQ(screen_at(10, 20), kRed);   // mapped to the static red
    ReleaseDC(w, wdc);
    MemDc m(1, 1);
    EXPECT_EQ(ReleaseDC(0, m.dc), 0);     // not a window DC
}

TEST_F(Windows, WindowDcFollowsAMovedWindow) {
    HWND w = top();
    validate(w);
    HDC dc = GetDC(w);
    MoveWindow(w, 50, 60, 100, 80, FALSE);
    validate(w);
    SetPixel(dc, 0, 0, kGreen);
    EXPECT_EQ(screen_at(50, 60), kGreen);
    ReleaseDC(w, dc);
    DestroyWindow(w);
    EXPECT_EQ(SetPixel(dc, 0, 0, kGreen), CLR_INVALID);   // released DC
}

// Shapes drawn on a window reach the screen whole: the area a drawing
// notes as changed must hold every pixel it wrote, or the screen keeps
// the old pixels there.  Each shape is drawn on a fresh window with the
// fast paths on and off; two outline pixels far from its first corner
// (on the last column and the last row in view) are read from the screen.
TEST_F(Windows, ShapesDrawnOnAWindowReachTheScreen) {
    struct Case {
        const char* name;
        BOOL (*f)(HDC, int, int, int, int);
        RECT r;
        POINT column, row;   // client points on the outline
    };
    const Case cases[] = {
        {"rectangle", Rectangle, {5, 6, 25, 19}, {24, 12}, {15, 18}},
        {"rectangle one pixel wide", Rectangle, {5, 6, 6, 19}, {5, 12}, {5, 18}},
        {"rectangle one pixel high", Rectangle, {5, 6, 25, 7}, {24, 6}, {15, 6}},
        {"rectangle 2x2", Rectangle, {5, 6, 7, 8}, {6, 6}, {5, 7}},
        {"rectangle cut by the client", Rectangle, {80, 60, 120, 90}, {80, 79}, {99, 60}},
        {"ellipse", Ellipse, {5, 6, 25, 19}, {24, 12}, {15, 18}},
    };
    for (const Case& c : cases)
        for (bool fast : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fast ? ", fast paths" : ", general path"));
            gdi_set_fast_paths(fast ? TRUE : FALSE);
            HWND w = top();
            validate(w);
            win_flush_screen();   // the new window is shown: only the drawing is left to show
            HDC dc = GetDC(w);
            SelectObject(dc, GetStockObject(BLACK_PEN));
            SelectObject(dc, GetStockObject(WHITE_BRUSH));
            c.f(dc, c.r.left, c.r.top, c.r.right, c.r.bottom);
            EXPECT_EQ(screen_at(10 + c.column.x, 20 + c.column.y), kBlack);
            EXPECT_EQ(screen_at(10 + c.row.x, 20 + c.row.y), kBlack);
            ReleaseDC(w, dc);
            DestroyWindow(w);
            gdi_set_fast_paths(TRUE);
        }
}

}  // namespace
