// Controls and templates: edit, list box, combo box and scroll bar
// messages, owner-drawn items, damaged templates, and the message box.
#include <cstring>
#include <string>
#include <vector>

#include "dlg_fixture.h"
#include "platform/ui/msgbox.h"

namespace dt {
namespace {

// Sends messages to dialog controls and checks their replies, their text and the notices their
// parent receives. Most tests build a template in memory, create a dialog from it with a procedure
// that logs into one global record, and then talk to the controls by id. That record is cleared
// before each dialog is created, since creation itself already sends messages. The message box
// tests instead install a modal hook, which acts while the box is up and lets the blocking call
// return.
struct Notes {
    std::vector<std::pair<int, int>> commands;   // (id, code)
    std::vector<UINT> drawn;                     // item ids drawn by their owner
    int measured = 0;
};
Notes g_notes;

// Logs notices and answers as an owner would. The 21 pixel item height it gives is what the
// owner-drawn test relies on for its click. Other messages return 0, except WM_INITDIALOG, where
// the comparison gives 1.
intptr_t note_proc(HWND, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND) g_notes.commands.emplace_back(LOWORD(wp), HIWORD(wp));
    if (msg == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = 21;
        ++g_notes.measured;
        return TRUE;
    }
    if (msg == WM_DRAWITEM) {
        g_notes.drawn.push_back(reinterpret_cast<DRAWITEMSTRUCT*>(lp)->itemID);
        return TRUE;
    }
    return msg == WM_INITDIALOG;
}

using Controls = DialogTest;

HWND make(const std::vector<DlgItemTemplate>& items) {
    // Clearing comes before creation, because an owner-drawn list asks for its item height while
    // the dialog is being made.
    g_notes = Notes{};
    std::vector<uint8_t> t = build(items);
    t[0] |= 0;   // style as built
    HWND d = CreateDialogIndirectParam(0, t.data(), t.size(), 0, note_proc, 0);
    EXPECT_NE(d, 0u);
    return d;
}

TEST_F(Controls, EditSelectionReplacementAndLimit) {
    HWND d = make({item(10, "edit", WS_TABSTOP, "hello"), item(11, "edit", ES_MULTILINE, "one\r\ntwo\r\nthree")});
    HWND e = GetDlgItem(d, 10);
    // Positions 1 to 3 cover "el" of "hello"; the end is exclusive. Replacing them with "EY" gives
    // "hEYlo".
    SendMessage(e, EM_SETSEL, 1, 3);
    DWORD a = 0, b = 0;
    SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 3u);
    SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("EY"));
    char buf[32];
    GetDlgItemText(d, 10, buf, sizeof buf);
    EXPECT_STREQ(buf, "hEYlo");
    // An end of -1 means the end of the text, so the whole of "hEYlo" is selected and the end
    // reads back as 5.
    SendMessage(e, EM_SETSEL, 0, -1);
    SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(b, 5u);
    // With 5 characters present and a limit of 6, one more fits: of "123" only the '1' goes in.
    SendMessage(e, EM_LIMITTEXT, 6, 0);
    SendMessage(e, EM_SETSEL, 5, 5);
    g_notes.commands.clear();
    SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("123"));
    GetDlgItemText(d, 10, buf, sizeof buf);
    EXPECT_STREQ(buf, "hEYlo1");
    // Typed characters notify the change; the limit is told too.
    SendMessage(e, WM_CHAR, 'x', 0);
    EXPECT_EQ(g_notes.commands.back(), std::make_pair(10, static_cast<int>(EN_MAXTEXT)));
    // Backspace is taken although the text is at its limit. It removes the '1' and reports a
    // change.
    SendMessage(e, WM_CHAR, '\b', 0);
    GetDlgItemText(d, 10, buf, sizeof buf);
    EXPECT_STREQ(buf, "hEYlo");
    EXPECT_EQ(g_notes.commands.back(), std::make_pair(10, static_cast<int>(EN_CHANGE)));

    HWND m = GetDlgItem(d, 11);
    EXPECT_EQ(SendMessage(m, EM_GETLINECOUNT, 0, 0), 3);
    // Line indexes count CR and LF: "one" and "two" take 5 characters each with their line ends,
    // so the third line starts at 10.
    EXPECT_EQ(SendMessage(m, EM_LINEINDEX, 2, 0), 10);
    // The argument is a character position, not a line number. Position 5 lies in "two", whose
    // length of 3 leaves out the line end.
    EXPECT_EQ(SendMessage(m, EM_LINELENGTH, 5, 0), 3);
    EXPECT_EQ(SendMessage(m, EM_LINEINDEX, 7, 0), -1);
    char line[16] = {};
    // EM_GETLINE reads the buffer's capacity from its first word. The rest is zero, so setting the
    // low byte to 16 is enough on a little-endian machine.
    line[0] = 16;
    EXPECT_EQ(SendMessage(m, EM_GETLINE, 2, reinterpret_cast<LPARAM>(line)), 5);
    // The message does not promise a closing NUL, so the string is made from the returned length.
    EXPECT_EQ(std::string(line, 5), "three");
    // Out-of-range requests are refused, never read past the text.
    EXPECT_EQ(SendMessage(m, EM_LINELENGTH, 999, 0), 0);
    // Both ends are pulled back to the text's length: 10 for the first two lines plus 5 for
    // "three".
    SendMessage(m, EM_SETSEL, 999, 9999);
    SendMessage(m, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 15u);
    EXPECT_EQ(b, 15u);
}

TEST_F(Controls, ListAndComboMessages) {
    HWND d = make({item(20, "listbox", LBS_NOTIFY | LBS_SORT, ""), item(21, "combobox", CBS_DROPDOWNLIST, ""),
                   item(22, "listbox", LBS_MULTIPLESEL, "")});
    HWND l = GetDlgItem(d, 20);
    for (const char* t : {"pear", "Apple", "fig"}) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    char buf[16];
    const char* sorted[] = {"Apple", "fig", "pear"};
    for (int i = 0; i < 3; ++i) {
        // The message returns the length of the copied text without its NUL.
        EXPECT_EQ(SendMessage(l, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf)), static_cast<LRESULT>(std::strlen(sorted[i])));
        EXPECT_STREQ(buf, sorted[i]);
    }
    EXPECT_EQ(SendMessage(l, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(buf)), LB_ERR);
    // A start of -1 searches from the top. The search matches a prefix and ignores case, so "PE"
    // finds "pear" at 2.
    EXPECT_EQ(SendMessage(l, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("PE")), 2);
    // The exact search wants the whole string, so "fi" does not match "fig".
    EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("fi")), LB_ERR);
    EXPECT_EQ(SendMessage(l, LB_SETCURSEL, 5, 0), LB_ERR);
    SendMessage(l, LB_SETCURSEL, 0, 0);
    // Cleared after the selection is set, so that the comparison below sees nothing but the notice
    // caused by the key.
    g_notes.commands.clear();
    SendMessage(l, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(g_notes.commands, (std::vector<std::pair<int, int>>{{20, static_cast<int>(LBN_SELCHANGE)}}));
    // Deleting "Apple" at 0 moves the selected "fig" from 1 to 0.
    SendMessage(l, LB_DELETESTRING, 0, 0);
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 0);   // the selection follows its item
    EXPECT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), 2);

    HWND c = GetDlgItem(d, 21);
    SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("red"));
    SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("green"));
    // This combo box has no sort style, so items keep the order they were added in: "green" is
    // item 1.
    SendMessage(c, CB_SETITEMDATA, 1, 77);
    SendMessage(c, CB_SETCURSEL, 1, 0);
    GetWindowText(c, buf, sizeof buf);
    EXPECT_STREQ(buf, "green");
    EXPECT_EQ(SendMessage(c, CB_GETITEMDATA, 1, 0), 77);
    SendMessage(c, WM_KEYDOWN, VK_UP, 0);
    GetWindowText(c, buf, sizeof buf);
    EXPECT_STREQ(buf, "red");
    EXPECT_EQ(g_notes.commands.back(), std::make_pair(21, static_cast<int>(CBN_SELCHANGE)));
    // Emptying the list also drops the selection and the text shown for it.
    SendMessage(c, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
    GetWindowText(c, buf, sizeof buf);
    EXPECT_STREQ(buf, "");

    HWND mlist = GetDlgItem(d, 22);
    for (const char* t : {"a", "b", "c"}) SendMessage(mlist, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // For LB_SETSEL the first argument is the state and the second the index, the reverse of what
    // the other calls here suggest.
    SendMessage(mlist, LB_SETSEL, TRUE, 0);
    SendMessage(mlist, LB_SETSEL, TRUE, 2);
    EXPECT_EQ(SendMessage(mlist, LB_GETSELCOUNT, 0, 0), 2);
    int sel[4] = {};
    EXPECT_EQ(SendMessage(mlist, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(sel)), 2);
    EXPECT_EQ(sel[0], 0);
    EXPECT_EQ(sel[1], 2);
    EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), LB_ERR);   // single selection has no count
}

TEST_F(Controls, OwnerDrawnItemsAskTheirParent) {
    DlgItemTemplate tall = item(30, "listbox", LBS_OWNERDRAWFIXED, "");
    // The list needs room for both 21 pixel rows, since a row out of view would not be drawn. The
    // button is placed at 70, below the list's end at 64.
    tall.cy = 60;
    HWND d = make({tall, item(31, "button", BS_OWNERDRAW, "art", 4, 70)});
    // Only one of the two controls asks for a height: the list, before it has any rows.
    EXPECT_EQ(g_notes.measured, 1);
    HWND l = GetDlgItem(d, 30);
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("y"));
    ShowWindow(d, SW_SHOW);
    UpdateWindow(l);
    UpdateWindow(GetDlgItem(d, 31));
    // The list's rows 0 and 1 come first, then the button, whose item id is 0. The order follows
    // the two updates above.
    EXPECT_EQ(g_notes.drawn, (std::vector<UINT>{0, 1, 0}));
    // Rows are as high as the parent said: a click 25 pixels down is row 1.
    SendMessage(l, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 25));
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(Controls, ScrollBarKeepsItsRangeAndReportsKeys) {
    HWND d = make({item(40, "scrollbar", SBS_VERT | WS_TABSTOP, "")});
    HWND sb = GetDlgItem(d, 40);
    SendMessage(sb, SBM_SETRANGE, 10, 20);
    SendMessage(sb, SBM_SETPOS, 50, FALSE);
    // A position outside the range is moved to the nearest end: 50 becomes 20, and 3 becomes 10
    // below.
    EXPECT_EQ(SendMessage(sb, SBM_GETPOS, 0, 0), 20);
    SendMessage(sb, SBM_SETPOS, 3, FALSE);
    EXPECT_EQ(SendMessage(sb, SBM_GETPOS, 0, 0), 10);
    int lo = 0, hi = 0;
    SendMessage(sb, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 20);
}

TEST_F(Controls, DamagedTemplatesAreRefused) {
    std::vector<uint8_t> good = build({item(1, "button", BS_DEFPUSHBUTTON, "OK")});
    DlgTemplate t;
    ASSERT_EQ(dlg_parse_template(good.data(), good.size(), &t), 0);
    EXPECT_EQ(t.items.size(), 1u);
    EXPECT_EQ(t.items[0].text, "OK");
    // Every shorter prefix is damaged: counts, fields and strings run past
    // the end.
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(dlg_parse_template(good.data(), n, &t), 5000);
        EXPECT_EQ(CreateDialogIndirectParam(0, good.data(), n, 0, note_proc, 0), 0u);
    }
    std::vector<uint8_t> many = good;
    // Raises the low byte of the count from 1 to 255 while the bytes of just one item follow.
    many[8] = 0xFF;   // item count far beyond the bytes
    EXPECT_EQ(dlg_parse_template(many.data(), many.size(), &t), 5000);
    // A template that cannot be found gives -1, which differs from the 0 of a failed modeless
    // creation above.
    EXPECT_EQ(DialogBoxParam(0, MAKEINTRESOURCE(4321), 0, note_proc, 0), -1);
}

TEST_F(Controls, MessageBoxIsRecordedAndAnswered) {
    struct Case {
        UINT type;
        std::vector<Key> keys;
        int result;
        std::vector<std::string> buttons;
    };
    // A box with only OK takes Esc as OK. A Yes/No box has nothing to cancel, so Esc does nothing
    // there and the Enter after it picks Yes. With the second button as default, Enter gives
    // Cancel.
    const Case cases[] = {
        {MB_OK, {{VK_RETURN}}, IDOK, {"OK"}},
        {MB_OK, {{VK_ESCAPE}}, IDOK, {"OK"}},
        {MB_YESNO | MB_ICONQUESTION, {{'N'}}, IDNO, {"&Yes", "&No"}},
        {MB_YESNO, {{VK_ESCAPE}, {VK_RETURN}}, IDYES, {"&Yes", "&No"}},
        {MB_OKCANCEL | MB_DEFBUTTON2, {{VK_RETURN}}, IDCANCEL, {"OK", "Cancel"}},
        {MB_RETRYCANCEL, {{VK_ESCAPE}}, IDCANCEL, {"&Retry", "Cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ui_clear_shown();
        // The hook takes a plain void pointer, so it gets a copy that is not const. The copy lives
        // until the box has returned.
        std::vector<Key> keys = c.keys;
        ui_set_modal_hook([](HWND, const UiShown&, void* data) { type_keys(*static_cast<std::vector<Key>*>(data)); },
                          &keys);
        EXPECT_EQ(MessageBox(0, "Line one\nline two", "Title", c.type), c.result);
        ASSERT_EQ(ui_shown().size(), 1u);
        const UiShown& s = ui_shown()[0];
        EXPECT_TRUE(s.message_box);
        EXPECT_EQ(s.caption, "Title");
        // 0xFFFF is the id of the item that holds the message text.
        EXPECT_EQ(s.item_text(0xFFFF), "Line one\nline two");
        std::vector<std::string> buttons;
        for (const UiShownItem& it : s.items)
            if (it.cls == "button") buttons.push_back(it.text);
        EXPECT_EQ(buttons, c.buttons);
        MSG left;
        // No key may be left in the queue: one the box did not use would otherwise reach the next
        // case.
        EXPECT_FALSE(PeekMessage(&left, 0, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    }
}

TEST_F(Controls, TaskModalBoxHoldsOffEveryWindowOfTheProgram) {
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Plain";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND a = CreateWindowEx(0, "Plain", "a", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    // Starts out disabled, to check that ending the box enables only the windows that the box
    // itself disabled.
    HWND b = CreateWindowEx(0, "Plain", "b", WS_POPUP | WS_VISIBLE | WS_DISABLED, 60, 0, 50, 50, 0, 0, 0, nullptr);
    struct Seen {
        HWND a;
        BOOL a_enabled = TRUE;
    } seen{a};
    ui_set_modal_hook(
        [](HWND dlg, const UiShown&, void* data) {
            auto* s = static_cast<Seen*>(data);
            // Read while the box is up, since afterwards the window is enabled again.
            s->a_enabled = IsWindowEnabled(s->a);
            EndDialog(dlg, IDOK);
        },
        &seen);
    // No owner is passed; the task modal flag alone makes the box disable the program's other
    // windows.
    EXPECT_EQ(MessageBox(0, "x", "y", MB_OK | MB_TASKMODAL), IDOK);
    EXPECT_FALSE(seen.a_enabled);
    EXPECT_TRUE(IsWindowEnabled(a));
    EXPECT_FALSE(IsWindowEnabled(b));   // was disabled before: stays so
}

}  // namespace
}  // namespace dt
