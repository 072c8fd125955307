// What a modal run gives back as it ends: the window that was active
// before it is active again, enabled, with the keyboard focus where it
// was, so that the next key goes there -- whichever way the run ended.
#include "dlg_fixture.h"
#include "platform/ui/msgbox.h"

namespace dt {
namespace {

enum { kField = 30 };

// The learner's window: a top-level window with a field (a child) that
// has the keyboard focus.
struct Learner {
    HWND top = 0, field = 0;
};

Learner make_learner() {
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Learner";
    RegisterClass(&wc);
    Learner l;
    l.top = CreateWindowEx(0, "Learner", "l", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0, nullptr);
    l.field = CreateWindowEx(0, "Learner", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, l.top,
                             static_cast<HMENU>(kField), 0, nullptr);
    SetActiveWindow(l.top);
    SetFocus(l.field);
    return l;
}

std::vector<uint8_t> box_form() {
    return build({item(IDOK, "button", WS_TABSTOP | BS_DEFPUSHBUTTON, "OK", 20, 90),
                  item(IDCANCEL, "button", WS_TABSTOP | BS_PUSHBUTTON, "Cancel", 60, 90)});
}

intptr_t ends_on_command(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
    }
    return msg == WM_INITDIALOG;
}

// Destroys itself on a command instead of ending the run.
intptr_t destroys_itself(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        DestroyWindow(dlg);
        return TRUE;
    }
    return msg == WM_INITDIALOG;
}

// Ends before it is ever shown.
intptr_t ends_at_once(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) EndDialog(dlg, 9);
    return msg == WM_INITDIALOG;
}

// Answers a dialog that shows (one ended as it was made is not there to answer).
void press_return(HWND dlg, const UiShown&, void*) {
    if (IsWindowVisible(dlg)) type_keys({{VK_RETURN}});
}

// The key messages waiting, taken from the queue; the others are dispatched.
std::vector<MSG> keys_taken() {
    std::vector<MSG> out;
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) out.push_back(m);
        else DispatchMessage(&m);
    }
    return out;
}

struct ModalCase {
    const char* name;
    intptr_t (*run)(HWND owner);   // runs one modal loop owned by (or over) the learner's window
    intptr_t result;
};

using ModalFocus = DialogTest;

TEST_F(ModalFocus, EveryModalRunGivesTheActivationAndTheFocusBack) {
    static std::vector<uint8_t> form = box_form();
    const ModalCase cases[] = {
        {"a dialog answered with Return",
         [](HWND o) { return DialogBoxIndirectParam(0, form.data(), form.size(), o, ends_on_command, 0); }, IDOK},
        {"a message box of the window", [](HWND o) { return static_cast<intptr_t>(MessageBox(o, "Saved.", "Note", MB_OK)); },
         IDOK},
        {"a task-modal box of no window",
         [](HWND) { return static_cast<intptr_t>(MessageBox(0, "Broken.", "Internal Error", MB_TASKMODAL | MB_ICONHAND)); },
         IDOK},
        {"a dialog that destroys itself",
         [](HWND o) { return DialogBoxIndirectParam(0, form.data(), form.size(), o, destroys_itself, 0); }, -1},
        {"a dialog ended as it was made",
         [](HWND o) { return DialogBoxIndirectParam(0, form.data(), form.size(), o, ends_at_once, 0); }, 9},
    };
    for (const ModalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Learner l = make_learner();
        ui_set_modal_hook(press_return, nullptr);
        EXPECT_EQ(c.run(l.top), c.result);
        EXPECT_TRUE(IsWindowEnabled(l.top));
        EXPECT_EQ(GetActiveWindow(), l.top);
        EXPECT_EQ(GetFocus(), l.field);
        keys_taken();
        type_keys({{'K'}});
        std::vector<MSG> got = keys_taken();
        ASSERT_EQ(got.size(), 2u) << "the key was dropped";
        EXPECT_EQ(got[0].hwnd, l.field);
        EXPECT_EQ(got[0].message, WM_KEYDOWN);
        EXPECT_EQ(got[0].wParam, static_cast<WPARAM>('K'));
        DestroyWindow(l.top);
    }
}

// A box over a dialog gives the activation back to the dialog, whose
// field keeps the focus; the dialog then gives it back to the window.
TEST_F(ModalFocus, NestedRunsGiveBackInTurn) {
    static std::vector<uint8_t> form = box_form();
    Learner l = make_learner();
    struct Seen {
        HWND dialog = 0, active_after_box = 0, focus_parent_after_box = 0;
        bool owner_enabled_after_box = true;
    };
    static Seen seen;
    seen = Seen{};
    ui_set_modal_hook(
        [](HWND dlg, const UiShown& shown, void*) {
            if (shown.message_box) {
                type_keys({{VK_RETURN}});
                return;
            }
            seen.dialog = dlg;
            MessageBox(dlg, "Sure?", "Check", MB_OK);
            seen.active_after_box = GetActiveWindow();
            seen.focus_parent_after_box = GetParent(GetFocus());
            type_keys({{VK_ESCAPE}});
        },
        nullptr);
    EXPECT_EQ(DialogBoxIndirectParam(0, form.data(), form.size(), l.top, ends_on_command, 0), IDCANCEL);
    EXPECT_EQ(seen.active_after_box, seen.dialog);
    EXPECT_EQ(seen.focus_parent_after_box, seen.dialog) << "a button of the dialog has the focus again";
    EXPECT_EQ(GetActiveWindow(), l.top);
    EXPECT_EQ(GetFocus(), l.field);
    EXPECT_TRUE(IsWindowEnabled(l.top));
}

}  // namespace
}  // namespace dt
