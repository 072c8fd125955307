// Keyboard navigation of a modal dialog, driven through the headless hook
// with real key presses: Tab and Shift+Tab, arrows in a radio group, Space
// on a check box, typing into an edit, Enter, Esc and mnemonics.
#include <cstring>

#include "dlg_fixture.h"

namespace dt {
namespace {

// Plays key presses into a modal form and checks what the form holds when it ends. A hook queues
// the keys once the dialog is up, the modal loop turns them into focus moves and clicks, and the
// dialog procedure logs each click into a global record. On OK or Cancel it also stores the field
// values and the focus, which the test compares after the blocking call returns. Further tests
// cover the disabled owner and a run with no hook.
enum { kEdit = 10, kCheck = 11, kRadioA = 12, kRadioB = 13, kRadioC = 14, kApply = 15, kLabel = 16 };

// What the dialog procedure saw when it ended.
struct Seen {
    std::string edit_text;
    UINT check = 0;
    UINT radio[3] = {};
    int focus_id = 0;
    std::vector<int> commands;
};
Seen g_seen;

// The order of the list is the Tab order: edit, check box, radio group, Apply, OK, Cancel. The
// group runs from Red up to the next item with WS_GROUP, and only Red has a tab stop. The label
// has to come right before the edit, or its mnemonic would lead elsewhere.
std::vector<DlgItemTemplate> form() {
    return {
        item(kLabel, "static", SS_LEFT, "&Name:", 4, 4),
        item(kEdit, "edit", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, "", 50, 4),
        item(kCheck, "button", WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, "&Loud", 4, 20),
        item(kRadioA, "button", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, "Red", 4, 36),
        item(kRadioB, "button", BS_AUTORADIOBUTTON, "Green", 4, 50),
        item(kRadioC, "button", BS_AUTORADIOBUTTON, "Blue", 4, 64),
        item(kApply, "button", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, "&Apply", 100, 90),
        item(IDOK, "button", WS_TABSTOP | BS_DEFPUSHBUTTON, "OK", 20, 90),
        item(IDCANCEL, "button", WS_TABSTOP | BS_PUSHBUTTON, "Cancel", 60, 90),
    };
}

intptr_t form_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) {
        // Red starts checked, so cases that leave the group alone expect index 0. Returning TRUE
        // lets the dialog put the focus on its first tab stop, the edit.
        CheckRadioButton(dlg, kRadioA, kRadioC, kRadioA);
        return TRUE;
    }
    // Edit notices also arrive as WM_COMMAND; the code check keeps them out of the log. Enter and
    // Esc pass it, as they send IDOK and IDCANCEL with code 0, the value of BN_CLICKED.
    if (msg != WM_COMMAND || HIWORD(wp) != BN_CLICKED) return FALSE;
    int id = LOWORD(wp);
    g_seen.commands.push_back(id);
    if (id == IDOK || id == IDCANCEL) {
        char buf[64] = {};
        // Everything is read before the dialog ends, while the controls and the focus still exist.
        GetDlgItemText(dlg, kEdit, buf, sizeof buf);
        g_seen.edit_text = buf;
        g_seen.check = IsDlgButtonChecked(dlg, kCheck);
        for (int i = 0; i < 3; ++i) g_seen.radio[i] = IsDlgButtonChecked(dlg, kRadioA + i);
        g_seen.focus_id = GetDlgCtrlID(GetFocus());
        EndDialog(dlg, id);
    }
    return TRUE;
}

struct Script {
    std::vector<Key> keys;
};

void play(HWND, const UiShown&, void* data) { type_keys(static_cast<Script*>(data)->keys); }

struct NavCase {
    const char* name;
    std::vector<Key> keys;
    intptr_t result;
    const char* edit_text;
    UINT check;
    int radio_checked;   // index 0..2
    int focus_id;
    std::vector<int> commands;
};

using DialogNav = DialogTest;

TEST_F(DialogNav, KeyboardDrivesTheFormAsAPersonWould) {
    // Two Tabs lead from the edit over the check box to Red, and Up from there wraps to Blue,
    // index 2. Plain letters work as mnemonics only away from the edit, which would take them as
    // text, so those cases press Tab first. Clicking Apply by its letter leaves the focus on the
    // check box.
    const NavCase cases[] = {
        {"type then Enter picks the default button", {{'H'}, {'I'}, {VK_RETURN}}, IDOK, "hi", 0, 0, kEdit, {IDOK}},
        {"Tab to the check box, Space checks it",
         {{VK_TAB}, {VK_SPACE}, {VK_RETURN}}, IDOK, "", BST_CHECKED, 0, kCheck, {kCheck, IDOK}},
        {"Down in the radio group moves and checks",
         {{VK_TAB}, {VK_TAB}, {VK_DOWN}, {VK_DOWN}, {VK_RETURN}}, IDOK, "", 0, 2, kRadioC, {kRadioB, kRadioC, IDOK}},
        {"Up wraps within the group",
         {{VK_TAB}, {VK_TAB}, {VK_UP}, {VK_RETURN}}, IDOK, "", 0, 2, kRadioC, {kRadioC, IDOK}},
        {"Shift+Tab goes back round to Cancel", {{VK_TAB, true}, {VK_RETURN}}, IDCANCEL, "", 0, 0, IDCANCEL, {IDCANCEL}},
        {"Esc cancels whatever has the focus", {{'X'}, {VK_ESCAPE}}, IDCANCEL, "x", 0, 0, kEdit, {IDCANCEL}},
        {"a mnemonic letter clicks its push button",
         {{VK_TAB}, {'A'}, {VK_ESCAPE}}, IDCANCEL, "", 0, 0, kCheck, {kApply, IDCANCEL}},
        {"a label's mnemonic moves to the field after it",
         {{VK_TAB}, {'N'}, {'Z'}, {VK_RETURN}}, IDOK, "z", 0, 0, kEdit, {IDOK}},
        {"Enter on a focused push button clicks that button",
         {{VK_TAB, true}, {VK_TAB, true}, {VK_RETURN}}, IDOK, "", 0, 0, IDOK, {IDOK}},
        {"Enter on a focused plain button clicks it, not the default",
         {{VK_TAB, true}, {VK_TAB, true}, {VK_TAB, true}, {VK_RETURN}, {VK_ESCAPE}}, IDCANCEL, "", 0, 0, kApply,
         {kApply, IDCANCEL}},
        {"Alt with a letter works from inside the edit",
         {{VK_MENU}, {'L'}, {VK_ESCAPE}}, IDCANCEL, "", BST_CHECKED, 0, kCheck, {kCheck, IDCANCEL}},
    };
    std::vector<uint8_t> tmpl = build(form());
    for (const NavCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is global, so values from the case before would otherwise carry over.
        g_seen = Seen{};
        Script script{c.keys};
        ui_set_modal_hook(play, &script);
        intptr_t r = DialogBoxIndirectParam(0, tmpl.data(), tmpl.size(), 0, form_proc, 0);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(g_seen.edit_text, c.edit_text);
        EXPECT_EQ(g_seen.check, c.check);
        // Looks at all three buttons, so a second one left checked fails too.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(g_seen.radio[i], i == c.radio_checked ? BST_CHECKED : BST_UNCHECKED) << i;
        EXPECT_EQ(g_seen.focus_id, c.focus_id);
        EXPECT_EQ(g_seen.commands, c.commands);
        MSG left;
        EXPECT_FALSE(PeekMessage(&left, 0, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE)) << "keys left over";
    }
}

TEST_F(DialogNav, ModalRunDisablesItsOwnerUntilItEnds) {
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Owner";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND owner = CreateWindowEx(0, "Owner", "o", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0, nullptr);
    struct Probe {
        HWND owner;
        BOOL enabled_during = TRUE;
    } probe{owner};
    // The hook runs inside the modal call, the one moment when the owner's disabled state can be
    // seen.
    ui_set_modal_hook(
        [](HWND dlg, const UiShown&, void* data) {
            auto* p = static_cast<Probe*>(data);
            p->enabled_during = IsWindowEnabled(p->owner);
            // The value 7 belongs to no button used here, so getting it back shows that the result
            // comes from this call.
            EndDialog(dlg, 7);
        },
        &probe);
    std::vector<uint8_t> tmpl = build(form());
    EXPECT_EQ(DialogBoxIndirectParam(0, tmpl.data(), tmpl.size(), owner, form_proc, 0), 7);
    EXPECT_FALSE(probe.enabled_during);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogNav, HeadlessRunWithoutHookEndsWithCancelAndIsRecorded) {
    std::vector<uint8_t> tmpl = build(form(), "Settings");
    // The fixture has cleared the hook, so nobody presses a key: the headless run has to end by
    // itself or this call would never return.
    EXPECT_EQ(DialogBoxIndirectParam(0, tmpl.data(), tmpl.size(), 0, form_proc, 0), IDCANCEL);
    ASSERT_EQ(ui_shown().size(), 1u);
    const UiShown& s = ui_shown()[0];
    EXPECT_EQ(s.caption, "Settings");
    EXPECT_FALSE(s.message_box);
    // Recorded texts keep the '&' of the mnemonic.
    EXPECT_EQ(s.item_text(kCheck), "&Loud");
    EXPECT_EQ(s.item_text(IDOK), "OK");
    EXPECT_EQ(s.result, IDCANCEL);
}

}  // namespace
}  // namespace dt
