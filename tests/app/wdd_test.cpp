// Floating palettes on the older look: the hit test, the cut title, the
// "Hidden" mark across reactivation and the close box's tracking.
#include <string>

#include "appfix.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "shell/util.h"
#include "shell/wdd.h"
#include "testkit/input.h"

namespace at {
namespace {

// Sends messages and mouse input to a palette window run by wdd_proc and checks hit codes,
// geometry, visibility and marks. The fixture chooses the older look, then creates an owner at 0,0
// and a palette of 160 by 120 at 100,100; the expected coordinates are built from that place and
// the system's frame and caption sizes. Mouse events are queued first and take effect when pump
// dispatches them. The choice of look is not tied to a window, so teardown sets it back to -1.
LRESULT palette_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return wdd_proc(h, m, wp, lp); }

class WddTest : public AppTest {
protected:
    HWND owner = 0, pal = 0;
    void SetUp() override {
        AppTest::SetUp();
        // The look has to be set before the palette is created, because its client area is worked
        // out during creation from metrics that depend on the look.
        util_set_win95_ui_for_test(0);
        WNDCLASS wc;
        wc.lpfnWndProc = palette_proc;
        wc.lpszClassName = "WddPalette";
        RegisterClass(&wc);
        WNDCLASS oc;
        oc.lpfnWndProc = DefWindowProc;
        oc.lpszClassName = "WddOwner";
        RegisterClass(&oc);
        owner = CreateWindow("WddOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
        pal = CreateWindowEx(0, "WddPalette", "Find", WS_POPUP | WS_THICKFRAME | WS_VISIBLE, 100, 100, 160, 120,
                             owner, 0, 0, nullptr);
        ASSERT_TRUE(pal);
    }
    void TearDown() override {
        util_set_win95_ui_for_test(-1);
        AppTest::TearDown();
    }
    // Dispatching a press on the close box does not return until the tracking ends. Whatever is to
    // end it, a release or a timer, must be in place before this is called.
    void pump() {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    // The close box is taken as a square as high as the caption, at its left end inside the frame.
    // With a frame of 4 and a caption of 14 the centre is 100 + 4 + 7 = 111 both ways. The
    // palette's starting place is built in, so the result holds only while it has not moved, but
    // it can be used after the window is gone.
    POINT close_centre() {
        int f = GetSystemMetrics(SM_CXFRAME), h = wdd_get_caption_height();
        return POINT{100 + f + h / 2, 100 + GetSystemMetrics(SM_CYFRAME) + h / 2};
    }
    void mouse(InputKind k, POINT p) { tk::tk_mouse(k, p); }
};

TEST_F(WddTest, MarksAndMetrics) {
    EXPECT_EQ(wdd_is_windoid(pal), 1) << "WM_NCCREATE marks the palette";
    EXPECT_EQ(GetProp(pal, "Active"), 1u);
    EXPECT_EQ(wdd_is_windoid(owner), 0);
    int seen = 0;
    // The function has the form of a window enumeration callback: the second argument carries the
    // address of the int it sets.
    wdd_is_visible_windoid(pal, reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(wdd_get_side_border(), 1);
    EXPECT_EQ(wdd_get_bottom_border(), 1);
    // The metrics follow the look at once, without a new window: the side border goes from 1 to
    // the frame plus 2.
    util_set_win95_ui_for_test(1);
    EXPECT_EQ(wdd_get_caption_height(), GetSystemMetrics(SM_CYSMCAPTION));
    EXPECT_EQ(wdd_get_side_border(), GetSystemMetrics(SM_CXFRAME) + 2);
    EXPECT_EQ(wdd_get_bottom_border(), GetSystemMetrics(SM_CXFRAME) + 3);
    // This first update records the present caption height. The second one, after 4 is added, then
    // reports a change of exactly 4.
    wdd_update_metrics();
    NONCLIENTMETRICS m;
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    m.iSmCaptionHeight += 4;
    SystemParametersInfo(SPI_SETNONCLIENTMETRICS, sizeof m, &m, 0);
    wdd_update_metrics();
    EXPECT_EQ(wdd_caption_change(), 4);
    DestroyWindow(pal);
    EXPECT_EQ(wdd_is_windoid(pal), 0);
}

TEST_F(WddTest, HitTestTable) {
    const int f = GetSystemMetrics(SM_CXFRAME), h = wdd_get_caption_height();
    // Length of a corner's grip along each edge. With a caption of 14 and a frame of 4 it is 16,
    // so on the left edge y 100..115 is the top left corner, and on the right edge y 204..219 is
    // the bottom right one. The last two rows test the pixels just inside those limits.
    const int zone = h + f - 2;
    struct Case {
        int x, y;
        LRESULT want;
    } cases[] = {
        {100 + f + 30, 100 + f + 2, HTCAPTION},
        {180, 180, HTCLIENT},
        {50, 50, HTCLIENT},   // outside the window
        {100 + zone + 10, 100, HTTOP},
        {100 + 1, 100, HTTOPLEFT},
        {260 - 1, 100, HTTOPRIGHT},
        {100 + zone + 10, 220 - 1, HTBOTTOM},
        {100, 220 - 1, HTBOTTOMLEFT},
        {100, 160, HTLEFT},
        {260 - 1, 160, HTRIGHT},
        {100, 100 + zone - 1, HTTOPLEFT},
        {260 - 1, 220 - zone, HTBOTTOMRIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(SendMessage(pal, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.want);
    }
    // Without WS_THICKFRAME the same left edge point that gave HTLEFT can no longer size the
    // window.
    SetWindowLong(pal, GWL_STYLE, WS_POPUP | WS_BORDER | WS_VISIBLE);
    EXPECT_EQ(SendMessage(pal, WM_NCHITTEST, 0, MAKELPARAM(100, 160)), HTBORDER) << "no sizing frame";
    // With a zero WPARAM the message takes one rectangle, the window's, and turns it into the
    // client area in place: one pixel goes at the left and bottom, the caption height at the top.
    RECT r{100, 100, 260, 220};
    SendMessage(pal, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 100 + h);
    EXPECT_EQ(r.left, 101);
    EXPECT_EQ(r.bottom, 219);
}

TEST_F(WddTest, ThePalettesOwnAnswerIsItsClientArea) {
    // The window system asks the palette at creation and on each resize:
    // inside the sizing frame, below its small caption less one.
    const int f = GetSystemMetrics(SM_CXFRAME), h = wdd_get_caption_height();
    RECT c;
    GetClientRect(pal, &c);
    EXPECT_EQ(c.right, 160 - 2 * f);
    // With a frame of 4 and a caption of 14 the height is 120 - 8 - 13 = 99. The caption takes one
    // pixel less here than in a palette without a sizing frame.
    EXPECT_EQ(c.bottom, 120 - 2 * f - (h - 1));
    POINT origin{0, 0};
    ClientToScreen(pal, &origin);
    EXPECT_EQ(origin.x, 100 + f);
    EXPECT_EQ(origin.y, 100 + f + h - 1);
    SetWindowPos(pal, 0, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(pal, &c);
    EXPECT_EQ(c.right, 200 - 2 * f);
    EXPECT_EQ(c.bottom, 150 - 2 * f - (h - 1));
}

TEST_F(WddTest, ALongTitleIsCutWithDots) {
    HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SIZE s;
    // The limit is measured from the expected result in the same font, so it also checks that a
    // text exactly as wide as the space still fits.
    GetTextExtentPoint32(dc, "Find Wo...", 10, &s);
    EXPECT_EQ(wdd_fit_title(dc, "Find", 200), "Find");
    EXPECT_EQ(wdd_fit_title(dc, "Find Word in the whole piece", s.cx), "Find Wo...");
    // The dots are the least that is returned, even where they are wider than the space.
    EXPECT_EQ(wdd_fit_title(dc, "Find", 1), "...");
    DeleteDC(dc);
}

TEST_F(WddTest, HiddenStaysHiddenAcrossReactivationUntilShown) {
    SendMessage(pal, WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(IsWindowVisible(pal)) << "a visible palette hides with the program";
    SendMessage(pal, WM_ACTIVATEAPP, 1, 0);
    EXPECT_TRUE(IsWindowVisible(pal)) << "and comes back with it";
    ShowWindow(pal, SW_HIDE);
    // The mark separates a palette its owner hid from one that went away with the program.
    // Unmarked, the palette came back on activation above; marked, it must not.
    SetProp(pal, "Hidden", 1);
    SendMessage(pal, WM_ACTIVATEAPP, 1, 0);
    EXPECT_FALSE(IsWindowVisible(pal)) << "the owner hid it";
    ShowWindow(pal, SW_SHOW);
    EXPECT_EQ(GetProp(pal, "Hidden"), 0u) << "showing it clears the mark";
    SendMessage(pal, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindowVisible(pal));
}

TEST_F(WddTest, CloseBoxReleasedInsideOrOutside) {
    struct Case {
        const char* name;
        // Points the mouse passes before the release. {0, 0} stands for the close box, whose real
        // place depends on the metrics and is filled in by the loop.
        std::vector<POINT> moves;
        bool closes;
    } cases[] = {
        {"released inside", {}, true},
        {"released outside", {{300, 300}}, false},
        {"out and back in", {{300, 300}, {0, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SC_CLOSE hides the palette, then the default handling closes it:
        // each case has a fresh one.
        if (!IsWindow(pal))
            pal = CreateWindowEx(0, "WddPalette", "Find", WS_POPUP | WS_THICKFRAME | WS_VISIBLE, 100, 100, 160, 120,
                                 owner, 0, 0, nullptr);
        POINT box = close_centre();
        mouse(InputKind::MouseDown, box);
        POINT last = box;
        for (POINT p : c.moves) {
            last = (p.x == 0 && p.y == 0) ? box : p;
            mouse(InputKind::MouseMove, last);
        }
        mouse(InputKind::MouseUp, last);
        pump();
        EXPECT_EQ(!IsWindow(pal), c.closes);
        // Tracking holds the mouse capture; were it kept after either outcome, later mouse input
        // would still go to the palette.
        EXPECT_EQ(GetCapture(), 0u);
    }
}

void CALLBACK_destroy(HWND h, UINT, UINT_PTR, DWORD) { DestroyWindow(h); }

TEST_F(WddTest, TheCloseBoxLoopEndsWhenItsWindowIsDestroyed) {
    clock_use_virtual(1000);
    // The timer runs its callback when its message is dispatched. With no release queued, that
    // happens inside the tracking loop, so the window vanishes under the loop.
    SetTimer(pal, 7, 50, CALLBACK_destroy);
    mouse(InputKind::MouseDown, close_centre());   // and never released
    pump();
    EXPECT_FALSE(IsWindow(pal));
    // The late release falls where the palette used to be. Nothing is compared afterwards; the
    // test passes if pump returns.
    mouse(InputKind::MouseUp, close_centre());
    pump();
}

}  // namespace
}  // namespace at
