// Classes, creation and destruction, the window tree, window longs, text,
// properties and geometry.
#include <cstring>

#include "winfix.h"

namespace wt {
namespace {

// Drives the window calls directly and checks them in two ways: by the values they return and by
// the messages that the fixture's recording procedure logged on the way. Tests that need to step
// into a message, to refuse creation or answer a frame question, install a hook; the others let
// messages fall through to DefWindowProc. Where order matters, seq picks the relevant messages out
// of the log, so unrelated ones in between don't disturb a test. Several tests clear the log after
// creating their windows, so that only the call under test is counted.
class WindowTest : public WinTest {};

LRESULT plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

TEST_F(WindowTest, ClassNamesAreCaseInsensitiveAndUnique) {
    WNDCLASSEX wc;
    wc.lpfnWndProc = plain_proc;
    wc.lpszClassName = "MyClass";
    wc.cbClsExtra = 8;
    wc.cbWndExtra = 12;
    // A class background may be a system colour index plus one, which keeps 0 free to mean no
    // brush. COLOR_APPWORKSPACE is 12, hence the 13 expected below.
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.hCursor = IDC_ARROW;
    wc.lpszMenuName = MAKEINTATOM(7);
    ATOM a = RegisterClassEx(&wc);
    ASSERT_NE(a, 0);
    wc.lpszClassName = "MYCLASS";
    EXPECT_EQ(RegisterClassEx(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    WNDCLASS info;
    ASSERT_TRUE(GetClassInfo(0, "myclass", &info));
    EXPECT_EQ(info.lpfnWndProc, &plain_proc);
    EXPECT_EQ(info.cbWndExtra, 12);
    EXPECT_EQ(info.hbrBackground, static_cast<HBRUSH>(13));
    // MAKEINTATOM puts the number itself in the pointer, so it is compared as an integer; reading
    // it as a string would follow address 7.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info.lpszMenuName), 7u);
    EXPECT_STREQ(info.lpszClassName, "MyClass");
    // The class is named by its atom here, which has to find the same class as its name does.
    HWND w = CreateWindowEx(0, MAKEINTATOM(a), "x", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(GetClassLong(w, GCL_HBRBACKGROUND), 13u);
    EXPECT_EQ(SetClassLong(w, GCL_HCURSOR, IDC_WAIT), static_cast<DWORD>(IDC_ARROW));
    EXPECT_EQ(GetClassLong(w, GCL_HCURSOR), static_cast<DWORD>(IDC_WAIT));
    // Offsets of zero and up address the class extra bytes. A DWORD at 4 fills bytes 4 to 7 of the
    // 8 registered; at 5 it would need byte 8, one too many.
    EXPECT_EQ(SetClassLong(w, 4, 0x11223344), 0u);
    EXPECT_EQ(GetClassLong(w, 4), 0x11223344u);
    EXPECT_EQ(GetClassLong(w, 5), 0u) << "past the class extra bytes";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    char name[16];
    EXPECT_EQ(GetClassName(w, name, sizeof(name)), 7);
    EXPECT_STREQ(name, "MyClass");
    EXPECT_FALSE(UnregisterClass("myclass", 0)) << "a window still uses it";
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClass("myclass", 0));
    EXPECT_FALSE(GetClassInfo(0, "MyClass", &info));
    EXPECT_EQ(CreateWindowEx(0, "MyClass", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
}

TEST_F(WindowTest, CreationSendsItsMessagesWithTheCreateParams) {
    int param = 0;
    void* seen = nullptr;
    // This hook only observes: returning nullopt lets each message go on to DefWindowProc, so
    // creation runs as it would without it.
    hook() = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_CREATE) seen = reinterpret_cast<CREATESTRUCT*>(l)->lpCreateParams;
        return std::nullopt;
    };
    HWND w = CreateWindowEx(0, "Rec", "title", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 5, 6, 100, 80, 0, 0, 0,
                            &param);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(seen, &param);
    auto s = seq({WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW});
    // At least six, not exactly six, because the listed messages may come more than once; only the
    // first six have a fixed order here.
    ASSERT_GE(s.size(), 6u);
    EXPECT_EQ(s[0].second, WM_GETMINMAXINFO);
    EXPECT_EQ(s[1].second, WM_NCCREATE);
    EXPECT_EQ(s[2].second, WM_CREATE);
    EXPECT_EQ(s[3].second, WM_SIZE);
    EXPECT_EQ(s[4].second, WM_MOVE);
    EXPECT_EQ(s[5].second, WM_SHOWWINDOW);
    EXPECT_TRUE(IsWindowVisible(w));
    char t[32];
    EXPECT_EQ(GetWindowText(w, t, sizeof(t)), 5);
    EXPECT_STREQ(t, "title");
}

TEST_F(WindowTest, CreateReturningMinusOneFailsAndDestroys) {
    HWND seen = 0;
    hook() = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CREATE) {
            seen = h;
            return -1;
        }
        return std::nullopt;
    };
    // A failed creation returns 0, so the hook is the only way to learn the handle that existed
    // for a while.
    EXPECT_EQ(top(), 0u);
    ASSERT_NE(seen, 0u);
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(count(seen, WM_DESTROY), 1);
    EXPECT_EQ(count(seen, WM_NCDESTROY), 1);
    // Nothing may be sent to the window, or to any other recorded one, after its WM_NCDESTROY.
    EXPECT_EQ(log().back().msg, WM_NCDESTROY);
}

TEST_F(WindowTest, NcCreateFalseFailsWithoutWmCreate) {
    hook() = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Zero means FALSE for WM_NCCREATE and refuses the window, while WM_CREATE refuses with
        // -1. WM_NCDESTROY is still due once, so a procedure can release what it set up.
        if (m == WM_NCCREATE) return 0;
        return std::nullopt;
    };
    EXPECT_EQ(top(), 0u);
    EXPECT_TRUE(seq({WM_CREATE}).empty());
    EXPECT_EQ(seq({WM_NCDESTROY}).size(), 1u);
}

TEST_F(WindowTest, DestroyOrderParentFirstNcDestroyLast) {
    HWND p = top();
    HWND a = child(p, 1, 0, 0, 10, 10);
    HWND aa = child(a, 2, 0, 0, 5, 5);
    HWND b = child(p, 3, 20, 0, 10, 10);
    // With WS_POPUP the window passed in the parent position becomes the owner, so this one is not
    // among p's children and is destroyed as a separate tree.
    HWND owned = CreateWindowEx(0, "Rec", "", WS_POPUP, 0, 0, 5, 5, p, 0, 0, nullptr);
    log().clear();
    ASSERT_TRUE(DestroyWindow(p));
    auto s = seq({WM_DESTROY, WM_NCDESTROY});
    // The owned window goes first; then the parent's WM_DESTROY before its
    // children's, each child's WM_NCDESTROY after its own subtree, the
    // parent's WM_NCDESTROY last.  Children are walked in z-order, which is
    // creation order.
    std::vector<std::pair<HWND, UINT>> want = {
        {owned, WM_DESTROY}, {owned, WM_NCDESTROY}, {p, WM_DESTROY},     {a, WM_DESTROY},
        {aa, WM_DESTROY},    {aa, WM_NCDESTROY},    {a, WM_NCDESTROY},   {b, WM_DESTROY},
        {b, WM_NCDESTROY},   {p, WM_NCDESTROY}};
    EXPECT_EQ(s, want);
    for (HWND h : {p, a, aa, b, owned}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, WindowsAreStillWindowsDuringTheirDestroy) {
    HWND p = top();
    HWND c = child(p, 1, 0, 0, 10, 10);
    bool child_alive_in_parent_destroy = false;
    hook() = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // The child must still exist and still be linked to its parent here, since parents often
        // read their controls' state in WM_DESTROY.
        if (m == WM_DESTROY && h == p) child_alive_in_parent_destroy = IsWindow(c) && GetParent(c) == p;
        if (m == WM_DESTROY && h == c) DestroyWindow(c);   // re-entrant destroy is harmless
        return std::nullopt;
    };
    DestroyWindow(p);
    EXPECT_TRUE(child_alive_in_parent_destroy);
    // The nested DestroyWindow must not run the sequence a second time.
    EXPECT_EQ(count(c, WM_NCDESTROY), 1);
}

TEST_F(WindowTest, CloseGoesThroughDefWindowProcToDestroy) {
    HWND w = top();
    // With no hook set, DefWindowProc turns SC_CLOSE into WM_CLOSE, and its handling of WM_CLOSE
    // then destroys the window.
    SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(count(w, WM_CLOSE), 1);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, ChildWithoutParentIsRefused) {
    EXPECT_EQ(CreateWindowEx(0, "Rec", "", WS_CHILD, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
}

TEST_F(WindowTest, HandlesCarryTheSlot) {
    HWND w = top();
    // A handle holds the slot in its high 16 bits and a nonzero number in the low 16. With slot 1,
    // for example, the lowest possible handle is 0x00010001, so no handle equals 0.
    EXPECT_EQ(static_cast<int>(w >> 16), win_slot());
    EXPECT_GE(win_slot(), 1);
    EXPECT_NE(w & 0xFFFF, 0u);
}

TEST_F(WindowTest, TreeNavigation) {
    HWND p = top();
    HWND a = child(p, 10, 0, 0, 10, 10);
    HWND b = child(p, 11, 0, 0, 10, 10);
    HWND c = child(a, 12, 0, 0, 5, 5);
    // The owner asked for is c, two levels down. Ownership is raised to the top-level window above
    // it, so the checks below expect p.
    HWND owned = CreateWindowEx(0, "Rec", "pop", WS_POPUP, 0, 0, 5, 5, c, 0, 0, nullptr);
    EXPECT_EQ(GetParent(a), p);
    EXPECT_EQ(GetParent(owned), p) << "a popup's parent is its top-level owner";
    EXPECT_EQ(GetWindow(owned, GW_OWNER), p);
    EXPECT_EQ(GetWindow(p, GW_CHILD), a) << "children stack in creation order (the tab order)";
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), 0u);
    EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDLAST), b);
    EXPECT_TRUE(IsChild(p, c));
    EXPECT_FALSE(IsChild(c, p));
    // Owning a window does not make it a descendant: IsChild follows parent links only.
    EXPECT_FALSE(IsChild(p, owned));
    EXPECT_EQ(GetAncestor(c, GA_ROOT), p);
    EXPECT_EQ(GetAncestor(c, GA_PARENT), a);
    EXPECT_EQ(GetAncestor(p, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetAncestor(owned, GA_ROOTOWNER), p);
    EXPECT_EQ(GetDlgItem(p, 11), b);
    EXPECT_EQ(GetDlgCtrlID(c), 12);
    // A lambda that captures nothing converts to the plain callback type, so the vector travels
    // through the LPARAM. The expected order visits a, then a's child c, then b: each window
    // before its siblings, subtree included.
    std::vector<HWND> kids;
    EnumChildWindows(
        p, [](HWND h, LPARAM lp) { reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h); return TRUE; },
        reinterpret_cast<LPARAM>(&kids));
    EXPECT_EQ(kids, (std::vector<HWND>{a, c, b}));
    std::vector<HWND> tops;
    EnumWindows([](HWND h, LPARAM lp) { reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h); return TRUE; },
                reinterpret_cast<LPARAM>(&tops));
    // The two are p and its owned popup; child windows are not listed.
    EXPECT_EQ(tops.size(), 2u);
    // Class and title both match regardless of case: the class is registered as Rec and the
    // window's text is pop.
    EXPECT_EQ(FindWindow("rec", "POP"), owned);
    EXPECT_EQ(FindWindow(nullptr, "top"), p);
    // The search starts after a in the child order, so a itself is skipped although its class
    // matches too.
    EXPECT_EQ(FindWindowEx(p, a, "Rec", nullptr), b);
    EXPECT_EQ(FindWindow("NoSuchClass", nullptr), 0u);
    // Re-parenting moves the subtree.
    EXPECT_EQ(SetParent(c, b), a);
    EXPECT_EQ(GetParent(c), b);
    EXPECT_EQ(GetWindow(a, GW_CHILD), 0u);
    EXPECT_EQ(GetWindow(b, GW_CHILD), c);
    // Accepting this would close a loop in the tree, p above c and c above p, and a walk up the
    // parents would not end.
    EXPECT_EQ(SetParent(p, c), 0u) << "a window cannot move under its own descendant";
    // SetParent returns the previous parent, not the owner. For a top-level window that is the
    // desktop, and passing 0 below puts it back there.
    EXPECT_EQ(SetParent(owned, a), GetDesktopWindow());
    EXPECT_EQ(GetParent(owned), a) << "a popup made a child reports its new parent";
    EXPECT_EQ(SetParent(owned, 0), a);
    EXPECT_EQ(GetAncestor(owned, GA_PARENT), GetDesktopWindow());
}

TEST_F(WindowTest, WindowLongsAndExtraBytes) {
    // Twelve extra bytes hold three LONGs, at offsets 0, 4 and 8.
    register_class("Extra", 0, 12);
    HWND w = top(0, 0, 10, 10, WS_POPUP, "Extra");
    ASSERT_NE(w, 0u);
    struct Case { int index; LONG value; };
    for (Case c : {Case{0, 0x01020304}, Case{4, -5}, Case{8, 77}}) {
        SetWindowLong(w, c.index, c.value);
        EXPECT_EQ(GetWindowLong(w, c.index), c.value);
    }
    EXPECT_EQ(GetWindowLong(w, 9), 0) << "9..12 reaches past 12 bytes";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    // Negative indexes name fixed fields such as the style; -100 is none of them, so nothing is
    // stored and 0 comes back.
    EXPECT_EQ(SetWindowLong(w, -100, 1), 0);
    int obj = 0;
    // On a 64-bit build a pointer takes 8 bytes, so at offset 4 it fills bytes 4 to 11 and
    // replaces both LONGs stored there. At offset 5 it would need byte 12 and is refused.
    SetWindowLongPtr(w, 4, reinterpret_cast<LONG_PTR>(&obj));
    EXPECT_EQ(GetWindowLongPtr(w, 4), reinterpret_cast<LONG_PTR>(&obj));
    EXPECT_EQ(GetWindowLongPtr(w, 5), 0);
    SetWindowLongPtr(w, GWLP_USERDATA, 1234);
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 1234);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)) & WS_POPUP, WS_POPUP);
}

LRESULT subclass_proc(HWND h, UINT m, WPARAM w, LPARAM l);
// The procedure that subclass_proc hands messages on to. It is a global because a window procedure
// has no parameter for such context.
WNDPROC g_prev = nullptr;
// Answers WM_USER itself and passes the rest on. It keeps working during teardown, because g_prev
// still names rec_proc after the test body has ended.
LRESULT subclass_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) return 99;
    return CallWindowProc(g_prev, h, m, w, l);
}

TEST_F(WindowTest, SubclassingThroughTheWindowProcedureLong) {
    HWND w = top();
    // Setting the procedure returns the old one. It must be stored before the window gets another
    // message, since subclass_proc calls through g_prev.
    g_prev = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass_proc)));
    EXPECT_EQ(g_prev, &rec_proc);
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 99);
    log().clear();
    SendMessage(w, WM_USER + 1, 0, 0);
    EXPECT_EQ(count(w, WM_USER + 1), 1) << "other messages reach the old procedure";
}

TEST_F(WindowTest, TextGoesThroughTheMessages) {
    HWND w = top();
    EXPECT_TRUE(SetWindowText(w, "Hello world"));
    EXPECT_EQ(count(w, WM_SETTEXT), 1);
    EXPECT_EQ(GetWindowTextLength(w), 11);
    char small[6];
    // The size counts the terminating null, so 6 bytes give 5 characters, and the return value
    // leaves the null out. With a size of 0, nothing is copied.
    EXPECT_EQ(GetWindowText(w, small, sizeof(small)), 5);
    EXPECT_STREQ(small, "Hello");
    EXPECT_EQ(GetWindowText(w, small, 0), 0);
}

TEST_F(WindowTest, PropertiesAreCaseInsensitive) {
    HWND w = top();
    EXPECT_TRUE(SetProp(w, "Owner", 5));
    EXPECT_EQ(GetProp(w, "OWNER"), 5u);
    EXPECT_TRUE(SetProp(w, "owner", 6));
    // Getting 6 back shows that the second SetProp replaced the value under the same name; a
    // second entry would have left one behind for the GetProp that follows.
    EXPECT_EQ(RemoveProp(w, "Owner"), 6u);
    EXPECT_EQ(GetProp(w, "Owner"), 0u);
    EXPECT_TRUE(SetProp(w, MAKEINTATOM(0x123), 9));
    EXPECT_EQ(GetProp(w, MAKEINTATOM(0x123)), 9u);
}

// A style combination and the frame thickness it must produce on each side.
struct NcCase {
    DWORD style;
    DWORD ex;
    BOOL menu;
    RECT nc;   // left, top, right, bottom thickness
};

TEST_F(WindowTest, NonClientModelAndAdjustWindowRect) {
    const int cap = GetSystemMetrics(SM_CYCAPTION), dlg = GetSystemMetrics(SM_CXDLGFRAME);
    const int frame = GetSystemMetrics(SM_CXFRAME), b = GetSystemMetrics(SM_CXBORDER);
    const int menu = GetSystemMetrics(SM_CYMENU);
    // WS_CAPTION includes the WS_BORDER bit, yet its row expects the dialog frame and not the thin
    // border. WS_OVERLAPPEDWINDOW adds the sizing frame, which replaces the dialog one. Caption
    // and menu height count at the top only.
    const NcCase cases[] = {
        {WS_POPUP, 0, FALSE, {0, 0, 0, 0}},
        {WS_POPUP | WS_BORDER, 0, FALSE, {b, b, b, b}},
        {WS_CAPTION, 0, FALSE, {dlg, dlg + cap, dlg, dlg}},
        {WS_OVERLAPPEDWINDOW, 0, FALSE, {frame, frame + cap, frame, frame}},
        {WS_OVERLAPPEDWINDOW, 0, TRUE, {frame, frame + cap + menu, frame, frame}},
        {WS_POPUP, WS_EX_DLGMODALFRAME, FALSE, {dlg, dlg, dlg, dlg}},
    };
    for (const NcCase& c : cases) {
        // A wanted client area of 200 by 100 at (100, 100). The adjusted rectangle is used to
        // create a real window, whose client area must come out as exactly this one.
        RECT r{100, 100, 300, 200};
        ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.ex));
        EXPECT_EQ(r, (RECT{100 - c.nc.left, 100 - c.nc.top, 300 + c.nc.right, 200 + c.nc.bottom}));
        // The window below is created without a menu, so a row with one can only check the
        // calculation.
        if (c.menu) continue;
        HWND w = CreateWindowEx(c.ex, "Rec", "", c.style, r.left, r.top, r.right - r.left, r.bottom - r.top, 0,
                                0, 0, nullptr);
        RECT cr;
        GetClientRect(w, &cr);
        EXPECT_EQ(cr, (RECT{0, 0, 200, 100}));
        POINT p{0, 0};
        ClientToScreen(w, &p);
        EXPECT_EQ(p, (POINT{100, 100}));
        DestroyWindow(w);
    }
    // The screen has the size that SetUp gave the headless backend.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
}

TEST_F(WindowTest, CoordinatesThroughTheTree) {
    HWND p = top(100, 50, 300, 200, WS_POPUP | WS_BORDER | WS_VISIBLE);
    HWND c = child(p, 1, 10, 20, 50, 50);
    RECT r;
    GetWindowRect(c, &r);
    // The parent's border is 1 thick, so its client area starts at (101, 51). Adding the child's
    // (10, 20) gives (111, 71).
    EXPECT_EQ(r, (RECT{111, 71, 161, 121}));
    POINT pt{5, 5};
    ClientToScreen(c, &pt);
    EXPECT_EQ(pt, (POINT{116, 76}));
    ScreenToClient(p, &pt);
    // Screen point (116, 76) less the parent's client origin (101, 51).
    EXPECT_EQ(pt, (POINT{15, 25}));
    POINT pts[2] = {{0, 0}, {1, 1}};
    MapWindowPoints(c, p, pts, 2);
    EXPECT_EQ(pts[0], (POINT{10, 20}));
    EXPECT_EQ(pts[1], (POINT{11, 21}));
    // Window 0 stands for the screen. The count of 1 converts only the first point.
    MapWindowPoints(p, 0, pts, 1);
    EXPECT_EQ(pts[0], (POINT{111, 71}));
    EXPECT_EQ(WindowFromPoint(POINT{120, 80}), c);
    EXPECT_EQ(WindowFromPoint(POINT{300, 200}), p);
    // A point over no window gives 0, not the desktop window.
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), 0u);
    EXPECT_EQ(ChildWindowFromPoint(p, POINT{15, 25}), c);
    EXPECT_EQ(ChildWindowFromPoint(p, POINT{200, 150}), p);
    // A point in the parent but on no child gives the parent, while one outside the parent's
    // client area gives 0.
    EXPECT_EQ(ChildWindowFromPoint(p, POINT{-5, 0}), 0u);
    ShowWindow(c, SW_HIDE);
    EXPECT_EQ(ChildWindowFromPoint(p, POINT{15, 25}), c) << "plain form includes hidden children";
    EXPECT_EQ(ChildWindowFromPointEx(p, POINT{15, 25}, CWP_SKIPINVISIBLE), p);
    EXPECT_EQ(WindowFromPoint(POINT{120, 80}), p);
    ShowWindow(c, SW_SHOW);
    EnableWindow(c, FALSE);
    EXPECT_EQ(WindowFromPoint(POINT{120, 80}), p) << "a disabled child leaves the point to its parent";
}

TEST_F(WindowTest, MoveAndSizeNotify) {
    HWND w = top(0, 0, 100, 100);
    HWND c = child(w, 1, 0, 0, 10, 10);
    log().clear();
    MoveWindow(c, 5, 6, 30, 40, TRUE);
    auto s = seq({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE});
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].second, WM_WINDOWPOSCHANGING);
    EXPECT_EQ(s[1].second, WM_WINDOWPOSCHANGED);
    EXPECT_EQ(s[2].second, WM_MOVE);
    EXPECT_EQ(s[3].second, WM_SIZE);
    // The child has no frame, so the client size that WM_SIZE carries equals the 30 by 40 asked
    // for.
    for (const Rec& r : log()) {
        if (r.msg == WM_MOVE) {
            EXPECT_EQ(r.lp, MAKELPARAM(5, 6));
        }
        if (r.msg == WM_SIZE) {
            EXPECT_EQ(r.lp, MAKELPARAM(30, 40));
        }
    }
    log().clear();
    // SWP_NOSIZE makes the call ignore the two zeros, so the child keeps its size and gets no
    // WM_SIZE.
    SetWindowPos(c, 0, 9, 9, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(count(c, WM_MOVE), 1);
    EXPECT_EQ(count(c, WM_SIZE), 0);
}

TEST_F(WindowTest, ShowStatesMinimizeMaximizeRestore) {
    HWND w = top(10, 10, 100, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    RECT before;
    GetWindowRect(w, &before);
    log().clear();
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_FALSE(IsZoomed(w));
    bool saw_min = false;
    for (const Rec& r : log()) saw_min |= r.msg == WM_SIZE && r.wp == SIZE_MINIMIZED;
    EXPECT_TRUE(saw_min);
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    RECT after;
    GetWindowRect(w, &after);
    // Minimizing and maximizing must keep the normal rectangle aside, or there would be nothing to
    // restore.
    EXPECT_EQ(after, before);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(w));
    RECT cr;
    GetClientRect(w, &cr);
    EXPECT_EQ(cr.right, 640) << "a maximised window's client area spans the screen";
    SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(w));
    GetWindowRect(w, &after);
    EXPECT_EQ(after, before);
    // ShowWindow returns whether the window was visible before the call, not whether the call
    // worked.
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(w));
}

TEST_F(WindowTest, ZOrderWithTopmost) {
    HWND a = top(), b = top(), c = top();
    // Lists the top-level windows from the front of the z-order to the back.
    auto order = [] {
        std::vector<HWND> v;
        for (HWND h = GetTopWindow(0); h; h = GetWindow(h, GW_HWNDNEXT)) v.push_back(h);
        return v;
    };
    // Each new top-level window goes in front of the earlier ones, unlike children, which stack in
    // creation order.
    EXPECT_EQ(order(), (std::vector<HWND>{c, b, a}));
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND>{a, c, b}));
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND>{a, b, c})) << "HWND_TOP stays below the topmost band";
    // Passing a window as the second argument places c directly behind it. It was already there,
    // so the order stays.
    SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND>{a, b, c}));
    // Leaving the topmost band puts a at the front of the ordinary windows, so the order looks
    // unchanged; the cleared style bit is what shows the difference.
    SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND>{a, b, c}));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(a, GWL_EXSTYLE)) & WS_EX_TOPMOST, 0u);
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND>{b, c, a}));
    // Unlike the SWP_NOACTIVATE calls above, this one also has to activate the window.
    BringWindowToTop(c);
    EXPECT_EQ(order().front(), c);
    EXPECT_EQ(GetActiveWindow(), c);
}

TEST_F(WindowTest, EnableWindowReportsThePreviousState) {
    HWND w = top();
    // The result says whether the window was disabled before the call, hence FALSE the first time.
    // Disabling it again changes nothing and must send no further WM_ENABLE.
    EXPECT_FALSE(EnableWindow(w, FALSE));
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_TRUE(EnableWindow(w, FALSE));
    EXPECT_EQ(count(w, WM_ENABLE), 1);
    EXPECT_TRUE(EnableWindow(w, TRUE));
    EXPECT_TRUE(IsWindowEnabled(w));
    EXPECT_EQ(count(w, WM_ENABLE), 2);
}

TEST_F(WindowTest, ProcessAndThreadIds) {
    HWND w = top();
    DWORD pid = 0;
    // The thread id returned here is the same number as the process id.
    EXPECT_EQ(GetWindowThreadProcessId(w, &pid), GetCurrentProcessId());
    EXPECT_EQ(pid, GetCurrentProcessId());
    EXPECT_TRUE(IsWindow(GetDesktopWindow()));
}

}  // namespace
}  // namespace wt

namespace wt {
namespace {

// A window that draws its own frame answers WM_NCCALCSIZE: its client area
// is what it answered, at creation and after each resize; windows leaving
// it to the default keep the frame's model.
TEST_F(WindowTest, TheClientAreaIsTheWindowsOwnNcCalcSizeAnswer) {
    hook() = [](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
        if (m != WM_NCCALCSIZE) return std::nullopt;
        // LPARAM points to a RECT in either form of this message: alone when WPARAM is FALSE, or
        // as the first member of NCCALCSIZE_PARAMS when it is TRUE.
        RECT* r = reinterpret_cast<RECT*>(lp);
        *r = RECT{r->left + 3, r->top + 12, r->right - 4, r->bottom - 5};
        return 0;
    };
    HWND own = top(20, 30, 200, 100, WS_POPUP | WS_VISIBLE);
    // With the hook gone a new question would get the default answer, so the sizes below must come
    // from the answer kept at creation.
    hook() = nullptr;
    auto creation = seq({WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE});
    ASSERT_EQ(creation.size(), 3u);
    EXPECT_EQ(creation[1].second, WM_NCCALCSIZE) << "asked between WM_NCCREATE and WM_CREATE";
    RECT c;
    GetClientRect(own, &c);
    // The answer took 3 + 4 = 7 off the width and 12 + 5 = 17 off the height, and moved the client
    // origin to (20 + 3, 30 + 12).
    EXPECT_EQ(c.right, 200 - 7);
    EXPECT_EQ(c.bottom, 100 - 17);
    POINT origin{0, 0};
    ClientToScreen(own, &origin);
    EXPECT_EQ(origin, (POINT{23, 42}));
    // Answers follow the window's new size.
    hook() = [](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
        if (m != WM_NCCALCSIZE) return std::nullopt;
        RECT* r = reinterpret_cast<RECT*>(lp);
        *r = RECT{r->left + 1, r->top + 1, r->right - 1, r->bottom - 1};
        return 0;
    };
    SetWindowPos(own, 0, 0, 0, 120, 80, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(own, &c);
    EXPECT_EQ(c.right, 118);
    EXPECT_EQ(c.bottom, 78);
    hook() = nullptr;
    // The default answer is the model: a captioned window's client lies
    // below its caption, and a style change with a frame change follows.
    HWND framed = top(0, 0, 200, 100, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
    RECT model = {0, 0, 200, 100};
    AdjustWindowRect(&model, WS_OVERLAPPED | WS_CAPTION, FALSE);
    GetClientRect(framed, &c);
    // AdjustWindowRect grows the rectangle outward, so model.top is negative. The bracket adds the
    // thickness above and below, which is what the client height loses.
    EXPECT_EQ(c.bottom, 100 - (-model.top + model.bottom - 100));
    RECT asked{10, 20, 210, 120};
    // With WPARAM FALSE the window rectangle is turned into the client rectangle in place. Since
    // model.left is minus the left thickness, subtracting it moves the left edge inward.
    SendMessage(framed, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&asked));
    EXPECT_EQ(asked.bottom - asked.top, c.bottom);
    EXPECT_EQ(asked.left, 10 - model.left);
    DestroyWindow(own);
    DestroyWindow(framed);
}

}  // namespace
}  // namespace wt
