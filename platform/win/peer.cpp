// Facts about the other processes that another process cannot fake by
// what it writes on a socket: which process really holds a slot's lock (the
// kernel's table of locks), and which window indices of a slot are alive
// (slot-N.live, one bit per index, written only by the slot's holder).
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

bool peer_holds_slot(int slot, DWORD pid) {
    if (!pid || slot < 1) return false;
    struct stat st;
    std::string lock = win_runtime_dir() + "/slot-" + std::to_string(slot) + ".lock";
    if (stat(lock.c_str(), &st) != 0) return false;
    FILE* f = std::fopen("/proc/locks", "re");
    if (!f) return false;
    char line[256];
    bool held = false;
    while (!held && std::fgets(line, sizeof line, f)) {
        char kind[16] = {}, mode[16] = {}, access[16] = {};
        unsigned long lpid = 0, maj = 0, min = 0, ino = 0;
        int id = 0;
        // "N: FLOCK  ADVISORY  WRITE pid maj:min:inode start end"; waiters
        // ("N: -> FLOCK ...") do not parse and do not hold.
        if (std::sscanf(line, "%d: %15s %15s %15s %lu %lx:%lx:%lu", &id, kind, mode, access, &lpid, &maj, &min,
                        &ino) != 8)
            continue;
        held = std::strcmp(kind, "FLOCK") == 0 && lpid == pid && ino == st.st_ino && maj == major(st.st_dev) &&
               min == minor(st.st_dev);
    }
    std::fclose(f);
    return held;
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
