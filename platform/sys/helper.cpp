#include "platform/sys/helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace pf {
namespace {

constexpr const char* kSelf = "/proc/self/exe";

// A descriptor moved above the standard ones and the helper's answer
// descriptor, so that the spawn's dup2 onto 3 always makes a new
// descriptor (and so clears close-on-exec on it).
int lift(int fd) {
    if (fd < 0 || fd > 9) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

bool try_reap(HelperProcess* h, int flags) {
    if (h->reaped || h->pid <= 0) return h->reaped;
    int status = 0;
    pid_t r;
    do r = waitpid(h->pid, &status, flags);
    while (r < 0 && errno == EINTR);
    if (r == h->pid || (r < 0 && errno == ECHILD)) {
        h->reaped = true;
        h->status = r == h->pid ? status : 0;
    }
    return h->reaped;
}

int wait_ms(uint64_t deadline_ms) {
    uint64_t now = sys_monotonic_ms();
    if (now >= deadline_ms) return 0;
    uint64_t left = deadline_ms - now;
    return left > 60000 ? 60000 : static_cast<int>(left);
}

}  // namespace

uint64_t sys_monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

namespace {

void close_pair(int fds[2]) {
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    fds[0] = fds[1] = -1;
}

// A pipe with both ends above the descriptors the spawn sets up.
int lifted_pipe(int fds[2]) {
    fds[0] = fds[1] = -1;
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    fds[0] = lift(fds[0]);
    fds[1] = lift(fds[1]);
    if (fds[0] >= 0 && fds[1] >= 0) return 0;
    int e = errno ? errno : EMFILE;
    close_pair(fds);
    return e;
}

}  // namespace

int helper_start(const std::string& program, const std::vector<std::string>& args, HelperProcess* out, bool fed) {
    *out = HelperProcess{};
    int fds[2], in[2] = {-1, -1};
    if (int e = lifted_pipe(fds)) return e;
    if (fed) {
        if (int e = lifted_pipe(in)) {
            close_pair(fds);
            return e;
        }
    }
    const std::string path = program.empty() ? std::string(kSelf) : program;
    std::vector<std::string> text;
    text.push_back(path);
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (fed) posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], HELPER_ANSWER_FD);
    // Nothing else of this process goes along: its sockets, locks and
    // windows' channels stay its own.
    posix_spawn_file_actions_addclosefrom_np(&fa, HELPER_ANSWER_FD + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The helper hears the signals that end a session as any program does:
    // nothing blocked, nothing of this process's handling kept.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (in[0] >= 0) close(in[0]);
    if (rc != 0) {
        close(fds[0]);
        if (in[1] >= 0) close(in[1]);
        return rc;
    }
    out->pid = pid;
    out->pipe = fds[0];
    out->feed = in[1];
    out->pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return 0;
}

bool helper_feed(HelperProcess* h, const void* data, size_t size) {
    if (h->feed < 0) return false;
    // A helper gone before its input was written must not take this
    // process with it: SIGPIPE is held off for the write and a pending one
    // taken back.
    sigset_t pipe_only, before;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
    const auto* p = static_cast<const uint8_t*>(data);
    bool ok = true;
    while (size > 0) {
        ssize_t n = write(h->feed, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    if (!ok && errno == EPIPE) {
        timespec zero{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(h->feed);
    h->feed = -1;
    return ok;
}

HelperRead helper_read(HelperProcess* h, void* buffer, size_t size, int* got, uint64_t deadline_ms, int watch) {
    *got = 0;
    for (;;) {
        pollfd p[3] = {{h->pipe, POLLIN, 0}, {watch, POLLIN, 0}, {h->pidfd, POLLIN, 0}};
        int n = poll(p, 3, wait_ms(deadline_ms));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return HELPER_FAILED;
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t r = read(h->pipe, buffer, size);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return HELPER_FAILED;
            if (r > 0) {
                *got = static_cast<int>(r);
                return HELPER_GOT;
            }
            return HELPER_ENDED;
        }
        if (p[1].revents & POLLIN) return HELPER_WOKEN;
        if (p[2].revents & POLLIN) {
            // Ended, while a descriptor it passed on may hold the pipe
            // open: what it wrote is read first, then the end is told.
            pollfd q{h->pipe, POLLIN, 0};
            if (poll(&q, 1, 0) == 1) continue;
            return HELPER_ENDED;
        }
        if (n == 0 && sys_monotonic_ms() >= deadline_ms) return HELPER_LATE;
    }
}

void helper_kill(HelperProcess* h) {
    if (h->pid <= 0 || try_reap(h, WNOHANG)) return;
    kill(h->pid, SIGKILL);
    try_reap(h, 0);
}

bool helper_finish(HelperProcess* h, uint64_t deadline_ms) {
    if (h->pid <= 0) return false;
    while (!try_reap(h, WNOHANG)) {
        int ms = wait_ms(deadline_ms);
        if (ms == 0) {
            helper_kill(h);
            return false;
        }
        if (h->pidfd >= 0) {
            pollfd p{h->pidfd, POLLIN, 0};
            poll(&p, 1, ms);
        } else {
            timespec t{0, 2000000};
            nanosleep(&t, nullptr);
        }
    }
    return true;
}

void helper_close(HelperProcess* h) {
    if (h->pipe >= 0) close(h->pipe);
    if (h->pidfd >= 0) close(h->pidfd);
    if (h->feed >= 0) close(h->feed);
    h->pipe = h->pidfd = h->feed = -1;
}

bool helper_child_setup(int parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the line above would never be noticed.
    if (getppid() != parent) return false;
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    struct stat st{};
    return fstat(HELPER_ANSWER_FD, &st) == 0 && S_ISFIFO(st.st_mode);
}

bool helper_child_write(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = write(HELPER_ANSWER_FD, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool helper_child_read(void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t n = read(0, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace pf
