// Share modes between processes: a child holds the file open with one
// mode, this process asks with another, and after the child has ended (by
// exit or by SIGKILL, so without closing its handle) the open succeeds.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"
#include "path_test_fixture.h"

namespace {

using pf::DWORD;
using pf::HANDLE;
using pf::INVALID_HANDLE_VALUE;

constexpr DWORD R = pf::FILE_SHARE_READ, W = pf::FILE_SHARE_WRITE;
constexpr DWORD GR = pf::GENERIC_READ, GW = pf::GENERIC_WRITE;

// A child process holding one handle until it is told to go or killed.
struct Holder {
    pid_t pid = -1;
    int go = -1;   // closing it lets the child exit
    bool opened = false;
};

Holder hold(const char* name, DWORD access, DWORD share) {
    Holder h;
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return h;
    h.pid = ::fork();
    if (h.pid == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        HANDLE f = pf::CreateFileA(name, access, share, nullptr, pf::OPEN_EXISTING, 0, 0);
        char said = f == INVALID_HANDLE_VALUE ? '0' : '1';
        if (::write(ready[1], &said, 1) != 1) ::_exit(1);
        char c;
        while (::read(go[0], &c, 1) > 0) {
        }
        ::_exit(0);   // without closing the handle
    }
    ::close(ready[1]);
    ::close(go[0]);
    h.go = go[1];
    char said = '0';
    h.opened = h.pid > 0 && ::read(ready[0], &said, 1) == 1 && said == '1';
    ::close(ready[0]);
    return h;
}

void end(Holder& h, bool kill) {
    if (kill && h.pid > 0) ::kill(h.pid, SIGKILL);
    if (h.go >= 0) ::close(h.go);
    if (h.pid > 0) ::waitpid(h.pid, nullptr, 0);
    h = Holder{};
}

class ShareMode : public l6test::SysFolders {
protected:
    void SetUp() override {
        SysFolders::SetUp();
        make_file("data/drive_c/shared.dat", "0123456789");
    }

    // 0 when this process can open the file so, else the last error.
    uint32_t try_open(DWORD access, DWORD share, DWORD disposition = pf::OPEN_EXISTING) {
        HANDLE f = pf::CreateFileA("C:\\SHARED.DAT", access, share, nullptr, disposition, 0, 0);
        if (f == INVALID_HANDLE_VALUE) return pf::GetLastError();
        pf::CloseHandle(f);
        return 0;
    }
};

TEST_F(ShareMode, ClashesWithAnotherProcessLastUntilItEnds) {
    struct Case {
        DWORD held_access, held_share;   // the child's handle
        DWORD access, share;             // this process's open
        bool clash;
        bool kill;   // the child is killed, else it exits
    } cases[] = {
        {GR, R, GW, R | W, true, true},        // the holder does not share writing
        {GR, R, GR, R, false, true},
        {GR, R | W, GR | GW, R | W, false, false},
        {GR, 0, GR, R | W, true, false},       // nor reading
        {GR | GW, R | W, GR, R, true, true},   // this open does not share the holder's writing
        {GW, R, GR, R, true, true},            // a handle that only writes holds its marks too
        {GW, 0, GR, R | W, true, false},
        {GW, R | W, GW, R | W, false, true},
        {0, 0, GR | GW, 0, false, true},       // no data access: no part in sharing
        {GR, R, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "held " << c.held_access << "/" << c.held_share << ", asked "
                                        << c.access << "/" << c.share);
        Holder h = hold("C:\\shared.dat", c.held_access, c.held_share);
        ASSERT_TRUE(h.opened);
        EXPECT_EQ(try_open(c.access, c.share), c.clash ? pf::ERROR_SHARING_VIOLATION : 0u);
        end(h, c.kill);
        EXPECT_EQ(try_open(c.access, c.share), 0u) << "once the holder has ended";
    }
}

TEST_F(ShareMode, ARefusedOpenChangesNothing) {
    Holder h = hold("C:\\shared.dat", GR, R);
    ASSERT_TRUE(h.opened);
    for (DWORD disposition : {pf::CREATE_ALWAYS, pf::TRUNCATE_EXISTING, pf::OPEN_ALWAYS})
        EXPECT_EQ(try_open(GW, R | W, disposition), pf::ERROR_SHARING_VIOLATION) << disposition;
    EXPECT_EQ(read_file("data/drive_c/shared.dat"), "0123456789") << "not truncated";
    // A refused open leaves no marks behind: readers sharing reading still come in.
    EXPECT_EQ(try_open(GR, R), 0u);
    end(h, true);
    EXPECT_EQ(try_open(GW, 0, pf::TRUNCATE_EXISTING), 0u);
    EXPECT_EQ(read_file("data/drive_c/shared.dat"), "");
}

}  // namespace
