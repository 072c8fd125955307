// The end of a peer and the end of the session: a watched window's owner
// ending posts the watcher's message, and the signals that end a session
// reach every top-level window as WM_ENDSESSION; a second one of a kind
// ends the process.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include "winfix.h"

namespace wt {
namespace {

constexpr UINT kGone = WM_USER + 7;

class SessionTest : public WinTest {
protected:
    pid_t peer_ = -1;

    void TearDown() override {
        if (peer_ > 0) {
            kill(peer_, SIGKILL);
            waitpid(peer_, nullptr, 0);
        }
        WinTest::TearDown();
    }

    // A process with one window, which lives until it is killed.
    pid_t peer(HWND* window) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            win_reset();
            backend_install(backend_create_headless(320, 200));
            register_class("Rec", 0);
            HWND w = top(10, 10, 20, 20, WS_POPUP);
            uint32_t h = w;
            if (write(fds[1], &h, sizeof h) != sizeof h) _exit(3);
            MSG m;   // serves the parent's questions about its window
            while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(&m);
            _exit(0);
        }
        close(fds[1]);
        uint32_t h = 0;
        pollfd p{fds[0], POLLIN, 0};
        // A bound on a broken child, not a wait for time to pass.
        if (poll(&p, 1, 10000) == 1 && read(fds[0], &h, sizeof h) != sizeof h) h = 0;
        close(fds[0]);
        *window = h;
        peer_ = pid;
        return pid;
    }

    // Runs `body` in a forked child; its exit code.
    static int in_child(const std::function<int()>& body) {
        pid_t pid = fork();
        if (pid == 0) _exit(body());
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }
};

TEST_F(SessionTest, AWatchPostsOnceTheOwnerOfTheWindowHasEnded) {
    HWND notify = top(10, 10, 20, 20, WS_POPUP);
    EXPECT_FALSE(win_watch_owner(notify, notify, kGone));   // a window of this process
    HWND theirs = 0;
    pid_t pid = peer(&theirs);
    ASSERT_NE(theirs, 0u);
    ASSERT_TRUE(win_watch_owner(theirs, notify, kGone));
    EXPECT_TRUE(drain().empty());   // alive: nothing posted
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    peer_ = -1;
    // The blocked wait is cut short for the next look at the peer.
    MSG m;
    ASSERT_GT(GetMessage(&m, 0, 0, 0), 0);
    EXPECT_EQ(m.hwnd, notify);
    EXPECT_EQ(m.message, kGone);
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(theirs));
    EXPECT_FALSE(win_watch_owner(theirs, notify, kGone));   // already gone
}

// A process that claims the ended owner's slot at once is given the same
// window numbers: its window must not keep the watch quiet.
TEST_F(SessionTest, AWatchIsNotFooledByALaterProcessGivenTheSameWindowNumber) {
    HWND notify = top(10, 10, 20, 20, WS_POPUP);
    HWND theirs = 0;
    pid_t pid = peer(&theirs);
    ASSERT_NE(theirs, 0u);
    ASSERT_TRUE(win_watch_owner(theirs, notify, kGone));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    HWND again = 0;
    peer(&again);
    ASSERT_EQ(again, theirs) << "the later process has the same window number";
    EXPECT_TRUE(IsWindow(theirs));
    SetTimer(notify, 1, 5000, nullptr);   // a bound on a watch that never posts
    MSG m;
    ASSERT_GT(GetMessage(&m, 0, 0, 0), 0);
    KillTimer(notify, 1);
    EXPECT_EQ(m.hwnd, notify);
    EXPECT_EQ(m.message, kGone);
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(theirs));
}

TEST_F(SessionTest, AWindowNumberWasIssuedWhenItsSlotHasHadAHolder) {
    HWND theirs = 0;
    pid_t pid = peer(&theirs);
    ASSERT_NE(theirs, 0u);
    EXPECT_TRUE(win_window_was_issued(theirs));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    peer_ = -1;
    EXPECT_FALSE(IsWindow(theirs));
    EXPECT_TRUE(win_window_was_issued(theirs)) << "gone, but it was real";
    EXPECT_FALSE(win_window_was_issued(0x1234)) << "no slot";
    EXPECT_FALSE(win_window_was_issued(theirs & 0xFFFF0000)) << "no window index";
    EXPECT_FALSE(win_window_was_issued(0x7000'0001)) << "a slot nobody has held";
}

TEST_F(SessionTest, EndingSignalsBecomeEndSessionForEveryTopLevelWindow) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        int code = in_child([sig] {
            if (!win_end_session_on_signals()) return 10;
            log().clear();
            HWND a = top(), b = top();
            raise(sig);   // the handler only notes it: the process goes on
            MSG m;
            int got = 0;
            while (got < 2 && GetMessage(&m, 0, 0, 0) > 0) {
                if (m.message != WM_ENDSESSION || m.wParam != TRUE) return 11;
                if (m.hwnd != a && m.hwnd != b) return 12;
                ++got;
            }
            for (const MSG& more : drain())
                if (more.message == WM_ENDSESSION) return 13;
            return 0;
        });
        EXPECT_EQ(code, 0);
    }
}

TEST_F(SessionTest, ASignalBeforeAnyWindowWaitsForTheFirstOne) {
    int code = in_child([] {
        if (!win_end_session_on_signals()) return 10;
        raise(SIGTERM);
        if (!drain().empty()) return 11;   // nobody to tell yet: kept
        HWND a = top();
        MSG m;
        if (GetMessage(&m, 0, 0, 0) <= 0) return 12;
        return m.hwnd == a && m.message == WM_ENDSESSION ? 0 : 13;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(SessionTest, ASecondSignalOfTheSameKindEndsTheProcessAtOnce) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        int code = in_child([sig] {
            if (!win_end_session_on_signals()) return 10;
            top();
            raise(sig);
            // Another kind is a first one of its own: the process goes on.
            raise(sig == SIGTERM ? SIGHUP : SIGTERM);
            raise(sig);   // the player is stuck: this one ends it
            return 0;
        });
        EXPECT_EQ(code, 100 + sig) << "ended by the signal itself";
    }
}

}  // namespace
}  // namespace wt
