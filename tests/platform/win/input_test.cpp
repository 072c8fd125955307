// Input routing: mouse messages to the capture or the window under the
// pointer, click activation, WM_SETCURSOR, double clicks, keys with their
// lParam bits, the wheel, the backend's quit, and character translation.
#include "winfix.h"

namespace wt {
namespace {

// Feeds made-up mouse, key and quit events to the test backend and checks which window message
// each becomes and which window receives it. An event is turned into messages when the queue is
// pumped, so a test pushes events and then calls input(). That helper dispatches everything except
// mouse, key and WM_SYSCOMMAND messages, which it returns undispatched. Many tests call it once
// beforehand to drain what making the windows left behind. Where the window's own reaction
// matters, the test passes the returned message to DispatchMessage itself.
class InputTest : public WinTest {
protected:
    // Takes screen coordinates. Button 0 is the left one, 1 the right and 2 the middle, as the
    // button tests below show.
    static void mouse(InputKind k, int x, int y, int button = 0, uint32_t mods = 0) {
        InputEvent e;
        e.kind = k;
        e.x = x;
        e.y = y;
        e.button = button;
        e.mods = mods;
        hb().push_input(e);
    }
    // The default scan code 0x1E reappears in bits 16 to 23 of the message's lParam.
    static void key(InputKind k, int vk, uint32_t mods = 0, uint32_t scan = 0x1E) {
        InputEvent e;
        e.kind = k;
        e.vk = vk;
        e.mods = mods;
        e.scancode = scan;
        hb().push_input(e);
    }
    // Input messages only (mouse and keys), taken from the queue.
    static std::vector<MSG> input() {
        // Pumps until the queue is empty. Peeking also runs the hit test, click activation and
        // cursor handling, so those effects are in place by the time this returns, even though the
        // returned messages have not been dispatched.
        std::vector<MSG> out;
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
                (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK) || m.message == WM_SYSCOMMAND)
                out.push_back(m);
            else
                DispatchMessage(&m);
        }
        return out;
    }
};

// The point is in screen coordinates; client is the same point as the target window should see it.
// The target is an index into the array of handles built by the test.
struct RouteCase {
    const char* name;
    int x, y;
    int target;   // 0 none, 1 parent, 2 child, 3 other
    POINT client;
};

TEST_F(InputTest, MouseGoesToTheDeepestEnabledVisibleWindow) {
    // The parent starts at 100,100 and its child at 10,10 inside it, so the child's corner is at
    // 110,110 on the screen and the point 115,120 must arrive as 5,10.
    HWND p = top(100, 100, 200, 200, WS_POPUP | WS_VISIBLE);
    HWND c = child(p, 1, 10, 10, 50, 50);
    // The hidden child covers the screen from 200,200, so the point 205,205 falls through to the
    // parent as 105,105. The disabled child lets 205,115 through in the same way.
    HWND off = child(p, 2, 100, 100, 50, 50);
    ShowWindow(off, SW_HIDE);
    HWND dis = child(p, 3, 100, 10, 50, 50);
    EnableWindow(dis, FALSE);
    HWND disabled_top = top(400, 100, 50, 50);
    // This child is enabled itself, but its disabled top-level window keeps the mouse from it, so
    // the expected result is no message.
    child(disabled_top, 1, 0, 0, 50, 50);
    EnableWindow(disabled_top, FALSE);
    HWND targets[] = {0, p, c, dis};
    const RouteCase cases[] = {
        {"child", 115, 120, 2, {5, 10}},
        {"parent", 190, 170, 1, {90, 70}},
        {"hidden child", 205, 205, 1, {105, 105}},
        {"disabled child", 205, 115, 1, {105, 15}},
        {"desktop", 50, 50, 0, {}},
        {"child of a disabled top-level", 410, 110, 0, {}},
    };
    for (const RouteCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        mouse(InputKind::MouseMove, rc.x, rc.y);
        auto got = input();
        if (!rc.target) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
        EXPECT_EQ(got[0].hwnd, targets[rc.target]);
        EXPECT_EQ(got[0].lParam, MAKELPARAM(rc.client.x, rc.client.y));
        EXPECT_EQ(got[0].pt, (POINT{rc.x, rc.y}));
    }
    // The last case sent no message to any window, yet the cursor position still follows its
    // point.
    POINT cur;
    GetCursorPos(&cur);
    EXPECT_EQ(cur, (POINT{410, 110}));
}

TEST_F(InputTest, TransparentHitTestLetsThePointThrough) {
    HWND p = top(0, 0, 200, 200);
    HWND group = child(p, 1, 0, 0, 150, 150);    // created first: on top
    HWND button = child(p, 2, 10, 10, 50, 50);
    // Answers the hit test for the group alone. An empty optional leaves the message to its usual
    // handling.
    hook() = [group](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == group && m == WM_NCHITTEST) return HTTRANSPARENT;
        return std::nullopt;
    };
    input();
    // The point 20,20 lies in both the group and the button, while 100,100 lies in the group but
    // outside the button, which ends at 60.
    mouse(InputKind::MouseDown, 20, 20);
    mouse(InputKind::MouseDown, 100, 100);
    auto got = input();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, button) << "the sibling beneath takes the click";
    EXPECT_EQ(got[1].hwnd, p) << "with no sibling beneath, the parent does";
}

TEST_F(InputTest, CaptureTakesEveryMouseMessage) {
    HWND a = top(0, 0, 100, 100);
    HWND b = top(200, 0, 100, 100);
    SetCapture(a);
    // Both points lie over the second window, outside the one that holds the capture. Its client
    // area starts at 0,0, so the expected coordinates equal the screen ones and run past its width
    // of 100.
    mouse(InputKind::MouseDown, 250, 50);
    mouse(InputKind::MouseUp, 260, 60);
    auto got = input();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, a);
    EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(got[0].lParam, MAKELPARAM(250, 50));
    EXPECT_EQ(got[0].wParam, MK_LBUTTON);
    EXPECT_EQ(got[1].message, WM_LBUTTONUP);
    // wParam gives the buttons down after the event, so the release carries no MK_LBUTTON.
    EXPECT_EQ(got[1].wParam, 0u);
    EXPECT_EQ(GetActiveWindow(), b) << "a captured click does not activate";
}

TEST_F(InputTest, SetCursorComesBeforeTheMouseMessage) {
    HWND w = top(0, 0, 100, 100);
    HWND c = child(w, 1, 10, 10, 20, 20);
    input();
    log().clear();
    mouse(InputKind::MouseMove, 15, 15);
    auto got = input();
    ASSERT_EQ(got.size(), 1u);
    // input() handed the move back without dispatching it, so it has to be sent on here for
    // WM_MOUSEMOVE to reach the log.
    DispatchMessage(&got[0]);
    auto s = seq({WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE});
    std::vector<std::pair<HWND, UINT>> want = {{c, WM_NCHITTEST}, {c, WM_SETCURSOR}, {w, WM_SETCURSOR},
                                               {c, WM_MOUSEMOVE}};
    EXPECT_EQ(s, want) << "a child's WM_SETCURSOR asks its parent first";
    for (const Rec& r : log()) {
        if (r.msg == WM_SETCURSOR && r.hwnd == c) {
            EXPECT_EQ(static_cast<HWND>(r.wp), c);
            // The low word is the hit-test result and the high word the mouse message that caused
            // the question.
            EXPECT_EQ(r.lp, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        }
    }
}

TEST_F(InputTest, ClassCursorIsShownInTheClientArea) {
    WNDCLASS wc;
    wc.lpfnWndProc = rec_proc;
    wc.hCursor = IDC_HAND;
    wc.lpszClassName = "Hand";
    RegisterClass(&wc);
    top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE, "Hand");
    // The test never sets a cursor itself: a move over the window, once pumped, must be enough to
    // bring the class's cursor to the backend.
    mouse(InputKind::MouseMove, 50, 50);
    input();
    EXPECT_EQ(hb().cursor_id(), IDC_HAND);
}

TEST_F(InputTest, ClickActivatesAnInactiveWindow) {
    HWND a = top(0, 0, 100, 100);
    HWND b = top(200, 0, 100, 100);
    ASSERT_EQ(GetActiveWindow(), b);
    log().clear();
    mouse(InputKind::MouseDown, 50, 50);
    auto got = input();
    EXPECT_EQ(GetActiveWindow(), a);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
    auto s = seq({WM_MOUSEACTIVATE, WM_ACTIVATE});
    // At least three entries are expected: the question to the clicked window, then WM_ACTIVATE
    // for the window losing activation and for the one gaining it.
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0], (std::pair<HWND, UINT>{a, WM_MOUSEACTIVATE}));
    for (const Rec& r : log()) {
        if (r.msg == WM_ACTIVATE && r.hwnd == a) {
            EXPECT_EQ(LOWORD(r.wp), WA_CLICKACTIVE);
        }
    }
    // A window that eats the activating click gets no button message.
    hook() = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_MOUSEACTIVATE) return MA_ACTIVATEANDEAT;
        return std::nullopt;
    };
    // The first click took activation from this window, so it is inactive again and is asked once
    // more. It becomes active even though its click is swallowed.
    mouse(InputKind::MouseDown, 250, 50);
    EXPECT_TRUE(input().empty());
    EXPECT_EQ(GetActiveWindow(), b);
}

// Describes the second click by its delay and sideways distance from the first, and gives the
// messages expected for the second and third clicks.
struct ClickCase {
    const char* name;
    uint32_t gap_ms;
    int dx;
    const char* cls;
    UINT second;
    UINT third;   // a click 10 ms after the second one, at its place
};

// The time limit is inclusive: 500 ms still pairs and 501 does not. A shift of 1 pixel is accepted
// and one of 3 is not. A second click that fails to pair becomes the first of a new pair, so the
// third, 10 ms later, is the double click. After a successful pair the third is a plain press.
TEST_F(InputTest, DoubleClicks) {
    const ClickCase cases[] = {
        // After a double click the next click starts afresh.
        {"quick", 100, 0, "RecDbl", WM_LBUTTONDBLCLK, WM_LBUTTONDOWN},
        {"at the limit", 500, 1, "RecDbl", WM_LBUTTONDBLCLK, WM_LBUTTONDOWN},
        {"too slow", 501, 0, "RecDbl", WM_LBUTTONDOWN, WM_LBUTTONDBLCLK},
        {"too far", 100, 3, "RecDbl", WM_LBUTTONDOWN, WM_LBUTTONDBLCLK},
        {"class without CS_DBLCLKS", 100, 0, "Rec", WM_LBUTTONDOWN, WM_LBUTTONDOWN},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE, c.cls);
        input();
        mouse(InputKind::MouseDown, 50, 50);
        mouse(InputKind::MouseUp, 50, 50);
        // The first click must be pumped before the clock moves, so that it is handled at the
        // earlier time and the gap is the one the case names.
        input();
        clock_advance(c.gap_ms);
        mouse(InputKind::MouseDown, 50 + c.dx, 50);
        mouse(InputKind::MouseUp, 50 + c.dx, 50);
        auto got = input();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].message, c.second);
        clock_advance(10);
        mouse(InputKind::MouseDown, 50 + c.dx, 50);
        got = input();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message, c.third);
        mouse(InputKind::MouseUp, 50, 50);
        input();
        // A pause well over the 500 ms limit keeps the last click of this case from pairing with
        // the first click of the next.
        clock_advance(1000);
        DestroyWindow(w);
    }
}

TEST_F(InputTest, RightAndMiddleButtonsAndNonClientClicks) {
    HWND w = top(0, 0, 200, 100, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
    input();
    mouse(InputKind::MouseDown, 50, 50, 1, MOD_SHIFT_DOWN);
    // The middle button is released without having been pressed, and the release is still
    // delivered.
    mouse(InputKind::MouseUp, 50, 50, 2);
    mouse(InputKind::MouseDown, 50, 10);   // on the caption
    auto got = input();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_RBUTTONDOWN);
    EXPECT_EQ(got[0].wParam, MK_RBUTTON | MK_SHIFT);
    EXPECT_EQ(got[1].message, WM_MBUTTONUP);
    EXPECT_EQ(got[2].message, WM_NCLBUTTONDOWN);
    // For a non-client click wParam is the hit-test code, not the button and key flags of the
    // client messages above.
    EXPECT_EQ(got[2].wParam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_EQ(got[2].lParam, MAKELPARAM(50, 10)) << "screen coordinates";
    EXPECT_EQ(got[2].hwnd, w);
}

TEST_F(InputTest, KeysGoToFocusElseActiveWithTheirBits) {
    HWND w = top();
    HWND c = child(w, 1, 0, 0, 10, 10);
    input();
    SetFocus(c);
    key(InputKind::KeyDown, 'A', 0, 0x1E);
    // A second press with no release between counts as a repeat.
    key(InputKind::KeyDown, 'A', 0, 0x1E);   // auto-repeat
    key(InputKind::KeyUp, 'A', 0, 0x1E);
    auto got = input();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].hwnd, c);
    EXPECT_EQ(got[0].message, WM_KEYDOWN);
    // The value is a repeat count of 1 in the low word and scan code 0x1E in bits 16 to 23. The
    // repeat adds bit 30, giving 0x401E0001, and the release has bits 30 and 31, giving
    // 0xC01E0001.
    EXPECT_EQ(static_cast<uint32_t>(got[0].lParam), 0x001E0001u);
    EXPECT_EQ(static_cast<uint32_t>(got[1].lParam), 0x401E0001u) << "previous-state bit on the repeat";
    EXPECT_EQ(got[2].message, WM_KEYUP);
    EXPECT_EQ(static_cast<uint32_t>(got[2].lParam), 0xC01E0001u);
    // No window has the focus now, but the top-level window is still active and takes the keys.
    SetFocus(0);
    key(InputKind::KeyDown, VK_MENU, MOD_ALT_DOWN);
    key(InputKind::KeyDown, 'X', MOD_ALT_DOWN);
    // F10 is a system key even without Alt, so it too arrives as WM_SYSKEYDOWN.
    key(InputKind::KeyDown, VK_F10);
    got = input();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].hwnd, w) << "no focus: the active window";
    EXPECT_EQ(got[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(got[1].message, WM_SYSKEYDOWN);
    EXPECT_NE(got[1].lParam & (1 << 29), 0) << "context bit with Alt";
    EXPECT_EQ(got[2].message, WM_SYSKEYDOWN);
}

TEST_F(InputTest, DisabledWindowsGetNoKeys) {
    HWND w = top();
    HWND c = child(w, 1, 0, 0, 10, 10);
    SetFocus(c);
    input();
    // The child itself stays enabled. Disabling the window above it is enough to stop its keys.
    EnableWindow(w, FALSE);   // as under a modal dialog
    key(InputKind::KeyDown, 'A');
    EXPECT_TRUE(input().empty());
    EnableWindow(w, TRUE);
    // The focus is set again so that this half does not depend on what disabling the parent did to
    // it.
    SetFocus(c);
    key(InputKind::KeyDown, 'B');
    EXPECT_EQ(input().size(), 1u);
}

TEST_F(InputTest, KeyStateFollowsInput) {
    HWND w = top();
    SetFocus(w);
    input();
    key(InputKind::KeyDown, VK_SHIFT, MOD_SHIFT_DOWN);
    // The key state is read after pumping, because it follows the input messages taken from the
    // queue. A key that is down sets the top bit, which makes the returned value negative.
    input();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    key(InputKind::KeyUp, VK_SHIFT);
    input();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // No event for the Ctrl key is pushed here. Its state must come from the modifier bits carried
    // by the Q event, as must the Caps Lock toggle in the low bit.
    key(InputKind::KeyDown, 'Q', MOD_CTRL_DOWN | MOD_CAPS_ON);
    input();
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_LT(GetKeyState('Q'), 0);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    mouse(InputKind::MouseDown, 5, 5);
    input();
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
}

TEST_F(InputTest, WheelGoesToTheFocus) {
    HWND w = top();
    HWND c = child(w, 1, 0, 0, 10, 10);
    SetFocus(c);
    input();
    InputEvent e;
    e.kind = InputKind::MouseWheel;
    // The pointer is far outside the child, which is 10 by 10, so delivery to it shows that the
    // focus decides and not the position.
    e.x = 300;
    e.y = 300;
    e.wheel = -120;
    hb().push_input(e);
    auto got = input();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, c);
    EXPECT_EQ(got[0].message, WM_MOUSEWHEEL);
    // The distance is the high word of wParam read as a signed value; read unsigned, -120 would
    // come out as 65416.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[0].wParam), -120);
    log().clear();
    DispatchMessage(&got[0]);
    EXPECT_EQ(count(w, WM_MOUSEWHEEL), 1) << "unhandled wheel goes up to the parent";
}

TEST_F(InputTest, BackendQuitAsksTopLevelWindowsToClose) {
    HWND a = top(), b = top();
    input();
    InputEvent q;
    q.kind = InputKind::Quit;
    hb().push_input(q);
    auto got = input();
    // Two top-level windows are visible, but just the active one is asked to close.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, b);
    EXPECT_EQ(got[0].message, WM_SYSCOMMAND);
    EXPECT_EQ(got[0].wParam, SC_CLOSE);
    // A dialog up over b (owned by it) is not what the user closed: b is.
    HWND dialog = CreateWindowEx(0, "Rec", "dialog", WS_POPUP | WS_VISIBLE, 20, 20, 50, 50, b, 0, 0, nullptr);
    // The owner is disabled, as it would be under a modal dialog, and must still be the one that
    // is asked.
    EnableWindow(b, FALSE);
    SetActiveWindow(dialog);
    hb().push_input(q);
    got = input();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, b) << "the window behind the dialog is asked to close";
    EXPECT_EQ(got[0].wParam, SC_CLOSE);
    EnableWindow(b, TRUE);
    // The dialog is removed and its owner enabled again, leaving two visible top-level windows for
    // the count of 2 below.
    DestroyWindow(dialog);
    SetActiveWindow(0);
    hb().push_input(q);
    got = input();
    EXPECT_EQ(got.size(), 2u) << "with none active, every visible top-level window";
    // The close requests have so far only been queued. Dispatching them is what destroys the
    // windows.
    DispatchMessage(&got[0]);
    DispatchMessage(&got[1]);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(IsWindow(b));
}

// One row of the keyboard table: a virtual key, the modifiers held with it, and the character
// expected.
struct CharCase {
    int vk;
    uint32_t mods;
    int ch;   // -1: no character
};

TEST_F(InputTest, TranslateMessageUsLayout) {
    HWND w = top();
    SetFocus(w);
    input();
    // Shift and Caps Lock cancel out for letters, and Caps Lock leaves digits alone. Ctrl with a
    // letter gives its place in the alphabet, so Ctrl+C is 3, while Ctrl and Alt together give
    // nothing.
    const CharCase cases[] = {
        {'A', 0, 'a'},
        {'A', MOD_SHIFT_DOWN, 'A'},
        {'A', MOD_CAPS_ON, 'A'},
        {'A', MOD_CAPS_ON | MOD_SHIFT_DOWN, 'a'},
        {'1', 0, '1'},
        {'1', MOD_SHIFT_DOWN, '!'},
        {'0', MOD_SHIFT_DOWN, ')'},
        {'2', MOD_CAPS_ON, '2'},
        {VK_OEM_1, 0, ';'},
        {VK_OEM_1, MOD_SHIFT_DOWN, ':'},
        {VK_OEM_7, MOD_SHIFT_DOWN, '"'},
        {VK_OEM_2, MOD_SHIFT_DOWN, '?'},
        {VK_OEM_3, MOD_SHIFT_DOWN, '~'},
        {VK_OEM_MINUS, MOD_SHIFT_DOWN, '_'},
        {VK_SPACE, 0, ' '},
        {VK_RETURN, 0, 13},
        {VK_BACK, 0, 8},
        {VK_TAB, 0, 9},
        {VK_ESCAPE, 0, 27},
        {VK_NUMPAD0 + 7, 0, '7'},
        {VK_MULTIPLY, 0, '*'},
        {'C', MOD_CTRL_DOWN, 3},
        {VK_F1, 0, -1},
        {VK_LEFT, 0, -1},
        {'A', MOD_CTRL_DOWN | MOD_ALT_DOWN, -1},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "vk " << c.vk << " mods " << c.mods);
        key(InputKind::KeyDown, c.vk, c.mods);
        MSG m;
        // The key message is taken by its range and not through input(), which would go on to
        // empty the queue before the character could be looked for.
        ASSERT_TRUE(PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
        // The result is TRUE for any key message, even one such as F1 that produces no character,
        // so the queue has to be checked separately.
        EXPECT_TRUE(TranslateMessage(&m));
        MSG ch;
        BOOL got = PeekMessage(&ch, 0, WM_CHAR, WM_SYSCHAR, PM_REMOVE);
        if (c.ch < 0) {
            EXPECT_FALSE(got);
        } else {
            ASSERT_TRUE(got);
            EXPECT_EQ(ch.wParam, static_cast<WPARAM>(c.ch));
            EXPECT_EQ(ch.message, (c.mods & MOD_ALT_DOWN) ? WM_SYSCHAR : WM_CHAR);
        }
        // Releasing the key keeps the next row from looking like an auto-repeat when it uses the
        // same key.
        key(InputKind::KeyUp, c.vk, c.mods);
        input();
    }
    key(InputKind::KeyDown, 'K', MOD_ALT_DOWN);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    ASSERT_EQ(m.message, WM_SYSKEYDOWN);
    TranslateMessage(&m);
    // With Alt down the character comes as WM_SYSCHAR, and without Shift it is the lower-case
    // letter.
    ASSERT_TRUE(PeekMessage(&m, 0, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>('k'));
    MSG other;
    // A message that is not from the keyboard is refused with FALSE.
    other.message = WM_MOUSEMOVE;
    EXPECT_FALSE(TranslateMessage(&other));
}

}  // namespace
}  // namespace wt
