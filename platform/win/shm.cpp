// Named shared memory over POSIX shm.  Names are kept apart per user and
// per runtime folder, created 0600 and exclusively: an existing name is
// refused, so nobody can plant a mapping for us to attach to.
//
// A block that only one peer may see has no name at all: its creator hands
// the descriptor to that peer's process over their socket, under a name the
// peer then opens as usual.  Such a name is kept for the process that handed
// it and is resolved only while that process's message is being handled.
//
// A name outlives a process killed before it removed it.  So the creator
// holds a shared flock on the object for as long as its handle is open (the
// kernel drops it when the process dies), and a clash with a name that no
// creator holds any more removes the stale name and creates it afresh.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "platform/sys/handle.h"
#include "platform/win/handoff.h"
#include "platform/win/state.h"

namespace pf {
namespace {

struct Mapping {
    int fd = -1;
    uint64_t size = 0;
};

std::map<uintptr_t, size_t> g_views;   // address -> length
constexpr size_t kMaxName = 200;

// Descriptors other processes handed us, not yet opened; a few at most, so a
// peer that hands and hands again cannot pile them up.
struct Handed {
    std::string name;
    DWORD from = 0;
    int fd = -1;
};
std::deque<Handed> g_handed;
constexpr size_t kMaxHanded = 8;

bool usable_name(const char* name) {
    return name && *name && std::char_traits<char>::length(name) <= kMaxName;
}

// The descriptor `from` handed under `name`, taken out of the table; -1 when none.
int take_handed(const char* name, DWORD from) {
    for (auto it = g_handed.begin(); it != g_handed.end(); ++it) {
        if (it->from != from || it->name != name) continue;
        int fd = it->fd;
        g_handed.erase(it);
        return fd;
    }
    return -1;
}

// A handed block must keep its size for as long as we map it: one that its
// sender could shrink would fault us when we touch the lost pages.
bool size_sealed(int fd, uint64_t* size) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || st.st_size <= 0) return false;
    int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK)) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

uint64_t fnv(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
    return h;
}

// "/l6w-<uid>-<hash of runtime folder>-<name>" with every byte outside
// [A-Za-z0-9._-] escaped, so any name maps to one valid shm name.
bool shm_name(const char* name, std::string* out) {
    if (!name || !*name || std::char_traits<char>::length(name) > kMaxName) return false;
    std::string dir = win_runtime_dir();
    if (dir.empty()) return false;
    char head[64];
    std::snprintf(head, sizeof(head), "/l6w-%u-%016llx-", static_cast<unsigned>(getuid()),
                  static_cast<unsigned long long>(fnv(dir)));
    std::string s = head;
    for (const char* p = name; *p; ++p) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' ||
            ch == '_' || ch == '-') {
            s += static_cast<char>(ch);
        } else {
            char esc[4];
            std::snprintf(esc, sizeof(esc), "%%%02X", ch);
            s += esc;
        }
    }
    *out = s;
    return true;
}

// Serialises creating a name with reclaiming a stale one, so that nobody
// sees a new object between its creation and its creator's lock.
int lock_names() {
    std::string dir = win_runtime_dir();
    if (dir.empty()) return -1;
    int fd = open((dir + "/mappings.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// After a clash: true when the name is gone now or was left by a dead
// creator (then it is removed); false while its creator still holds it, or
// when it is not ours.
bool reclaim(const std::string& sn) {
    int fd = shm_open(sn.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return errno == ENOENT;
    struct stat st;
    bool dead = fstat(fd, &st) == 0 && st.st_uid == getuid() && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (dead) shm_unlink(sn.c_str());
    close(fd);
    return dead;
}

// The new object's descriptor, locked for its creator; -1 with errno set.
int create_named(const std::string& sn) {
    int lock = lock_names();
    if (lock < 0) return -1;
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = shm_open(sn.c_str(), flags, 0600);
    int err = errno;
    if (fd < 0 && err == EEXIST && reclaim(sn)) {
        fd = shm_open(sn.c_str(), flags, 0600);
        err = errno;
    }
    if (fd >= 0 && flock(fd, LOCK_SH) != 0) {   // unlocked, it would look stale
        close(fd);
        shm_unlink(sn.c_str());
        fd = -1;
        err = EACCES;
    }
    close(lock);
    errno = err;
    return fd;
}

uint32_t close_mapping(void* object) {
    Mapping* m = static_cast<Mapping*>(object);
    close(m->fd);
    delete m;
    return 0;
}

HANDLE add(int fd, uint64_t size) {
    Mapping* m = new Mapping{fd, size};
    HANDLE h = handle_register(HandleKind::FileMapping, m, close_mapping);
    if (!h) close_mapping(m);
    return h;
}

}  // namespace

HANDLE CreateFileMapping(HANDLE file, void*, DWORD protect, DWORD size_high, DWORD size_low, const char* name) {
    uint64_t size = (static_cast<uint64_t>(size_high) << 32) | size_low;
    if (file != INVALID_HANDLE_VALUE || size == 0 || size > (1ull << 40) ||
        (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int fd = -1;
    std::string sn;
    if (name) {
        if (!shm_name(name, &sn)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        fd = create_named(sn);
        if (fd < 0) {
            SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
            return 0;
        }
        fchmod(fd, 0600);   // independent of the umask
    } else {
        fd = memfd_create("l6w-mapping", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        if (name) shm_unlink(sn.c_str());
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // A block without a name keeps its size, so that a process it is
    // handed to may map it safely; its contents stay writable.
    if (!name) fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    SetLastError(0);
    return add(fd, size);
}

HANDLE OpenFileMapping(DWORD, BOOL, const char* name) {
    if (usable_name(name)) {
        if (int fd = take_handed(name, win_message_sender()); fd >= 0) {
            uint64_t size = 0;
            if (!size_sealed(fd, &size)) {
                close(fd);
                SetLastError(ERROR_ACCESS_DENIED);
                return 0;
            }
            return add(fd, size);
        }
    }
    std::string sn;
    if (!shm_name(name, &sn)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int fd = shm_open(sn.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    struct stat st;
    // Only a mapping of our own user is ours to attach to.
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || st.st_size <= 0) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return add(fd, static_cast<uint64_t>(st.st_size));
}

void* MapViewOfFile(HANDLE h, DWORD access, DWORD off_high, DWORD off_low, size_t bytes) {
    Mapping* map = static_cast<Mapping*>(handle_object(h, HandleKind::FileMapping));
    if (!map) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uint64_t off = (static_cast<uint64_t>(off_high) << 32) | off_low;
    uint64_t size = map->size;
    long page = sysconf(_SC_PAGESIZE);
    if (off >= size || (page > 0 && off % static_cast<uint64_t>(page)) || bytes > size - off) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    size_t len = bytes ? bytes : static_cast<size_t>(size - off);
    int prot = PROT_READ | ((access & (FILE_MAP_WRITE | FILE_MAP_COPY)) ? PROT_WRITE : 0);
    int flags = (access == FILE_MAP_COPY) ? MAP_PRIVATE : MAP_SHARED;
    void* p = mmap(nullptr, len, prot, flags, map->fd, static_cast<off_t>(off));
    if (p == MAP_FAILED) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    g_views[reinterpret_cast<uintptr_t>(p)] = len;
    return p;
}

BOOL UnmapViewOfFile(const void* view) {
    auto it = g_views.find(reinterpret_cast<uintptr_t>(view));
    if (it == g_views.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    munmap(reinterpret_cast<void*>(it->first), it->second);
    g_views.erase(it);
    return TRUE;
}

int RemoveFileMappingName(const char* name) {
    std::string sn;
    if (!shm_name(name, &sn)) return static_cast<int>(ERROR_INVALID_PARAMETER);
    return shm_unlink(sn.c_str()) == 0 ? 0 : static_cast<int>(ERROR_FILE_NOT_FOUND);
}

void shm_take_handed(const std::string& name, DWORD from, int fd) {
    if (!usable_name(name.c_str())) {
        close(fd);
        return;
    }
    // A later hand under the same name replaces the earlier one.
    int old = take_handed(name.c_str(), from);
    if (old >= 0) close(old);
    if (g_handed.size() >= kMaxHanded) {
        close(g_handed.front().fd);
        g_handed.pop_front();
    }
    g_handed.push_back(Handed{name, from, fd});
}

BOOL win_hand_mapping(HANDLE mapping, HWND to, const char* name) {
    Mapping* m = static_cast<Mapping*>(handle_object(mapping, HandleKind::FileMapping));
    if (!m || !usable_name(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (wnd_get(to)) {   // a window of our own: the table takes a copy
        int fd = fcntl(m->fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        shm_take_handed(name, static_cast<DWORD>(getpid()), fd);
        return TRUE;
    }
    return ipc_hand_fd(to, m->fd, name) ? TRUE : FALSE;
}

void shm_reset() {
    for (auto& v : g_views) munmap(reinterpret_cast<void*>(v.first), v.second);
    g_views.clear();
    for (Handed& h : g_handed) close(h.fd);
    g_handed.clear();
}

}  // namespace pf
