// CallTarget against another player process: a forked fake target answers
// each call with the code, message and IOStatus its first argument names
// ("code|message|io"), and the caller's EvalStatus, EvalMessage, IOStatus
// and result follow the answer.
#include <cstring>

#include "appfix.h"
#include "script/evsf.h"
#include "script/exstate.h"
#include "script/exvars.h"
#include "script/sfeval.h"
#include "script/sfstr.h"
#include "script/svid.h"
#include "shell/mainwnd.h"
#include "shell/wizard.h"
#include "shell/wnd.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"

namespace at {
namespace {

// ---- the target (the forked child) ----

LRESULT answer(HWND caller, HWND self, const WizPacket& call) {
    // The first argument steers the answer. For "52|says the target|0", a is 2 and b is 18, so the
    // code is 52, the message is the 15 characters from position 3, and IOStatus is 0. A call
    // without arguments is answered like "0||0".
    std::string spec = call.values.empty() ? "0||0" : call.values[0].text;
    size_t a = spec.find('|'), b = spec.find('|', a + 1);
    WizPacket reply;
    reply.call = static_cast<uint32_t>(std::atoi(spec.substr(0, a).c_str()));
    // The answer repeats the call's serial, which ties it to the call it belongs to.
    reply.serial = call.serial;
    WizValue result, message, io;
    result.type = 0;
    // The text names the function number that arrived here, so "ran 31019" in the caller also
    // proves which function was sent.
    result.text = "ran " + std::to_string(call.call);
    message.type = 0;
    message.text = spec.substr(a + 1, b - a - 1);
    io.type = 1;
    io.integer = std::atoi(spec.substr(b + 1).c_str());
    // The values are told apart by position: result, message, IOStatus. Type 0 values carry text
    // and type 1 values carry an integer.
    reply.values = {result, message, io};
    std::vector<uint8_t> bytes;
    if (wizard_build_packet(reply, &bytes) != 0) return -2;
    COPYDATASTRUCT cds;
    cds.dwData = WIZ_CODE_ANSWER;
    cds.cbData = static_cast<DWORD>(bytes.size());
    // The structure points into a local vector, so it has to be sent and not posted: SendMessage
    // returns after the receiver has handled the bytes, and the vector is still alive until then.
    cds.lpData = bytes.data();
    return SendMessage(caller, WM_COPYDATA, self, reinterpret_cast<LPARAM>(&cds));
}

LRESULT target_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m != WM_COPYDATA) return DefWindowProc(h, m, w, l);
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
    WizPacket call;
    // A foreign or unreadable packet gets 0 and no answer, so the caller's variables would not
    // follow the spec.
    if (!cds || cds->dwData != WIZ_CODE_CALL ||
        wizard_parse_packet(static_cast<const uint8_t*>(cds->lpData), cds->cbData, &call) != 0)
        return 0;
    // The answer goes out while the call is still being handled, before this procedure returns to
    // the caller's send. WPARAM holds the calling window, as is usual for WM_COPYDATA.
    answer(static_cast<HWND>(w), h, call);
    return 0;
}

// Runs in the fork and leaves through _exit, so the copied test framework neither carries on with
// the tests nor runs its exit handlers a second time.
[[noreturn]] void child_main(int out_fd) {
    // The fork starts with a copy of the parent's windows. They are dropped and a separate backend
    // is installed before the target makes its own window.
    win_reset();
    backend_install(backend_create_headless(320, 200));
    WNDCLASS wc;
    wc.lpfnWndProc = target_proc;
    wc.lpszClassName = "LMWMainClass";
    RegisterClass(&wc);
    uint32_t self = CreateWindow("LMWMainClass", "target", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    // The handle is written after the window exists, so the parent cannot address the target too
    // early. It travels as four raw bytes, which is the size spawn() reads.
    if (write(out_fd, &self, sizeof self) != static_cast<ssize_t>(sizeof self)) _exit(4);
    MSG m;
    while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(&m);
    // Normally not reached: the loop waits for messages until the fixture's TearDown kills the
    // child.
    _exit(0);
}

// ---- this player ----

class SfEvalCallTarget : public AppTest {
protected:
    // Stays 0 until spawn() has read the child's handle, so tests that need a target call spawn()
    // before they build the command line.
    HWND target = 0;

    // The base SetUp comes first because it resets the windows and settings that the later steps
    // build on. The script functions are installed before the piece is opened.
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(wnd_registry_init(), 1);
        // A running piece: the system variables are kept in its scope.
        tk::tk_world_up();
        sfstr_install();
        sfeval_install();
        tk::PieceOptions o;
        o.title = "Wizard";
        ASSERT_EQ(tk::tk_open_running_bytes(tk::tk_piece_file(o)), 0);
        ASSERT_EQ(ex_new_state(nullptr), 0);
    }
    // Undone from the top down: the running piece first, then the main window while the window
    // system still exists, and last the base, which kills the target and resets the windows. A
    // test that failed before start() may have no main window.
    void TearDown() override {
        tk::tk_world_down();
        wizard_free();
        if (main_get_window()) DestroyWindow(main_get_window());
        main_clear_window();
        wnd_registry_free();
        AppTest::TearDown();
    }
    void spawn() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            child_main(fds[1]);
        }
        // With the parent's copy of the write end closed, a child that dies early ends the pipe.
        // The read then returns 0 and the size check fails.
        close(fds[1]);
        // Recorded before the checks below, so TearDown also kills a child whose handshake failed.
        children.push_back(pid);
        uint32_t got = 0;
        pollfd p{fds[0], POLLIN, 0};
        // A bound on a broken child, not a wait for time to pass.
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        ASSERT_EQ(read(fds[0], &got, sizeof got), static_cast<ssize_t>(sizeof got));
        close(fds[0]);
        target = got;
    }
    void start(const std::string& command_line) {
        ASSERT_EQ(main_create_main_window(SW_SHOWNORMAL), 1);
        wizard_parse_command_line(command_line.c_str());
    }
    // CallTarget(function, spec): the result's type and text.
    std::pair<uint8_t, std::string> call(const char* function, const char* spec) {
        ScriptValue argv[2], result;
        ev_value_set_text(&argv[0], function);
        ev_value_set_text(&argv[1], spec);
        evsf_call(0, 31243, 2, argv, &result);
        ev_value_free(&argv[0]);
        ev_value_free(&argv[1]);
        // The type is taken from the result as it came and the text from the converted copy. An
        // integer 48 is therefore reported as EV_INT with "48", which tells it from a string "48".
        ScriptValue copy = result;
        uint8_t type = ev_type(&result);
        ev_value_convert(&copy, EV_STRING);
        // The text is copied into a string of its own while it is locked, because the value is
        // unlocked and freed right after.
        std::string text = exvar_lock_text(&copy);
        exvar_unlock_text(&copy);
        ev_value_free(&copy);
        return {type, text};
    }
    ScriptValue variable(int id) {
        ScriptValue v;
        exvar_get_value(0, id, 0, &v);
        return v;
    }
    int32_t int_variable(int id) {
        ScriptValue v = variable(id);
        // A value of another type gives -999, which no test expects, so it cannot pass for a
        // status of 0.
        return ev_type(&v) == EV_INT ? ev_get_int(&v) : -999;
    }
    std::string message() {
        ScriptValue v = variable(SVID_EvalMessage);
        std::string s = exvar_lock_text(&v);
        exvar_unlock_text(&v);
        return s;
    }
};

TEST_F(SfEvalCallTarget, NoTarget) {
    start("piece.l6r");
    EXPECT_EQ(call("UpperCase", "0||0").second, "");
    EXPECT_EQ(int_variable(SVID_EvalStatus), 48);
    EXPECT_EQ(message(), "Cannot locate target file.");
}

// The target would answer "0||0" with status 0. The nonzero statuses and empty results therefore
// show that the player refused these calls itself.
TEST_F(SfEvalCallTarget, RefusedBeforeTheTargetIsAsked) {
    spawn();
    start("-TARGETWINDOW " + std::to_string(target));
    EXPECT_EQ(call("Nosuch", "0||0").second, "");
    EXPECT_EQ(int_variable(SVID_EvalStatus), 21);
    EXPECT_EQ(message(), "Function 'Nosuch()' is not defined.");
    EXPECT_EQ(call("Eval", "0||0").second, "");
    EXPECT_EQ(int_variable(SVID_EvalStatus), 47);
    EXPECT_EQ(message(), "Function 'Eval()' cannot be called on target file.");
    EXPECT_EQ(call("SubStr", "0||0").second, "");
    EXPECT_EQ(int_variable(SVID_EvalStatus), 29);
    EXPECT_EQ(call("FlushEventQueue", "0||0").second, "");
    EXPECT_EQ(int_variable(SVID_EvalStatus), 15);
}

TEST_F(SfEvalCallTarget, Answers) {
    spawn();
    start("-TARGETWINDOW " + std::to_string(target));
    struct Case {
        const char* function;
        const char* spec;      // the target's code|message|IOStatus
        uint8_t type;
        const char* result;
        int status;
        const char* message;
        int32_t io;            // the caller's IOStatus afterwards
    } cases[] = {
        {"UpperCase", "0||5", EV_STRING, "ran 31019", 0, "", 0},
        {"UpperCase", "48||0", EV_INT, "48", 48, "Cannot locate target file.", 0},
        {"UpperCase", "49||0", EV_INT, "49", 49, "Modal dialog is changing target file.", 0},
        {"UpperCase", "50||0", EV_INT, "50", 50, "Target file is running.", 0},
        {"UpperCase", "51||0", EV_INT, "51", 51, "Using toolbox on target.", 0},
        {"UpperCase", "52|says the target|0", EV_STRING, "ran 31019", 52, "says the target", 0},
        // A function that reports in IOStatus brings the target's back.
        {"PasteModel", "0||7", EV_STRING, "ran 31244", 0, "", 7},
        {"UpperCase", "0||9", EV_STRING, "ran 31019", 0, "", 7},
    };
    // The rows run in one session and their order matters, since IOStatus lasts from call to call.
    // UpperCase leaves it at 0 although the target sends 5, PasteModel sets it to 7, and the last
    // UpperCase keeps that 7 although the target sends 9. Codes 48 to 51 replace the result with
    // the code and use the player's own message, while 52 keeps the target's result and message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        auto [type, text] = call(c.function, c.spec);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(int_variable(SVID_EvalStatus), c.status);
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(int_variable(SVID_IOStatus), c.io);
    }
}

}  // namespace
}  // namespace at
