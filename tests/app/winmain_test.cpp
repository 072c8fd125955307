// Start-up and shut-down order, exit codes, a failing step in each chain,
// internal errors during the loop, WM_ENDSESSION, and a run without a host
// ending after its first dispatched message.
#include <sys/stat.h>

#include "app/winmain.h"
#include "appfix.h"
#include "shell/mainwnd.h"
#include "shell/syserr.h"

namespace at {
namespace {

const char* kShutdown =
    "-lminet -qtopt -menus -mnsys -ini -font -sound -vdo -task -piece -jmpstk -present -btn -interact -exrec -rm -xmo -fm -clk -ole -fs -txtstyle -stem -clib -nd -lmiml -vea -evsf "
    "-sysvar -wizard -fsp -wndpt -maps -list -mode -symd -trace -keys";
const char* kEarly = "+mem +str +symd +intl +fsp +fs";
const char* kFirst = "+wnd +task +wizard +ini +vdo +sysvar +evsf +nd +txtstyle +stem +list +mode";
const char* kSecondToTherm = "+lminet +maps +font +mainwnd +nmenu +mnsys +rm +fm +exmod +flow +interact +runtime +clk +clib +dlg +therm";
const char* kSecondToPresent =
    "+lminet +maps +font +mainwnd +nmenu +mnsys +rm +fm +exmod +flow +interact +runtime +clk +clib +dlg +therm +ucd +qtopt +present";
const char* kSecondToBtn =
    "+lminet +maps +font +mainwnd +nmenu +mnsys +rm +fm +exmod +flow +interact +runtime +clk +clib +dlg +therm +ucd +qtopt +present +btn";
const char* kSecondToVea =
    "+lminet +maps +font +mainwnd +nmenu +mnsys +rm +fm +exmod +flow +interact +runtime +clk +clib +dlg +therm +ucd +qtopt +present +btn +lmiml +mplay +vea";
const char* kSecond =
    "+lminet +maps +font +mainwnd +nmenu +mnsys +rm +fm +exmod +flow +interact +runtime +clk +clib +dlg +therm +ucd +qtopt +present +btn +lmiml +mplay +vea +lmimlctx +ole +netprof";

std::string cat(std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : " ") + p;
    return s;
}

std::string shown_texts() {
    std::string s;
    for (const UiShown& u : ui_shown()) {
        s += "[" + u.caption;
        for (const UiShownItem& i : u.items)
            if (!i.text.empty()) s += "|" + i.text;
        s += "]";
    }
    return s;
}

LRESULT raising_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 1) syserr_internal_error("%s, %d", "apptest", 7);
    return DefWindowProc(h, m, w, l);
}

struct StartCase {
    const char* fail;          // step made to fail ("" none)
    const char* command_line;
    std::string trace;
    const char* shown;         // part of the texts shown ("" none)
};

class WinMainTest : public AppTest {};

TEST_F(WinMainTest, ChainOrderAndFailures) {
    const StartCase cases[] = {
        // No piece named: the Open dialog, cancelled, ends the run.
        {"", "", cat({kEarly, kFirst, kSecond, "open loop teardown", kShutdown, "host-closed"}), "[Open|"},
        // Not hosted (no such window): the named piece is missing, which is
        // said, and the run ends.
        {"", "-PARENT 4660 piece.l6r", cat({kEarly, kFirst, kSecond, "open loop teardown", kShutdown, "host-closed"}),
         "\"piece.l6r\" cannot be opened"},
        {"symd", "", "+mem +str +symd", ""},
        {"fs", "", kEarly, ""},
        {"task", "", cat({kEarly, "+wnd +task recovered", kShutdown, "host-closed"}), "main2_w, 245"},
        {"mode", "", cat({kEarly, kFirst, "recovered", kShutdown, "host-closed"}), "main2_w, 245"},
        {"maps", "", cat({kEarly, kFirst, "+lminet +maps recovered", kShutdown, "host-closed"}), "main2_w, 276"},
        {"mainwnd", "", cat({kEarly, kFirst, "+lminet +maps +font +mainwnd recovered", kShutdown, "host-closed"}), "main2_w, 276"},
        {"therm", "", cat({kEarly, kFirst, kSecondToTherm, "recovered", kShutdown, "host-closed"}), "main2_w, 276"},
        {"present", "", cat({kEarly, kFirst, kSecondToPresent, "recovered", kShutdown, "host-closed"}), "main2_w, 276"},
        {"btn", "", cat({kEarly, kFirst, kSecondToBtn, "recovered", kShutdown, "host-closed"}), "main2_w, 276"},
        {"vea", "", cat({kEarly, kFirst, kSecondToVea, "recovered", kShutdown, "host-closed"}), "main2_w, 276"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(std::string("fail '") + c.fail + "' with '" + c.command_line + "'");
        auto [code, text] = in_child([&](std::string* out) {
            winmain_fail_step(c.fail);
            // The first message of a run that has no host.
            WNDCLASS wc;
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = "First";
            RegisterClass(&wc);
            PostMessage(CreateWindow("First", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), WM_USER + 5, 0, 0);
            int r = WinMain(1, 0, c.command_line, SW_SHOWNORMAL);
            *out = join(winmain_trace()) + "\n" + shown_texts();
            return r;
        });
        EXPECT_EQ(code, 0);
        std::string trace = text.substr(0, text.find('\n'));
        std::string shown = text.substr(text.find('\n') + 1);
        EXPECT_EQ(trace, c.trace);
        if (*c.shown) {
            EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        } else {
            EXPECT_EQ(shown, "");
        }
    }
}

// A folder where the shared window-message table belongs is moved aside
// by the platform before any window exists; once the main window is up the
// learner is told, with the table's real path and what was done, and the
// run goes on as usual.
TEST_F(WinMainTest, AFolderInPlaceOfTheMessageTableIsToldAndTheRunGoesOn) {
    auto [code, text] = in_child([&](std::string* out) {
        const std::string table = win_runtime_dir() + "/atoms";
        ::unlink(table.c_str());
        if (::mkdir(table.c_str(), 0700) != 0) return 9;
        // The first use of the table (a hosted player's registrations come
        // before its windows) finds the folder.
        if (!GlobalAddAtom("BeforeTheWindows")) return 8;
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "First";
        RegisterClass(&wc);
        PostMessage(CreateWindow("First", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), WM_USER + 5, 0, 0);
        int r = WinMain(1, 0, "", SW_SHOWNORMAL);
        *out = table + "\n" + join(winmain_trace()) + "\n" + shown_texts();
        return r;
    });
    EXPECT_EQ(code, 0);
    const std::string table = text.substr(0, text.find('\n'));
    const std::string rest = text.substr(text.find('\n') + 1);
    EXPECT_EQ(rest.substr(0, rest.find('\n')), cat({kEarly, kFirst, kSecond, "open loop teardown", kShutdown, "host-closed"}))
        << "the run went on";
    const std::string shown = rest.substr(rest.find('\n') + 1);
    EXPECT_NE(shown.find("The file \"" + table + "\" cannot be opened"), std::string::npos) << shown;
    EXPECT_NE(shown.find("it was a folder, now kept as \"" + table + ".kept\""), std::string::npos) << shown;
    EXPECT_LT(shown.find("atoms"), shown.find("[Open|")) << "told before the run asks for a piece";
}

TEST_F(WinMainTest, InternalErrorInTheLoopShutsDownOnceAndClosesTheHostChannel) {
    auto [code, text] = in_child([&](std::string* out) {
        WNDCLASS wc;
        wc.lpfnWndProc = raising_proc;
        wc.lpszClassName = "Raiser";
        RegisterClass(&wc);
        HWND w = CreateWindow("Raiser", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        PostMessage(w, WM_USER + 1, 0, 0);
        int r = WinMain(1, 0, "", SW_SHOWNORMAL);
        *out = join(winmain_trace()) + "\n" + shown_texts();
        return r;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              cat({kEarly, kFirst, kSecond, "open loop recovered", kShutdown, "host-closed"}));
    EXPECT_NE(text.find("apptest, 7"), std::string::npos) << text;
}

TEST_F(WinMainTest, EndSessionEndsTheRunThenShutsDownOnceAndTheLoopLeavesAtOnce) {
    auto [code, text] = in_child([&](std::string* out) {
        char line[512] = "";
        if (!init_early() || !init_subsystems(line) || !init_application(SW_SHOWNORMAL)) return 9;
        winmain_clear_trace();
        PostMessage(main_get_window(), WM_ENDSESSION, 1, 0);
        PostMessage(main_get_window(), WM_USER + 9, 0, 0);
        int r = main_run_loop();
        quit_shutdown_all(0);   // the entry's own call after the loop runs nothing
        *out = join(winmain_trace());
        return r + (quit_shutdown_done() ? 0 : 20);
    });
    EXPECT_EQ(code, 0);
    // The run is torn down (saved) by the loop, not inside the window
    // procedure, and the message queued behind is never dispatched.
    EXPECT_EQ(text, cat({"teardown", kShutdown, "left-after-endsession"}));
}

TEST_F(WinMainTest, ShutdownRunsOnceAndEndSessionWithoutFlagDoesNothing) {
    auto [code, text] = in_child([&](std::string* out) {
        char line[512] = "";
        if (!init_early() || !init_subsystems(line) || !init_application(SW_SHOWNORMAL)) return 9;
        winmain_clear_trace();
        SendMessage(main_get_window(), WM_ENDSESSION, 0, 0);
        *out = join(winmain_trace()) + "/";
        EXPECT_EQ(quit_shutdown_all(5), 5);
        EXPECT_EQ(quit_shutdown_all(6), 6);
        *out += join(winmain_trace());
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, std::string("/") + kShutdown);
}

// Every way of closing the window ends the run the orderly way: the loop
// tears it down (saving the run state) instead of the window being
// destroyed under it.
TEST_F(WinMainTest, EveryWayOfClosingTearsTheRunDown) {
    struct CloseCase {
        const char* name;
        void (*close)(HWND main);
    };
    const CloseCase cases[] = {
        {"WM_CLOSE", [](HWND main) { PostMessage(main, WM_CLOSE, 0, 0); }},
        {"SC_CLOSE", [](HWND main) { PostMessage(main, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4", [](HWND main) { PostMessage(main, WM_SYSKEYDOWN, VK_F4, 1 << 29); }},
        {"close box", [](HWND) {
             InputEvent e;
             e.kind = InputKind::Quit;
             backend_headless()->push_input(e);
         }},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto [code, text] = in_child([&](std::string* out) {
            char line[512] = "";
            if (!init_early() || !init_subsystems(line) || !init_application(SW_SHOWNORMAL)) return 9;
            SetActiveWindow(main_get_window());
            winmain_clear_trace();
            c.close(main_get_window());
            int r = main_run_loop();
            *out = join(winmain_trace());
            quit_shutdown_all(0);
            return r;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(text, "teardown");
    }
}

}  // namespace
}  // namespace at
