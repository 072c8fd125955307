// Open files: CreateFileA and the calls on a file handle.
#include "platform/sys/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/sys/lasterror.h"

namespace pf {
namespace {

// What a file handle stands for. It owns both descriptors, and close_file releases them with the
// object. The device and inode numbers identify the file whatever name it was opened by, which is
// what the share rules compare.
struct OpenFile {
    int fd = -1;
    int lock_fd = -1;   // holds the share-mode marks when fd cannot (filelock.cpp)
    std::string host;
    // The access the caller asked for. The descriptor may allow more, so the calls on a handle
    // check this field and not the descriptor's mode.
    DWORD access = 0;
    DWORD share = 0;
    bool delete_on_close = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Every file open in this process, for the share-mode rules.
std::vector<OpenFile*>& open_files() {
    static std::vector<OpenFile*> v;
    return v;
}

constexpr int64_t kEpochDiff = 11644473600LL;   // seconds from 1601 to 1970

// The callback CreateFileA registers with each file handle. The object leaves the open list before
// it is deleted, since the share checks follow every pointer in that list.
uint32_t close_file(void* object) {
    OpenFile* f = static_cast<OpenFile*>(object);
    std::vector<OpenFile*>& v = open_files();
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i] == f) {
            v.erase(v.begin() + static_cast<long>(i));
            break;
        }
    }
    uint32_t err = 0;
    // Only this close decides the returned error; the lock descriptor, the unlink and the delete
    // follow whether or not it failed.
    if (::close(f->fd) != 0) err = sys_error_from_errno(errno);
    if (f->lock_fd >= 0) ::close(f->lock_fd);
    if (f->delete_on_close) ::unlink(f->host.c_str());
    delete f;
    return err;
}

OpenFile* file_of(HANDLE h) {
    OpenFile* f = static_cast<OpenFile*>(handle_object(h, HandleKind::File));
    if (!f) SetLastError(ERROR_INVALID_HANDLE);
    return f;
}

// The object of a handle that was opened with `needed` access.
OpenFile* file_with(HANDLE h, DWORD needed) {
    OpenFile* f = file_of(h);
    // Every needed bit must be present, so a handle opened for reading alone fails a call that
    // needs GENERIC_WRITE.
    if (f && (f->access & needed) != needed) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return f;
}

BOOL fail(uint32_t err) {
    SetLastError(err);
    return 0;
}

// Two opens of one file clash when either wants an access the other does
// not share.  An open asking for no data access takes no part in sharing.
bool share_conflict(const struct stat& st, DWORD access, DWORD share) {
    constexpr DWORD kData = GENERIC_READ | GENERIC_WRITE;
    if (!(access & kData)) return false;
    // The first two tests hold the new open against what earlier ones share, the last two hold
    // earlier opens against what the new one shares. If a file is open for reading with
    // FILE_SHARE_READ only, a second open for writing clashes at the second test, even if it
    // shares everything itself.
    for (const OpenFile* f : open_files()) {
        if (f->dev != st.st_dev || f->ino != st.st_ino || !(f->access & kData)) continue;
        if ((access & GENERIC_READ) && !(f->share & FILE_SHARE_READ)) return true;
        if ((access & GENERIC_WRITE) && !(f->share & FILE_SHARE_WRITE)) return true;
        if ((f->access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
        if ((f->access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
    }
    return false;
}

// Checks an existing target against the disposition and the rules that the
// host alone would not apply; 0 when it may be opened.
uint32_t check_existing(const HostPath& hp, DWORD access, DWORD share, DWORD disposition) {
    // The order of the checks decides which error is reported when several apply: a read-only file
    // opened with CREATE_NEW gives ERROR_FILE_EXISTS, not ERROR_ACCESS_DENIED.
    struct stat st;
    if (::stat(hp.host.c_str(), &st) != 0) return path_error_from_errno(errno, hp);
    if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;   // a folder, a FIFO, a device
    if (hp.win.trailing_sep) return ERROR_INVALID_NAME;   // "NAME.TXT\" names no file
    if (disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
    // Dispositions that empty the file count as writing even when the handle asks for reading
    // only.
    bool writes = (access & GENERIC_WRITE) || disposition == CREATE_ALWAYS ||
                  disposition == TRUNCATE_EXISTING;
    // The owner's write bit plays the part of the read-only attribute. It is tested here because
    // the host lets a privileged user write regardless of the mode.
    if (writes && !(st.st_mode & S_IWUSR)) return ERROR_ACCESS_DENIED;
    // This covers the opens of this process; CreateFileA settles the others through filelock_take
    // once it has a descriptor.
    if (share_conflict(st, access, share)) return ERROR_SHARING_VIOLATION;
    return 0;
}

// A regular file, now blocking for its reads and writes as any file is.
bool is_regular(int fd) {
    struct stat st;
    // Looking through the descriptor leaves no gap in which the name could come to mean something
    // else.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool truncates(DWORD disposition) { return disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING; }

// The file is opened without O_TRUNC: an existing file is cut only once the
// share modes of the other processes have let this open through.
int open_flags(DWORD access, DWORD disposition) {
    int flags = O_CLOEXEC;
    if ((access & GENERIC_WRITE) || truncates(disposition)) {
        // Truncation needs a writable descriptor even for a read-only handle;
        // the handle's own access is still checked on every call.
        flags |= (access & GENERIC_READ) || !(access & GENERIC_WRITE) ? O_RDWR : O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    switch (disposition) {
        // O_EXCL makes the host refuse a file that appeared after the lookup, so CREATE_NEW never
        // opens one that it did not create.
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: case OPEN_ALWAYS: flags |= O_CREAT; break;
        // OPEN_EXISTING and TRUNCATE_EXISTING add no O_CREAT, so a file that vanished since the
        // lookup fails to open instead of coming back empty.
        default: break;
    }
    return flags;
}

// Reads or writes all of `count` bytes unless the end or an error comes.
template <typename Op>
int64_t full_io(Op op, size_t count) {
    // The operation gets the offset already done and the bytes left. Asked for 100 bytes, a first
    // transfer of 60 leads to a second call with 60 and 40.
    size_t done = 0;
    while (done < count) {
        ssize_t n = op(done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // An error after some progress returns the bytes moved so far; -1 means that nothing was
        // transferred, and errno then tells why.
        if (n < 0) return done ? static_cast<int64_t>(done) : -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

// A missing time, all zeros and all ones each mean "leave this time as it is".
bool is_unset(const FILETIME* ft) {
    return !ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
           (ft->dwLowDateTime == 0xFFFFFFFFu && ft->dwHighDateTime == 0xFFFFFFFFu);
}

timespec to_timespec(const FILETIME* ft) {
    timespec ts{};
    if (is_unset(ft)) {
        // With UTIME_OMIT futimens keeps the file's present time and ignores the seconds.
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    int64_t s = 0, ns = 0;
    sys_filetime_to_unix(*ft, s, ns);
    ts.tv_sec = static_cast<time_t>(s);
    ts.tv_nsec = static_cast<long>(ns);
    return ts;
}

}  // namespace

FILETIME sys_filetime_from_unix(int64_t seconds, int64_t nanoseconds) {
    FILETIME ft;
    if (seconds < -kEpochDiff) return ft;
    // A FILETIME counts steps of 100 ns from 1601, so Unix time 0 becomes 116444736000000000.
    // Anything finer than 100 ns is dropped.
    uint64_t t = static_cast<uint64_t>(seconds + kEpochDiff) * 10000000ULL +
                 static_cast<uint64_t>(nanoseconds / 100);
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
    return ft;
}

void sys_filetime_to_unix(const FILETIME& ft, int64_t& seconds, int64_t& nanoseconds) {
    uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // The split is made on the unsigned count before the epoch is moved, so the nanoseconds are
    // never negative: half a second before 1970 gives -1 seconds and 500000000 ns.
    seconds = static_cast<int64_t>(t / 10000000ULL) - kEpochDiff;
    nanoseconds = static_cast<int64_t>(t % 10000000ULL) * 100;
}

// Looks through this process's open files by device and inode, so a file opened under another hard
// link is found too. A path that cannot be examined counts as not held.
bool file_held_without_delete_share(const std::string& host) {
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return false;
    for (const OpenFile* f : open_files()) {
        if (f->dev == st.st_dev && f->ino == st.st_ino && !(f->share & FILE_SHARE_DELETE))
            return true;
    }
    return false;
}

// Opens in stages: the name is resolved and judged against the disposition, the host file is
// opened and examined, the share marks are taken, and only then is the content cut and a handle
// made. Each stage that fails gives back what the earlier ones acquired and returns
// INVALID_HANDLE_VALUE.
HANDLE CreateFileA(const char* name, DWORD access, DWORD share, const void* /*security*/,
                   DWORD disposition, DWORD flags, HANDLE /*template_file*/) {
    if (!name || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    HostPath hp;
    if (path_to_host(name, hp) != 0) return INVALID_HANDLE_VALUE;
    uint32_t err = 0;
    if (hp.win.parts.empty()) {
        err = ERROR_ACCESS_DENIED;   // a drive or share root is not a file
    } else if (hp.exists) {
        err = check_existing(hp, access, share, disposition);
    } else if (!hp.parent_exists) {
        err = ERROR_PATH_NOT_FOUND;
    } else if (hp.win.trailing_sep) {
        err = ERROR_INVALID_NAME;
    } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        err = ERROR_FILE_NOT_FOUND;
    }
    if (err) {
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    // The mode matters only if this open creates the file, and the process's umask still narrows
    // it. A new 0444 file can be written through the descriptor that created it.
    mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    // Opened without blocking and looked at through the descriptor: what was
    // a file when it was looked up may be a FIFO by now, whose open would
    // wait for a writer that never comes.  Only regular files are files here.
    int fd = ::open(hp.host.c_str(), open_flags(access, disposition) | O_NONBLOCK, mode);
    if (fd < 0) {
        SetLastError(path_error_from_errno(errno, hp));
        return INVALID_HANDLE_VALUE;
    }
    if (!is_regular(fd)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int lock_fd = -1;
    err = filelock_take(fd, access, share, lock_fd);
    // The cut waits for the share marks, so an open refused by them leaves the existing content
    // untouched.
    if (!err && truncates(disposition) && ::ftruncate(fd, 0) != 0) err = sys_error_from_errno(errno);
    if (err) {
        if (lock_fd >= 0) ::close(lock_fd);
        ::close(fd);
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    ::fstat(fd, &st);
    OpenFile* f = new OpenFile{fd, lock_fd, hp.host, access, share,
                               (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0, st.st_dev, st.st_ino};
    // From a successful registration on, the handle owns the object and close_file frees it; until
    // then the descriptors and the object are released by hand.
    HANDLE h = handle_register(HandleKind::File, f, close_file);
    if (!h) {
        if (lock_fd >= 0) ::close(lock_fd);
        ::close(fd);
        delete f;
        return INVALID_HANDLE_VALUE;
    }
    // Listed only once it has a handle, so the failure path above has no entry to remove.
    open_files().push_back(f);
    // A successful open also sets the last error: ERROR_ALREADY_EXISTS tells the caller that
    // CREATE_ALWAYS or OPEN_ALWAYS met an existing file, and 0 covers every other success.
    bool found = hp.exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(found ? ERROR_ALREADY_EXISTS : 0);
    return h;
}

BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* read, void* overlapped) {
    if (read) *read = 0;
    // Overlapped calls are refused. A null buffer is accepted only with a count of 0.
    if (overlapped || (!buffer && count)) return fail(ERROR_INVALID_PARAMETER);
    OpenFile* f = file_with(h, GENERIC_READ);
    if (!f) return 0;
    char* p = static_cast<char*>(buffer);
    int64_t n = full_io([&](size_t at, size_t left) { return ::read(f->fd, p + at, left); }, count);
    if (n < 0) return fail(sys_error_from_errno(errno));
    // Fewer bytes than asked is still success; at the end of the file the call returns 1 with
    // *read at 0.
    if (read) *read = static_cast<DWORD>(n);
    return 1;
}

BOOL WriteFile(HANDLE h, const void* data, DWORD count, DWORD* written, void* overlapped) {
    if (written) *written = 0;
    if (overlapped || (!data && count)) return fail(ERROR_INVALID_PARAMETER);
    OpenFile* f = file_with(h, GENERIC_WRITE);
    if (!f) return 0;
    const char* p = static_cast<const char*>(data);
    int64_t n = full_io([&](size_t at, size_t left) { return ::write(f->fd, p + at, left); }, count);
    if (n < 0) return fail(sys_error_from_errno(errno));
    if (written) *written = static_cast<DWORD>(n);
    // Unlike a short read, a short write is a failure, though *written already holds the number of
    // bytes that went in.
    if (static_cast<DWORD>(n) < count) return fail(sys_error_from_errno(errno ? errno : ENOSPC));
    return 1;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG* high, DWORD method) {
    OpenFile* f = file_of(h);
    if (!f) return INVALID_SET_FILE_POINTER;
    // With a high part, the distance is only the low 32 bits of a 64-bit move; without one, it is
    // a signed number itself. So a distance of -1 moves back one byte when high is null, but
    // forward 4294967295 bytes when *high is 0.
    int64_t move = high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                               static_cast<uint32_t>(distance))
                        : distance;
    int64_t base = 0;
    struct stat st;
    if (method == FILE_CURRENT) {
        base = ::lseek(f->fd, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        base = ::fstat(f->fd, &st) == 0 ? st.st_size : -1;
    } else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (base < 0) {
        SetLastError(sys_error_from_errno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    // A move to before the start is refused before the position changes: from 10, a move of -10
    // lands on 0 and -11 fails.
    if (move < 0 && base < -move) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t pos = base + move;
    if (::lseek(f->fd, pos, SEEK_SET) < 0) {
        SetLastError(sys_error_from_errno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (high) *high = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
    // A position whose low half is 0xFFFFFFFF looks the same as INVALID_SET_FILE_POINTER, so a
    // last error of 0 is the caller's sign of success.
    SetLastError(0);
    return static_cast<DWORD>(pos);
}

DWORD GetFileSize(HANDLE h, DWORD* high) {
    OpenFile* f = file_of(h);
    struct stat st;
    if (f && ::fstat(f->fd, &st) != 0) SetLastError(sys_error_from_errno(errno));
    else if (f) {
        if (high) *high = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
        // Cleared for the same reason as in SetFilePointer: a low half of 0xFFFFFFFF can be a real
        // size.
        SetLastError(0);
        return static_cast<DWORD>(st.st_size);
    }
    return INVALID_FILE_SIZE;
}

BOOL SetEndOfFile(HANDLE h) {
    OpenFile* f = file_with(h, GENERIC_WRITE);
    if (!f) return 0;
    // The current position becomes the file's length: content past it is cut, and a position past
    // the end extends the file with zeros.
    off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f->fd, pos) != 0) return fail(sys_error_from_errno(errno));
    return 1;
}

BOOL FlushFileBuffers(HANDLE h) {
    OpenFile* f = file_with(h, GENERIC_WRITE);
    if (!f) return 0;
    // fsync gives EINVAL for a file that does not support syncing, which is taken as success.
    if (::fsync(f->fd) != 0 && errno != EINVAL) return fail(sys_error_from_errno(errno));
    return 1;
}

BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* access, FILETIME* write) {
    OpenFile* f = file_of(h);
    if (!f) return 0;
    struct statx sx;
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so a renamed or unlinked
    // file still answers.
    if (::statx(f->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return fail(sys_error_from_errno(errno));
    auto ft = [](const statx_timestamp& t) { return sys_filetime_from_unix(t.tv_sec, t.tv_nsec); };
    if (write) *write = ft(sx.stx_mtime);
    if (access) *access = ft(sx.stx_atime);
    // Not every file system records a birth time; the mask tells whether it was filled in, and the
    // last write time stands in when it was not.
    if (creation) *creation = (sx.stx_mask & STATX_BTIME) ? ft(sx.stx_btime) : ft(sx.stx_mtime);
    return 1;
}

BOOL SetFileTime(HANDLE h, const FILETIME* /*creation*/, const FILETIME* access,
                 const FILETIME* write) {
    OpenFile* f = file_with(h, GENERIC_WRITE);
    if (!f) return 0;
    // futimens takes the access time first and the write time second. It has no place for a
    // creation time, so that argument is ignored.
    timespec times[2] = {to_timespec(access), to_timespec(write)};
    if (::futimens(f->fd, times) != 0) return fail(sys_error_from_errno(errno));
    return 1;
}

}  // namespace pf
