// The dialog framework: opening and placing palette dialogs, closing them
// with the Close box, Esc and Cancel, the message protocol, the windows
// held off while one is open, and the key filter of the main loop.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/vkeys.h"
#include "resources/res.h"
#include "platform/gdi/text.h"
#include "shell/dlg.h"
#include "shell/str.h"
#include "shell/mainwnd.h"
#include "shell/util.h"
#include "uifix.h"

namespace ut {
namespace {

// What the kind-100 callback was sent, in order, and how it answers.
struct Script {
    // The callback appends each code here before it answers, so tests clear the list first when
    // they care about one phase, such as closing.
    std::vector<int> codes;
    int keep_others = 0;   // answer to 26
    int keep_tab = 0;      // answer to 68
    int confirm = 1;       // answer to 27
    int create = 1;        // answer to 2
    int user_size = 16;
    std::vector<std::pair<int, int>> commands;   // (item, notification)
};
// The callback is a plain function with no pointer to the fixture, so its answers and records live
// in globals. SetUp replaces them with fresh objects, which keeps an answer changed by one test
// out of the next.
Script g_script;

// Moves, sizes and owner-drawn items as the callback heard of them.
struct Heard {
    std::vector<std::pair<int, int>> moves;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::string> drawn;   // "<item>:<text>:<selected>"
};
Heard g_heard;

// Records first and answers second. Five codes are answered straight from the script and a measure
// request with 18; the rest, commands included, end in dlg_default_proc so that the framework's
// normal handling still runs.
int callback(int code, DialogMessage* m) {
    g_script.codes.push_back(code);
    if (code == DLGM_MOVE) g_heard.moves.emplace_back(m->first, m->second);
    if (code == DLGM_SIZE) g_heard.sizes.emplace_back(m->first, m->second);
    if (code == DLGM_COMMAND && m->notify == DLGN_DRAW) {
        auto* b = static_cast<DlgItemDraw*>(m->pointer);
        // The string is built from the pointer and the given length, so a length of 0 yields an
        // empty text, as in "2::0".
        g_heard.drawn.push_back(std::to_string(b->item) + ":" + std::string(b->text, static_cast<size_t>(b->length)) +
                                ":" + std::to_string(b->selected));
    }
    // The row height for owner-drawn items. Returning ahead of the switch keeps measure requests
    // out of the recorded commands and away from the default handler.
    if (code == DLGM_COMMAND && m->notify == DLGN_MEASURE) return 18;
    switch (code) {
    case DLGM_KEEP_OTHERS: return g_script.keep_others;
    case DLGM_KEEP_TAB: return g_script.keep_tab;
    case DLGM_CONFIRM: return g_script.confirm;
    case DLGM_CREATE: return g_script.create;
    case DLGM_USER_SIZE: return g_script.user_size;
    case DLGM_COMMAND: g_script.commands.emplace_back(m->item, m->notify); break;
    default: break;
    }
    return dlg_default_proc(code, m);
}

// The resource table holds a raw pointer into this vector. A test that assigns a new template must
// also refresh the size and bytes in g_table[0], or the table describes the old buffer.
std::vector<uint8_t> g_template;
RcResource g_table[1];

struct Framework : ShellUiTest {
    pf::HWND main = 0;
    void SetUp() override {
        ShellUiTest::SetUp();
        dlg_reset();
        g_script = Script{};
        g_heard = Heard{};
        // A palette template 100 (and 3100 for the newer look) of the
        // framework's class: 80 x 40 units with OK and Cancel.
        pf::DlgTemplate t;
        t.style = pf::WS_POPUP | pf::WS_CAPTION | pf::WS_SYSMENU;
        t.cls = "LMWoidDialog";
        t.cx = 80;
        t.cy = 40;
        t.items.push_back({pf::WS_CHILD | pf::WS_VISIBLE | pf::WS_TABSTOP | pf::ES_AUTOHSCROLL, 0, 4, 4, 70, 12, 10, "edit", ""});
        // Comes right after the edit in the template, so it is the next tab stop: the Tab test
        // expects focus to go from item 10 to item 1.
        t.items.push_back({pf::WS_CHILD | pf::WS_VISIBLE | pf::WS_TABSTOP | pf::BS_DEFPUSHBUTTON, 0, 4, 22, 30, 14, 1, "button", "OK"});
        t.items.push_back({pf::WS_CHILD | pf::WS_VISIBLE | pf::WS_TABSTOP, 0, 40, 22, 30, 14, 2, "button", "Cancel"});
        g_template = pf::dlg_build_template(t);
        // Just one of the two ids is in the table, yet the tests ask for kind 100 in either look,
        // so they also depend on the framework choosing the matching template.
        uint16_t id = util_use_win95_ui() ? 3100 : 100;
        g_table[0] = RcResource{RC_TYPE_DIALOG, id, static_cast<uint32_t>(g_template.size()), g_template.data()};
        rc_use_resources(g_table, 1);
        // The template names its window class, so the class has to be registered before a test
        // opens a dialog from it.
        ASSERT_EQ(dlg_register_classes(), 1);
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "MainLike";
        ASSERT_NE(pf::RegisterClass(&wc), 0);
        // Placed away from the screen's origin on purpose for the checks: a mix-up of screen and
        // client coordinates shows as an error of 50 across and 40 down.
        main = pf::CreateWindowEx(0, "MainLike", "main", pf::WS_POPUP | pf::WS_VISIBLE, 50, 40, 400, 300, 0, 0, 0, nullptr);
        dlg_set_main_window(main);
        // Kind 100 alone gets a callback; the failure test relies on kind 101 having none.
        dlg_set_callback(100, callback);
    }
    void TearDown() override {
        rc_use_resources(nullptr, 0);
        dlg_reset();
        ShellUiTest::TearDown();
    }
    // Gives the window rectangle of d in the main window's client coordinates by converting both
    // corners from the screen. With the main window at (50, 40) and no border, a dialog at screen
    // (60, 60) reads as (10, 20).
    pf::RECT in_main(pf::HWND d) {
        pf::RECT w{};
        pf::GetWindowRect(d, &w);
        pf::POINT a{w.left, w.top}, b{w.right, w.bottom};
        pf::ScreenToClient(main, &a);
        pf::ScreenToClient(main, &b);
        return pf::RECT{a.x, a.y, b.x, b.y};
    }
};

TEST_F(Framework, OpeningRunsTheSetUpMessagesInOrder) {
    pf::HWND d = dlg_open(100, 77, nullptr, 5);
    ASSERT_NE(d, 0u);
    const std::vector<int> expected = {DLGM_DATA, DLGM_USER_SIZE, DLGM_KEEP_OTHERS, DLGM_OTHER_OPENED,
                                       DLGM_PLACE_DEFAULT, DLGM_PLACE, DLGM_CREATE, DLGM_TABS, DLGM_INIT,
                                       DLGM_INIT2, DLGM_READY, DLGM_SHOWN};
    std::vector<int> seen;
    // Moves, sizes, activation and commands are left out, so the comparison covers the order of
    // the set-up messages alone, whatever window traffic falls between them.
    for (int c : g_script.codes)
        if (c != DLGM_MOVE && c != DLGM_SIZE && c != DLGM_ACTIVATE && c != DLGM_MAX_SIZE && c != DLGM_MIN_TRACK &&
            c != DLGM_COMMAND)   // focus notifications of the edit
            seen.push_back(c);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(dlg_get_context(d), 77u);
    EXPECT_NE(dlg_get_user_area(d), nullptr);
    // The main window is not a dialog of the framework, so asking for its user area must give null
    // and not stray memory.
    EXPECT_EQ(dlg_get_user_area(main), nullptr);
    EXPECT_EQ(wnd_get_kind(d), 100);
    EXPECT_EQ(wnd_get_data(d), 77u);
    EXPECT_TRUE(pf::IsWindowVisible(d));
}

TEST_F(Framework, PlacementInsideTheMainWindow) {
    struct Case {
        const char* name;
        bool given;
        pf::POINT at;
        pf::POINT expect;   // top-left in the main window's client area
    };
    // Opened only to learn the dialog's width in pixels. The template is in dialog units, which
    // scale with the font, so the expected positions cannot be written as constants.
    pf::HWND probe = dlg_open(100, 0, nullptr, 0);
    ASSERT_NE(probe, 0u);
    pf::RECT r = in_main(probe);
    int w = r.right - r.left;
    dlg_close(probe, 2, 1);
    pf::RECT area{};
    pf::GetClientRect(main, &area);
    // With a client area 400 wide and a dialog of, say, 160, the default left is 400 - 4 - 160 =
    // 236, and a request for 395 is pulled back to 400 - 160 = 240.
    const Case cases[] = {
        {"no position: 4 pixels inside the top right", false, {}, {area.right - 4 - w, 4}},
        {"a position inside stays", true, {10, 20}, {10, 20}},
        {"past the right edge moves in", true, {area.right - 5, 30}, {area.right - w, 30}},
        {"above the top moves down", true, {10, -50}, {10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::HWND d = dlg_open(100, 0, c.given ? &c.at : nullptr, 0);
        ASSERT_NE(d, 0u);
        pf::RECT got = in_main(d);
        EXPECT_EQ(got.left, c.expect.x);
        EXPECT_EQ(got.top, c.expect.y);
        dlg_close(d, 2, 1);
    }
}

TEST_F(Framework, LargerThanTheAreaKeepsLeftAndTopOnItsEdges) {
    // Shrinks the main window to 60 x 30 pixels, less than the dialog needs either way. Fitting
    // the right and bottom edges would push the dialog to negative positions, so the left and top
    // edges must win and (20, 20) becomes (0, 0).
    pf::MoveWindow(main, 50, 40, 60, 30, pf::TRUE);
    pf::POINT at{20, 20};
    pf::HWND d = dlg_open(100, 0, &at, 0);
    ASSERT_NE(d, 0u);
    pf::RECT got = in_main(d);
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(got.top, 0);
}

TEST_F(Framework, CloseBoxEscAndCancel) {
    struct Case {
        const char* name;
        bool ok_enabled;
        int confirm;
        int close_how;   // 0 Close box, 1 Esc, 2 Cancel button
        bool closed;
        std::vector<int> closing;   // codes 3, 9, 4 as sent
        std::pair<int, int> command;
    };
    const Case cases[] = {
        {"Close box acts as OK when OK is enabled", true, 1, 0, true, {DLGM_CLOSING, DLGM_FAILED}, {1, DLGN_CLICK}},
        {"Close box refused by message 27", true, 0, 0, false, {}, {0, 0}},
        {"Close box acts as Cancel when OK is disabled", false, 1, 0, true,
         {DLGM_CANCEL, DLGM_CLOSING, DLGM_FAILED}, {2, DLGN_CLICK}},
        {"Esc cancels", true, 1, 1, true, {DLGM_CANCEL, DLGM_CLOSING, DLGM_FAILED}, {2, DLGN_CLICK}},
        {"the Cancel button cancels", true, 1, 2, true, {DLGM_CANCEL, DLGM_CLOSING, DLGM_FAILED}, {2, DLGN_CLICK}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::HWND d = dlg_open(100, 0, nullptr, 0);
        ASSERT_NE(d, 0u);
        dlg_enable_item(d, 1, c.ok_enabled);
        // Cleared after opening, so what is recorded from here on belongs to the attempt to close.
        g_script.codes.clear();
        g_script.commands.clear();
        g_script.confirm = c.confirm;
        if (c.close_how == 0) {
            // SendMessage returns only after the message has been handled, so this path needs no
            // message loop before the checks.
            pf::SendMessage(d, pf::WM_CLOSE, 0, 0);
        } else {
            // Focus goes to the edit, so that Esc arrives at a child control and has to be turned
            // into Cancel by the dialog manager.
            pf::SetFocus(pf::GetDlgItem(d, 10));
            press_keys({c.close_how == 1 ? pf::VK_ESCAPE : 0});
            if (c.close_how == 2) pf::SendMessage(pf::GetDlgItem(d, 2), pf::BM_CLICK, 0, 0);
            pf::MSG m;
            // IsDialogMessage translates Esc into a command for item 2, the standard Cancel id.
            // Dispatching without it would hand the key to the edit and leave the dialog open.
            while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE))
                if (!pf::IsDialogMessage(d, &m)) pf::DispatchMessage(&m);
        }
        EXPECT_EQ(!pf::IsWindow(d), c.closed);
        std::vector<int> closing;
        for (int code : g_script.codes)
            if (code == DLGM_CANCEL || code == DLGM_CLOSING || code == DLGM_FAILED) closing.push_back(code);
        EXPECT_EQ(closing, c.closing);
        // The refused case carries {0, 0} and skips this check; for it the surviving window and
        // the empty closing list are the proof.
        if (c.command.first) {
            EXPECT_NE(std::find(g_script.commands.begin(), g_script.commands.end(), c.command), g_script.commands.end());
        }
        // The refused case leaves its dialog standing. The answer goes back to 1 before that
        // dialog is closed, so the next case starts with none open.
        g_script.confirm = 1;
        if (pf::IsWindow(d)) dlg_close(d, 2, 1);
    }
}

TEST_F(Framework, OpenDialogHoldsOffOnlyThisProgramsLaterWindows) {
    // A second top-level window with no owner, which shows that holding off reaches beyond the
    // registered main window.
    pf::HWND other = pf::CreateWindowEx(0, "MainLike", "other", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    pf::HWND d = dlg_open(100, 0, nullptr, 0);
    ASSERT_NE(d, 0u);
    EXPECT_FALSE(pf::IsWindowEnabled(main));
    EXPECT_FALSE(pf::IsWindowEnabled(other));
    EXPECT_TRUE(pf::IsWindowEnabled(d));
    dlg_close(d, 2, 1);
    EXPECT_TRUE(pf::IsWindowEnabled(main));
    EXPECT_TRUE(pf::IsWindowEnabled(other));

    // With a nonzero answer to DLGM_KEEP_OTHERS the main window must stay enabled while the dialog
    // is open.
    g_script.keep_others = 1;
    d = dlg_open(100, 0, nullptr, 0);
    EXPECT_TRUE(pf::IsWindowEnabled(main));
    dlg_close(d, 2, 1);
}

TEST_F(Framework, TabReachesTheDialogUnlessItKeepsIt) {
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        g_script.keep_others = 1;
        g_script.keep_tab = keep;
        pf::HWND d = dlg_open(100, 0, nullptr, 0);
        ASSERT_NE(d, 0u);
        pf::SetActiveWindow(d);
        // The key filter is called directly below, so the test first makes sure that the framework
        // regards this dialog as the active one.
        ASSERT_EQ(dlg_active(), d);
        pf::SetFocus(pf::GetDlgItem(d, 10));
        pf::MSG m{};
        m.hwnd = pf::GetDlgItem(d, 10);
        m.message = pf::WM_KEYDOWN;
        m.wParam = pf::VK_TAB;
        int translate = 1;
        // The main loop's key filter dispatches the key itself only when
        // the dialog keeps Tab from the dialog manager.
        EXPECT_EQ(main_filter_key_message(&m, &translate), keep ? 1 : 0);
        // Without keeping, the filter returns 0 and focus moves on to OK, item 1. With keeping, it
        // returns 1 and focus stays in the edit, item 10.
        EXPECT_EQ(pf::GetDlgCtrlID(pf::GetFocus()), keep ? 10 : 1);
        dlg_close(d, 2, 1);
    }
}

TEST_F(Framework, FailedSetUpDestroysTheDialogAndAlertsAs207) {
    g_script.create = 0;
    // Alert 207 is answered with Enter ("Continue").
    pf::ui_set_modal_hook([](pf::HWND, const pf::UiShown&, void*) { press_keys({pf::VK_RETURN}); }, nullptr);
    EXPECT_EQ(dlg_open(100, 0, nullptr, 0), 0u);
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_EQ(pf::ui_shown()[0].template_id, 229);
    EXPECT_EQ(pf::ui_shown()[0].item_text(100), "A serious error has occurred: Could not load message resource #9.  ");
    // A failed opening must also undo the holding off, or the program would be left with a
    // disabled main window and no dialog to close.
    EXPECT_TRUE(pf::IsWindowEnabled(main));
    // A kind without a callback fails the same way.
    pf::ui_clear_shown();
    EXPECT_EQ(dlg_open(101, 0, nullptr, 0), 0u);
    EXPECT_EQ(pf::ui_shown().size(), 1u);
}

TEST_F(Framework, MovesAndSizesReachTheCallback) {
    pf::HWND d = dlg_open(100, 0, nullptr, 0);
    ASSERT_NE(d, 0u);
    // Drops the moves and sizes heard during opening, so the checks below cannot pass on old
    // entries.
    g_heard = Heard{};
    pf::POINT origin{0, 0};
    pf::ClientToScreen(main, &origin);
    pf::RECT w{};
    pf::GetWindowRect(d, &w);
    // A popup is moved in screen coordinates, hence the added client origin. The extra 10 pixels
    // of width make sure that a size message follows as well as a move.
    pf::MoveWindow(d, origin.x + 30, origin.y + 25, w.right - w.left + 10, w.bottom - w.top, pf::TRUE);
    ASSERT_FALSE(g_heard.moves.empty());
    EXPECT_EQ(g_heard.moves.back(), std::make_pair(30, 25));   // in the main window's client area
    ASSERT_FALSE(g_heard.sizes.empty());
    pf::RECT c{};
    pf::GetClientRect(d, &c);
    // The callback hears the client size, which is smaller than the window size by the caption and
    // frame.
    EXPECT_EQ(g_heard.sizes.back(), std::make_pair(static_cast<int>(c.right), static_cast<int>(c.bottom)));
}

TEST_F(Framework, OwnerDrawnListItemsComeWithTheirText) {
    pf::DlgTemplate t;
    t.style = pf::WS_POPUP;
    t.cls = "LMWoidDialog";
    t.cx = 100;
    t.cy = 80;
    t.items.push_back({pf::WS_CHILD | pf::WS_VISIBLE | pf::LBS_OWNERDRAWFIXED | pf::LBS_HASSTRINGS, 0, 4, 4, 80, 60,
                       20, "listbox", ""});
    g_template = pf::dlg_build_template(t);
    // The new template takes the place of the one from SetUp under the same id, so size and
    // pointer must both be updated before opening.
    g_table[0].size = static_cast<uint32_t>(g_template.size());
    g_table[0].bytes = g_template.data();
    pf::HWND d = dlg_open(100, 0, nullptr, 0);
    ASSERT_NE(d, 0u);
    dlg_add_list_item(d, 20, "alpha", 1);
    dlg_add_list_item(d, 20, std::string(300, 'z').c_str(), 2);
    // List positions count from 1 here, so this selects "alpha", which is why its drawn record
    // ends in 1.
    dlg_set_list_selection(d, 20, 1);
    // Forgets drawing done while items were added; UpdateWindow then paints the pending area at
    // once, leaving one record for each row.
    g_heard.drawn.clear();
    pf::UpdateWindow(pf::GetDlgItem(d, 20));
    // A text of 256 characters or more is not read: its length reads 0.
    EXPECT_EQ(g_heard.drawn, (std::vector<std::string>{"1:alpha:1", "2::0"}));
    // Rows are as high as the callback measured them (18): 35 pixels down is
    // the second row.
    pf::SendDlgItemMessage(d, 20, pf::WM_LBUTTONDOWN, 0, pf::MAKELPARAM(5, 35));
    // Rows of 18 pixels put the second one at 18 to 35, so 35 is its last pixel. With rows of 17
    // the click would already fall below it, at 34 or beyond.
    EXPECT_EQ(dlg_get_list_selection(d, 20), 2);
}

TEST_F(Framework, MultiByteSystemsGetTheDialogFontRule) {
    str_set_code_page(932);
    str_init(7, 0);
    pf::HWND d = dlg_open(100, 0, nullptr, 0);
    // Restored straight after opening and ahead of the ASSERTs, which leave the test when they
    // fail; otherwise later tests could run under code page 932.
    str_set_code_page(1252);
    str_init(7, 0);
    ASSERT_NE(d, 0u);
    auto font = static_cast<pf::HFONT>(pf::SendMessage(d, pf::WM_GETFONT, 0, 0));
    ASSERT_NE(font, 0u);
    pf::LOGFONTA lf;
    ASSERT_GT(pf::GetObject(font, sizeof lf, &lf), 0);
    // A negative height asks for a character height of 12 pixels, and the empty face name leaves
    // the choice of typeface to the system.
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfFaceName[0], 0);
    // The controls must hold the very same font handle as the dialog, not merely an equal font.
    EXPECT_EQ(pf::SendDlgItemMessage(d, 1, pf::WM_GETFONT, 0, 0), static_cast<pf::LRESULT>(font));
    EXPECT_EQ(pf::SendDlgItemMessage(d, 10, pf::WM_GETFONT, 0, 0), static_cast<pf::LRESULT>(font));
    dlg_close(d, 2, 1);
    EXPECT_EQ(pf::GetObjectType(font), 0u);   // the font went with the dialog
}

TEST_F(Framework, ListAndItemHelpers) {
    pf::DlgTemplate t;
    t.style = pf::WS_POPUP;
    t.cls = "LMWoidDialog";
    t.cx = 100;
    t.cy = 80;
    t.items.push_back({pf::WS_CHILD | pf::WS_VISIBLE | pf::LBS_NOTIFY, 0, 4, 4, 60, 40, 20, "listbox", ""});
    t.items.push_back({pf::WS_CHILD | pf::WS_VISIBLE | pf::CBS_DROPDOWNLIST, 0, 4, 50, 60, 40, 21, "combobox", ""});
    t.items.push_back({pf::WS_CHILD | pf::WS_VISIBLE | pf::BS_DEFPUSHBUTTON, 0, 70, 4, 20, 12, 5, "button", "Go"});
    g_template = pf::dlg_build_template(t);
    g_table[0].size = static_cast<uint32_t>(g_template.size());
    g_table[0].bytes = g_template.data();
    pf::HWND d = dlg_open(100, 0, nullptr, 0);
    ASSERT_NE(d, 0u);
    // The same helpers serve a list box and a combo box. Positions start at 1 and 0 means no
    // selection, so data asked for at 0, or at 3 with two items, reads 0.
    for (int id : {20, 21}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(dlg_add_list_item(d, id, "one", 111), 1);
        EXPECT_EQ(dlg_add_list_item(d, id, "two", 222), 2);
        EXPECT_EQ(dlg_get_list_selection(d, id), 0);
        dlg_set_list_selection(d, id, 2);
        EXPECT_EQ(dlg_get_list_selection(d, id), 2);
        EXPECT_EQ(dlg_get_list_data(d, id, 2), 222u);
        EXPECT_EQ(dlg_get_list_data(d, id, 3), 0u);
        EXPECT_EQ(dlg_get_list_data(d, id, 0), 0u);
        dlg_clear_list(d, id);
        EXPECT_EQ(dlg_get_list_selection(d, id), 0);
    }
    // This template has no item 1, so the default button must be found by its style and not by the
    // usual OK id.
    EXPECT_EQ(dlg_find_default_button(d), 5);
    EXPECT_EQ(dlg_is_item_visible(d, 5), 1);
    dlg_show_item(d, 5, 0);
    EXPECT_EQ(dlg_is_item_visible(d, 5), 0);
    EXPECT_EQ(dlg_is_item_visible(d, 99), 0);
    // An unknown item gives a rectangle without width instead of a failure, so callers can ask
    // without checking first.
    pf::RECT missing = dlg_get_item_rect(d, 99);
    EXPECT_EQ(missing.right - missing.left, 0);
    pf::RECT r = dlg_get_item_rect(d, 5);
    // Hiding this way moves the item past the left edge, so even its right side is negative, and
    // disables it so that it cannot be used while out of sight. Showing it again must bring back
    // the left position saved in r.
    dlg_show_item_offscreen(d, 5, 0, 1, 0);
    EXPECT_LT(dlg_get_item_rect(d, 5).right, 0);
    EXPECT_FALSE(dlg_is_item_enabled(d, 5));
    dlg_show_item_offscreen(d, 5, 1, 1, 0);
    EXPECT_EQ(dlg_get_item_rect(d, 5).left, r.left);
    EXPECT_TRUE(dlg_is_item_enabled(d, 5));
}

}  // namespace
}  // namespace ut
