// The keyboard pre-filter as message sequences, the nested pump's answers,
// command-line options and the start piece's name.
#include "appfix.h"
#include "shell/mainwnd.h"

namespace at {
namespace {

// Drives the message loop's helpers and checks what reaches a window or a buffer. The key tests
// hand messages to the dispatcher, and the window procedure logs those that get through in g_seen,
// a global shared by the tests, so it has to be cleared before each sequence. The pump test posts
// real messages and reads the answer codes, while the command-line tests compare the text copied
// out.
std::vector<UINT> g_seen;
LRESULT seen_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The range takes in key-down, key-up, character and dead-key messages with their system
    // forms. WM_SYSCOMMAND is not logged, so the pump test has to find a held command in the
    // queue.
    if (m >= WM_KEYDOWN && m <= WM_SYSDEADCHAR) g_seen.push_back(m);
    if (m == WM_USER + 1) g_seen.push_back(m);
    return DefWindowProc(h, m, w, l);
}

class LoopTest : public AppTest {
protected:
    HWND w = 0;
    void SetUp() override {
        AppTest::SetUp();
        WNDCLASS wc;
        wc.lpfnWndProc = seen_proc;
        wc.lpszClassName = "Seen";
        RegisterClass(&wc);
        w = CreateWindow("Seen", "", WS_POPUP, 0, 0, 50, 50, 0, 0, 0, nullptr);
        g_seen.clear();
        // The filter remembers a pending dead key between calls, so a sequence left open by one
        // test would change the next.
        main_reset_key_state();
    }
};

struct Key {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

TEST_F(LoopTest, PreFilterSequences) {
    // Bit 30 of lParam says the key was already down. The Control message in the first case has no
    // earlier press, so the filter must go by this bit and not by its own memory.
    const LPARAM repeat = 1 << 30;
    struct Case {
        const char* name;
        std::vector<Key> in;
        std::vector<UINT> dispatched;
    } cases[] = {
        {"modifier auto-repeat swallowed", {{WM_KEYDOWN, VK_SHIFT, 0}, {WM_KEYDOWN, VK_SHIFT, repeat}, {WM_KEYDOWN, VK_CONTROL, repeat}},
         {WM_KEYDOWN}},
        {"dead key then letter: the letter's key-up is swallowed",
         {{WM_DEADCHAR, '^', 0}, {WM_KEYDOWN, 'E', 0}, {WM_KEYUP, 'E', 0}, {WM_CHAR, 0xEA, 0}, {WM_KEYUP, VK_SHIFT, 0}},
         {WM_DEADCHAR, WM_KEYDOWN, WM_CHAR, WM_KEYUP}},
        {"shift during a dead-key sequence passes", {{WM_DEADCHAR, '^', 0}, {WM_KEYUP, VK_SHIFT, 0}},
         {WM_DEADCHAR, WM_KEYUP}},
        {"plain keys pass", {{WM_KEYDOWN, 'A', 0}, {WM_KEYUP, 'A', 0}, {WM_SYSKEYDOWN, VK_MENU, 0}},
         {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main_reset_key_state();
        g_seen.clear();
        for (const Key& k : c.in) {
            MSG m{w, k.msg, k.wp, k.lp, 0, {}};
            main_dispatch_message(&m);
        }
        // Drop what the translation queued; only the filter's verdicts count.
        MSG drop;
        // These messages are removed without being dispatched, so they never reach seen_proc and
        // g_seen stays as the filter left it.
        while (PeekMessage(&drop, 0, 0, 0, PM_REMOVE)) {}
        EXPECT_EQ(g_seen, c.dispatched);
    }
}

TEST_F(LoopTest, DeadKeyPendingAfterDeadChar) {
    MSG m{w, WM_DEADCHAR, '^', 0, 0, {}};
    main_dispatch_message(&m);
    EXPECT_EQ(main_dead_key_pending(), 1);
    MSG c{w, WM_CHAR, 'x', 0, 0, {}};
    main_dispatch_message(&c);
    EXPECT_EQ(main_dead_key_pending(), 0);
}

TEST_F(LoopTest, NestedPumpAnswers) {
    EXPECT_EQ(main_pump_one_message(), 0) << "nothing waits";
    PostMessage(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PostMessage(w, WM_USER + 1, 0, 0);
    // Two calls account for the two posted messages, yet only the second message shows in g_seen,
    // as the maximise is held back. The third call answers 0, so a held command does not count as
    // waiting.
    EXPECT_EQ(main_pump_one_message(), 1);
    EXPECT_EQ(main_pump_one_message(), 1);
    EXPECT_EQ(g_seen, std::vector<UINT>{WM_USER + 1}) << "a waiting maximise does not block what follows";
    EXPECT_EQ(main_pump_one_message(), 0);
    main_pump_release_held();
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_SYSCOMMAND);
    EXPECT_EQ(m.wParam, SC_MAXIMIZE) << "the held command comes back when the wait ends";

    PostMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(main_pump_one_message(), 2);
    EXPECT_EQ(main_pump_one_message(), 2) << "the close command stays waiting";
}

TEST_F(LoopTest, OptionValues) {
    struct Case {
        const char* name;
        const char* line;
        int size;
        const char* value;
    } cases[] = {
        {"-TARGETICON", "X.L6R -TARGETICON   123 -CMD", 12, "123"},
        {"-TARGETICON", "X.L6R -TARGETICON 123456789012345", 12, "12345678901"},
        {"-TARGETWINDOW", "X.L6R", 12, ""},
        {"-TARGETWINDOW", "-TARGETWINDOW", 12, ""},
    };
    for (const Case& c : cases) {
        // The old text shows that a missing option or value overwrites the buffer with an empty
        // string. Size 12 includes the NUL, so a 15-digit value is cut to 11 characters.
        char buf[32] = "junk";
        main_get_option_value(c.name, c.line, buf, c.size);
        EXPECT_STREQ(buf, c.value) << c.line;
    }
}

TEST_F(LoopTest, StartPieceNameLeavesOptionsOut) {
    struct Case {
        const char* line;
        const char* name;
    } cases[] = {
        {"intro.l6r", "intro.l6r"},
        {"-TARGETWINDOW 65537 -TARGETICON 12 intro.l6r", "intro.l6r"},
        {"intro.l6r -TARGETWINDOW 65537", "intro.l6r"},
        {"\"C:\\My Courses\\intro.l6r\" -CMD x", "C:\\My Courses\\intro.l6r"},
        {"-targetwindow 5", ""},
        {"", ""},
        {"  /PARENT 77   a.l6r", "a.l6r"},
    };
    // An option takes its value with it, so 65537 is never mistaken for the name. Options match in
    // either case, may start with a slash, and may stand before or after the name; quotes are
    // stripped but the blank inside them stays.
    for (const Case& c : cases) {
        char buf[300];
        main_start_piece_name(c.line, buf, sizeof buf);
        EXPECT_STREQ(buf, c.name) << c.line;
    }
    char small[4];
    // The answer is the length stored without the NUL: 3 of the 6 characters fit in 4 bytes.
    EXPECT_EQ(main_start_piece_name("abcdef", small, sizeof small), 3);
    EXPECT_STREQ(small, "abc");
}

TEST_F(LoopTest, MetricsWithoutMonitorFunctions) {
    // The answer 0 means the functions were not bound, so the virtual screen falls back to one
    // monitor at 0, 0 with the primary screen's size.
    EXPECT_EQ(main_bind_monitor_functions(), 0);
    EXPECT_EQ(main_get_system_metric(SM_CMONITORS), 1);
    EXPECT_EQ(main_get_system_metric(SM_XVIRTUALSCREEN), 0);
    EXPECT_EQ(main_get_system_metric(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(main_get_system_metric(SM_CYVIRTUALSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

}  // namespace
}  // namespace at
