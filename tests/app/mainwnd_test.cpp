// The main window's handlers (message in, answer and effects out) and the
// placement's older-look metrics and task-bar maximise.
#include "appfix.h"
#include "shell/mainwnd.h"
#include "shell/msg.h"
#include "shell/wdd.h"
#include "shell/wnd.h"
#include "shell/wndpt.h"

namespace at {
namespace {

// Runs the real main window and checks how it answers messages and what it leaves behind. Each
// test starts from a freshly created window at a known place with an empty queue, sends messages
// straight to it or calls a placement helper, then reads window state, focus, system metrics or
// the queue. The placement settings and the saved metrics are program-wide state, so tests set the
// settings they depend on, and the fixture frees the placement state on both sides of a test.
class MainWndTest : public AppTest {
protected:
    HWND w = 0;
    void SetUp() override {
        AppTest::SetUp();
        // Clears placement state and the window handle before creating, so nothing carried over
        // from an earlier test affects the new window.
        wndpt_free();
        main_clear_window();
        ASSERT_EQ(main_create_main_window(SW_SHOWNORMAL), 1);
        w = main_get_window();
        ASSERT_NE(w, 0u);
        // Placed as a captioned 300 x 200 window at 100, 50.
        SetWindowPos(w, 0, 100, 50, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        drain();
    }
    void TearDown() override {
        // Both calls come before the base class tears down, while the environment they work on
        // still stands.
        wndpt_free();
        main_clear_window();
        AppTest::TearDown();
    }
    // Takes the waiting messages; a posted close command is recorded, not
    // carried out, everything else is dispatched (paints end that way).
    static std::vector<MSG> drain() {
        std::vector<MSG> out;
        MSG m;
        // The limit of 1000 keeps a window that is never validated from producing paint messages
        // without end. The low four bits of a system command's wParam are used by Windows itself,
        // so they are masked off before comparing. Dispatching the close command would destroy the
        // window the test still needs.
        while (out.size() < 1000 && PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            out.push_back(m);
            if (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE) continue;
            DispatchMessage(&m);
        }
        return out;
    }
    static int posted_close(const std::vector<MSG>& q) {
        int n = 0;
        for (const MSG& m : q) n += m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE;
        return n;
    }
    // Starts from default settings, so a centre or title bar choice made earlier in the test is
    // dropped too.
    void use_settings(int option) {
        WndptSettings s;
        s.option = option;
        wndpt_set_settings(s);
    }
};

TEST_F(MainWndTest, HandlerAnswersAndEffects) {
    RECT r;
    GetWindowRect(w, &r);
    const int border = GetSystemMetrics(SM_CXBORDER);
    // The last x that still closes is one border width in from the left edge; the next pixel is
    // already outside. Both points are screen coordinates, so they hold only while the window
    // stands at 100, 50.
    const LPARAM corner = MAKELPARAM(r.left + border, r.top + 30);
    const LPARAM beyond = MAKELPARAM(r.left + border + 1, r.top + 30);
    struct Case {
        const char* name;
        int option;          // size option of the piece (1 fills the 640 x 480 screen, 0 does not)
        int minimised;
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT answer;
        int close_posted;
    } cases[] = {
        {"double click on the menu bar's left corner closes", 0, 0, WM_NCLBUTTONDBLCLK, HTMENU, corner, 1, 1},
        {"double click further right does not", 0, 0, WM_NCLBUTTONDBLCLK, HTMENU, beyond, 0, 0},
        {"double click on the caption is no close", 0, 0, WM_NCLBUTTONDBLCLK, HTCAPTION, corner, 0, 0},
        {"caption press of a window filling the screen is refused", 1, 0, WM_NCLBUTTONDOWN, HTCAPTION, 0, 1, 0},
        {"caption double click of a window filling the screen too", 1, 0, WM_NCLBUTTONDBLCLK, HTCAPTION, beyond, 1, 0},
        {"caption press of a smaller window drags", 0, 0, WM_NCLBUTTONDOWN, HTCAPTION, 0, 0, 0},
        {"caption press of a minimised window", 1, 1, WM_NCLBUTTONDOWN, HTCAPTION, 0, 0, 0},
        {"press on the menu bar", 1, 0, WM_NCLBUTTONDOWN, HTMENU, 0, 0, 0},
        {"palette taken", 0, 0, WM_QUERYNEWPALETTE, 0, 0, 1, 0},
        {"palette changed elsewhere", 0, 0, WM_PALETTECHANGED, 0, 0, 0, 0},
        {"focus", 0, 0, WM_SETFOCUS, 0, 0, 0, 0},
        {"setting change", 0, 0, WM_SETTINGCHANGE, 0, 0, 0, 0},
        {"application activated", 0, 0, WM_ACTIVATEAPP, 1, 0, 0, 0},
        {"menu about to drop", 0, 0, WM_INITMENUPOPUP, 0, 0, 0, 0},
        {"non-client activation", 0, 0, WM_NCACTIVATE, 1, 0, TRUE, 0},
        {"session may end", 0, 0, WM_QUERYENDSESSION, 0, 0, 1, 0},
        {"F10 swallowed", 0, 0, WM_SYSKEYDOWN, VK_F10, 0, 0, 0},
        {"memory compacting", 0, 0, WM_COMPACTING, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whether the window fills the screen is decided from this option, not from its real size:
        // it is 300 x 200 in each case, yet option 1 has the caption press refused.
        use_settings(c.option);
        ShowWindow(w, c.minimised ? SW_MINIMIZE : SW_SHOWNORMAL);
        SetWindowPos(w, 0, 100, 50, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        // Empties the queue of what showing and moving produced, so the count below covers only
        // the message under test.
        drain();
        EXPECT_EQ(SendMessage(w, c.msg, c.wp, c.lp), c.answer);
        EXPECT_EQ(posted_close(drain()), c.close_posted);
    }
}

// Once the window is destroyed an alert still shows, without an owner,
// rather than failing and ending in an internal error.
TEST_F(MainWndTest, AlertsShowAfterTheWindowIsGone) {
    ASSERT_EQ(wnd_registry_init(), 1);   // alerts keep their data there
    DestroyWindow(w);
    EXPECT_EQ(main_get_window(), 0u);
    // A WM_QUIT left in the queue would end the alert's modal loop before it could be answered.
    drain();   // the quit message the destruction posted
    // Stands in for the user by ending the dialog with 1; without it the modal alert would wait
    // for input.
    ui_set_modal_hook([](HWND dlg, const UiShown&, void*) { EndDialog(dlg, 1); }, nullptr);
    EXPECT_EQ(msg_alert(24, "Intro"), 1);
    ASSERT_EQ(ui_shown().size(), 1u);
    EXPECT_EQ(ui_shown()[0].template_id, MSG_ALERT_DIALOG);
    wnd_registry_free();
}

TEST_F(MainWndTest, ActivationOfAPlayerWithoutHostTakesTheFocus) {
    HWND other = CreateWindow("LMWMainClass", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0, nullptr);
    SetFocus(other);
    // The focus must really be elsewhere first, or the checks below would hold even if activation
    // did nothing.
    ASSERT_NE(GetFocus(), w);
    EXPECT_EQ(SendMessage(w, WM_ACTIVATE, WA_INACTIVE, 0), 0);
    EXPECT_NE(GetFocus(), w);
    EXPECT_EQ(SendMessage(w, WM_ACTIVATE, WA_ACTIVE, 0), 0);
    EXPECT_EQ(GetFocus(), w);
}

// Menu commands that are system-menu ids follow the system-command rules;
// the minimise command is remembered until the next maximise or restore.
// Child palettes record what they are told, in order.
std::vector<std::pair<UINT, WPARAM>> g_child_told;
// Logs before answering, so the list shows both the offer and the WM_NCACTIVATE that follows it,
// each with the state in wParam.
LRESULT child_palette_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 100 || m == WM_NCACTIVATE) g_child_told.emplace_back(m, wp);
    if (m == WM_USER + 100) return 1;   // keeps the focus where it is
    return DefWindowProc(h, m, wp, lp);
}

TEST_F(MainWndTest, ActivationStateIsOfferedToThePalettes) {
    WNDCLASS wc;
    wc.lpfnWndProc = child_palette_proc;
    wc.lpszClassName = "NcChild";
    RegisterClass(&wc);
    // Without a floating palette, the active child palette hears of each
    // change once.
    HWND child = CreateWindow("NcChild", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, w, 0, 0, nullptr);
    wnd_activate_child(child, 1);
    g_child_told.clear();
    // The states sent are 1, 0, 0, 1. The second 0 changes nothing and must tell the child
    // nothing, so three changes give six entries: for each, the WM_USER + 100 offer and then
    // WM_NCACTIVATE with the same state.
    SendMessage(w, WM_NCACTIVATE, 1, 0);
    SendMessage(w, WM_NCACTIVATE, 0, 0);
    SendMessage(w, WM_NCACTIVATE, 0, 0);
    SendMessage(w, WM_NCACTIVATE, 1, 0);
    std::vector<std::pair<UINT, WPARAM>> want = {{WM_USER + 100, 1}, {WM_NCACTIVATE, 1}, {WM_USER + 100, 0},
                                                 {WM_NCACTIVATE, 0}, {WM_USER + 100, 1}, {WM_NCACTIVATE, 1}};
    EXPECT_EQ(g_child_told, want);
    // A floating palette the main window owns takes the state first: its
    // "Active" mark follows the main window's, and the child is not told.
    HWND pal = CreateWindowEx(0, "NcChild", "Find", WS_POPUP | WS_VISIBLE, 10, 10, 80, 60, w, 0, 0, nullptr);
    wdd_mark(pal);
    // The palette shares the child's class and window procedure, so a message to either window
    // would be logged here. An empty list at the end therefore shows that the state reached the
    // palette through its property alone. The last state sent was 1, so the 0 below is a real
    // change.
    g_child_told.clear();
    SendMessage(w, WM_NCACTIVATE, 0, 0);
    EXPECT_EQ(GetProp(pal, "Active"), 0u);
    SendMessage(w, WM_NCACTIVATE, 1, 0);
    EXPECT_EQ(GetProp(pal, "Active"), 1u);
    EXPECT_TRUE(g_child_told.empty());
    // Takes the child out of the active place before it is destroyed, so no dead handle stays
    // behind there.
    wnd_activate_child(child, 0);
    DestroyWindow(pal);
    DestroyWindow(child);
}

TEST_F(MainWndTest, SystemMenuIdsThroughCommand) {
    // One message with the answer and window state expected right after it. The steps of a case
    // build on each other: minimise sets the remembered flag, the next restore or maximise uses it
    // up and brings the window back to normal size, and a further maximise is ignored. That is why
    // no step expects a zoomed window, not even after SC_MAXIMIZE.
    struct Step {
        UINT msg;
        WPARAM id;
        LRESULT answer;
        bool iconic, zoomed;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"maximise of a normal window without a minimise first is ignored",
         {{WM_COMMAND, SC_MAXIMIZE, 1, false, false}}},
        {"minimise, then restore from the menu",
         {{WM_COMMAND, SC_MINIMIZE, 0, true, false}, {WM_COMMAND, SC_RESTORE, 1, false, false}}},
        {"minimise, then maximise as a system command",
         {{WM_COMMAND, SC_MINIMIZE, 0, true, false}, {WM_SYSCOMMAND, SC_MAXIMIZE, 1, false, false}}},
        {"the flag is used up by one command",
         {{WM_COMMAND, SC_MINIMIZE, 0, true, false},
          {WM_COMMAND, SC_RESTORE, 1, false, false},
          {WM_COMMAND, SC_MAXIMIZE, 1, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets only the shown state. The remembered minimise needs no reset, because each case
        // that minimises also ends it with a restore or maximise.
        ShowWindow(w, SW_SHOWNORMAL);
        for (const Step& s : c.steps) {
            EXPECT_EQ(SendMessage(w, s.msg, s.id, 0), s.answer);
            EXPECT_EQ(IsIconic(w) != 0, s.iconic);
            EXPECT_EQ(IsZoomed(w) != 0, s.zoomed);
        }
    }
}

TEST_F(MainWndTest, CommandsOfControlsAndOtherIdsGoToTheDefault) {
    HWND other = CreateWindow("LMWMainClass", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    // A handle in lParam marks the command as coming from a control. The next one has no control,
    // but its id 30001 lies below 0xF000, where the system-menu ids begin, so neither may minimise
    // or close the window.
    EXPECT_EQ(SendMessage(w, WM_COMMAND, MAKEWPARAM(7, 0), static_cast<LPARAM>(other)), 0);
    EXPECT_EQ(SendMessage(w, WM_COMMAND, 30001, 0), 0);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_TRUE(IsWindow(w));
}

NONCLIENTMETRICS metrics() {
    NONCLIENTMETRICS m;
    EXPECT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    return m;
}

TEST_F(MainWndTest, OlderLookMetricsAppliedAndPutBack) {
    NONCLIENTMETRICS before = metrics();
    // If the system already had the older caption height, the later checks could not tell applied
    // from untouched.
    ASSERT_NE(before.iCaptionHeight, WNDPT_WIN31_CAPTION);
    WndptSettings s;
    s.win31_metrics = 1;
    wndpt_set_settings(s);
    wndpt_apply_win31_metrics();
    EXPECT_EQ(wndpt_win31_metrics_on(), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), WNDPT_WIN31_CAPTION);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), WNDPT_WIN31_MENU);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), WNDPT_WIN31_BORDER);

    // The user changes the caption height meanwhile: that value stays.
    NONCLIENTMETRICS user = metrics();
    // The struct was read with the older look in force, so writing it back changes the caption
    // alone; menu and border keep the older values and can still be recognised as the look's own.
    user.iCaptionHeight = 25;
    ASSERT_TRUE(SystemParametersInfo(SPI_SETNONCLIENTMETRICS, sizeof user, &user, 0));

    // A piece that does not ask for the older look puts the rest back.
    wndpt_set_settings(WndptSettings{});
    // The same call that applies the look also undoes it when the settings no longer ask for it. A
    // metric goes back only if it still has the value the look gave it: the caption is now 25 and
    // stays, while menu and border return to their earlier values.
    wndpt_apply_win31_metrics();
    EXPECT_EQ(wndpt_win31_metrics_on(), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 25);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), before.iMenuHeight);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), before.iBorderWidth);

    // Restoring again does nothing without the look in force.
    ASSERT_TRUE(SystemParametersInfo(SPI_SETNONCLIENTMETRICS, sizeof before, &before, 0));
    wndpt_restore_metrics();
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), before.iCaptionHeight);
}

TEST_F(MainWndTest, ShutDownPutsTheOlderLookBack) {
    const NONCLIENTMETRICS before = metrics();
    WndptSettings s;
    s.win31_metrics = 1;
    wndpt_set_settings(s);
    wndpt_apply_win31_metrics();
    wndpt_apply_win31_metrics();   // a second piece asking keeps the first snapshot
    ASSERT_EQ(GetSystemMetrics(SM_CYCAPTION), WNDPT_WIN31_CAPTION);
    // Freeing must restore from the snapshot of the first call. One taken by the second call would
    // hold the older look itself, and these metrics would stay changed after shut-down.
    wndpt_free();
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), before.iCaptionHeight);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), before.iMenuHeight);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), before.iBorderWidth);
}

TEST_F(MainWndTest, TaskBarMaximise) {
    // Maximising needs all three: a title bar, a work area shorter than the screen, and a window
    // bottom below the work area. A bottom of 460 passes 440 and counts; a bottom of exactly 440
    // still fits.
    struct Case {
        const char* name;
        int work_bottom;    // 480: no task bar
        int window_cy;
        int title_bar;
        bool maximised;
    } cases[] = {
        {"a task bar covering the window's bottom", 440, 460, 1, true},
        {"the window fits above the task bar", 440, 440, 1, false},
        {"no task bar", 480, 479, 1, false},
        {"no title bar", 440, 460, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WndptSettings s;
        s.title_bar = c.title_bar;
        wndpt_set_settings(s);
        RECT work{0, 0, 640, c.work_bottom};
        ASSERT_TRUE(SystemParametersInfo(SPI_SETWORKAREA, 0, &work, 0));
        // The window starts at 0, so its height is also its bottom edge, the number compared with
        // the work area.
        SetWindowPos(w, 0, 0, 0, 600, c.window_cy, SWP_NOZORDER | SWP_NOACTIVATE);
        wndpt_maximise_for_task_bar(w);
        EXPECT_EQ(IsZoomed(w) != 0, c.maximised);
        // The maximise box is present only while this maximise lasts, and restoring takes it away
        // again.
        EXPECT_EQ((GetWindowLong(w, GWL_STYLE) & WS_MAXIMIZEBOX) != 0, c.maximised);
        EXPECT_EQ(wndpt_maximised_for_task_bar() != 0, c.maximised);
        if (c.maximised) {
            MINMAXINFO mm{};
            wndpt_minmax_info(&mm);
            // The maximised window starts one frame height above the screen, which hides its top
            // frame.
            EXPECT_EQ(mm.ptMaxPosition.y, -GetSystemMetrics(SM_CYFRAME));
            // Also leaves the window normal for the following cases, which expect it not to be
            // zoomed.
            wndpt_restore_from_task_bar(w);
            EXPECT_FALSE(IsZoomed(w));
            EXPECT_EQ(GetWindowLong(w, GWL_STYLE) & WS_MAXIMIZEBOX, 0);
            EXPECT_EQ(wndpt_maximised_for_task_bar(), 0);
        }
    }
}

}  // namespace
}  // namespace at

namespace at {
namespace {

class WindowHelpersTest : public MainWndTest {};

// The window helpers on the captioned 300 x 200 main window at (100, 50).
TEST_F(WindowHelpersTest, PositionsSizesAndReach) {
    RECT m;
    wnd_get_frame_margins(w, &m);
    POINT at;
    wnd_get_pos(w, &at);
    EXPECT_EQ(at.x, 100);
    EXPECT_EQ(at.y, 50);
    const SIZE client = wnd_get_client_size(w);
    EXPECT_EQ(client.cx, 300 - m.left - m.right);
    EXPECT_EQ(client.cy, 200 - m.top - m.bottom);
    RECT main_client;
    wnd_get_main_client_rect(&main_client);
    EXPECT_EQ(main_client, (RECT{0, 0, client.cx, client.cy}));
    // Kept near the client area on the screen: its top between the client
    // top and bottom less 6, at least 6 pixels each side of its edges.
    const int left = 100 + m.left, top = 50 + m.top, right = left + client.cx, bottom = top + client.cy;
    // The rectangle is moved but never resized; each one stays 50 x 30. In the fourth case the
    // right edge is at left - 30 and must reach left + 6, so both sides move by 36 and the left
    // edge goes from left - 80 to left - 44.
    struct Case {
        RECT in, out;
    } cases[] = {
        {{left + 10, top + 10, left + 60, top + 40}, {left + 10, top + 10, left + 60, top + 40}},
        {{left + 10, top - 30, left + 60, top}, {left + 10, top, left + 60, top + 30}},
        {{left + 10, bottom, left + 60, bottom + 30}, {left + 10, bottom - 6, left + 60, bottom + 24}},
        {{left - 80, top + 10, left - 30, top + 40}, {left - 44, top + 10, left + 6, top + 40}},
        {{right + 20, top + 10, right + 70, top + 40}, {right - 6, top + 10, right + 44, top + 40}},
    };
    for (const Case& c : cases) {
        RECT r = c.in;
        wnd_keep_near_main(&r, 0);
        EXPECT_EQ(r, c.out) << c.in.left << "," << c.in.top;
    }
}

TEST_F(WindowHelpersTest, TitleBarHiddenAndShownKeepsTheBottom) {
    RECT before;
    GetWindowRect(w, &before);
    // Only the top edge moves, by the caption height less one border line, so the client area
    // keeps its place on the screen.
    const int step = GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYBORDER);
    wndpt_set_title_bar(w, 0);
    RECT hidden;
    GetWindowRect(w, &hidden);
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the WS_DLGFRAME bit alone tells whether
    // the title bar is there.
    EXPECT_FALSE(GetWindowLong(w, GWL_STYLE) & static_cast<LONG>(WS_DLGFRAME));
    EXPECT_EQ(hidden.top, before.top + step);
    EXPECT_EQ(hidden.bottom, before.bottom);
    wndpt_set_title_bar(w, 1);
    RECT shown;
    GetWindowRect(w, &shown);
    EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & static_cast<LONG>(WS_DLGFRAME));
    EXPECT_EQ(shown, before);
}

TEST_F(WindowHelpersTest, CentringOnlyWhenAskedAndCaptionOffScreen) {
    use_settings(3);
    wndpt_center_if_asked(w);
    POINT at;
    wnd_get_pos(w, &at);
    EXPECT_EQ(at.x, 100);
    WndptSettings s;
    s.center = 1;
    wndpt_set_settings(s);
    wndpt_center_if_asked(w);
    wnd_get_pos(w, &at);
    // On the 640 x 480 screen this puts the window at 170, 140.
    EXPECT_EQ(at.x, (GetSystemMetrics(SM_CXSCREEN) - 300) / 2);
    EXPECT_EQ(at.y, (GetSystemMetrics(SM_CYSCREEN) - 200) / 2);
    EXPECT_EQ(wndpt_caption_off_screen(), 0);
    use_settings(1);   // the screen's size: fills it
    // With the top at -5 the caption lies partly above the screen, which is enough for the answer
    // 1. Moved down by a caption and a menu height, it is fully visible again.
    wnd_move(w, 0, -5);
    EXPECT_EQ(wndpt_caption_off_screen(), 1);
    wnd_move(w, 0, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(wndpt_caption_off_screen(), 0);
}

TEST_F(WindowHelpersTest, EnableFollowingSparesOne) {
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Follower";
    RegisterClass(&wc);
    HWND a = CreateWindowEx(0, "Follower", "a", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0, nullptr);
    HWND b = CreateWindowEx(0, "Follower", "b", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0, nullptr);
    // The call works on windows below the given one in the Z order, so w has to be on top for both
    // others to follow it. The spared window b and w itself stay enabled.
    BringWindowToTop(w);
    wnd_enable_following(w, b, 0);
    EXPECT_FALSE(IsWindowEnabled(a));
    EXPECT_TRUE(IsWindowEnabled(b));
    EXPECT_TRUE(IsWindowEnabled(w));
    // Passing 0 spares no window, so this undoes the disabling.
    wnd_enable_following(w, 0, 1);
    EXPECT_TRUE(IsWindowEnabled(a));
}

}  // namespace
}  // namespace at
