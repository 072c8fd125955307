// The message queue: order across the kinds of messages, filters, PM_NOREMOVE,
// nested loops, quit, and dispatching.
#include <chrono>
#include <thread>

#include "winfix.h"

namespace wt {
namespace {

// Feeds one message queue from each of its sources (posted messages, pushed input, quit requests,
// invalid windows and timers on a clock moved by hand), then takes messages out with PeekMessage
// or GetMessage and compares what arrives. Tests that dispatch put a callable in hook(), which
// answers the messages it knows and returns nullopt for the rest, while log() and count() tell
// what was delivered. A new window has a paint pending, so tests that need a quiet queue call
// drain() first or peek with a narrow range. One test switches to the real clock, and one pushes
// input from a second thread.
class QueueTest : public WinTest {};

InputEvent key(InputKind k, int vk, uint32_t mods = 0) {
    InputEvent e;
    e.kind = k;
    e.vk = vk;
    e.mods = mods;
    return e;
}

TEST_F(QueueTest, KindsComeOutInThePlatformOrder) {
    HWND w = top();
    ASSERT_NE(w, 0u);
    SetFocus(w);
    ASSERT_NE(SetTimer(w, 7, 50, nullptr), 0u);
    // The period is 50 and the clock moves 60, so the timer is already due at the first peek and
    // still has to come out last.
    clock_advance(60);
    hb().push_input(key(InputKind::KeyDown, 'A'));
    PostMessage(w, WM_USER + 1, 0, 0);
    PostMessage(w, WM_USER + 2, 0, 0);
    // The calls are made in another order than the one expected: input is pushed before the posts
    // but follows them, and quit is requested last but precedes paint.
    PostQuitMessage(3);
    std::vector<UINT> got;
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        got.push_back(m.message);
        if (m.message == WM_TIMER) break;
        // WM_PAINT is made anew for as long as the window has an invalid area. Without validating
        // it, each peek would return paint again and the loop would never reach the timer.
        if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
    }
    // Posted (FIFO), then input, then the quit request, then paint, then timers.
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER}));
}

TEST_F(QueueTest, QuitCarriesItsCodeAndEndsGetMessage) {
    PostQuitMessage(42);
    MSG m;
    EXPECT_EQ(GetMessage(&m, 0, 0, 0), 0);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 42u);
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "quit is delivered once";
}

TEST_F(QueueTest, GetMessageRejectsBadArguments) {
    // An error is -1, which is neither the 0 of quit nor a message, so loops must test for > 0 and
    // not just for nonzero.
    EXPECT_EQ(GetMessage(nullptr, 0, 0, 0), -1);
    MSG m;
    EXPECT_EQ(GetMessage(&m, 0x00070007u, 0, 0), -1);
}

// Both selectors index the sel array built for each row. As a filter, 0 means any window; as an
// expectation, it means a message that has no window. A min and max of 0 set no range, and when
// expect is 0 the row ends before expect_hwnd_sel is read.
struct FilterCase {
    const char* name;
    int hwnd_sel;   // 0 any, 1 first window, 2 second window, 3 thread messages only
    UINT min, max;
    UINT expect;    // 0: nothing
    int expect_hwnd_sel;
};

TEST_F(QueueTest, PeekFiltersByWindowAndRange) {
    const FilterCase cases[] = {
        {"everything", 0, 0, 0, WM_USER + 1, 1},
        {"second window", 2, 0, 0, WM_USER + 2, 2},
        {"thread only", 3, 0, 0, WM_USER + 3, 0},
        {"range", 0, WM_USER + 2, WM_USER + 3, WM_USER + 2, 2},
        {"range misses window", 1, WM_USER + 2, WM_USER + 3, 0, 0},
        {"paint range, topmost first", 0, WM_PAINT, WM_PAINT, WM_PAINT, 2},
        {"paint of first", 1, WM_PAINT, WM_PAINT, WM_PAINT, 1},
        {"paint of second", 2, WM_PAINT, WM_PAINT, WM_PAINT, 2},
        {"timer range, no timer due", 0, WM_TIMER, WM_TIMER, 0, 0},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row leaves messages queued, so the next one starts from a reset state with a new
        // backend and has to register the window class again before it creates windows.
        win_reset();
        backend_install(backend_create_headless(640, 480));
        register_class("Rec", 0);
        HWND a = top(0, 0, 50, 50);
        HWND b = top(100, 100, 50, 50);
        // The last entry is the handle value -1, which selects only messages posted with a null
        // window, here WM_USER + 3.
        HWND sel[] = {0, a, b, 0xFFFFFFFFu};
        PostMessage(a, WM_USER + 1, 0, 0);
        PostMessage(b, WM_USER + 2, 0, 0);
        PostMessage(0, WM_USER + 3, 0, 0);
        MSG m;
        // For the row "range", WM_USER + 1 lies below the minimum, so the first match is WM_USER +
        // 2, posted to b. With the same range but only window a selected, nothing is left.
        BOOL got = PeekMessage(&m, sel[c.hwnd_sel], c.min, c.max, PM_NOREMOVE);
        if (!c.expect) {
            EXPECT_FALSE(got);
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(m.message, c.expect);
        EXPECT_EQ(m.hwnd, sel[c.expect_hwnd_sel]);
        MSG again;
        ASSERT_TRUE(PeekMessage(&again, sel[c.hwnd_sel], c.min, c.max, PM_REMOVE)) << "PM_NOREMOVE left it";
        EXPECT_EQ(again.message, m.message);
    }
}

TEST_F(QueueTest, QuitPassesEveryFilter) {
    HWND w = top();
    PostQuitMessage(0);
    MSG m;
    // The quit request matches neither the window nor the range given here. A caller with a narrow
    // filter must therefore still check which message it got.
    ASSERT_TRUE(PeekMessage(&m, w, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(QueueTest, NoRemoveLeavesPaintAndTimerSynthesisable) {
    HWND w = top();
    SetTimer(w, 1, 100, nullptr);
    clock_advance(100);
    MSG m;
    // The second round finds both again only if the first neither validated the window nor
    // rescheduled the timer.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessage(&m, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE));
        ASSERT_TRUE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    }
    ASSERT_TRUE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << "rescheduled when taken";
}

TEST_F(QueueTest, MessagesOfADestroyedWindowAreDropped) {
    HWND a = top(), b = top();
    PostMessage(a, WM_USER, 0, 0);
    PostMessage(b, WM_USER + 1, 0, 0);
    DestroyWindow(a);
    MSG m;
    // The range covers just the two posted numbers, so that the pending paint of b cannot be taken
    // for a leftover message.
    ASSERT_TRUE(PeekMessage(&m, 0, WM_USER, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b);
    EXPECT_FALSE(PeekMessage(&m, 0, WM_USER, WM_USER + 1, PM_REMOVE));
    EXPECT_FALSE(PostMessage(a, WM_USER, 0, 0));
}

TEST_F(QueueTest, PostedQueueIsBounded) {
    HWND w = top();
    // The 20000 only ends the loop should no limit apply; the post after the 10000th is expected
    // to fail.
    int accepted = 0;
    while (accepted < 20000 && PostMessage(w, WM_USER, 0, 0)) ++accepted;
    EXPECT_EQ(accepted, 10000);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_TRUE(PostMessage(w, WM_USER, 0, 0)) << "room again once one is taken";
}

TEST_F(QueueTest, NestedLoopInsideAWindowProcedure) {
    HWND w = top();
    bool done = false;
    int nested_quit = -1;
    hook() = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_USER) {
            PostMessage(h, WM_USER + 2, 0, 0);
            MSG m;
            // The flag is tested before each GetMessage. The queue holds WM_USER + 1, then WM_USER
            // + 2; dispatching the second sets done and requests quit 9, so this loop ends with
            // the quit still queued for the outer one.
            while (!done) {
                BOOL r = GetMessage(&m, 0, 0, 0);
                if (r == 0) {   // a modal loop hands quit back to the outer loop
                    nested_quit = static_cast<int>(m.wParam);
                    PostQuitMessage(static_cast<int>(m.wParam));
                    break;
                }
                DispatchMessage(&m);
            }
            return 0;
        }
        if (msg == WM_USER + 2) {
            done = true;
            PostQuitMessage(9);
            return 0;
        }
        return std::nullopt;
    };
    PostMessage(w, WM_USER, 0, 0);
    PostMessage(w, WM_USER + 1, 0, 0);
    MSG m;
    std::vector<UINT> outer;
    BOOL r;
    // The result is kept so that the check after the loop can tell quit (0) from an error (-1), as
    // both end it.
    while ((r = GetMessage(&m, 0, 0, 0)) > 0) {
        outer.push_back(m.message);
        DispatchMessage(&m);
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(m.wParam, 9u);
    // The nested loop took WM_USER+1 and WM_USER+2 (and the paint); the
    // outer loop saw only the message that started it, then quit.
    ASSERT_FALSE(outer.empty());
    EXPECT_EQ(outer.front(), WM_USER);
    EXPECT_EQ(count(w, WM_USER + 1), 1);
    EXPECT_EQ(count(w, WM_USER + 2), 1);
    EXPECT_EQ(nested_quit, -1) << "the nested loop ended on its flag, before quit";
}

TEST_F(QueueTest, NestedLoopSeesQuitAndReposts) {
    HWND w = top();
    int nested_quit = -1;
    hook() = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_USER) return std::nullopt;
        PostQuitMessage(5);
        MSG m;
        while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(&m);
        nested_quit = static_cast<int>(m.wParam);
        // The loop above has consumed the quit, which is delivered once. Without this second
        // request the outer loop would wait on and never see code 5.
        PostQuitMessage(static_cast<int>(m.wParam));
        return 0;
    };
    PostMessage(w, WM_USER, 0, 0);
    MSG m;
    while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(&m);
    EXPECT_EQ(nested_quit, 5);
    EXPECT_EQ(m.wParam, 5u);
}

TEST_F(QueueTest, SendMessageCallsTheProcedureDirectly) {
    HWND w = top();
    hook() = [](HWND, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        // The extra 1000 would show up if InSendMessage were true. A send within one thread is a
        // plain call, so 2 + 3 must give exactly 5.
        if (msg == WM_USER + 5) return static_cast<LRESULT>(wp + lp + (InSendMessage() ? 1000 : 0));
        return std::nullopt;
    };
    EXPECT_EQ(SendMessage(w, WM_USER + 5, 2, 3), 5);
    ULONG_PTR r = 0;
    // The return value only reports success; the procedure's own result, 4 + 4, comes back through
    // r.
    EXPECT_EQ(SendMessageTimeout(w, WM_USER + 5, 4, 4, SMTO_NORMAL, 100, &r), 1);
    EXPECT_EQ(r, 8u);
    EXPECT_EQ(SendMessage(0x00070007u, WM_USER, 0, 0), 0);
}

void CALLBACK_timer(HWND, UINT, UINT_PTR id, DWORD) { log().push_back(Rec{0, WM_TIMER, id, 0}); }

TEST_F(QueueTest, DispatchCallsOnlyRegisteredTimerProcedures) {
    // With no window the id passed in is ignored and a new one is chosen, so the returned id is
    // the one to compare with.
    UINT_PTR id = SetTimer(0, 0, 10, CALLBACK_timer);
    ASSERT_NE(id, 0u);
    clock_advance(10);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(&CALLBACK_timer));
    DispatchMessage(&m);
    ASSERT_EQ(count(0, WM_TIMER), 1);
    EXPECT_EQ(log().back().wp, id);
    // A forged WM_TIMER naming an address that no timer registered is not called.
    MSG forged = m;
    // Only the id changes, while lParam still holds the address of a real timer procedure. The
    // address alone must not be enough to get it called.
    forged.wParam = id + 1;
    DispatchMessage(&forged);
    EXPECT_EQ(count(0, WM_TIMER), 1);
}

TEST_F(QueueTest, TranslatePostsTheCharacterBehindTheKey) {
    HWND w = top();
    SetFocus(w);
    hb().push_input(key(InputKind::KeyDown, 'Q', MOD_SHIFT_DOWN));
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    ASSERT_EQ(m.message, WM_KEYDOWN);
    EXPECT_TRUE(TranslateMessage(&m));
    MSG c;
    // TranslateMessage posts the character instead of returning it. Posted messages precede paint,
    // so an unfiltered peek finds WM_CHAR first.
    ASSERT_TRUE(PeekMessage(&c, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(c.message, WM_CHAR);
    EXPECT_EQ(c.wParam, static_cast<WPARAM>('Q'));
    EXPECT_EQ(c.hwnd, w);
    EXPECT_EQ(c.lParam, m.lParam);
}

TEST_F(QueueTest, QueueStatusAndWaits) {
    HWND w = top();
    drain();
    // The low word holds the kinds that arrived since the last call, the high word those still
    // queued.
    EXPECT_EQ(GetQueueStatus(QS_ALLINPUT) & 0xFFFF, 0u);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, QS_ALLINPUT), WAIT_TIMEOUT)
        << "a fake clock never blocks for a time-out";
    PostMessage(w, WM_USER, 0, 0);
    EXPECT_EQ(GetQueueStatus(QS_ALLINPUT) & QS_POSTMESSAGE, QS_POSTMESSAGE);
    // With no handles to wait for, index 0 stands for the queue itself, so WAIT_OBJECT_0 means
    // that a message is there.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_TRUE(WaitMessage());
    drain();
    InvalidateRect(w, nullptr, FALSE);
    EXPECT_NE(GetQueueStatus(QS_PAINT) & QS_PAINT, 0u);
    drain();
    hb().push_input(key(InputKind::KeyDown, 'X'));
    EXPECT_TRUE(GetInputState());
}

// On the real clock a timed wait sleeps out all that was asked: a wait
// whose last millisecond had begun once returned at once, so a caller
// waiting for a tick looped through that millisecond without sleeping.
TEST_F(QueueTest, ATimedWaitOnTheRealClockLastsAllItsMilliseconds) {
    drain();
    clock_use_real();
    using Clock = std::chrono::steady_clock;
    for (DWORD asked : {1u, 2u, 3u}) {
        for (int i = 0; i < 10; ++i) {
            const auto t0 = Clock::now();
            // Nothing here produces a hot key, so only the time-out can end this wait.
            ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, asked, QS_HOTKEY), WAIT_TIMEOUT);
            const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
            // Only the lower bound is checked, so a slow machine cannot fail it: 2 ms asked must
            // take at least 2000 microseconds, and the cast rounds down.
            ASSERT_GE(waited, 1000 * static_cast<int64_t>(asked)) << asked << " ms asked, wait " << i;
        }
    }
}

TEST_F(QueueTest, GetMessageWakesForInputFromAnotherThread) {
    HWND w = top();
    SetFocus(w);
    drain();
    // The key may arrive before or after GetMessage starts to wait; both orders must return it.
    std::thread t([] { backend_headless()->push_input(key(InputKind::KeyDown, 'Z')); });
    MSG m;
    ASSERT_EQ(GetMessage(&m, 0, 0, 0), 1);
    t.join();
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.wParam, static_cast<WPARAM>('Z'));
}

TEST_F(QueueTest, MessageTimeAndPositionFollowTheLastMessage) {
    HWND w = top();
    drain();
    clock_advance(1234);
    InputEvent e;
    e.kind = InputKind::MouseMove;
    e.x = 30;
    e.y = 40;
    hb().push_input(e);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, w, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    // The clock stands still between the push and this check, so the two times can be compared for
    // equality.
    EXPECT_EQ(static_cast<DWORD>(GetMessageTime()), GetTickCount());
    // x is packed in the low word and y in the high word: 40 * 65536 + 30.
    EXPECT_EQ(GetMessagePos(), static_cast<DWORD>(MAKELPARAM(30, 40)));
}

}  // namespace
}  // namespace wt
