// Names of shared memory left by killed processes: a name whose creator is
// dead is taken over by the next creator, one whose creator lives still
// clashes.
#include <signal.h>
#include <sys/wait.h>

#include "winfix.h"

namespace wt {
namespace {

// Checks who may create a mapping under one fixed name, with forked children that either abandon
// it or hold on to it. A child creates the block, marks one byte and reports through a pipe; it
// then kills itself or blocks on a second pipe until the parent closes its end. The parent next
// tries to create or open the same name and reads the marked byte to tell the child's block from a
// new one. The tests share the name, so TearDown removes it once the children are gone.
constexpr DWORD kSize = 65596;
const char kName[] = "itc00010002";

class StaleMappingTest : public WinTest {
protected:
    std::vector<pid_t> children_;

    void TearDown() override {
        for (pid_t p : children_) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
        RemoveFileMappingName(kName);
        WinTest::TearDown();
    }

    // A child that creates the named block, writes a mark into it, tells
    // us, and then either dies at once (killed, nothing cleaned up) or
    // waits until we close `hold`.
    pid_t make_in_child(bool die, int* hold) {
        int ready[2], wait_fds[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(wait_fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            // If the child kept its own copy of the write end, its read below would never see the
            // end of the pipe.
            close(wait_fds[1]);
            HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, kName);
            auto* v = static_cast<uint8_t*>(h ? MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0) : nullptr);
            if (v) v[0x3C] = 0x5A;
            char ok = v ? 'y' : 'n';
            // SIGKILL runs no handlers or destructors, so the name stays behind. The report is
            // written first, so the parent is not left without an answer.
            if (write(ready[1], &ok, 1) != 1 || die) raise(SIGKILL);
            char c;
            // Nothing is written to this pipe; read returns 0 once the parent closes hold.
            while (read(wait_fds[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        // With this end closed, a child that dies before reporting makes the read below return 0
        // instead of blocking.
        close(ready[1]);
        close(wait_fds[0]);
        children_.push_back(pid);
        char ok = 0;
        EXPECT_EQ(read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'y') << "the child made its block";
        close(ready[0]);
        *hold = wait_fds[1];
        return pid;
    }

    // For a child that is still waiting, close its hold first, or this never returns.
    static void reap(pid_t pid) { waitpid(pid, nullptr, 0); }

    static HANDLE create() { return CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, kName); }
};

TEST_F(StaleMappingTest, NameOfAKilledCreatorIsTakenOver) {
    int hold = -1;
    pid_t pid = make_in_child(true, &hold);
    reap(pid);
    close(hold);
    HANDLE o = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, kName);
    ASSERT_NE(o, 0u) << "the killed child's name is still there";
    CloseHandle(o);
    // An old error is planted so that the 0 expected below proves that create() resets it.
    SetLastError(ERROR_INVALID_HANDLE);
    HANDLE h = create();
    ASSERT_NE(h, 0u) << "the stale name does not stop the next creator";
    EXPECT_EQ(GetLastError(), 0u);
    auto* v = static_cast<uint8_t*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0x3C], 0) << "a fresh block, not the dead one's";
    EXPECT_EQ(v[kSize - 1], 0);
    EXPECT_TRUE(UnmapViewOfFile(v));
    EXPECT_EQ(create(), 0u) << "now held by a live creator";
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(h);
}

TEST_F(StaleMappingTest, NameOfALiveCreatorStillClashes) {
    int hold = -1;
    pid_t pid = make_in_child(false, &hold);
    EXPECT_EQ(create(), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE o = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, kName);
    ASSERT_NE(o, 0u) << "the live creator's block was left alone";
    auto* v = static_cast<uint8_t*>(MapViewOfFile(o, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(v, nullptr);
    // The failed create() must not have cleared the mark.
    EXPECT_EQ(v[0x3C], 0x5A);
    UnmapViewOfFile(v);
    CloseHandle(o);
    // Its creator ends without removing the name: the name is free again.
    close(hold);
    reap(pid);
    HANDLE h = create();
    EXPECT_NE(h, 0u);
    CloseHandle(h);
}

TEST_F(StaleMappingTest, NameWhoseCreatorClosedItsHandleIsFree) {
    HANDLE h = create();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(create(), 0u) << "a second creator in the same process clashes";
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE o = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, kName);
    ASSERT_NE(o, 0u);
    // The creator's handle goes while o stays open, so only the creator's hold on the name can
    // decide the next create().
    CloseHandle(h);
    HANDLE again = create();
    EXPECT_NE(again, 0u) << "an opener does not keep the name its creator let go";
    CloseHandle(o);
    CloseHandle(again);
}

}  // namespace
}  // namespace wt
