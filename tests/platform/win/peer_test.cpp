// Who holds a slot's lock, while other processes take and drop thousands of
// locks of their own: the kernel's system-wide list of locks changes under
// a reader, and a holder looked for there can be missed.  The answer must
// come from the holder's own descriptors and never miss.
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <fcntl.h>

#include "platform/win/state.h"
#include "winfix.h"

namespace wt {
namespace {

// A child that takes `files` locks and drops them all again without pause,
// until it is killed.
pid_t churn_locks(const std::string& dir, int files) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    std::vector<int> fds;
    for (int i = 0; i < files; ++i)
        fds.push_back(open((dir + "/churn" + std::to_string(i)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    for (;;) {
        for (int fd : fds) flock(fd, LOCK_EX);
        for (int fd : fds) flock(fd, LOCK_UN);
    }
}

TEST_F(WinTest, AHeldSlotIsSeenWhileOthersChurnTheirLocks) {
    ASSERT_NE(win_slot(), 0);
    const int slot = win_slot();
    std::vector<pid_t> churners;
    for (int i = 0; i < 2; ++i) churners.push_back(churn_locks(dir_, 150));
    usleep(50 * 1000);
    int missed = 0, claimed = 0;
    for (int i = 0; i < 2000; ++i) {
        if (!peer_holds_slot(slot, GetCurrentProcessId())) ++missed;
        // Nobody else holds it, least of all the churners (a no is read in
        // the system-wide list as well, so it is asked less often).
        if (i % 10 == 0 && peer_holds_slot(slot, static_cast<DWORD>(churners[i / 10 % 2]))) ++claimed;
    }
    for (pid_t p : churners) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(claimed, 0);
    EXPECT_FALSE(peer_holds_slot(slot + 1, GetCurrentProcessId())) << "a slot nobody holds";
}

}  // namespace
}  // namespace wt
