// Scripted input played by the message queue: each command becomes the
// input events a user would make, at the main window's client
// coordinates, and on the virtual clock every line acts before the clock
// moves on to the next timer.
#include <fstream>

#include "platform/backend/inscript.h"
#include "winfix.h"

namespace wt {
namespace {

// The window, the snapshot names and the timed messages are static so that hook lambdas without
// captures and the static play() can reach them. They therefore outlive a test, and SetUp has to
// clear or replace them before each one.
class InscriptTest : public WinTest {
protected:
    static inline HWND main_ = 0;
    static inline std::vector<std::string> snaps;
    static inline std::vector<std::pair<UINT, uint32_t>> times;   // message, clock

    void SetUp() override {
        WinTest::SetUp();
        // The clock starts at 1000, so a time expected in a test is 1000 plus the waits played so
        // far.
        clock_use_virtual(1000);
        snaps.clear();
        times.clear();
        // The window lies away from the screen's corner, so a script point taken for a screen
        // point would give wrong client coordinates.
        main_ = top(100, 50, 200, 150, WS_POPUP | WS_VISIBLE, "RecDbl");
        // Key input goes to the focus window; without these two calls the key cases would have no
        // receiver here.
        SetActiveWindow(main_);
        SetFocus(main_);
        InscriptHooks h;
        h.snap = [](const char* name) {
            snaps.push_back(name);
            return 1;
        };
        h.client_origin = [](POINT* at) {
            *at = POINT{0, 0};
            return ClientToScreen(main_, at) ? 1 : 0;
        };
        // The tests end their run by the script's last line.
        h.close = [] { PostQuitMessage(0); };
        inscript_set_hooks(h);
        // The hook only watches: it notes the message with the clock's time and returns nullopt
        // instead of a result.
        hook() = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_LBUTTONDOWN || m == WM_TIMER || m == WM_KEYDOWN) times.emplace_back(m, GetTickCount());
            return std::nullopt;
        };
        // Creating and activating the window makes messages of its own. They are drained first and
        // the log cleared after, or they would show up among the script's input.
        drain();
        log().clear();
    }
    void TearDown() override {
        // The script goes before its hooks do, so no line left over from a failed test can run
        // against emptied hooks.
        inscript_reset();
        inscript_set_hooks(InscriptHooks{});
        WinTest::TearDown();
    }

    // Plays `script` to its closing line; the messages the main window got.
    static std::vector<Rec> play(const std::string& script) {
        // The added close line runs the close hook, whose WM_QUIT ends the loop below. A result of
        // 0 means that no line was rejected.
        EXPECT_EQ(inscript_load_text(script + "\nclose\n"), 0);
        MSG m;
        int guard = 0;
        // GetMessage gives 0 for WM_QUIT; the guard stops the loop after 10000 messages should the
        // quit never come.
        while (GetMessage(&m, 0, 0, 0) > 0 && ++guard < 10000) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        std::vector<Rec> out;
        // The log is filtered but not cleared here, so a caller that plays twice clears it in
        // between.
        for (const Rec& r : log())
            if (r.hwnd == main_ && ((r.msg >= WM_KEYFIRST && r.msg <= WM_KEYLAST) ||
                                    (r.msg >= WM_MOUSEMOVE && r.msg <= WM_MBUTTONDBLCLK)))
                out.push_back(r);
        return out;
    }
};

struct Expect {
    UINT msg;
    WPARAM wp;
    int x = -1, y = -1;   // client point of a mouse message; -1: not looked at
};

TEST_F(InscriptTest, EachCommandGivesTheMessagesOfItsInput) {
    struct Case {
        const char* script;
        std::vector<Expect> want;
    };
    // In the drag, the last number is the count of steps: from 10,10 to 30,50 in 2 steps passes
    // 20,30 and ends at 30,50. Ctrl+Q gives character 17, as Q is the 17th letter.
    const Case cases[] = {
        {"move 10 20", {{WM_MOUSEMOVE, 0, 10, 20}}},
        {"click 5 6",
         {{WM_MOUSEMOVE, 0, 5, 6}, {WM_LBUTTONDOWN, MK_LBUTTON, 5, 6}, {WM_LBUTTONUP, 0, 5, 6}}},
        {"down right 7 8\nup right 7 8",
         {{WM_MOUSEMOVE, 0, 7, 8}, {WM_RBUTTONDOWN, MK_RBUTTON, 7, 8}, {WM_RBUTTONUP, 0, 7, 8}}},
        {"dclick middle 3 4",
         {{WM_MOUSEMOVE, 0}, {WM_MBUTTONDOWN, MK_MBUTTON}, {WM_MBUTTONUP, 0}, {WM_MBUTTONDBLCLK, MK_MBUTTON},
          {WM_MBUTTONUP, 0}}},
        {"drag 10 10 30 50 2",
         {{WM_MOUSEMOVE, 0, 10, 10}, {WM_LBUTTONDOWN, MK_LBUTTON, 10, 10}, {WM_MOUSEMOVE, MK_LBUTTON, 20, 30},
          {WM_MOUSEMOVE, MK_LBUTTON, 30, 50}, {WM_LBUTTONUP, 0, 30, 50}}},
        {"key Return", {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}, {WM_KEYUP, VK_RETURN}}},
        {"key Alt+Space",
         {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, VK_SPACE}, {WM_SYSCHAR, ' '}, {WM_SYSKEYUP, VK_SPACE},
          {WM_SYSKEYUP, VK_MENU}}},
        {"key Ctrl+Q",
         {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'Q'}, {WM_CHAR, 17}, {WM_KEYUP, 'Q'}, {WM_KEYUP, VK_CONTROL}}},
        {"key F10", {{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}}},
        {"keydown Shift\nclick 1 1\nkeyup Shift",
         {{WM_KEYDOWN, VK_SHIFT}, {WM_MOUSEMOVE, MK_SHIFT}, {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT},
          {WM_LBUTTONUP, MK_SHIFT}, {WM_KEYUP, VK_SHIFT}}},
        {"type aB!",
         {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}, {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'B'},
          {WM_CHAR, 'B'}, {WM_KEYUP, 'B'}, {WM_KEYUP, VK_SHIFT}, {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, '1'},
          {WM_CHAR, '!'}, {WM_KEYUP, '1'}, {WM_KEYUP, VK_SHIFT}}},
    };
    for (const Case& c : cases) {
        log().clear();
        clock_virtual_advance(1000);   // no click of one case makes a double with the last
        std::vector<Rec> got = play(c.script);
        // This has to be an ASSERT: the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.want.size()) << c.script;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].msg, c.want[i].msg) << c.script << " #" << i;
            EXPECT_EQ(got[i].wp, c.want[i].wp) << c.script << " #" << i;
            if (c.want[i].x >= 0) {
                // The low word of lParam is x and the high word y, both signed 16-bit values.
                EXPECT_EQ(static_cast<int16_t>(got[i].lp & 0xFFFF), c.want[i].x) << c.script << " #" << i;
                EXPECT_EQ(static_cast<int16_t>(got[i].lp >> 16), c.want[i].y) << c.script << " #" << i;
            }
        }
    }
}

TEST_F(InscriptTest, ALineIsTakenBeforeTheVirtualClockMovesOn) {
    // The timer is due at 1200, 1400 and 1600; the script ends at 1550, so it fires twice.
    SetTimer(main_, 1, 200, nullptr);
    play("click 1 1\nwait 500\nclick 50 50\nkey A\nwait 50\nsnap one");
    KillTimer(main_, 1);
    // The first click comes before the clock moves at all; the wait stops
    // at each timer on its way and ends at 1500, where the next lines act
    // without moving the clock.
    std::vector<std::pair<UINT, uint32_t>> want = {{WM_LBUTTONDOWN, 1000}, {WM_TIMER, 1200}, {WM_TIMER, 1400},
                                                   {WM_LBUTTONDOWN, 1500}, {WM_KEYDOWN, 1500}};
    EXPECT_EQ(times, want);
    EXPECT_EQ(snaps, std::vector<std::string>{"one"});
    EXPECT_EQ(GetTickCount(), 1550u);
}

TEST_F(InscriptTest, ATimedWaitTakesTheLinesDueInIt) {
    // The wait may last until 2000, but the script's key is due at 1000 + 300 = 1300 and ends it
    // there.
    EXPECT_EQ(inscript_load_text("wait 300\nkey A"), 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount(), 1300u) << "the key ends the wait when the script's wait is over";
    EXPECT_EQ(inscript_wait_ms(), -1);
    // The wait reports the key without dispatching it; draining brings it to the window and into
    // the log.
    drain();
    EXPECT_EQ(count(main_, WM_KEYDOWN), 1);
}

TEST_F(InscriptTest, BadLinesAreToldAndSkippedAndAnUnreadableFileIsNoScript) {
    const char* bad[] = {"jump 1 2", "move 1", "click left 1", "click top 1 2", "key Hyper+A", "key Q+A",
                         "wait -5", "wait soon", "snap", "snap a b", "close now", "type", "drag 1 2 3", "drag 1 2 3 4 0"};
    // The comment and the empty line are not counted as bad, so the result equals the size of the
    // array.
    std::string text = "# a comment\n\n";
    for (const char* b : bad) text += std::string(b) + "\n";
    // The first good line ends in CR LF, and the CR must not become part of the key's name.
    text += "key Escape\r\nmove 1 2\n";
    EXPECT_EQ(inscript_load_text(text), static_cast<int>(std::size(bad)));
    int lines = 0;
    while (inscript_step()) ++lines;
    EXPECT_EQ(lines, 2) << "the good lines play";
    EXPECT_EQ(inscript_load_file((dir_ + "/none.txt").c_str()), -1);
    EXPECT_EQ(inscript_wait_ms(), -1);
    // The temporary stream closes at the end of this statement, so the text is on file before it
    // is loaded.
    std::ofstream(dir_ + "/script.txt") << "snap x\n";
    EXPECT_EQ(inscript_load_file((dir_ + "/script.txt").c_str()), 0);
    EXPECT_TRUE(inscript_step());
    EXPECT_EQ(snaps, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace wt
