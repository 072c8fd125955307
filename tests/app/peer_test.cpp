// Two player processes: the start and end notices to a target window and
// their answers (1, refusals, time-out), CallTarget's packets answered
// across processes (only by the called window, only for the pending call),
// and message 1036 asking another player whether a file is open there.
#include <cstring>
#include <fstream>
#include <iterator>

#include "appfix.h"
#include "shell/mainwnd.h"
#include "shell/wizard.h"
#include "shell/wnd.h"
#include "store/fs.h"
#include "store/fsp.h"

namespace at {
namespace peer_t {

enum Mode {
    kAnswerOne, kAnswerFlags, kNoAnswer, kCallGood, kCallOtherSender, kCallWrongSerial, kCallTwoValues,
    kCallBusyTwice, kCallBusyForever, kCallLate, kCallForgedElsewhere, kPlayer,
};

constexpr UINT kNoticeCount = WM_USER + 301, kLastNoticeW = WM_USER + 302, kLastNoticeL = WM_USER + 303;
constexpr UINT kCalls = WM_USER + 304, kAnswerResult = WM_USER + 305, kSendLate = WM_USER + 306;

// A third process that knows both windows (kCallForgedElsewhere): the
// target hands it the call on g_forge_ask, it answers the caller in the
// target window's name, and hands back what the caller said on
// g_forge_told.  Set before the processes are forked.
int g_forge_ask[2] = {-1, -1}, g_forge_told[2] = {-1, -1};

// ---- the other player (the forked child) ----

struct ChildState {
    Mode mode = kAnswerOne;
    LRESULT notice_answer = 1;
    int block_fd = -1;
    int notices = 0;
    WPARAM last_w = 0;
    LPARAM last_l = 0;
    int calls = 0;
    LRESULT answer_result = -1;
    HWND self = 0, second = 0, caller = 0;
    WizPacket late;
};
ChildState g_child;

LRESULT send_answer(HWND caller, const WizPacket& call) {
    WizPacket a;
    a.call = 1000 + call.call;
    a.serial = g_child.mode == kCallWrongSerial ? call.serial + 1 : call.serial;
    WizValue text, count, real;
    text.type = 0;
    text.text = "echo:" + (call.values.empty() ? std::string() : call.values[0].text);
    count.type = 1;
    count.integer = static_cast<int32_t>(call.values.size());
    real.type = 2;
    real.real = 1.5;
    a.values = {text, count, real};
    if (g_child.mode == kCallTwoValues) a.values.pop_back();
    std::vector<uint8_t> bytes;
    if (wizard_build_packet(a, &bytes) != 0) return -2;
    COPYDATASTRUCT cds;
    cds.dwData = WIZ_CODE_ANSWER;
    cds.cbData = static_cast<DWORD>(bytes.size());
    cds.lpData = bytes.data();
    HWND from = g_child.mode == kCallOtherSender ? g_child.second : g_child.self;
    return SendMessage(caller, WM_COPYDATA, from, reinterpret_cast<LPARAM>(&cds));
}

// The stranger's word on the call, or -4 when it could not be asked.
LRESULT forged_elsewhere(HWND caller, const WizPacket& call) {
    const uint32_t ask[3] = {caller, g_child.self, call.serial};
    if (write(g_forge_ask[1], ask, sizeof ask) != static_cast<ssize_t>(sizeof ask)) return -4;
    int64_t told = -4;
    pollfd p{g_forge_told[0], POLLIN, 0};
    // A bound on a broken stranger, not a wait for time to pass.
    if (poll(&p, 1, 10000) != 1 || read(g_forge_told[0], &told, sizeof told) != static_cast<ssize_t>(sizeof told))
        return -4;
    return static_cast<LRESULT>(told);
}

LRESULT on_call(WPARAM caller, const COPYDATASTRUCT* cds) {
    ++g_child.calls;
    WizPacket call;
    if (wizard_parse_packet(static_cast<const uint8_t*>(cds->lpData), cds->cbData, &call) != 0) return -3;
    if (g_child.mode == kCallForgedElsewhere) {
        g_child.answer_result = forged_elsewhere(static_cast<HWND>(caller), call);
        return 0;
    }
    if (g_child.mode == kCallBusyForever || (g_child.mode == kCallBusyTwice && g_child.calls <= 2)) return 57;
    if (g_child.mode == kCallLate) {
        g_child.late = call;
        g_child.caller = static_cast<HWND>(caller);
        return 0;
    }
    g_child.answer_result = send_answer(static_cast<HWND>(caller), call);
    return 0;
}

LRESULT target_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WIZ_MSG_NOTICE: {
        ++g_child.notices;
        g_child.last_w = w;
        g_child.last_l = l;
        if (g_child.mode == kNoAnswer) {
            char c;
            // Held until the parent lets go: its wait runs out meanwhile.
            if (read(g_child.block_fd, &c, 1) < 0) _exit(5);
        }
        return g_child.notice_answer;
    }
    case kNoticeCount: return g_child.notices;
    case kLastNoticeW: return static_cast<LRESULT>(g_child.last_w);
    case kLastNoticeL: return g_child.last_l;
    case kCalls: return g_child.calls;
    case kAnswerResult: return g_child.answer_result;
    case kSendLate: return send_answer(g_child.caller, g_child.late);
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        if (cds && cds->dwData == WIZ_CODE_CALL) return on_call(w, cds);
        return 0;
    }
    default: return DefWindowProc(h, m, w, l);
    }
}

int file_open_check(const char* path) { return strcasecmp(path, "C:\\COURSE\\INTRO.L6R") == 0 ? 1 : 0; }

[[noreturn]] void child_main(int out_fd, Mode mode, LRESULT answer, int block_fd) {
    win_reset();
    backend_install(backend_create_headless(320, 200));
    g_child = ChildState{};
    g_child.mode = mode;
    g_child.notice_answer = answer;
    g_child.block_fd = block_fd;
    if (mode == kPlayer) {
        if (!main_create_main_window(SW_SHOWNORMAL)) _exit(4);
        main_set_file_open_check(file_open_check);
        g_child.self = main_get_window();
    } else {
        WNDCLASS wc;
        wc.lpfnWndProc = target_proc;
        wc.lpszClassName = "LMWMainClass";
        RegisterClass(&wc);
        g_child.self = CreateWindow("LMWMainClass", "target", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        g_child.second = CreateWindow("LMWMainClass", "second", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    }
    uint32_t out[2] = {g_child.self, g_child.second};
    if (write(out_fd, out, sizeof out) != static_cast<ssize_t>(sizeof out)) _exit(4);
    MSG m;
    while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(&m);
    _exit(0);
}

[[noreturn]] void stranger_main() {
    win_reset();
    backend_install(backend_create_headless(320, 200));
    uint32_t ask[3] = {};
    pollfd p{g_forge_ask[0], POLLIN, 0};
    if (poll(&p, 1, 10000) != 1 || read(g_forge_ask[0], ask, sizeof ask) != static_cast<ssize_t>(sizeof ask)) _exit(4);
    WizPacket forged;
    forged.call = 666;
    forged.serial = ask[2];
    WizValue v;
    v.type = 1;
    v.integer = 13;
    forged.values = {v, v, v};
    std::vector<uint8_t> bytes;
    if (wizard_build_packet(forged, &bytes) != 0) _exit(4);
    COPYDATASTRUCT cds;
    cds.dwData = WIZ_CODE_ANSWER;
    cds.cbData = static_cast<DWORD>(bytes.size());
    cds.lpData = bytes.data();
    const int64_t told = SendMessage(static_cast<HWND>(ask[0]), WM_COPYDATA, static_cast<HWND>(ask[1]),
                                     reinterpret_cast<LPARAM>(&cds));
    if (write(g_forge_told[1], &told, sizeof told) != static_cast<ssize_t>(sizeof told)) _exit(4);
    _exit(0);
}

// ---- this player ----

class PeerTest : public AppTest {
protected:
    HWND other = 0, other_second = 0;
    int release_fd = -1;

    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(wnd_registry_init(), 1);   // alerts keep their data there
    }

    void spawn(Mode mode, LRESULT answer = 1) {
        int fds[2], block[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(pipe(block), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            close(block[1]);
            child_main(fds[1], mode, answer, block[0]);
        }
        close(fds[1]);
        close(block[0]);
        if (release_fd >= 0) close(release_fd);
        release_fd = block[1];
        children.push_back(pid);
        uint32_t got[2] = {};
        pollfd p{fds[0], POLLIN, 0};
        // A bound on a broken child, not a wait for time to pass.
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        ASSERT_EQ(read(fds[0], got, sizeof got), static_cast<ssize_t>(sizeof got));
        close(fds[0]);
        other = got[0];
        other_second = got[1];
    }
    void TearDown() override {
        if (release_fd >= 0) close(release_fd);
        wizard_free();
        wizard_set_notice_timeout(10000);
        if (main_get_window()) DestroyWindow(main_get_window());
        main_clear_window();
        wnd_registry_free();
        AppTest::TearDown();
    }
    // This player's main window, started for the other one's window.
    HWND start_for(HWND target) {
        EXPECT_EQ(main_create_main_window(SW_SHOWNORMAL), 1);
        std::string cl = "-TARGETWINDOW " + std::to_string(target) + " -TARGETICON 77";
        wizard_parse_command_line(cl.c_str());
        return main_get_window();
    }
    bool close_posted(HWND main) {
        MSG m;
        return PeekMessage(&m, main, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
    }
    std::string alert_text() {
        std::string s;
        for (const UiShown& u : ui_shown())
            for (const UiShownItem& i : u.items)
                if (i.id == 100) s += i.text;
        return s;
    }
};

TEST_F(PeerTest, StartNoticeAnswers) {
    struct Case {
        const char* name;
        Mode mode;
        LRESULT answer;
        LRESULT returned;
        const char* alert;   // "" none; else the alert's text
    } cases[] = {
        {"answer 1 lets the run go on", kAnswerOne, 1, 1, ""},
        {"flags 0x6: cannot locate", kAnswerFlags, 6, 6, "CallTarget cannot locate the target file. The wizard will quit."},
        {"flags 0x4: running", kAnswerFlags, 4, 4, "The target file is running. The wizard will quit."},
        {"flags 0x18: toolbox", kAnswerFlags, 0x18, 0x18, "Using toolbox on target. The wizard will quit."},
        {"flags 0x8: modal dialog", kAnswerFlags, 8, 8, "A modal dialog is changing the target file. The wizard will quit."},
        {"no answer in time", kNoAnswer, 1, 0, "CallTarget cannot locate the target file. The wizard will quit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spawn(c.mode, c.answer);
        HWND main = start_for(other);
        ui_clear_shown();
        if (c.mode == kNoAnswer) wizard_set_notice_timeout(100);
        EXPECT_EQ(wizard_handover(main, 1), c.returned);
        if (c.mode == kNoAnswer) {
            ASSERT_EQ(write(release_fd, "g", 1), 1);
        }
        EXPECT_EQ(SendMessage(other, kNoticeCount, 0, 0), 1);
        EXPECT_EQ(static_cast<HWND>(SendMessage(other, kLastNoticeW, 0, 0)), main);
        EXPECT_EQ(SendMessage(other, kLastNoticeL, 0, 0), 1);
        EXPECT_EQ(alert_text(), c.alert);
        EXPECT_EQ(close_posted(main), *c.alert != 0) << "a refused start ends the run";
        wizard_set_notice_timeout(10000);
    }
}

TEST_F(PeerTest, EndNoticeNeverAlerts) {
    spawn(kAnswerFlags, 0);
    HWND main = start_for(other);
    EXPECT_EQ(wizard_handover(main, 0), 0);
    EXPECT_EQ(SendMessage(other, kLastNoticeL, 0, 0), 0);
    EXPECT_TRUE(ui_shown().empty());
    EXPECT_FALSE(close_posted(main));
}

TEST_F(PeerTest, NoNoticeWithoutAPlayerTarget) {
    spawn(kAnswerOne);
    // The other process's second window is a player window too; a window
    // of another class, this player's own window and a dead one get nothing.
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "NotAPlayer";
    RegisterClass(&wc);
    HWND plain = CreateWindow("NotAPlayer", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    HWND main = start_for(plain);
    EXPECT_EQ(wizard_handover(main, 1), 0);
    wizard_parse_command_line("piece.l6r");
    EXPECT_EQ(wizard_target_window(), main) << "no option: the main window itself";
    EXPECT_EQ(wizard_handover(main, 1), 0);
    EXPECT_EQ(wizard_call_target(1, {}, nullptr, nullptr), 48);
    EXPECT_EQ(SendMessage(other, kNoticeCount, 0, 0), 0);
    EXPECT_TRUE(ui_shown().empty());
}

TEST_F(PeerTest, CallTargetAnswers) {
    struct Case {
        const char* name;
        Mode mode;
        int error;              // wizard_call_target's result
        bool answered;          // result word and values taken
        LRESULT answer_result;  // what this player answered the answer packet
        int calls;              // packets the target saw
    } cases[] = {
        {"answer from the called window", kCallGood, 0, true, 0, 1},
        {"answer from another window of the target", kCallOtherSender, 0, false, 18, 1},
        {"answer for another call", kCallWrongSerial, 0, false, 18, 1},
        {"answer with two values", kCallTwoValues, 18, false, 18, 1},
        {"busy twice, then answered", kCallBusyTwice, 0, true, 0, 3},
        {"busy for ever: asked a bounded number of times", kCallBusyForever, 18, false, -1, WIZ_MAX_RESENDS + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spawn(c.mode);
        start_for(other);
        WizValue text, num;
        text.type = 0;
        text.text = "hello";
        num.type = 1;
        num.integer = 9;
        uint32_t result = 0xDEAD;
        std::vector<WizValue> answer;
        EXPECT_EQ(wizard_call_target(5, {text, num}, &result, &answer), c.error);
        EXPECT_EQ(SendMessage(other, kCalls, 0, 0), c.calls);
        EXPECT_EQ(SendMessage(other, kAnswerResult, 0, 0), c.answer_result);
        if (c.answered) {
            EXPECT_EQ(result, 1005u);
            ASSERT_EQ(answer.size(), 3u);
            EXPECT_EQ(answer[0].text, "echo:hello");
            EXPECT_EQ(answer[1].integer, 2);
            EXPECT_EQ(answer[2].real, 1.5);
        } else {
            EXPECT_EQ(result, 0xDEADu);
            EXPECT_TRUE(answer.empty());
        }
    }
}

// A third process that knows the caller's and the target's windows
// answers the pending call in the target window's name, with the right
// serial: the caller refuses it (18), and the call ends with the
// target's own answer.
TEST_F(PeerTest, ForgedAnswerInTheTargetsNameIsRefused) {
    ASSERT_EQ(pipe(g_forge_ask), 0);
    ASSERT_EQ(pipe(g_forge_told), 0);
    pid_t stranger = fork();
    if (stranger == 0) stranger_main();
    children.push_back(stranger);
    spawn(kCallForgedElsewhere);
    for (int fd : {g_forge_ask[0], g_forge_ask[1], g_forge_told[0], g_forge_told[1]}) close(fd);
    start_for(other);
    WizValue text;
    text.type = 0;
    text.text = "hello";
    uint32_t result = 0xDEAD;
    std::vector<WizValue> answer;
    EXPECT_EQ(wizard_call_target(5, {text}, &result, &answer), 0) << "the target's own answer to the send";
    EXPECT_EQ(SendMessage(other, kCalls, 0, 0), 1);
    EXPECT_EQ(SendMessage(other, kAnswerResult, 0, 0), 18) << "the forged answer was refused";
    EXPECT_EQ(result, 0xDEADu);
    EXPECT_TRUE(answer.empty());
}

TEST_F(PeerTest, AnswerAfterTheCallIsRefused) {
    spawn(kCallLate);
    start_for(other);
    uint32_t result = 0xDEAD;
    std::vector<WizValue> answer;
    EXPECT_EQ(wizard_call_target(3, {}, &result, &answer), 0) << "the send's own answer";
    EXPECT_EQ(SendMessage(other, kSendLate, 0, 0), 18) << "no call is pending any more";
    EXPECT_EQ(result, 0xDEADu);
    // A new call is not answered by the old one's late packet either.
    EXPECT_EQ(wizard_call_target(4, {}, &result, &answer), 0);
    EXPECT_EQ(SendMessage(other, kSendLate, 0, 0), 18);
}

TEST_F(PeerTest, IsThisFileOpenThere) {
    spawn(kPlayer);
    struct Case {
        const char* path;   // null: an atom that names nothing
        LRESULT open;
    } cases[] = {{"c:\\course\\intro.l6r", 1}, {"C:\\COURSE\\OTHER.L6R", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "no atom");
        ATOM atom = c.path ? GlobalAddAtom(c.path) : 0;
        if (c.path) {
            ASSERT_NE(atom, 0);
        }
        EXPECT_EQ(SendMessage(other, MAIN_MSG_FILE_OPEN, atom, 0), c.open);
        if (atom) GlobalDeleteAtom(atom);
    }
    EXPECT_EQ(SendMessage(other, MAIN_MSG_FILE_OPEN, 0xC0DE, 0), 0) << "an atom nobody added";
}

// What this player's own main window saw of the question.
struct OwnAnswer {
    bool asked = false;
    bool atom_in_file = false;   // the path had reached the shared table file
    int answer = 0;
};
OwnAnswer g_own;

int own_file_open_check(const char* path) {
    std::ifstream f(win_runtime_dir() + "/atoms", std::ios::binary);
    const std::string table(std::istreambuf_iterator<char>(f), {});
    g_own.asked = true;
    g_own.atom_in_file = table.find(path) != std::string::npos;
    return g_own.answer;
}

struct FileCase {
    const char* path;
    int own_answer;   // what this player's main window answers
    int result;       // what the question answers
};

// Asks each case's question of this player's own main window and, when
// one runs, of another player's; `atom_in_file`: whether the atom naming
// the file went out to the shared table file while the windows answered.
void ask_file_cases(const std::vector<FileCase>& cases, bool atom_in_file) {
    ASSERT_EQ(main_create_main_window(SW_SHOWNORMAL), 1);
    main_set_file_open_check(own_file_open_check);
    fs_set_other_players_query(nullptr);
    for (const FileCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " answered " + std::to_string(c.own_answer) + " here");
        g_own = OwnAnswer{};
        g_own.answer = c.own_answer;
        FileSpec* spec = nullptr;
        ASSERT_EQ(fsp_new_from_path(c.path, &spec), 0);
        EXPECT_EQ(fs_is_open_elsewhere(spec, 0), c.result);
        fsp_release(spec);
        EXPECT_TRUE(g_own.asked);
        EXPECT_EQ(g_own.atom_in_file, atom_in_file);
        EXPECT_EQ(GlobalFindAtom(c.path), 0) << "the atom is gone after the question";
    }
    main_set_file_open_check(nullptr);
}

// While only this process has windows, the atom naming the file never
// goes out to the table file: no other process could look it up.
TEST_F(PeerTest, FileOpenQuestionAloneKeepsTheAtomInside) {
    ask_file_cases({{"C:\\COURSE\\INTRO.L6R", 1, 32}, {"C:\\COURSE\\INTRO.L6R", 0, 0}}, false);
}

// With another player running, the atom is in the table for it to read,
// and its answer counts as much as this player's own.
TEST_F(PeerTest, FileOpenQuestionReachesAnotherPlayer) {
    spawn(kPlayer);
    ask_file_cases({{"C:\\COURSE\\OTHER.L6R", 0, 0},
                    {"C:\\COURSE\\INTRO.L6R", 0, 32},
                    {"C:\\COURSE\\OTHER.L6R", 1, 32}},
                   true);
}

}  // namespace peer_t
}  // namespace at
