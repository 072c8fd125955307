// After every modal loop of the player -- an alert, a message box of the
// window or of no window, the Open dialog, the about box, the system menu,
// the menu bar -- the main window is enabled and active again with the
// keyboard focus, and the next key the learner presses reaches the main
// window's key handling.
#include <cstring>

#include "appfix.h"
#include "platform/backend/vkeys.h"
#include "platform/ui/filedlg.h"
#include "platform/ui/menu.h"
#include "platform/ui/msgbox.h"
#include "shell/mainwnd.h"
#include "shell/mnsys.h"
#include "shell/msg.h"
#include "shell/wnd.h"

namespace at {
namespace {

// The key messages the main window's procedure was handed.
std::vector<std::pair<UINT, WPARAM>> g_keys;
int g_menu_loops = 0;   // menu loops the window was told of

int note_keys(HWND, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) g_keys.emplace_back(msg, wp);
    if (msg == WM_ENTERMENULOOP) ++g_menu_loops;
    return 0;
}

// A key pressed and released, with Alt held when asked.
void press(int vk, bool alt = false) {
    InputEvent down;
    down.kind = InputKind::KeyDown;
    down.vk = vk;
    down.mods = alt ? MOD_ALT_DOWN : 0;
    if (alt) {
        InputEvent a = down;
        a.vk = VK_MENU;
        backend_headless()->push_input(a);
    }
    backend_headless()->push_input(down);
    InputEvent up = down;
    up.kind = InputKind::KeyUp;
    backend_headless()->push_input(up);
    if (alt) {
        InputEvent a = up;
        a.vk = VK_MENU;
        a.mods = 0;
        backend_headless()->push_input(a);
    }
}

// The main loop's dispatch of everything waiting.
void pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) main_dispatch_message(&m);
}

int g_answer_key = VK_RETURN;
void answer_with_key(HWND, const UiShown&, void*) { press(g_answer_key); }

intptr_t open_dialog() {
    char name[260] = "";
    OPENFILENAME ofn;
    ofn.hwndOwner = main_get_window();
    ofn.lpstrFilter = "Pieces\0*.l6r\0\0";
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    return GetOpenFileName(&ofn);
}

class ModalKeysTest : public AppTest {
protected:
    HWND w = 0;
    void SetUp() override {
        AppTest::SetUp();
        ui_menu_reset();
        main_clear_window();
        ASSERT_EQ(main_create_main_window(SW_SHOWNORMAL), 1);
        w = main_get_window();
        ASSERT_EQ(mnsys_init(), 1);
        ASSERT_EQ(wnd_registry_init(), 1);   // alerts keep their data there
        main_set_window_handler(note_keys);
        ui_set_modal_hook(answer_with_key, nullptr);
        g_keys.clear();
    }
    void TearDown() override {
        main_remove_window_handler(note_keys);
        wnd_registry_free();
        mnsys_shutdown();
        main_clear_window();
        AppTest::TearDown();
        ui_menu_reset();
    }
};

struct ModalCase {
    const char* name;
    int answer;          // the key that ends the loop
    void (*run)();       // runs one modal loop of the player
    bool menu;           // a menu loop (not a dialog)
};

TEST_F(ModalKeysTest, AfterEveryModalLoopAKeyReachesTheMainWindow) {
    const ModalCase cases[] = {
        {"an alert answered with Return", VK_RETURN, [] { msg_alert(48); }, false},
        {"a message box of the window", VK_RETURN,
         [] { MessageBox(main_get_window(), "Done.", "Lumora", MB_OK | MB_ICONASTERISK); }, false},
        {"a task-modal box of no window", VK_RETURN,
         [] { MessageBox(0, "Broken.", "Internal Error", MB_TASKMODAL | MB_ICONHAND); }, false},
        {"the Open dialog cancelled", VK_ESCAPE, [] { open_dialog(); }, false},
        {"the about box", VK_SPACE, [] { about_show(0); }, false},
        {"the system menu from Alt+Space", VK_ESCAPE,
         [] {
             press(VK_SPACE, true);
             press(VK_ESCAPE);
             pump();
         },
         true},
        {"the menu bar from Alt", VK_ESCAPE,
         [] {
             HMENU bar = CreateMenu(), file = CreatePopupMenu();
             AppendMenu(file, MF_STRING, 30001, "&Quit");
             AppendMenu(bar, MF_POPUP, static_cast<UINT_PTR>(file), "&File");
             SetMenu(main_get_window(), bar);
             press(VK_MENU);
             press(VK_DOWN);   // opens the File menu
             press(VK_ESCAPE);
             press(VK_ESCAPE);
             pump();
         },
         true},
    };
    for (const ModalCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetActiveWindow(w);
        SetFocus(w);
        ui_clear_shown();
        g_answer_key = c.answer;
        g_menu_loops = 0;
        c.run();
        EXPECT_EQ(ui_shown().size(), c.menu ? 0u : 1u) << "the dialog ran";
        EXPECT_EQ(g_menu_loops, c.menu ? 1 : 0) << "the menu loop ran";
        EXPECT_TRUE(IsWindowEnabled(w));
        EXPECT_EQ(GetActiveWindow(), w);
        EXPECT_EQ(GetFocus(), w);
        pump();
        g_keys.clear();
        press('N');
        pump();
        ASSERT_EQ(g_keys.size(), 1u) << "the key was dropped";
        EXPECT_EQ(g_keys[0], std::make_pair(UINT{WM_KEYDOWN}, WPARAM{'N'}));
    }
}

}  // namespace
}  // namespace at
