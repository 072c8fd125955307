// Internal errors: the box, the jump back to the recovery point (also out
// of a modal dialog), and the diagnostic log with its switch and contents.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/msgbox.h"
#include "platform/backend/vkeys.h"
#include "shell/syserr.h"
#include "uifix.h"

namespace ut {
namespace {

using InternalErrors = ShellUiTest;

// Raises internal errors inside syserr_recover and checks what is shown, where control goes and
// what is logged. syserr_recover runs the function it is given and returns 0 if that ends
// normally, or 1 if an internal error jumped out of it. The log is off unless the settings file
// turns it on, so log tests first call this helper, which writes the file and then runs ini_init
// again to make the new value count. A null value leaves the key out, which is a different case
// from an empty one.
void set_show_errors(const std::string& dir_appdata, const char* value) {
    std::string text = "[Debug]\r\n";
    if (value) text += std::string("ShowErrors=") + value + "\r\n";
    ShellUiTest::write_file(dir_appdata + "/L65W.INI", text);
    ini_init();
}

TEST_F(InternalErrors, ReportShowsTheBoxAndJumpsToTheRecoveryPoint) {
    bool after = false;
    int jumped = syserr_recover([&] {
        syserr_internal_error("%s, %d", "main2_w", 245);
        after = true;
    });
    EXPECT_EQ(jumped, 1);
    EXPECT_FALSE(after);
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_TRUE(pf::ui_shown()[0].message_box);
    EXPECT_EQ(pf::ui_shown()[0].caption, "Internal Error");
    EXPECT_EQ(pf::ui_shown()[0].item_text(0xFFFF), "main2_w, 245");
    // A run without an error after one with an error must give 0 again, so the earlier jump leaves
    // no trace in the result.
    EXPECT_EQ(syserr_recover([] {}), 0);
}

// A report from inside a modal dialog leaves the dialog's loop too: the
// dialog is gone and its owner usable again.
TEST_F(InternalErrors, RecoveryLeavesNestedModalLoops) {
    pf::WNDCLASS wc;
    wc.lpfnWndProc = pf::DefWindowProc;
    wc.lpszClassName = "MainLike";
    ASSERT_NE(pf::RegisterClass(&wc), 0);
    pf::HWND owner = pf::CreateWindowEx(0, "MainLike", "m", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 200, 100, 0, 0, 0,
                                        nullptr);
    // The hook below is passed as a plain function pointer and so cannot capture locals; a static
    // variable carries the dialog's handle out to the checks.
    static pf::HWND s_dialog;
    // This hook is called for two nested modal runs. For the dialog it queues Enter; the error box
    // raised from within that dialog is ended directly, since it needs no further input.
    pf::ui_set_modal_hook(
        [](pf::HWND dlg, const pf::UiShown& shown, void*) {
            if (shown.message_box) {   // the error box: OK
                pf::EndDialog(dlg, pf::IDOK);
                return;
            }
            s_dialog = dlg;
            press_keys({pf::VK_RETURN});
        },
        nullptr);
    pf::DlgTemplate t;
    t.style = pf::WS_POPUP | pf::WS_CAPTION;
    t.cx = 100;
    t.cy = 50;
    // Being the default push button, it is pressed by Enter, and that sends the WM_COMMAND on
    // which the dialog procedure raises the error.
    t.items.push_back({pf::WS_CHILD | pf::WS_VISIBLE | pf::WS_TABSTOP | pf::BS_DEFPUSHBUTTON, 0, 4, 4, 40, 14,
                       pf::IDOK, "button", "OK"});
    std::vector<uint8_t> bytes = pf::dlg_build_template(t);
    int jumped = syserr_recover([&] {
        pf::DialogBoxIndirectParam(0, bytes.data(), bytes.size(), owner,
                                   [](pf::HWND, pf::UINT msg, pf::WPARAM, pf::LPARAM) -> intptr_t {
                                       if (msg == pf::WM_COMMAND) syserr_internal_error("%s, %d", "dlgtest", 7);
                                       // Only WM_INITDIALOG gives a nonzero result; for other
                                       // messages zero leaves the standard dialog handling in
                                       // force.
                                       return msg == pf::WM_INITDIALOG;
                                   },
                                   0);
    });
    EXPECT_EQ(jumped, 1);
    // The jump skips the normal end of DialogBoxIndirectParam, so the recovery has to destroy the
    // dialog and enable the owner that the modal run had disabled.
    EXPECT_FALSE(pf::IsWindow(s_dialog));
    EXPECT_TRUE(pf::IsWindowEnabled(owner));
}

TEST_F(InternalErrors, TheSettingSwitchesTheLog) {
    struct Case {
        const char* value;   // null: no key
        bool on;
    };
    const Case cases[] = {{"yes", true}, {"1", true}, {"True", true}, {"y", true},
                          {"no", false}, {"0", false}, {"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        // The log of the case before must go first, or the check that no file exists would fail
        // for the values that mean off.
        fs::remove(windows + "/L6W.LOG");
        set_show_errors(appdata, c.value);
        EXPECT_EQ(syserr_log("trace", "hello"), c.on ? 1 : 0);
        EXPECT_EQ(fs::exists(windows + "/L6W.LOG"), c.on);
    }
}

// Global because the context function is a lambda without captures.
const char* g_records = nullptr;

TEST_F(InternalErrors, LogEntriesAndTheirContextLines) {
    set_show_errors(appdata, "Yes");
    // An entry titled TRACE is written as its bare text, with no title, date or program line, so
    // it adds just one line.
    EXPECT_EQ(syserr_log("TRACE", "step one"), 1);
    EXPECT_EQ(syserr_recover([] { syserr_internal_error("%s, %d", "main2_w", 245); }), 1);
    syserr_set_context_fn([](SyserrContext* c) {
        c->version = "6.5.0";
        c->course = "INTRO";
        c->records = g_records;
    });
    // Set after the context function was registered and still found in the entry, because the
    // function is asked when an entry is written.
    g_records = "C:\\REC\\INTRO.REC";
    EXPECT_EQ(syserr_log("A title longer than twenty", "with piece"), 1);
    // Unregistered, so that later entries do not ask this test's function.
    syserr_set_context_fn(nullptr);

    char program[300] = {};
    pf::GetModuleFileNameA(0, program, sizeof program);
    // "MM/DD/YY HH:MM:SS" with digits where the clock's values go.
    auto is_date = [](const std::string& l) {
        const char* shape = "99/99/99 99:99:99";
        if (l.size() != std::strlen(shape)) return false;
        for (size_t i = 0; i < l.size(); ++i)
            if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(l[i])) : l[i] != shape[i]) return false;
        return true;
    };
    auto is_windows = [](const std::string& l) {
        int major = -1, minor = -1;
        char tail = 0;
        // The trailing %c would give a third conversion if anything followed the minor number, so
        // a result of exactly 2 means the line ends there.
        return std::sscanf(l.c_str(), "Windows %d.%d%c", &major, &minor, &tail) == 2 && major >= 0;
    };
    std::string log = read_file(windows + "/L6W.LOG");
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lines.push_back(log.substr(at, end - at));
        at = end + 2;
    }
    const std::string p = program;
    // One trace line, five lines for the internal error and seven for the entry with a context,
    // each of the last two closed by an empty line.
    ASSERT_EQ(lines.size(), 13u) << log;
    EXPECT_EQ(lines[0], "step one");
    EXPECT_EQ(lines[1], "+++ Internal Error: main2_w, 245");
    EXPECT_TRUE(is_date(lines[2])) << lines[2];
    // No context function was set for this entry, so the version is empty and only the space
    // before it remains.
    EXPECT_EQ(lines[3], p + " ");
    EXPECT_TRUE(is_windows(lines[4])) << lines[4];
    EXPECT_EQ(lines[5], "");
    // Titles are cut to 20 characters. Here the 20th is the space after "than", which is why a
    // space stands before the colon.
    EXPECT_EQ(lines[6], "+++ A title longer than : with piece");
    EXPECT_TRUE(is_date(lines[7])) << lines[7];
    EXPECT_EQ(lines[8], p + " 6.5.0");
    EXPECT_TRUE(is_windows(lines[9])) << lines[9];
    EXPECT_EQ(lines[10], "Course: INTRO");
    EXPECT_EQ(lines[11], "Records: C:\\REC\\INTRO.REC");
    EXPECT_EQ(lines[12], "");
}

// Ctrl+Alt held during a report asks for a debugger break only when a
// debugger is attached; without one the run goes on to the recovery point.
TEST_F(InternalErrors, CtrlAltWithoutADebuggerDoesNotKillTheRun) {
    // With a debugger attached the report below would ask for a break, so the test stops here
    // instead.
    ASSERT_FALSE(pf::IsDebuggerPresent());
    pf::InputEvent e;
    e.kind = pf::InputKind::KeyDown;
    e.vk = pf::VK_CONTROL;
    e.mods = pf::MOD_CTRL_DOWN;
    pf::backend_headless()->push_input(e);
    e.vk = pf::VK_MENU;
    e.mods = pf::MOD_CTRL_DOWN | pf::MOD_ALT_DOWN;
    pf::backend_headless()->push_input(e);
    pf::MSG m;
    // Key states follow the messages taken from the queue, so the queue must be emptied before
    // GetKeyState shows the two keys as down.
    while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) {
    }
    ASSERT_TRUE(pf::GetKeyState(pf::VK_CONTROL) & 0x8000);
    ASSERT_TRUE(pf::GetKeyState(pf::VK_MENU) & 0x8000);
    EXPECT_EQ(syserr_recover([] { syserr_internal_error("%s, %d", "keys", 3); }), 1);
}

TEST_F(InternalErrors, AnUnwritableLogStillShowsTheBox) {
    // The log has to be switched on, or the report would never try to write to the blocked path.
    set_show_errors(appdata, "1");
    fs::create_directories(windows + "/L6W.LOG");   // a folder where the file would go
    EXPECT_EQ(syserr_recover([] { syserr_internal_error("%s, %d", "x", 1); }), 1);
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_EQ(pf::ui_shown()[0].item_text(0xFFFF), "x, 1");
}

}  // namespace
}  // namespace ut
