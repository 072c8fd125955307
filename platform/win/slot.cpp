// The process's slot: the runtime folder (private to the user), the flock on
// slot-N.lock that makes the slot ours for as long as the process lives, and
// the listening socket slot-N.sock.  A slot whose lock is free is dead.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/win/state.h"

namespace pf {
namespace {

constexpr int kMaxSlot = 0xFFFE;

std::string g_dir;
bool g_dir_failed = false;
int g_slot = 0;
int g_lock_fd = -1, g_listen_fd = -1;
volatile bool g_forked = false;

void on_fork_child() {
    // The child shares the parent's lock and sockets; it must not use them.
    if (g_lock_fd >= 0) close(g_lock_fd);
    if (g_listen_fd >= 0) close(g_listen_fd);
    g_lock_fd = g_listen_fd = -1;
    ipc_forget_fds();
    live_forget();
    g_forked = true;
}

struct ForkHook {
    ForkHook() { pthread_atfork(nullptr, nullptr, on_fork_child); }
} g_fork_hook;

bool dir_ok(const std::string& d) {
    struct stat st;
    if (lstat(d.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0777) == 0700;
}

std::string choose_dir() {
    if (const char* e = getenv("L6_RUNTIME_DIR"); e && *e) return e;
    if (const char* x = getenv("XDG_RUNTIME_DIR"); x && *x) return std::string(x) + "/runl6w32";
    return "/tmp/runl6w32-" + std::to_string(getuid());
}

bool ensure_dir() {
    if (!g_dir.empty()) return true;
    if (g_dir_failed) return false;
    std::string d = choose_dir();
    mkdir(d.c_str(), 0700);
    if (!dir_ok(d)) {   // never a folder someone else made or can read
        g_dir_failed = true;
        return false;
    }
    g_dir = d;
    return true;
}

std::string slot_path(int slot, const char* ext) { return g_dir + "/slot-" + std::to_string(slot) + ext; }

bool make_addr(const std::string& path, sockaddr_un* a) {
    std::memset(a, 0, sizeof(*a));
    a->sun_family = AF_UNIX;
    if (path.size() >= sizeof(a->sun_path)) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Binds slot-N.sock once the lock on slot N is held.
int listen_on(int n) {
    // The lock is ours: any socket file left by a dead holder is stale.
    std::string sp = slot_path(n, ".sock");
    unlink(sp.c_str());
    sockaddr_un a;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    if (!make_addr(sp, &a) || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(s, 64) != 0) {
        close(s);
        return -1;
    }
    return s;
}

}  // namespace

bool slot_claim() {
    if (g_forked) win_drop_forked();
    if (g_slot) return true;
    if (!ensure_dir()) return false;
    for (int n = 1; n <= kMaxSlot; ++n) {
        int fd = open(slot_path(n, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return false;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        int s = listen_on(n);
        if (s < 0) {
            close(fd);
            return false;
        }
        g_lock_fd = fd;
        g_listen_fd = s;
        g_slot = n;
        live_open(n);
        return true;
    }
    return false;
}

int slot_own() { return g_slot; }
int slot_listen_fd() { return g_listen_fd; }
bool ipc_forked() { return g_forked; }
int ipc_slot() { return slot_claim() ? g_slot : 0; }

bool slot_addr(int slot, sockaddr_un* a) { return ensure_dir() && make_addr(slot_path(slot, ".sock"), a); }

bool ipc_slot_alive(int slot) {
    if (slot == g_slot && g_slot) return true;
    if (!ensure_dir() || slot < 1 || slot > kMaxSlot) return false;
    int fd = open(slot_path(slot, ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool alive = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);   // also drops our shared lock when we got one
    return alive;
}

// Lock files stay when their holders end, so a slot that ever had a
// holder keeps its file.
BOOL win_window_was_issued(HWND hwnd) {
    int slot = static_cast<int>(hwnd >> 16);
    if (slot < 1 || slot > kMaxSlot || (hwnd & 0xFFFF) == 0 || !ensure_dir()) return FALSE;
    struct stat st;
    return lstat(slot_path(slot, ".lock").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void slot_reset() {
    live_close();
    if (!g_forked) {
        if (g_listen_fd >= 0) {
            close(g_listen_fd);
            unlink(slot_path(g_slot, ".sock").c_str());
        }
        if (g_lock_fd >= 0) close(g_lock_fd);
    }
    g_listen_fd = g_lock_fd = -1;
    g_slot = 0;
    g_dir.clear();
    g_dir_failed = false;
    g_forked = false;
}

std::string win_runtime_dir() { return ensure_dir() ? g_dir : std::string(); }

int win_slot() { return ipc_slot(); }

}  // namespace pf
