// Facts about the other processes that another process cannot fake by
// what it writes on a socket: which process really holds a slot's lock (the
// kernel's table of locks), and which window indices of a slot are alive
// (slot-N.live, one bit per index, written only by the slot's holder).
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/win/state.h"

namespace pf {
namespace {

constexpr size_t kLiveBytes = 0x10000 / 8;
uint8_t* g_live = nullptr;   // our own slot's table, mapped for writing

std::string live_path(int slot) { return win_runtime_dir() + "/slot-" + std::to_string(slot) + ".live"; }

}  // namespace

namespace {

// One lock line as the kernel writes it ("FLOCK  ADVISORY  WRITE pid
// maj:min:inode start end", after "N: "): a write flock on the file `st`,
// taken by `pid` unless `pid` is 0.
bool is_write_flock(const char* text, const struct stat& st, DWORD pid) {
    char kind[16] = {}, mode[16] = {}, access[16] = {};
    unsigned long lpid = 0, maj = 0, min = 0, ino = 0;
    int id = 0;
    // Waiters ("N: -> FLOCK ...") do not parse and do not hold.
    if (std::sscanf(text, "%d: %15s %15s %15s %lu %lx:%lx:%lu", &id, kind, mode, access, &lpid, &maj, &min, &ino) !=
        8)
        return false;
    return std::strcmp(kind, "FLOCK") == 0 && std::strcmp(access, "WRITE") == 0 && (!pid || lpid == pid) &&
           ino == st.st_ino && maj == major(st.st_dev) && min == minor(st.st_dev);
}

// The process's own descriptors (/proc/PID/fd, and the locks of each in
// /proc/PID/fdinfo): whether one of them is the file `st` with a write
// flock on it (no when they cannot be looked at).  The view is of
// that process alone and cannot miss the lock while others take and drop
// theirs, as a read of the system-wide list can: that list is written in
// pieces, and a lock dropped between two pieces moves the rest up past the
// reader.
bool descriptors_hold(DWORD pid, const struct stat& st) {
    const std::string base = "/proc/" + std::to_string(pid);
    DIR* d = opendir((base + "/fd").c_str());
    if (!d) return false;
    bool held = false;
    while (dirent* e = held ? nullptr : readdir(d)) {
        struct stat target;
        if (e->d_name[0] == '.' || stat((base + "/fd/" + e->d_name).c_str(), &target) != 0 ||
            target.st_ino != st.st_ino || target.st_dev != st.st_dev)
            continue;
        FILE* f = std::fopen((base + "/fdinfo/" + e->d_name).c_str(), "re");
        if (!f) continue;
        char line[256];
        while (!held && std::fgets(line, sizeof line, f))
            held = std::strncmp(line, "lock:", 5) == 0 && is_write_flock(line + 5, st, 0);
        std::fclose(f);
    }
    closedir(d);
    return held;
}

// The system-wide list, for when the process's descriptors are not ours to
// look at or show no locks.  A miss is read again: the list may have moved
// under the read.
bool listed_as_holder(DWORD pid, const struct stat& st) {
    for (int pass = 0; pass < 4; ++pass) {
        FILE* f = std::fopen("/proc/locks", "re");
        if (!f) return false;
        char line[256];
        bool held = false;
        while (!held && std::fgets(line, sizeof line, f)) held = is_write_flock(line, st, pid);
        std::fclose(f);
        if (held) return true;
    }
    return false;
}

}  // namespace

bool peer_holds_slot(int slot, DWORD pid) {
    if (!pid || slot < 1) return false;
    struct stat st;
    std::string lock = win_runtime_dir() + "/slot-" + std::to_string(slot) + ".lock";
    if (stat(lock.c_str(), &st) != 0) return false;
    // The descriptors' word is taken when it is yes; a no is checked in
    // the system-wide list too, which can miss a holder but never names
    // one that is not (a kernel that shows no locks per descriptor).
    return descriptors_hold(pid, st) || listed_as_holder(pid, st);
}

// Called by the slot's new holder: the table starts empty.
void live_open(int slot) {
    live_close();
    int fd = open(live_path(slot).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (ftruncate(fd, static_cast<off_t>(kLiveBytes)) == 0) {
        void* p = mmap(nullptr, kLiveBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) g_live = static_cast<uint8_t*>(p);
    }
    close(fd);
}

void live_close() {
    if (g_live) munmap(g_live, kLiveBytes);
    g_live = nullptr;
}

// A forked child shares the mapping with its parent: it only lets go.
void live_forget() { live_close(); }

void live_mark(HWND hwnd, bool alive) {
    if (!g_live) return;
    unsigned index = hwnd & 0xFFFF;
    uint8_t bit = static_cast<uint8_t>(1u << (index & 7));
    if (alive) g_live[index >> 3] |= bit;
    else g_live[index >> 3] &= static_cast<uint8_t>(~bit);
}

bool live_peer_window(HWND hwnd) {
    int fd = open(live_path(static_cast<int>(hwnd >> 16)).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;   // no table to go by: the peer's own answer decides
    unsigned index = hwnd & 0xFFFF;
    uint8_t b = 0;
    bool read_ok = pread(fd, &b, 1, static_cast<off_t>(index >> 3)) == 1;
    close(fd);
    return !read_ok || (b >> (index & 7)) & 1;
}

}  // namespace pf
