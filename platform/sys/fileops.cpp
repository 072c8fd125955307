// Files and folders by name: delete, move, copy, folders, attributes and
// shortcuts.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/sys/codepage.h"
#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"

namespace pf {
namespace {

// Its 0 is the FALSE of the BOOL functions, so `return fail(...)` records the error and ends the
// call in one statement.
BOOL fail(uint32_t err) {
    SetLastError(err);
    return 0;
}

// Maps a name, failing with the last error set when it cannot be mapped.
bool map_name(const char* name, HostPath& hp) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return path_to_host(name, hp) == 0;
}

// For a path that did not map to an entry, or whose entry went before it could be examined: the
// parent flag tells a missing last name from a missing folder.
uint32_t missing_error(const HostPath& hp) {
    return hp.parent_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// The size test keeps the subtraction from stepping before the start of a shorter name. Letter
// case does not matter, so "A.LNK" counts too.
bool ends_with_lnk(const std::string& s) {
    return s.size() >= 4 && ::strcasecmp(s.c_str() + s.size() - 4, ".lnk") == 0;
}

bool host_stat(const std::string& host, struct stat& st) {
    // A shortcut stands for itself: its own entry, not its target.
    if (ends_with_lnk(host)) return ::lstat(host.c_str(), &st) == 0;
    // stat follows a link; when its target is gone, lstat still describes the link itself, so a
    // dangling link counts as an entry. If both fail, errno is the one from lstat.
    return ::stat(host.c_str(), &st) == 0 || ::lstat(host.c_str(), &st) == 0;
}

// Copies the bytes of one open file into another.
uint32_t copy_bytes(int in, int out) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return sys_error_from_errno(errno);
        if (n == 0) return 0;
        // A write may take fewer bytes than asked, so the rest is offered again: of 65536 bytes
        // read, a write of 40000 leaves 25536 to send from offset 40000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return sys_error_from_errno(errno);
            done += w;
        }
    }
}

// Copies a host file to a new or emptied host file, with its write time
// and permission bits.  `excl` refuses an existing target.
uint32_t copy_host_file(const HostPath& from, const HostPath& to, bool excl) {
    // The source is opened first, so one that cannot be read fails before the target is created or
    // emptied.
    int in = ::open(from.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return path_error_from_errno(errno, from);
    struct stat st;
    ::fstat(in, &st);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (excl ? O_EXCL : O_TRUNC);
    int out = ::open(to.host.c_str(), flags, 0666);
    if (out < 0) {
        uint32_t err = path_error_from_errno(errno, to);
        ::close(in);
        return err;
    }
    uint32_t err = copy_bytes(in, out);
    // The times are saved from before the read and set only after the last write, since writing
    // would move them. The source's mode also comes last and replaces the provisional 0666 less
    // the umask. Neither result is checked: a copy that cannot take them still succeeds.
    timespec times[2] = {st.st_atim, st.st_mtim};
    if (!err) ::futimens(out, times);
    if (!err) ::fchmod(out, st.st_mode & 07777);
    ::close(in);
    // Some file systems report a failed write only at close, so this result counts as part of the
    // copy.
    if (::close(out) != 0 && !err) err = sys_error_from_errno(errno);
    // No partial target stays behind. When an existing file was being replaced it goes as well,
    // its old contents having been dropped at open.
    if (err) ::unlink(to.host.c_str());
    return err;
}

// Renames without replacing an existing target.
int rename_noreplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two mean that the flag or the call is not supported. Other errors, EEXIST and EXDEV
    // among them, go back in errno for MoveFileA to sort out.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without the flag: check, then rename.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        // Set by hand so that the caller sees the same error as from the flagged rename.
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

// Compares device and inode without following links, so a link differs from its target while two
// hard links to one file are the same. False when either name is missing.
bool same_entry(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The host path of the target's folder with the target's name as typed
// (its UTF-8 form, which exists since the path was mapped).
std::string host_as_typed(const HostPath& to) {
    // With host path "/d/Readme.txt" and "README.TXT" typed, the result is "/d/README.TXT". The
    // path must have at least one part, as back() needs one; MoveFileA refuses roots before it
    // calls this.
    size_t slash = to.host.rfind('/');
    return to.host.substr(0, slash + 1) + codepage_to_utf8(to.win.parts.back());
}

// Stands in for a rename between file systems, for files only. The source is removed after the
// copy is complete; if that removal fails, both files remain and the error is returned.
uint32_t move_across(const HostPath& from, const HostPath& to) {
    if (sys_host_is_folder(from.host)) return ERROR_NOT_SAME_DEVICE;
    uint32_t err = copy_host_file(from, to, true);
    if (!err && ::unlink(from.host.c_str()) != 0) err = sys_error_from_errno(errno);
    return err;
}

}  // namespace

BOOL DeleteFileA(const char* name) {
    HostPath hp;
    if (!map_name(name, hp)) return 0;
    if (!hp.exists) return fail(missing_error(hp));
    struct stat st;
    if (!host_stat(hp.host, st)) return fail(path_error_from_errno(errno, hp));
    // The owner's write bit plays the read-only attribute, as in GetFileAttributesA. The host's
    // unlink looks at the folder's permissions and not the file's, so a read-only file has to be
    // refused here.
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR) || hp.win.parts.empty())
        return fail(ERROR_ACCESS_DENIED);
    // The host would remove the name even while the file is open, so a handle that denies deletion
    // is honoured only by this test.
    if (file_held_without_delete_share(hp.host)) return fail(ERROR_SHARING_VIOLATION);
    if (::unlink(hp.host.c_str()) != 0) return fail(path_error_from_errno(errno, hp));
    return 1;
}

BOOL MoveFileA(const char* existing, const char* new_name) {
    HostPath from, to;
    if (!map_name(existing, from) || !map_name(new_name, to)) return 0;
    if (!from.exists) return fail(missing_error(from));
    if (from.win.parts.empty() || to.win.parts.empty()) return fail(ERROR_ACCESS_DENIED);
    if (file_held_without_delete_share(from.host)) return fail(ERROR_SHARING_VIOLATION);
    std::string target = to.host;
    if (to.exists) {
        // The same entry under another spelling: a change of letter case.
        if (!same_entry(from.host, to.host)) return fail(ERROR_ALREADY_EXISTS);
        target = host_as_typed(to);
        // Typed exactly as it is already stored: nothing to rename, and the call succeeds.
        if (target == from.host) return 1;
        if (::rename(from.host.c_str(), target.c_str()) != 0)
            return fail(path_error_from_errno(errno, to));
        return 1;
    }
    if (!to.parent_exists) return fail(ERROR_PATH_NOT_FOUND);
    if (rename_noreplace(from.host, target) == 0) return 1;
    // EEXIST can still arrive here when the target appeared after the names were mapped.
    uint32_t err = errno == EXDEV ? move_across(from, to)
                   : errno == EEXIST ? ERROR_ALREADY_EXISTS
                                     : path_error_from_errno(errno, to);
    return err ? fail(err) : 1;
}

BOOL MoveFileExA(const char* existing, const char* new_name, DWORD flags) {
    HostPath from, to;
    if (!map_name(existing, from) || !map_name(new_name, to)) return 0;
    // MoveFileA covers the plain cases: no replacing asked, source missing, target free, or only a
    // change of letter case. Past this line both entries exist and differ.
    if (!(flags & MOVEFILE_REPLACE_EXISTING) || !from.exists || !to.exists || same_entry(from.host, to.host))
        return MoveFileA(existing, new_name);
    if (from.win.parts.empty() || to.win.parts.empty()) return fail(ERROR_ACCESS_DENIED);
    struct stat st;
    if (!host_stat(to.host, st)) return fail(path_error_from_errno(errno, to));
    // A folder neither replaces nor is replaced, and a read-only target is kept.
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR) || sys_host_is_folder(from.host))
        return fail(ERROR_ACCESS_DENIED);
    // Both names are tested because the old target is lost as surely as the source name.
    if (file_held_without_delete_share(from.host) || file_held_without_delete_share(to.host))
        return fail(ERROR_SHARING_VIOLATION);
    if (::rename(from.host.c_str(), to.host.c_str()) == 0) return 1;
    if (errno != EXDEV) return fail(path_error_from_errno(errno, to));
    // Another host file system: the copy replaces the target, then the
    // source goes.
    uint32_t err = copy_host_file(from, to, false);
    if (!err && ::unlink(from.host.c_str()) != 0) err = sys_error_from_errno(errno);
    return err ? fail(err) : 1;
}

BOOL CopyFileA(const char* existing, const char* new_name, BOOL fail_if_exists) {
    HostPath from, to;
    if (!map_name(existing, from) || !map_name(new_name, to)) return 0;
    if (!from.exists) return fail(missing_error(from));
    if (sys_host_is_folder(from.host) || to.win.parts.empty()) return fail(ERROR_ACCESS_DENIED);
    if (to.exists) {
        if (fail_if_exists) return fail(ERROR_FILE_EXISTS);
        struct stat st;
        if (!host_stat(to.host, st)) return fail(path_error_from_errno(errno, to));
        // The same-entry test has to come before the copy: opening the target with O_TRUNC would
        // empty the very file about to be read.
        if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR) || same_entry(from.host, to.host))
            return fail(ERROR_ACCESS_DENIED);
    } else if (!to.parent_exists) {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    // The flag is passed on as `excl`, so a target created since the mapping is refused by the
    // open itself.
    uint32_t err = copy_host_file(from, to, fail_if_exists != 0);
    return err ? fail(err) : 1;
}

BOOL CreateDirectoryA(const char* name, const void* /*security*/) {
    HostPath hp;
    if (!map_name(name, hp)) return 0;
    if (hp.exists) return fail(ERROR_ALREADY_EXISTS);
    if (!hp.parent_exists) return fail(ERROR_PATH_NOT_FOUND);
    // EEXIST here means that something took the name after it was mapped.
    if (::mkdir(hp.host.c_str(), 0777) != 0)
        return fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : path_error_from_errno(errno, hp));
    return 1;
}

BOOL RemoveDirectoryA(const char* name) {
    HostPath hp;
    if (!map_name(name, hp)) return 0;
    if (!hp.exists) return fail(missing_error(hp));
    if (hp.win.parts.empty()) return fail(ERROR_ACCESS_DENIED);
    struct stat st;
    // lstat does not follow links, so a link to a folder is answered with ERROR_DIRECTORY and left
    // in place.
    if (::lstat(hp.host.c_str(), &st) != 0) return fail(path_error_from_errno(errno, hp));
    if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
    if (::rmdir(hp.host.c_str()) != 0) {
        // POSIX lets a host report a folder with contents as either EEXIST or ENOTEMPTY; the first
        // is translated here, the second is left to path_error_from_errno.
        uint32_t err = errno == EEXIST ? ERROR_DIR_NOT_EMPTY : path_error_from_errno(errno, hp);
        return fail(err);
    }
    return 1;
}

DWORD GetFileAttributesA(const char* name) {
    HostPath hp;
    if (!map_name(name, hp)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (!hp.exists || !host_stat(hp.host, st)) {
        SetLastError(missing_error(hp));
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL SetFileAttributesA(const char* name, DWORD attributes) {
    HostPath hp;
    if (!map_name(name, hp)) return 0;
    struct stat st;
    if (!hp.exists || !host_stat(hp.host, st)) return fail(missing_error(hp));
    // Folders and links report success unchanged. chmod follows links, so going on would alter the
    // target's mode instead.
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return 1;
    mode_t mode = st.st_mode & 07777;
    // Only the read-only attribute has an effect. Setting it turns mode 0644 into 0444; a file
    // that is already writable keeps its bits when it is absent.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    } else if (!(mode & S_IWUSR)) {
        // Writable again: for the owner, and for the others the umask allows.
        mode_t mask = ::umask(0);
        ::umask(mask);
        // The umask can be read only by setting it, hence the pair of calls above. With mode 0444
        // and umask 022, 0222 & ~022 leaves 0200, giving 0644.
        mode |= (S_IWUSR | S_IWGRP | S_IWOTH) & ~mask;
    }
    if (::chmod(hp.host.c_str(), mode) != 0) return fail(path_error_from_errno(errno, hp));
    return 1;
}

std::string sys_resolve_shortcut(const char* path) {
    HostPath hp;
    if (!map_name(path, hp)) return std::string();
    struct stat st;
    if (!hp.exists || ::lstat(hp.host.c_str(), &st) != 0) {
        SetLastError(missing_error(hp));
        return std::string();
    }
    char target[PATH_MAX];
    // An entry that is not a link gets -1 and so shares ERROR_BAD_FORMAT with a link that cannot
    // be read.
    ssize_t n = S_ISLNK(st.st_mode) ? ::readlink(hp.host.c_str(), target, sizeof target - 1) : -1;
    if (n <= 0) {
        SetLastError(ERROR_BAD_FORMAT);
        return std::string();
    }
    // readlink adds no terminator, so the length comes from `n`. For a link "/d/a.lnk", the target
    // "b/c" becomes "/d/b/c" below.
    std::string t(target, static_cast<size_t>(n));
    // A relative target is relative to the folder holding the link.
    if (t[0] != '/') t = hp.host.substr(0, hp.host.rfind('/') + 1) + t;
    std::string win;
    if (path_from_host(t, win) != 0) return std::string();
    return win;
}

}  // namespace pf
