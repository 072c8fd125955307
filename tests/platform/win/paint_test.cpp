// Update regions, WM_PAINT synthesis, invalidation on show/size, and the
// composition of window surfaces into the presented screen.
#include <functional>

#include "winfix.h"

namespace wt {
namespace {

// Tests look at update regions in two ways: paints() runs the message path and reports the order
// of windows, while take() empties one window's region directly, without any WM_PAINT. Most start
// with paints() to use up the paint that creating visible windows causes, so that later results
// come from the step under test.
class PaintTest : public WinTest {
protected:
    static std::vector<HWND> paints() {
        std::vector<HWND> order;
        MSG m;
        // The filter leaves other messages in the queue. WM_PAINT is made from the update region,
        // so removing it does not end it; it comes back until the dispatch below validates the
        // window.
        while (PeekMessage(&m, 0, WM_PAINT, WM_PAINT, PM_REMOVE)) {
            order.push_back(m.hwnd);
            DispatchMessage(&m);   // DefWindowProc validates
            // Stops after 51 entries, so a window that never gets validated fails the comparison
            // instead of hanging the test.
            if (order.size() > 50) break;
        }
        return order;
    }
    static std::vector<RECT> take(HWND h, bool* erase = nullptr) {
        // The local flag gives win_take_update a place to write even when the caller does not ask
        // about erasing.
        std::vector<RECT> rects;
        bool e = false;
        win_take_update(h, &e, &rects);
        if (erase) *erase = e;
        return rects;
    }
};

TEST_F(PaintTest, RepeatedInvalidationStaysBoundedAndValidateStopsPaint) {
    HWND w = top(0, 0, 400, 300);
    paints();
    // Each 20 by 20 square overlaps the one before it, and the last is {199, 99, 219, 119}. All
    // 200 must merge into one rectangle, well short of the far one added below.
    for (int i = 0; i < 200; ++i) {
        RECT r{i, i / 2, i + 20, i / 2 + 20};
        InvalidateRect(w, &r, FALSE);
    }
    RECT far{350, 250, 360, 260};
    InvalidateRect(w, &far, FALSE);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    // GetUpdateRect gives the bounding box: the corner of the first square to the far corner of
    // the separate rectangle.
    EXPECT_EQ(u, (RECT{0, 0, 360, 260}));
    std::vector<RECT> rects = take(w);
    EXPECT_EQ(rects.size(), 2u) << "overlapping rectangles merge; a separate one stays apart";
    // take() has emptied the region, so the whole window is made invalid again to show that a full
    // validate cancels a pending paint.
    InvalidateRect(w, nullptr, TRUE);
    ValidateRect(w, nullptr);
    EXPECT_TRUE(paints().empty());
}

TEST_F(PaintTest, PartialValidateLeavesTheRest) {
    HWND w = top(0, 0, 100, 100);
    paints();
    InvalidateRect(w, nullptr, FALSE);
    // Taking the left half from 100 by 100 leaves {50, 0, 100, 100}; validating that half too
    // empties the region, and GetUpdateRect then returns FALSE.
    RECT left{0, 0, 50, 100};
    ValidateRect(w, &left);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(u, (RECT{50, 0, 100, 100}));
    RECT right{50, 0, 100, 100};
    ValidateRect(w, &right);
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
    EXPECT_TRUE(paints().empty());
}

TEST_F(PaintTest, ParentsPaintBeforeChildren) {
    HWND p = top(0, 0, 200, 200);
    HWND c = child(p, 1, 10, 10, 50, 50);
    HWND g = child(c, 2, 5, 5, 10, 10);
    paints();
    // The grandchild is invalidated first on purpose: the expected order follows the window tree,
    // not the order of the calls.
    InvalidateRect(g, nullptr, FALSE);
    InvalidateRect(p, nullptr, FALSE);   // no WS_CLIPCHILDREN: children too
    EXPECT_EQ(paints(), (std::vector<HWND>{p, c, g}));
}

TEST_F(PaintTest, ClipChildrenKeepsChildrenOutOfTheParentsInvalidation) {
    HWND p = top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    HWND c = child(p, 1, 10, 10, 50, 50);
    paints();
    InvalidateRect(p, nullptr, TRUE);
    EXPECT_EQ(paints(), (std::vector<HWND>{p}));
    // RDW_ALLCHILDREN reaches the child in spite of WS_CLIPCHILDREN, which kept it out of the
    // plain InvalidateRect above.
    RedrawWindow(p, nullptr, 0, RDW_INVALIDATE | RDW_ALLCHILDREN);
    EXPECT_EQ(paints(), (std::vector<HWND>{p, c}));
    // A parent rectangle reaches the child in the child's own coordinates.
    RECT r{0, 0, 20, 20};
    // The child starts at 10,10 in the parent, so the rectangle overlaps it from 10 to 20 on both
    // axes; less the child's origin, that is 0 to 10.
    RedrawWindow(p, &r, 0, RDW_INVALIDATE | RDW_ALLCHILDREN);
    EXPECT_EQ(take(c), (std::vector<RECT>{{0, 0, 10, 10}}));
}

TEST_F(PaintTest, HiddenWindowsGetNoPaintAndShowingInvalidatesWithErase) {
    HWND w = top(0, 0, 50, 50, WS_POPUP);
    InvalidateRect(w, nullptr, TRUE);
    EXPECT_TRUE(paints().empty());
    ShowWindow(w, SW_SHOWNA);
    bool erase = false;
    EXPECT_EQ(take(w, &erase), (std::vector<RECT>{{0, 0, 50, 50}}));
    EXPECT_TRUE(erase);
}

TEST_F(PaintTest, HidingAChildExposesTheParent) {
    HWND p = top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    HWND c = child(p, 1, 10, 20, 30, 40);
    paints();
    ShowWindow(c, SW_HIDE);
    bool erase = false;
    // Position 10,20 and size 30 by 40 give the exposed rectangle {10, 20, 40, 60} in the parent's
    // client coordinates. Taking it also empties the region, so the check after the move sees only
    // what the move adds.
    EXPECT_EQ(take(p, &erase), (std::vector<RECT>{{10, 20, 40, 60}}));
    EXPECT_TRUE(erase);
    MoveWindow(c, 100, 100, 10, 10, TRUE);
    EXPECT_TRUE(take(p).empty()) << "a hidden child exposes nothing when it moves";
}

TEST_F(PaintTest, HidingAChildExposesTheSiblingsItCovered) {
    HWND p = top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    // Among siblings the one created earlier lies on top, so this one covers part of the next.
    // They overlap from 40 to 60 on both axes; the lower client starts at 41, which gives -1 to
    // 19, cut to 0 to 19.
    HWND over = child(p, 1, 10, 10, 50, 50);
    HWND under = child(p, 2, 40, 40, 50, 50, WS_CHILD | WS_VISIBLE | WS_BORDER);
    HWND apart = child(p, 3, 150, 150, 20, 20);
    paints();
    ShowWindow(over, SW_HIDE);
    // The overlap in the lower sibling's client coordinates (its border is 1).
    EXPECT_EQ(take(under), (std::vector<RECT>{{0, 0, 19, 19}}));
    EXPECT_TRUE(take(apart).empty());
}

TEST_F(PaintTest, OverlappingSiblingsPaintBottomUp) {
    HWND p = top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    HWND upper = child(p, 1, 0, 0, 50, 50);
    HWND lower = child(p, 2, 30, 30, 50, 50);
    paints();
    // The siblings overlap from 30 to 50. Invalidating the lower one must bring in the upper one
    // too, or the lower one's paint would stay visible over it.
    InvalidateRect(lower, nullptr, TRUE);
    // The lower sibling repaints first; the upper one repaints the overlap
    // after it, so it stays on top on the shared surface.
    EXPECT_EQ(paints(), (std::vector<HWND>{lower, upper}));
    InvalidateRect(upper, nullptr, TRUE);
    EXPECT_EQ(paints(), (std::vector<HWND>{upper})) << "nothing above the upper one";
}

TEST_F(PaintTest, GrowingInvalidatesOnlyTheNewStrips) {
    HWND w = top(0, 0, 100, 50);
    paints();
    SetWindowPos(w, 0, 0, 0, 120, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    std::vector<RECT> r = take(w);
    // UnionRect ignores an empty rectangle, so starting from zeros yields just the box around the
    // strips.
    RECT b{};
    for (const RECT& x : r) UnionRect(&b, &b, &x);
    // The strips are the right 20 columns and the bottom 10 rows. Their box covers the whole
    // window although the old 100 by 50 area is not invalid, hence the separate check of each
    // rectangle below.
    EXPECT_EQ(b, (RECT{0, 0, 120, 60}));
    for (const RECT& x : r) EXPECT_FALSE(x.left < 100 && x.top < 50) << "old area stays valid";
    register_class("Redraw", CS_HREDRAW | CS_VREDRAW);
    HWND v = top(0, 0, 100, 50, WS_POPUP | WS_VISIBLE, "Redraw");
    paints();
    // Only the width changes, from 100 to 90. Shrinking uncovers nothing new, so the full
    // invalidation comes from the class style CS_HREDRAW.
    SetWindowPos(v, 0, 0, 0, 90, 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(take(v), (std::vector<RECT>{{0, 0, 90, 50}}));
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnce) {
    HWND w = top();
    paints();
    // The paints() call above has already logged WM_PAINT messages, so the log is cleared for the
    // counts to start at zero.
    log().clear();
    UpdateWindow(w);
    EXPECT_EQ(count(w, WM_PAINT), 0) << "nothing to paint";
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
    EXPECT_EQ(count(w, WM_PAINT), 1);
    // With RDW_UPDATENOW the paint happens inside the call, so the count rises without a message
    // loop. The pair after it shows RDW_VALIDATE withdrawing an invalidation before any paint.
    RedrawWindow(w, nullptr, 0, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(count(w, WM_PAINT), 2);
    RedrawWindow(w, nullptr, 0, RDW_INVALIDATE);
    RedrawWindow(w, nullptr, 0, RDW_VALIDATE);
    EXPECT_TRUE(paints().empty());
}

BOOL g_erased_hwnd_seen = FALSE;
BOOL erase_hook(HWND, HDC hdc) {
    // Records whether the latest call carried the device context 77 that the test passes; the
    // window argument is not looked at.
    g_erased_hwnd_seen = hdc == 77;
    return TRUE;
}

TEST_F(PaintTest, EraseGoesThroughTheGraphicsHook) {
    HWND w = top();
    EXPECT_EQ(DefWindowProc(w, WM_ERASEBKGND, 77, 0), 0) << "without a hook nothing is erased";
    win_set_erase_background_hook(erase_hook);
    EXPECT_EQ(DefWindowProc(w, WM_ERASEBKGND, 77, 0), 1);
    EXPECT_TRUE(g_erased_hwnd_seen);
    // Taken off again so that the hook does not stay installed past this test.
    win_set_erase_background_hook(nullptr);
}

TEST_F(PaintTest, DrawTargetsOfChildrenShareTheTopLevelSurface) {
    HWND p = top(50, 40, 200, 100, WS_POPUP | WS_BORDER | WS_VISIBLE);
    HWND c = child(p, 1, 150, 10, 100, 30);
    WindowDrawTarget tp, tc;
    ASSERT_TRUE(win_draw_target(p, &tp));
    ASSERT_TRUE(win_draw_target(c, &tc));
    EXPECT_EQ(tp.surface, tc.surface);
    EXPECT_EQ(tp.surface->width, 200);
    // The origin is where the client area starts in the shared surface, while visible is in the
    // window's own client coordinates. The border of 1 takes 2 from each dimension, so 200 by 100
    // leaves 198 by 98.
    EXPECT_EQ(tp.origin, (POINT{1, 1}));
    EXPECT_EQ(tp.visible, (RECT{0, 0, 198, 98}));
    // The child's offset 150,10 is added to the parent's client origin 1,1. Of its 100 columns
    // only 198 - 150 = 48 fit in the parent's client area.
    EXPECT_EQ(tc.origin, (POINT{151, 11}));
    EXPECT_EQ(tc.visible, (RECT{0, 0, 48, 30})) << "clipped by the parent's client area";
    EXPECT_FALSE(win_draw_target(0x00070007u, &tc));
}

TEST_F(PaintTest, CompositionShowsWindowsInZOrder) {
    // The windows cover 10 to 110 and 60 to 160 on both axes, the later one in front. So 80,80
    // lies in both, 20,20 only in the back one and 5,5 in neither.
    HWND back = top(10, 10, 100, 100);
    HWND front = top(60, 60, 100, 100);
    WindowDrawTarget t;
    const uint32_t red = pixel_from_colorref(RGB(255, 0, 0)), blue = pixel_from_colorref(RGB(0, 0, 255));
    ASSERT_TRUE(win_draw_target(back, &t));
    surface_fill(*t.surface, t.surface->bounds(), red);
    // Filling the surface alone does not tell the compositor anything; this call reports the
    // changed area for the next flush.
    win_client_changed(back, t.visible);
    ASSERT_TRUE(win_draw_target(front, &t));
    surface_fill(*t.surface, t.surface->bounds(), blue);
    win_client_changed(front, t.visible);
    int before = hb().present_count();
    win_flush_screen();
    EXPECT_GT(hb().present_count(), before);
    const Surface& s = hb().screen();
    EXPECT_EQ(s.at(20, 20), red);
    EXPECT_EQ(s.at(80, 80), blue) << "the front window covers the back one";
    EXPECT_EQ(s.at(5, 5), pixel_from_colorref(RGB(0, 128, 128))) << "desktop colour";
    // Neither window is drawn again from here on: raising and hiding only change which kept
    // surface shows at 80,80.
    BringWindowToTop(back);
    win_flush_screen();
    EXPECT_EQ(hb().screen().at(80, 80), red);
    ShowWindow(back, SW_HIDE);
    win_flush_screen();
    EXPECT_EQ(hb().screen().at(80, 80), blue);
    EXPECT_EQ(hb().screen().at(20, 20), pixel_from_colorref(RGB(0, 128, 128)));
    before = hb().present_count();
    win_flush_screen();
    EXPECT_EQ(hb().present_count(), before) << "nothing changed, nothing presented";
}

// The backend hears of the first complete frame only: a window shows and
// neither it nor its children wait for their paint; then it takes the
// title of the captioned window.
TEST_F(PaintTest, TheFirstCompleteFrameIsToldOnceWithTheTitle) {
    win_flush_screen();
    EXPECT_FALSE(hb().frame_shown()) << "no window shows: the desktop only";
    HWND w = CreateWindowEx(0, "Rec", "The piece", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, 0, 0, 0, nullptr);
    HWND c = child(w, 1, 10, 10, 50, 50);
    ShowWindow(w, SW_SHOWNORMAL);
    win_flush_screen();
    EXPECT_FALSE(hb().frame_shown()) << "shown but not painted: the backing is only grey";
    MSG m;
    // Just one WM_PAINT is dispatched here, so the parent is painted while the child is still
    // waiting; drain() below handles the rest.
    ASSERT_TRUE(PeekMessage(&m, w, WM_PAINT, WM_PAINT, PM_REMOVE));
    DispatchMessage(&m);
    win_flush_screen();
    EXPECT_FALSE(hb().frame_shown()) << "the child still waits for its paint";
    drain();
    win_flush_screen();
    EXPECT_TRUE(hb().frame_shown());
    EXPECT_EQ(hb().title(), "The piece");
    EXPECT_TRUE(IsWindow(c));
}

// A window whose content is not ready yet is left out of the first
// frame: shown and painted, it does not put the picture on show under its
// name; an alert over it still does; released, it makes the frame itself.
TEST_F(PaintTest, ADeferredWindowMakesNoFirstFrameUntilReleased) {
    for (bool alert : {false, true}) {
        SCOPED_TRACE(alert ? "an alert shows meanwhile" : "released");
        // Each pass needs a new backend, because frame_shown() would stay true from the pass
        // before. The window class is registered anew after the reset.
        win_reset();
        backend_install(backend_create_headless(640, 480));
        register_class("Rec", 0);
        HWND w = CreateWindowEx(0, "Rec", "Program", WS_OVERLAPPEDWINDOW, 0, 0, 100, 30, 0, 0, 0, nullptr);
        // Deferral has to be in place before the window is shown and painted, or the next flush
        // would already count as the first frame.
        win_defer_first_frame(w, TRUE);
        ShowWindow(w, SW_SHOWNORMAL);
        drain();
        win_flush_screen();
        EXPECT_FALSE(hb().frame_shown()) << "the empty window is no picture to show";
        if (alert) {
            HWND a = CreateWindowEx(0, "Rec", "Alert", WS_POPUP | WS_CAPTION, 50, 50, 200, 100, 0, 0, 0, nullptr);
            ShowWindow(a, SW_SHOWNORMAL);
            drain();
            win_flush_screen();
            EXPECT_TRUE(hb().frame_shown());
            EXPECT_EQ(hb().title(), "Alert");
            // The rest of the body is for the released case only; here the alert has already made
            // the first frame under its own title.
            continue;
        }
        SetWindowText(w, "The piece");
        // Growing from 100 by 30 to 300 by 200 leaves new area unpainted, so lifting the deferral
        // is not enough until drain() has painted it.
        SetWindowPos(w, 0, 10, 10, 300, 200, SWP_NOZORDER);
        win_defer_first_frame(w, FALSE);
        win_flush_screen();
        EXPECT_FALSE(hb().frame_shown()) << "placed anew, it waits for its paint";
        drain();
        win_flush_screen();
        EXPECT_TRUE(hb().frame_shown());
        EXPECT_EQ(hb().title(), "The piece");
    }
}

TEST_F(PaintTest, ChildDrawingReachesTheScreenAtItsPlace) {
    HWND p = top(100, 50, 200, 100, WS_POPUP | WS_BORDER | WS_VISIBLE);
    HWND c = child(p, 1, 20, 10, 30, 30);
    // Flushing first gets the creation of the windows presented, so the count taken later rises by
    // exactly one for the drawing.
    win_flush_screen();
    WindowDrawTarget t;
    ASSERT_TRUE(win_draw_target(c, &t));
    const uint32_t green = pixel_from_colorref(RGB(0, 255, 0));
    RECT r{0, 0, 30, 30};
    // Drawing needs surface coordinates, so the client rectangle is moved by the origin;
    // win_client_changed below takes client coordinates, so it gets the unmoved one.
    OffsetRect(&r, t.origin.x, t.origin.y);
    surface_fill(*t.surface, r, green);
    win_client_changed(c, RECT{0, 0, 30, 30});
    int before = hb().present_count();
    win_flush_screen();
    EXPECT_EQ(hb().present_count(), before + 1);
    // Screen position: window 100,50 + border 1 + child offset 20,10.
    EXPECT_EQ(hb().screen().at(121, 61), green);
    // The 30 by 30 square covers 121 to 150 across and 61 to 90 down, so this is its last pixel
    // and 151,91 is just outside.
    EXPECT_EQ(hb().screen().at(150, 90), green);
    EXPECT_NE(hb().screen().at(151, 91), green);
    // Nothing is drawn again after the move. The new place is 300 + 1 + 20 = 321 across and 300 +
    // 1 + 10 = 311 down, and the old one returns to the desktop colour.
    MoveWindow(p, 300, 300, 200, 100, TRUE);
    win_flush_screen();
    EXPECT_EQ(hb().screen().at(321, 311), green) << "the surface moves with its window";
    EXPECT_EQ(hb().screen().at(121, 61), pixel_from_colorref(RGB(0, 128, 128)));
}

TEST_F(PaintTest, ScreenSurfaceDrawingIsPresented) {
    Surface& s = win_screen_surface();
    EXPECT_EQ(s.width, 640);
    win_flush_screen();
    // The colour is a raw pixel value and must come back unchanged. Drawing straight into the
    // screen surface also has to be reported, through win_screen_changed, before the flush.
    surface_fill(s, RECT{0, 0, 4, 4}, 0xFF123456u);
    win_screen_changed(RECT{0, 0, 4, 4});
    win_flush_screen();
    EXPECT_EQ(hb().screen().at(1, 1), 0xFF123456u);
}

// What the headless screen shows after a run of window changes, each
// followed by a flush; `look_each` looks at the screen after every flush,
// so that it is composed as it goes.
struct Shown {
    // Held by value, because the backend it comes from is replaced before the two runs are
    // compared.
    Surface screen;
    int presents = 0;
    bool frame = false;
    bool composed_before_look = false;   // the screen's memory was filled before the last look
};

void fill_client(HWND w, COLORREF c) {
    WindowDrawTarget t;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(win_draw_target(w, &t));
    RECT r = t.visible;
    OffsetRect(&r, t.origin.x, t.origin.y);
    surface_fill(*t.surface, r, pixel_from_colorref(c));
    win_client_changed(w, t.visible);
}

// Runs the same changes on whatever backend is installed, so the caller must have a headless one
// in place and the class Rec registered. look_each is the only difference between two runs.
Shown run_changes(bool look_each) {
    Shown out;
    HWND back = CreateWindowEx(0, "Rec", "back", WS_POPUP | WS_BORDER | WS_VISIBLE, 10, 10, 120, 90, 0, 0, 0, nullptr);
    HWND front = CreateWindowEx(0, "Rec", "front", WS_POPUP | WS_VISIBLE, 60, 40, 100, 100, 0, 0, 0, nullptr);
    const std::function<void()> steps[] = {
        [&] { fill_client(back, RGB(255, 0, 0)); fill_client(front, RGB(0, 0, 255)); },
        [&] { BringWindowToTop(back); },
        [&] { MoveWindow(front, 200, 150, 100, 100, TRUE); },
        [&] {},   // nothing changed
        [&] { fill_client(front, RGB(0, 255, 0)); ShowWindow(back, SW_HIDE); },
    };
    for (const auto& step : steps) {
        step();
        win_flush_screen();
        // The result is dropped; asking for the screen is what makes the backend compose it.
        if (look_each) (void)backend_headless()->screen();
    }
    // Must be read before the screen() call below, since that look fills the pixels itself.
    out.composed_before_look = !backend().screen_target()->pixels.empty();
    out.screen = backend_headless()->screen();
    out.presents = backend_headless()->present_count();
    out.frame = backend_headless()->frame_shown();
    return out;
}

// A headless screen nobody looks at is composed only when first looked
// at, and then shows what composing at every flush would have shown.
TEST_F(PaintTest, ScreenComposedOnTheFirstLookShowsWhatEachFlushWouldHave) {
    const Shown each = run_changes(true);
    // The second run must start from the same state as the first, with no windows and a present
    // count of zero.
    win_reset();
    backend_install(backend_create_headless(640, 480));
    register_class("Rec", 0);
    const Shown late = run_changes(false);
    EXPECT_TRUE(each.composed_before_look);
    EXPECT_FALSE(late.composed_before_look) << "nothing filled before the look";
    // Presents and the first frame are counted at the flushes, so they must agree even though the
    // late run has composed nothing until the end.
    EXPECT_EQ(late.presents, each.presents);
    EXPECT_EQ(late.frame, each.frame);
    ASSERT_EQ(late.screen.width, each.screen.width);
    ASSERT_EQ(late.screen.height, each.screen.height);
    EXPECT_TRUE(late.screen.pixels == each.screen.pixels);
    EXPECT_EQ(late.screen.at(210, 160), pixel_from_colorref(RGB(0, 255, 0))) << "the moved front window";
    EXPECT_EQ(late.screen.at(20, 20), pixel_from_colorref(RGB(0, 128, 128))) << "the hidden one is gone";
}

}  // namespace
}  // namespace wt
