// The signals that end a session -- SIGTERM (the system shuts down or a
// user asks the process to end), SIGHUP (the terminal or the session has
// gone) and SIGINT (Ctrl+C) -- become what the platform gives a program
// whose session ends: WM_ENDSESSION with wParam TRUE, posted to each of
// the process's top-level windows.  The handler only records the signal and
// writes a byte to a pipe that every blocked wait watches; the queue
// delivers the message on the GUI thread.  A second signal of the same kind
// ends the process at once.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win/state.h"

namespace pf {
namespace {

volatile sig_atomic_t g_pending = 0;
volatile sig_atomic_t g_seen[3] = {};   // SIGTERM, SIGHUP, SIGINT: one came already
int g_pipe[2] = {-1, -1};
int (*g_ending_check)() = nullptr;

int seen_index(int s) { return s == SIGTERM ? 0 : s == SIGHUP ? 1 : 2; }

// A second signal of a kind already asked for ends the process at once, the
// way the signal ends a program that does not catch it: a learner whose
// player is stuck (say, in a system call that cannot be interrupted) can
// always end it.  Only async-signal-safe calls here.
void on_signal(int s) {
    int saved = errno;
    if (g_seen[seen_index(s)]) {
        signal(s, SIG_DFL);
        sigset_t self;
        sigemptyset(&self);
        sigaddset(&self, s);
        sigprocmask(SIG_UNBLOCK, &self, nullptr);   // blocked while its handler runs
        raise(s);
        _exit(128 + s);
    }
    g_seen[seen_index(s)] = 1;
    g_pending = 1;
    if (g_pipe[1] >= 0) {
        ssize_t n = write(g_pipe[1], "x", 1);   // a full pipe is already awake
        (void)n;
    }
    errno = saved;
}

void drain() {
    char buf[64];
    while (g_pipe[0] >= 0 && read(g_pipe[0], buf, sizeof buf) > 0) {
    }
}

}  // namespace

BOOL win_end_session_on_signals() {
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return FALSE;
    }
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGHUP, SIGINT})
        if (sigaction(s, &sa, nullptr) != 0) return FALSE;
    return TRUE;
}

// Once only, and never counted as a signal: a signal after it is still
// the first of its kind.
void endsig_end_session() {
    g_pending = 1;
    if (g_pipe[1] >= 0) {
        ssize_t n = write(g_pipe[1], "x", 1);   // wakes the next blocked wait
        (void)n;
    }
}

int endsig_fd() { return g_pipe[0]; }

int win_end_signal_fd() { return g_pipe[0]; }

void win_set_ending_check(int (*check)()) { g_ending_check = check; }

bool win_run_ending() { return g_ending_check && g_ending_check(); }

void endsig_poll() {
    if (!g_pending) return;
    // Kept until there is a window to tell: a signal during start-up ends
    // the session as soon as the program has its window.
    std::vector<HWND> tops;
    for (HWND t : wnd_top_list())
        if (wnd_is_local(t) && wnd_get(t)) tops.push_back(t);
    if (tops.empty()) return;
    g_pending = 0;
    drain();
    for (HWND t : tops) PostMessage(t, WM_ENDSESSION, TRUE, 0);
}

}  // namespace pf
