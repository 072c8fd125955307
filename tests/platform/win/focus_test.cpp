// Focus, capture and activation: who hears of a change, in which order,
// and where focus and activation go when their window disappears.
#include "winfix.h"

namespace wt {
namespace {

// Makes windows whose messages are recorded in log(), calls the focus, capture and activation
// functions, and compares the recorded order with the expected one. The log is cleared just before
// the step under test, because making and showing windows sends the same kinds of messages. seq()
// reduces the log to window and message pairs of the chosen kinds, while log() itself is read
// where wParam or lParam matters. Several tests count on a window from a plain top() call becoming
// active, so the last one made is active at the start.
class FocusTest : public WinTest {
protected:
    static const std::vector<UINT>& kinds() {
        static const std::vector<UINT> k = {WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_SETFOCUS, WM_KILLFOCUS,
                                            WM_CAPTURECHANGED};
        return k;
    }
};

TEST_F(FocusTest, FocusMovesKillThenSet) {
    HWND p = top();
    HWND a = child(p, 1, 0, 0, 10, 10), b = child(p, 2, 20, 0, 10, 10);
    // Focus is placed on the first child and the log cleared, so the two entries checked below
    // come from the move alone.
    SetFocus(a);
    log().clear();
    EXPECT_EQ(SetFocus(b), a);
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[0].hwnd, a);
    EXPECT_EQ(log()[0].msg, WM_KILLFOCUS);
    // Both messages name the other window in wParam: the loser hears who gains the focus, the
    // gainer hears who lost it.
    EXPECT_EQ(log()[0].wp, b);
    EXPECT_EQ(log()[1].hwnd, b);
    EXPECT_EQ(log()[1].msg, WM_SETFOCUS);
    EXPECT_EQ(log()[1].wp, a);
    EXPECT_EQ(GetFocus(), b);
    log().clear();
    SetFocus(b);
    EXPECT_TRUE(log().empty()) << "no change, no messages";
}

TEST_F(FocusTest, ActivationOrderBetweenTopLevelWindows) {
    // Both windows are made without WS_VISIBLE, so the application is still inactive when the
    // first ShowWindow runs.
    HWND one = top(0, 0, 50, 50, WS_POPUP);
    HWND two = top(60, 0, 50, 50, WS_POPUP);
    log().clear();
    ShowWindow(one, SW_SHOW);
    auto first = seq(kinds());
    // Every top-level window hears that the application became active, then
    // the new window is activated and takes the focus.
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0].second, WM_ACTIVATEAPP);
    EXPECT_EQ(first[1].second, WM_ACTIVATEAPP);
    // The order in which the two windows hear WM_ACTIVATEAPP is left open. The test asks only that
    // they differ, then drops these two entries and compares the rest exactly.
    EXPECT_NE(first[0].first, first[1].first);
    std::vector<std::pair<HWND, UINT>> want1 = {{one, WM_NCACTIVATE}, {one, WM_ACTIVATE}, {one, WM_SETFOCUS}};
    std::vector<std::pair<HWND, UINT>> rest(first.begin() + 2, first.end());
    EXPECT_EQ(rest, want1);
    ShowWindow(two, SW_SHOW);
    log().clear();
    SetActiveWindow(one);
    auto s = seq(kinds());
    // The application stays active, so there is no WM_ACTIVATEAPP in this list. Both windows
    // finish their activation messages before the focus moves.
    std::vector<std::pair<HWND, UINT>> want = {{two, WM_NCACTIVATE}, {two, WM_ACTIVATE},   {one, WM_NCACTIVATE},
                                               {one, WM_ACTIVATE},   {two, WM_KILLFOCUS}, {one, WM_SETFOCUS}};
    EXPECT_EQ(s, want);
    for (const Rec& r : log()) {
        if (r.msg == WM_ACTIVATE && r.hwnd == two) {
            // The low word of wParam holds the new state and lParam the other window of the pair.
            EXPECT_EQ(LOWORD(r.wp), WA_INACTIVE);
            EXPECT_EQ(static_cast<HWND>(r.lp), one);
        }
        if (r.msg == WM_ACTIVATE && r.hwnd == one) {
            EXPECT_EQ(LOWORD(r.wp), WA_ACTIVE);
            EXPECT_EQ(static_cast<HWND>(r.lp), two);
        }
    }
    EXPECT_EQ(GetActiveWindow(), one);
    EXPECT_EQ(GetForegroundWindow(), one);
    EXPECT_EQ(GetTopWindow(0), one) << "activation raises the window";
}

TEST_F(FocusTest, FocusInAnInactiveWindowActivatesItFirst) {
    HWND one = top(), two = top();
    HWND c = child(one, 1, 0, 0, 10, 10);
    EXPECT_EQ(GetActiveWindow(), two);
    log().clear();
    SetFocus(c);
    EXPECT_EQ(GetActiveWindow(), one);
    EXPECT_EQ(GetFocus(), c);
    auto s = seq({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
    ASSERT_FALSE(s.empty());
    // Only the ends of the sequence are fixed: the old window is told first and the child gets the
    // focus last. What comes between may change.
    EXPECT_EQ(s.front(), (std::pair<HWND, UINT>{two, WM_ACTIVATE}));
    EXPECT_EQ(s.back(), (std::pair<HWND, UINT>{c, WM_SETFOCUS}));
}

TEST_F(FocusTest, CaptureChangesAreAnnounced) {
    HWND a = top(), b = top();
    log().clear();
    EXPECT_EQ(SetCapture(a), 0u);
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_EQ(GetCapture(), b);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), 0u);
    // Three calls give two messages. Taking the capture when no one had it tells nobody; then the
    // first window loses it to the second, and the second loses it to none, shown by an lParam of
    // 0.
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[0].hwnd, a);
    EXPECT_EQ(log()[0].msg, WM_CAPTURECHANGED);
    EXPECT_EQ(static_cast<HWND>(log()[0].lp), b);
    EXPECT_EQ(log()[1].hwnd, b);
    EXPECT_EQ(log()[1].lp, 0);
}

TEST_F(FocusTest, DestroyingMovesFocusCaptureAndActivation) {
    HWND owner = top();
    HWND dlg = CreateWindowEx(0, "Rec", "dlg", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, owner, 0, 0, nullptr);
    HWND edit = child(dlg, 1, 0, 0, 10, 10);
    HWND other = top();
    // The window made last was active, so this call also brings activation back to the dialog that
    // holds the edit window.
    SetFocus(edit);
    SetCapture(edit);
    EXPECT_EQ(GetActiveWindow(), dlg);
    log().clear();
    DestroyWindow(edit);
    EXPECT_EQ(GetFocus(), dlg) << "focus goes to the parent";
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_EQ(count(edit, WM_KILLFOCUS), 1) << "told before WM_DESTROY";
    EXPECT_EQ(count(edit, WM_CAPTURECHANGED), 1);
    DestroyWindow(dlg);
    EXPECT_EQ(GetActiveWindow(), owner) << "the owner takes over, not the topmost other window";
    EXPECT_TRUE(IsWindow(other));
    // This window has no owner to fall back on, so activation passes to the remaining top-level
    // window.
    DestroyWindow(owner);
    EXPECT_EQ(GetActiveWindow(), other);
    DestroyWindow(other);
    EXPECT_EQ(GetActiveWindow(), 0u);
    EXPECT_EQ(GetFocus(), 0u);
}

TEST_F(FocusTest, HidingOrDisablingGivesUpFocusAndActivation) {
    HWND a = top(), b = top();
    HWND c = child(b, 1, 0, 0, 10, 10);
    SetFocus(c);
    // Disabling the focused child leaves no window with the focus, yet its parent stays active.
    // Hiding that parent then passes both activation and focus to the other window.
    EnableWindow(c, FALSE);
    EXPECT_EQ(GetFocus(), 0u);
    EXPECT_EQ(GetActiveWindow(), b);
    ShowWindow(b, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
}

TEST_F(FocusTest, MinimisingTheActiveWindowActivatesTheNext) {
    HWND a = top(), b = top();
    ASSERT_EQ(GetActiveWindow(), b);
    ShowWindow(b, SW_MINIMIZE);
    EXPECT_EQ(GetActiveWindow(), a);
    ShowWindow(b, SW_RESTORE);
    EXPECT_EQ(GetActiveWindow(), b) << "restoring activates again";
}

TEST_F(FocusTest, LastDeactivationTellsTheApplication) {
    HWND a = top();
    log().clear();
    SetActiveWindow(0);
    EXPECT_EQ(GetActiveWindow(), 0u);
    bool told = false;
    // The whole log is searched, since only the arrival of WM_ACTIVATEAPP with a FALSE wParam
    // matters here, not its place among the other messages.
    for (const Rec& r : log()) told |= r.hwnd == a && r.msg == WM_ACTIVATEAPP && r.wp == FALSE;
    EXPECT_TRUE(told);
    EXPECT_FALSE(SetForegroundWindow(0x00070007u)) << "another process's window cannot be raised";
}

}  // namespace
}  // namespace wt
