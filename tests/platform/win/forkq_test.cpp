// The queue of a forked child: what the child posts before its first
// window is kept, and what its parent had waiting is not the child's.
#include <sys/wait.h>

#include "winfix.h"

namespace wt {
namespace {

class ForkQueueTest : public WinTest {};

TEST_F(ForkQueueTest, ChildKeepsWhatItPostsBeforeItsFirstWindow) {
    struct Case {
        const char* name;
        void (*post)();
        UINT expect;
        WPARAM wp;
    } cases[] = {
        {"thread message", [] { PostThreadMessage(GetCurrentThreadId(), WM_USER + 5, 5, 0); }, WM_USER + 5, 5},
        {"message to no window", [] { PostMessage(0, WM_USER + 6, 6, 0); }, WM_USER + 6, 6},
        {"quit request", [] { PostQuitMessage(7); }, WM_QUIT, 7},
    };
    // Something of the parent's own waits in its queue at the fork.
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 1, 1, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t pid = fork();
        if (pid == 0) {
            // No reset here: the window system notices the fork by itself.
            c.post();
            HWND own = top();   // the first window call after the fork
            MSG m;
            int code = 0;
            if (!own) code |= 1;
            if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) code |= 2;
            else if (m.message != c.expect || m.wParam != c.wp) code |= 4;   // the parent's, or none
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    pid_t pid = fork();
    if (pid == 0) {
        MSG m;
        // Looking at the queue first: the parent's message is not there.
        _exit(PeekMessage(&m, 0, 0, 0, PM_REMOVE) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1) << "the parent keeps its own";
}

}  // namespace
}  // namespace wt
