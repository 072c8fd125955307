// Menus: the objects and their handles, the system menu, the modal loop
// driven by the headless backend's mouse and keys, and the drawn looks.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dlg_fixture.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/ui/menu.h"
#include "platform/ui/menuint.h"
#include "testkit/input.h"
#include "tests/common/golden.h"

namespace dt {
namespace menu_t {

// The base for the tests in this file. It clears the menu state before a test and again after the
// base fixture has torn down, so handles and settings of one test do not carry into the next. Its
// window class uses DefWindowProc alone, which leaves menu handling to the platform's defaults.
struct MenuTest : DialogTest {
    void SetUp() override {
        DialogTest::SetUp();
        ui_menu_reset();
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "MenuTestWnd";
        RegisterClass(&wc);
    }
    void TearDown() override {
        DialogTest::TearDown();
        ui_menu_reset();
    }
};

// Reads by position, so it also works for items without a command id. The buffer starts zeroed, so
// a failed lookup gives an empty string, and a text longer than 63 characters comes back cut.
std::string text_of(HMENU m, UINT pos) {
    char buf[64] = {};
    GetMenuString(m, pos, buf, sizeof buf, MF_BYPOSITION);
    return buf;
}

// Flattens a menu to one string that a test can compare, with "-" for a separator: "A,B,-,C". A
// dead handle has a count of -1, so the loop does not run and the result is empty. Use it on menus
// without pop-up items, because their state holds an item count in the high byte, where the bit of
// MF_SEPARATOR also lies.
std::string layout(HMENU m) {
    std::string s;
    for (int i = 0; i < GetMenuItemCount(m); ++i) {
        if (i) s += ",";
        s += (GetMenuState(m, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) ? std::string("-") : text_of(m, static_cast<UINT>(i));
    }
    return s;
}

TEST_F(MenuTest, EditsByCommandAndByPosition) {
    // Each edit runs on a fresh menu A (1), B (2), separator (0), C (3). Positions count from 0
    // and include the separator, so inserting at position 1 gives "A,Z,B,-,C", while inserting
    // before command 3 gives "A,B,-,Z,C". The edit is a plain function pointer, so the lambdas
    // cannot capture anything.
    struct Case {
        const char* name;
        BOOL (*edit)(HMENU);
        const char* after;
    } cases[] = {
        {"append", [](HMENU m) { return AppendMenu(m, MF_STRING, 9, "Z"); }, "A,B,-,C,Z"},
        {"insert by position", [](HMENU m) { return InsertMenu(m, 1, MF_BYPOSITION, 9, "Z"); }, "A,Z,B,-,C"},
        {"insert before a command", [](HMENU m) { return InsertMenu(m, 3, MF_BYCOMMAND, 9, "Z"); }, "A,B,-,Z,C"},
        {"insert past the end appends", [](HMENU m) { return InsertMenu(m, 40, MF_BYPOSITION, 9, "Z"); }, "A,B,-,C,Z"},
        {"delete by command", [](HMENU m) { return DeleteMenu(m, 2, MF_BYCOMMAND); }, "A,-,C"},
        {"delete the separator by position", [](HMENU m) { return DeleteMenu(m, 2, MF_BYPOSITION); }, "A,B,C"},
        {"modify by command", [](HMENU m) { return ModifyMenu(m, 1, MF_BYCOMMAND | MF_STRING, 7, "Y"); }, "Y,B,-,C"},
        {"modify by position", [](HMENU m) { return ModifyMenu(m, 3, MF_BYPOSITION | MF_STRING, 7, "Y"); }, "A,B,-,Y"},
        {"remove an unknown command fails", [](HMENU m) { return static_cast<BOOL>(!RemoveMenu(m, 77, MF_BYCOMMAND)); }, "A,B,-,C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HMENU m = CreatePopupMenu();
        AppendMenu(m, MF_STRING, 1, "A");
        AppendMenu(m, MF_STRING, 2, "B");
        AppendMenu(m, MF_SEPARATOR, 0, nullptr);
        AppendMenu(m, MF_STRING, 3, "C");
        // The last case negates its call's result, so TRUE here means the removal was refused, and
        // the layout check then shows the menu untouched.
        EXPECT_TRUE(c.edit(m));
        EXPECT_EQ(layout(m), c.after);
        DestroyMenu(m);
    }
}

TEST_F(MenuTest, StatesStringsAndIds) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 101, "&Open\tCtrl+O");
    AppendMenu(file, MF_STRING | MF_GRAYED, 102, "&Save");
    AppendMenu(bar, MF_POPUP, file, "&File");
    AppendMenu(bar, MF_STRING, 200, "&Help");
    // By command, items are found inside pop-ups.
    EXPECT_EQ(CheckMenuItem(bar, 101, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    // These calls return the state from before the change, so this one sees the check mark that
    // the previous line set.
    EXPECT_EQ(CheckMenuItem(bar, 101, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(bar, 102, MF_BYCOMMAND | MF_ENABLED), static_cast<DWORD>(MF_GRAYED));
    // The line above has just enabled the item, hence MF_ENABLED as the old state. Disabling does
    // not grey: of the two bits, the next line finds only MF_DISABLED.
    EXPECT_EQ(EnableMenuItem(bar, 102, MF_BYCOMMAND | MF_DISABLED), static_cast<DWORD>(MF_ENABLED));
    EXPECT_EQ(GetMenuState(bar, 102, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), MF_DISABLED);
    // An id found nowhere in the menu or its pop-ups answers -1, seen here as an unsigned value.
    EXPECT_EQ(EnableMenuItem(bar, 999, MF_BYCOMMAND), 0xFFFFFFFFu);
    // A pop-up item: its item count in the high byte, no command id.
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) >> 8, 2u);
    EXPECT_TRUE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_POPUP);
    EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuItemID(bar, 1), 200u);
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    EXPECT_EQ(GetSubMenu(bar, 1), 0u);
    // Room for five characters and the terminator, so the 12-character text "&Open\tCtrl+O" is cut
    // to "&Open" and the call returns 5, the number copied. With no buffer, the call below returns
    // the full length, 12, without the terminator.
    char buf[6];
    EXPECT_EQ(GetMenuString(bar, 101, buf, sizeof buf, MF_BYCOMMAND), 5);
    EXPECT_STREQ(buf, "&Open");
    EXPECT_EQ(GetMenuString(bar, 101, nullptr, 0, MF_BYCOMMAND), 12);
    char mn = 0;
    // The plain text drops the "&" mark and all from the tab on. The mnemonic is the character
    // after the mark, in the case it was written. A doubled "&&" stands for one literal "&" and
    // marks nothing, so the second example yields 'C'.
    EXPECT_EQ(menu_plain_text("E&xit\tAlt+F4", &mn), "Exit");
    EXPECT_EQ(mn, 'x');
    EXPECT_EQ(menu_plain_text("Fish && &Chips", &mn), "Fish & Chips");
    EXPECT_EQ(mn, 'C');
    EXPECT_TRUE(DestroyMenu(bar));
}

TEST_F(MenuTest, PopupsAreFreedWithTheirMenuAndDeadHandlesAnswerFalse) {
    // The bar holds a, and a holds b, so destroying the bar has to reach two levels down. The menu
    // kept is attached as well, but is taken out before the bar dies.
    HMENU bar = CreateMenu(), a = CreatePopupMenu(), b = CreatePopupMenu(), kept = CreatePopupMenu();
    AppendMenu(b, MF_STRING, 5, "deep");
    AppendMenu(a, MF_POPUP, b, "B");
    AppendMenu(bar, MF_POPUP, a, "A");
    AppendMenu(bar, MF_POPUP, kept, "K");
    // A menu cannot become its own pop-up, which would make the nesting endless, and a handle that
    // names no menu is refused too.
    EXPECT_FALSE(AppendMenu(bar, MF_POPUP, bar, "self"));
    EXPECT_FALSE(AppendMenu(bar, MF_POPUP, 0x12345, "no such menu"));
    EXPECT_TRUE(RemoveMenu(bar, 1, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(kept)) << "RemoveMenu leaves the pop-up to the caller";
    EXPECT_TRUE(DestroyMenu(bar));
    // Each call has its own failure value for a dead handle: FALSE, -1 for a count, 0xFFFFFFFF for
    // a state. TrackPopupMenu must return at once, as no input is queued that could end a loop.
    for (HMENU dead : {bar, a, b}) {
        EXPECT_FALSE(IsMenu(dead));
        EXPECT_FALSE(DestroyMenu(dead));
        EXPECT_FALSE(AppendMenu(dead, MF_STRING, 1, "x"));
        EXPECT_EQ(GetMenuItemCount(dead), -1);
        EXPECT_EQ(CheckMenuItem(dead, 5, MF_CHECKED), 0xFFFFFFFFu);
        EXPECT_FALSE(TrackPopupMenu(dead, 0, 0, 0, 0, 0, nullptr));
    }
    // If the number of a were given out again, an old copy of that handle would silently reach the
    // new menu.
    HMENU fresh = CreatePopupMenu();
    EXPECT_NE(fresh, a) << "handles are not given out twice";
    EXPECT_TRUE(IsMenu(kept));
}

TEST_F(MenuTest, SystemMenuOfAWindow) {
    // WS_OVERLAPPEDWINDOW includes WS_SYSMENU and WS_POPUP does not, which is the difference the
    // two windows are here to show.
    HWND w = CreateWindow("MenuTestWnd", "W", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, 0, 0, 0, nullptr);
    HWND plain = CreateWindow("MenuTestWnd", "P", WS_POPUP, 10, 10, 20, 20, 0, 0, 0, nullptr);
    ASSERT_TRUE(w);
    HMENU s = GetSystemMenu(w, FALSE);
    ASSERT_TRUE(IsMenu(s));
    EXPECT_EQ(GetSystemMenu(w, FALSE), s);
    EXPECT_EQ(layout(s), "&Restore,&Move,&Size,Mi&nimize,Ma&ximize,-,&Close\tAlt+F4");
    // The 0 is the separator's id; the order matches the layout string above.
    const UINT ids[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(GetMenuItemID(s, i), ids[i]);
    EXPECT_EQ(GetSystemMenu(plain, FALSE), 0u) << "no WS_SYSMENU, no system menu";
    // Leaves six items, so the count of 7 below can only come from a newly built menu. The call
    // with TRUE discards the changed menu and returns 0, and the next call with FALSE makes the
    // standard one.
    DeleteMenu(s, SC_CLOSE, MF_BYCOMMAND);
    EXPECT_EQ(GetSystemMenu(w, TRUE), 0u);
    EXPECT_FALSE(IsMenu(s));
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(w, FALSE)), 7) << "reverting gives the standard one back";
    HMENU again = GetSystemMenu(w, FALSE);
    HMENU bar = CreateMenu();
    // SetMenu hands the bar to the window, so DestroyWindow frees it together with the system
    // menu.
    SetMenu(w, bar);
    DestroyWindow(w);
    EXPECT_FALSE(IsMenu(again)) << "the system menu dies with its window";
    EXPECT_FALSE(IsMenu(bar)) << "and so does its bar";
    HBITMAP close = LoadBitmap(0, MAKEINTATOM(OBM_CLOSE));
    BITMAP bm;
    ASSERT_TRUE(GetObject(close, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, 2 * bm.bmHeight) << "two boxes side by side";
    DeleteObject(close);
    EXPECT_EQ(LoadBitmap(0, MAKEINTATOM(1)), 0u);
}

// ---- the loop ----

struct Seen {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};
// Filled by recording_proc in order of arrival. It is global because a window procedure has no
// access to the fixture; tests that run several cases clear it before each.
std::vector<Seen> g_seen;
HMENU g_bar = 0;

// Keeps to the menu protocol and the commands it leads to, so that paint, mouse and key messages
// do not disturb checks on the order or on the last message.
bool menu_message(UINT m) {
    return m == WM_ENTERMENULOOP || m == WM_EXITMENULOOP || m == WM_INITMENU || m == WM_INITMENUPOPUP ||
           m == WM_MENUSELECT || m == WM_COMMAND || m == WM_SYSCOMMAND;
}

// Records before passing the message on, so whatever DefWindowProc sends while handling it,
// including a whole menu loop, is listed after it.
LRESULT recording_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (menu_message(m)) g_seen.push_back({m, wp, lp});
    return DefWindowProc(h, m, wp, lp);
}

// A visible window whose bar has File (Open 101, greyed Save 102, a separator, Exit 103) and the
// plain command Help 200. Tests queue their input first and then pump, because the menu loop runs
// inside a dispatched message and takes its input from there. The point helpers turn menu layouts
// into screen positions, so no test depends on fixed coordinates of items.
struct LoopTest : MenuTest {
    HWND w = 0;
    HMENU file = 0;
    void SetUp() override {
        MenuTest::SetUp();
        g_seen.clear();
        WNDCLASS wc;
        wc.lpfnWndProc = recording_proc;
        wc.lpszClassName = "MenuLoopTest";
        RegisterClass(&wc);
        w = CreateWindow("MenuLoopTest", "Menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 300, 200, 0, 0, 0, nullptr);
        g_bar = CreateMenu();
        file = CreatePopupMenu();
        AppendMenu(file, MF_STRING, 101, "&Open");
        AppendMenu(file, MF_STRING | MF_GRAYED, 102, "&Save");
        AppendMenu(file, MF_SEPARATOR, 0, nullptr);
        AppendMenu(file, MF_STRING, 103, "E&xit");
        AppendMenu(g_bar, MF_POPUP, file, "&File");
        AppendMenu(g_bar, MF_STRING, 200, "&Help");
        SetMenu(w, g_bar);
        SetActiveWindow(w);
        SetFocus(w);
        // Delivers what creating and activating the window left in the queue; the clear after it
        // means a test sees just what its own input caused.
        pump();
        g_seen.clear();
    }
    // Runs until the queue is empty. A menu loop opened by a message runs within DispatchMessage,
    // so this returns only once that loop has ended.
    void pump() {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    POINT bar_point(int item) {
        RECT wr;
        GetWindowRect(w, &wr);
        // The layout's rectangles are relative to the window's top left corner, not to its client
        // area, hence the window rectangle's origin is added.
        RECT r = menu_bar_layout(w, g_bar)[static_cast<size_t>(item)];
        return POINT{wr.left + (r.left + r.right) / 2, wr.top + (r.top + r.bottom) / 2};
    }
    // The centre of item `i` of the File pop-up, opened under its bar item.
    POINT file_point(int i) {
        RECT wr;
        GetWindowRect(w, &wr);
        RECT b = menu_bar_layout(w, g_bar)[0];
        std::vector<RECT> items;
        menu_popup_layout(file, &items);
        RECT r = items[static_cast<size_t>(i)];
        // The pop-up's origin is the left edge of the bar item, one pixel below its bottom; the
        // item rectangles count from that origin.
        return POINT{wr.left + b.left + (r.left + r.right) / 2, wr.top + b.bottom + 1 + (r.top + r.bottom) / 2};
    }
    void mouse(InputKind k, POINT p) { tk::tk_mouse(k, p); }
    void click(POINT p) {
        mouse(InputKind::MouseDown, p);
        mouse(InputKind::MouseUp, p);
    }
    // The wParam of each recorded message of this kind, in order. A WM_SYSCOMMAND that merely
    // opened a menu by key or mouse is left out. Its low four bits are masked off first, as the
    // system may use them: 0xF095 becomes 0xF090, which is SC_MOUSEMENU.
    std::vector<WPARAM> commands(UINT msg) {
        std::vector<WPARAM> out;
        for (const Seen& s : g_seen)
            if (s.msg == msg && !(msg == WM_SYSCOMMAND && ((s.wp & 0xFFF0) == SC_KEYMENU || (s.wp & 0xFFF0) == SC_MOUSEMENU)))
                out.push_back(s.wp);
        return out;
    }
};

TEST_F(LoopTest, BarThenItemPostsOneCommandWithMouseSelectFlags) {
    // Press and release on the bar item leave its pop-up open, so the choice needs a second click.
    click(bar_point(0));
    mouse(InputKind::MouseMove, file_point(0));
    click(file_point(0));
    pump();
    EXPECT_EQ(commands(WM_COMMAND), std::vector<WPARAM>{101});
    // The order of the protocol, and 0x8000 on every selection made by the mouse.
    std::vector<UINT> order;
    for (const Seen& s : g_seen)
        if (s.msg != WM_MENUSELECT && s.msg != WM_SYSCOMMAND) order.push_back(s.msg);
    // WM_COMMAND comes last because the command is posted: the window receives it after the loop
    // has ended.
    EXPECT_EQ(order, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}));
    int selects = 0;
    // A high word of 0xFFFF reports that the menu closed and is not a selection, so its flags are
    // not checked.
    for (const Seen& s : g_seen)
        if (s.msg == WM_MENUSELECT && HIWORD(s.wp) != 0xFFFF) {
            ++selects;
            EXPECT_TRUE(HIWORD(s.wp) & MF_MOUSESELECT);
        }
    // At least File on the bar and Open in the pop-up; the exact number is left open.
    EXPECT_GE(selects, 2);
    EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(LoopTest, ADisabledItemOrSeparatorIsNeverChosen) {
    click(bar_point(0));
    click(file_point(1));   // greyed
    click(file_point(2));   // separator
    // Neither click closes the menu, so the first Escape shuts the pop-up and the second leaves
    // the bar.
    type_keys({{VK_ESCAPE}, {VK_ESCAPE}});
    pump();
    EXPECT_TRUE(commands(WM_COMMAND).empty());
    EXPECT_FALSE(g_seen.empty());
    // A chosen command would have been recorded after the exit message, so the exit being last
    // also shows that nothing was posted.
    EXPECT_EQ(g_seen.back().msg, static_cast<UINT>(WM_EXITMENULOOP));
}

TEST_F(LoopTest, EscapeAndAPressOutsideClose) {
    struct Case {
        const char* name;
        void (*finish)(LoopTest&);
    } cases[] = {
        {"escape twice", [](LoopTest&) { type_keys({{VK_ESCAPE}, {VK_ESCAPE}}); }},
        {"a press outside", [](LoopTest& t) { t.click(POINT{600, 450}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen.clear();
        click(bar_point(0));
        // The press at 600,450 is clear of the window, which spans 40 to 340 across and 30 to 230
        // down.
        c.finish(*this);
        pump();
        EXPECT_TRUE(commands(WM_COMMAND).empty());
        ASSERT_FALSE(g_seen.empty());
        EXPECT_EQ(g_seen.back().msg, static_cast<UINT>(WM_EXITMENULOOP));
        // "#32768" is the window class name of pop-up menus.
        EXPECT_EQ(FindWindow("#32768", nullptr), 0u) << "no pop-up stays open";
    }
}

TEST_F(LoopTest, KeysOpenWalkAndChoose) {
    struct Case {
        const char* name;
        // In the second case the first Down opens File with Open lit, the next lights the greyed
        // Save, and the third passes the separator to Exit, 103. In the Alt+Space case the first
        // item is lit on opening, so Up wraps round to the last, Close.
        std::vector<Key> keys;
        UINT msg;
        WPARAM want;
    } cases[] = {
        {"Alt, Down, Enter", {{VK_MENU}, {VK_DOWN}, {VK_RETURN}}, WM_COMMAND, 101},
        // The greyed item and the separator are stepped over or refused.
        {"Alt, Down, Down, Down, Enter", {{VK_MENU}, {VK_DOWN}, {VK_DOWN}, {VK_DOWN}, {VK_RETURN}}, WM_COMMAND, 103},
        {"F10, Right, Enter chooses a bar command", {{VK_F10}, {VK_RIGHT}, {VK_RETURN}}, WM_COMMAND, 200},
        {"Alt+F, X", {{VK_MENU}, {'F'}, {'X'}}, WM_COMMAND, 103},
        {"Alt+H", {{VK_MENU}, {'H'}}, WM_COMMAND, 200},
        {"Alt+Space, Up, Enter", {{VK_MENU}, {VK_SPACE}, {VK_UP}, {VK_RETURN}}, WM_SYSCOMMAND, SC_CLOSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen.clear();
        std::vector<Key> keys = c.keys;
        // A lone Alt or F10 is a press and a release with nothing between.
        if (keys[0].vk == VK_MENU && keys.size() > 1 && (keys[1].vk == VK_DOWN || keys[1].vk == VK_RIGHT)) {
            InputEvent a;
            a.kind = InputKind::KeyDown;
            a.vk = VK_MENU;
            a.mods = MOD_ALT_DOWN;
            backend_headless()->push_input(a);
            a.kind = InputKind::KeyUp;
            a.mods = 0;
            backend_headless()->push_input(a);
            // The Alt press and release are already in the queue, so the key is taken out to keep
            // type_keys from sending it again.
            keys.erase(keys.begin());
        }
        // Escapes after each case, so that a loop left open fails the case
        // instead of waiting for input.
        keys.insert(keys.end(), {{VK_ESCAPE}, {VK_ESCAPE}, {VK_ESCAPE}});
        type_keys(keys);
        pump();
        EXPECT_EQ(commands(c.msg), std::vector<WPARAM>{c.want});
        for (const Seen& s : g_seen) {
            if (s.msg == WM_MENUSELECT && HIWORD(s.wp) != 0xFFFF) {
                EXPECT_FALSE(HIWORD(s.wp) & MF_MOUSESELECT) << "keys never set 0x8000";
            }
        }
        if (c.msg == WM_SYSCOMMAND) {
            bool system_popup = false;
            for (const Seen& s : g_seen)
                if (s.msg == WM_INITMENUPOPUP) system_popup = HIWORD(s.lp) == 1;
            EXPECT_TRUE(system_popup) << "WM_INITMENUPOPUP flags the system menu";
        }
        // Choosing Close makes DefWindowProc destroy the window, so no case can follow one that
        // does; keep such a case at the end of the table.
        if (!IsWindow(w)) break;
    }
}

TEST_F(LoopTest, TrackPopupMenuReturnsTheCommand) {
    RECT wr;
    GetWindowRect(w, &wr);
    POINT at{wr.left + 20, wr.top + 60};
    std::vector<RECT> items;
    menu_popup_layout(file, &items);
    // Queued before the call because TrackPopupMenu does not return until its loop ends. The point
    // lies 4 pixels inside the corner of item 3, Exit.
    click(POINT{at.x + items[3].left + 4, at.y + items[3].top + 4});
    EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, at.x, at.y, 0, w, nullptr), 103);
    // Opened from the keys, the first item is lit; Down lights the greyed
    // one, where Enter does nothing, and Up goes back.
    type_keys({{VK_DOWN}, {VK_RETURN}, {VK_UP}, {VK_RETURN}, {VK_ESCAPE}});
    // Without TPM_RETURNCMD the result is just TRUE and the command is posted to the window, so it
    // takes a pump to arrive. That the list below holds 101 alone also shows that the first call,
    // which returned 103, posted nothing. The last Escape is a spare that ends the loop should
    // Enter fail to.
    EXPECT_TRUE(TrackPopupMenu(file, 0, at.x, at.y, 0, w, nullptr));
    pump();
    EXPECT_EQ(commands(WM_COMMAND), std::vector<WPARAM>{101});
}

// ---- looks ----

// The pop-up drawn into a white bitmap of its size, with the pinned font.
Surface draw_popup(HMENU menu, int hot) {
    // With no vector passed, the layout call is used for the size alone.
    SIZE s = menu_popup_layout(menu, nullptr);
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bm = CreateBitmap(s.cx, s.cy, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    menu_draw_popup(dc, menu, hot);
    Surface out(s.cx, s.cy);
    for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            // A COLORREF keeps red in its low byte, while the surface wants opaque 0xAARRGGBB:
            // RGB(200, 30, 30) reads as 0x1E1EC8 and is stored as 0xFFC81E1E.
            out.set(x, y, 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return out;
}

// Text widths and the golden images depend on the menu font, so tests that compare them call this
// before any layout. It reads the current metrics, changes the face and height, and writes the
// rest back as it was. A negative height asks for a character height of 11 pixels, not a cell
// height.
void pin_menu_font() {
    NONCLIENTMETRICS m;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    std::snprintf(m.lfMenuFont.lfFaceName, sizeof m.lfMenuFont.lfFaceName, "Arial");
    m.lfMenuFont.lfHeight = -11;
    ASSERT_TRUE(SystemParametersInfo(SPI_SETNONCLIENTMETRICS, sizeof m, &m, 0));
}

TEST_F(MenuTest, GoldenDropDownAndSystemMenuInBothLooks) {
    pin_menu_font();
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING | MF_CHECKED, 1, "&Checked");
    AppendMenu(m, MF_STRING | MF_GRAYED, 2, "&Disabled");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, 3, "&Plain\tCtrl+P");
    HWND w = CreateWindow("MenuTestWnd", "W", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, 0, 0, 0, nullptr);
    HMENU sys = GetSystemMenu(w, FALSE);
    for (int look : {1, 0}) {
        SCOPED_TRACE(look);
        ui_set_win95_look(look);
        // Asked again for each look, after the switch, so that the pixel checks use the rows as
        // that look places them.
        std::vector<RECT> items;
        menu_popup_layout(m, &items);
        // Item 3, Plain, is drawn lit; the system menu further down passes -1 for no lit item.
        Surface s = draw_popup(m, 3);
        const std::string tag = look ? "95" : "31";
        golden::check(s, std::string(L6_TEST_DATA) + "/menu_dropdown_" + tag + ".png", L6_BIN_DIR);
        // Pixels from the layout: the lit row is the highlight colour at its
        // left end, the separator's middle is the shadow (or frame) colour,
        // and the menu colour fills the margin of the first row.
        auto px = [&](int x, int y) { return s.at(x, y) & 0xFFFFFFu; };
        auto rgb = [](int colour) {
            COLORREF c = GetSysColor(colour);
            return static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        };
        EXPECT_EQ(px(items[3].left + 1, items[3].top + 1), rgb(COLOR_HIGHLIGHT));
        const RECT& sep = items[2];
        // In the 95 look the shadow line lies one pixel above the separator's middle; in the other
        // look the frame-coloured line is on the middle itself.
        EXPECT_EQ(px((sep.left + sep.right) / 2, (sep.top + sep.bottom) / 2 - (look ? 1 : 0)),
                  rgb(look ? COLOR_BTNSHADOW : COLOR_WINDOWFRAME));
        EXPECT_EQ(px(items[0].right - 2, items[0].top + 1), rgb(COLOR_MENU));
        golden::check(draw_popup(sys, -1), std::string(L6_TEST_DATA) + "/menu_system_" + tag + ".png", L6_BIN_DIR);
    }
}

TEST_F(MenuTest, BarItemsFollowTheMenuFontsWidths) {
    pin_menu_font();
    HWND w = CreateWindow("MenuTestWnd", "W", WS_OVERLAPPEDWINDOW, 10, 10, 300, 100, 0, 0, 0, nullptr);
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_STRING, 1, "&File");
    AppendMenu(bar, MF_STRING, 2, "W");
    SetMenu(w, bar);
    HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, menu_font());
    TEXTMETRICA tm;
    GetTextMetrics(dc, &tm);
    SIZE file, wide;
    // Measured without the "&", which marks the mnemonic and takes no width in the bar.
    GetTextExtentPoint32(dc, "File", 4, &file);
    GetTextExtentPoint32(dc, "W", 1, &wide);
    DeleteDC(dc);
    // Half the widest character, rounded up, plus one pixel on each side of the text. With a
    // maximum width of 11 that is 12 / 2 + 1 = 7, so an item is 14 pixels wider than its text.
    const int pad = (tm.tmMaxCharWidth + 1) / 2 + 1;
    std::vector<RECT> r = menu_bar_layout(w, bar);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].right - r[0].left, file.cx + 2 * pad);
    EXPECT_EQ(r[1].left, r[0].right);
    EXPECT_EQ(r[1].right - r[1].left, wide.cx + 2 * pad);
    // The bar starts right below the top frame and the caption, measured from the window's own top
    // edge.
    EXPECT_EQ(r[0].top, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME));
}

}  // namespace menu_t
}  // namespace dt
