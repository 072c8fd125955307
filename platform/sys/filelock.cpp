// Share modes between processes, kept in the host's open file description
// locks.  Each open that asks for data access marks, with a shared lock on
// one byte of a fixed range far past any real data, what it holds (read,
// write) and what it denies others (read, write).  An open clashes with
// another when that other marks the opposite byte: holding read against
// denying read, and so on.  The host keeps these locks per open file
// description, so they part handles of one process as well as of two, and
// they go when the handle closes or its process dies, even by SIGKILL.
//
// Marks go down before the check: of two opens that race, each sees the
// other's marks at least once, so at worst both fail; never do both
// succeed.  The locks are advisory: reads and writes do not look at them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"

namespace pf {
namespace {

// The marks' bytes, below the largest offset the host takes.
constexpr off_t kMarkBase = INT64_MAX - 4095;
enum Mark { kHoldsRead, kHoldsWrite, kDeniesRead, kDeniesWrite, kMarks };

// The mark another open must not have when this one has `m`.
constexpr Mark kClashesWith[kMarks] = {kDeniesRead, kDeniesWrite, kHoldsRead, kHoldsWrite};

struct flock mark_lock(Mark m, short type) {
    struct flock l{};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = kMarkBase + m;
    l.l_len = 1;
    return l;
}

bool has_mark(Mark m, DWORD access, DWORD share) {
    switch (m) {
        case kHoldsRead: return (access & GENERIC_READ) != 0;
        case kHoldsWrite: return (access & GENERIC_WRITE) != 0;
        case kDeniesRead: return !(share & FILE_SHARE_READ);
        default: return !(share & FILE_SHARE_WRITE);
    }
}

// True when another open file description holds mark `m`.
bool marked_elsewhere(int fd, Mark m) {
    struct flock l = mark_lock(m, F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

// A descriptor that can hold shared locks: `fd` itself when it reads, else
// a reading one of the same file (reopened through the process's own
// descriptor, so a rename in between cannot swap the file); -1 when none.
int readable(int fd) {
    int mode = ::fcntl(fd, F_GETFL);
    if (mode >= 0 && (mode & O_ACCMODE) != O_WRONLY) return fd;
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

}  // namespace

uint32_t filelock_take(int fd, DWORD access, DWORD share, int& lock_fd) {
    lock_fd = -1;
    if (!(access & (GENERIC_READ | GENERIC_WRITE))) return 0;   // no data access: no part in sharing
    int lfd = readable(fd);
    // A file this process may only write, on a host that will not reopen
    // it for reading, carries no marks: only this process's handles see it.
    if (lfd < 0) return 0;
    uint32_t err = 0;
    bool marked = true;
    for (int m = 0; m < kMarks && marked && !err; m++) {
        if (!has_mark(static_cast<Mark>(m), access, share)) continue;
        struct flock l = mark_lock(static_cast<Mark>(m), F_RDLCK);
        if (::fcntl(lfd, F_OFD_SETLK, &l) == 0) continue;
        // Only a foreign exclusive lock keeps a shared one out; a host file
        // system without these locks leaves sharing to this process.
        if (errno == EAGAIN || errno == EACCES) err = ERROR_SHARING_VIOLATION;
        else marked = false;
    }
    for (int m = 0; m < kMarks && marked && !err; m++) {
        if (has_mark(static_cast<Mark>(m), access, share) && marked_elsewhere(lfd, kClashesWith[m]))
            err = ERROR_SHARING_VIOLATION;
    }
    // On a clash the caller closes `fd`, and with it the marks made on it.
    if (lfd != fd && err) ::close(lfd);
    else if (lfd != fd) lock_fd = lfd;
    return err;
}

}  // namespace pf
