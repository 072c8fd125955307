// The end-a-session-and-check harness: a piece is played by the built
// player under a host in a process of its own, the session is ended one
// way or another once the flow has done some work, and the caller then
// checks what the next session finds.  A seed chooses the way and the
// moment, so that a long run of many seeds (tools/killrun.sh) and a short
// one in the suite walk the same cases.
//
// The caller's process is the window system's test side: it has set the
// runtime folder, the headless backend and the settings before calling.
// Closing the window, Alt+F4 and the like are the user's own input: no
// other process may post them to the player, so the player closes its own
// window at a chosen moment of its clock (the test switch L6_CLOSE_AT),
// under the headless backend or under SDL2 on a virtual X server.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/lib/hst.h"
#include "platform/backend/backend.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"

extern char** environ;

namespace killrun {

enum class EndWay {
    HostCloses,   // the host ends the channel ("itcMsgClosed")
    SigTerm,
    SigHup,
    SigInt,
    HostKilled,   // the host process is killed outright
    Count,        // the ways above end the run the orderly way; the next do not
    PlayerKilled = Count,   // the player is killed outright: nothing is saved at the end
    Closes,       // the player's window is closed (WM_CLOSE in its own process) at `close_at`
    DisplayLost,  // the caller's BeforeEnd takes the player's display away (kills its X server)
};

inline const char* way_name(EndWay w) {
    static const char* names[] = {"host closes", "SIGTERM", "SIGHUP",       "SIGINT",
                                  "host killed", "player killed", "window closed", "display lost"};
    return names[static_cast<int>(w)];
}

struct Plan {
    EndWay way = EndWay::HostCloses;
    int steps = 0;          // working kernel steps to wait for before ending
    // A text of the step trace to wait for before ending, instead of the
    // steps: a line the player writes once it is where the end is to come
    // (such as "snap up" from its input script, in an alert or a menu).
    const char* mark = nullptr;
    uint32_t close_at = 0;  // Closes: ms of the player's clock after its start
    bool sdl = false;       // Closes: the SDL2 backend on a virtual X server (xvfb-run)
};

// A close of the window at a moment within the first `span_ms` of the run,
// headless or under SDL2 (every third seed), for one seed.
inline Plan close_plan_for(uint32_t seed, uint32_t span_ms) {
    std::mt19937 r(seed);
    Plan p;
    p.way = EndWay::Closes;
    p.close_at = 1 + static_cast<uint32_t>(r() % span_ms);
    p.sdl = r() % 3 == 0;
    return p;
}

inline const char* kXvfbRun = "/usr/bin/xvfb-run";
inline bool can_run_sdl() { return access(kXvfbRun, X_OK) == 0; }

// The way (one that ends the run the orderly way) and the moment for one seed.
inline Plan plan_for(uint32_t seed) {
    std::mt19937 r(seed);
    Plan p;
    p.way = static_cast<EndWay>(r() % static_cast<uint32_t>(EndWay::Count));
    p.steps = 20 + static_cast<int>(r() % 400);
    return p;
}

// A killed host or a killed player, and the moment, for one seed.
inline Plan kill_plan_for(uint32_t seed) {
    std::mt19937 r(seed);
    Plan p;
    p.way = r() % 2 ? EndWay::PlayerKilled : EndWay::HostKilled;
    p.steps = 20 + static_cast<int>(r() % 400);
    return p;
}

struct Outcome {
    bool started = false;     // the host and the player ran
    bool reached = false;     // the flow did the steps asked for before the end
    bool exited = false;      // the player ended by itself after the end
    int exit_code = -1;
};

inline std::string read_file(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline int count_lines(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

inline volatile std::sig_atomic_t g_host_close = 0;

inline void on_host_close(int) {
    g_host_close = 1;
    pf::backend().wake();   // a write to an eventfd: safe in a handler
}

// The host, in a process of its own so that it can be killed: serves
// `folder` with `start_url` and reports its window on `out`.  SIGUSR1 makes
// it end the channel; it then serves on until it is killed.
[[noreturn]] inline void host_main(int out, const std::string& folder, const std::string& start_url) {
    pf::win_reset();
    HostConfig cfg;
    cfg.folder = folder;
    cfg.startUrl = start_url;
    static HostServer hs;
    hs.stop = &g_host_close;
    signal(SIGUSR1, on_host_close);
    uint32_t window = hst_start(&hs, cfg) == 0 ? hs.window : 0;
    if (write(out, &window, sizeof window) != static_cast<ssize_t>(sizeof window) || !window) _exit(3);
    close(out);
    if (hst_run(&hs) != 0 && g_host_close) {
        hst_close_channel(&hs);
        for (;;) hst_pump(&hs);
    }
    hst_stop(&hs);
    _exit(0);
}

inline pid_t start_host(const std::string& folder, const std::string& start_url, uint32_t* window) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        host_main(fds[1], folder, start_url);
    }
    close(fds[1]);
    *window = 0;
    pollfd p{fds[0], POLLIN, 0};
    // A bound on a broken host, not a wait for time to pass.
    if (pid > 0 && (poll(&p, 1, 10000) != 1 || read(fds[0], window, sizeof *window) != sizeof *window)) *window = 0;
    close(fds[0]);
    return pid;
}

// Reaps `pid`, waiting at most `timeout_ms`; a child still running then is
// killed.  Returns false when it had to be killed (or could not be reaped).
inline bool reap_within(pid_t pid, int* status, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid) return true;
        if (r < 0) return false;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

// This process is a peer of the player's too: it answers what the player
// asks of it while the harness waits.
inline void serve_a_while() {
    pf::MSG m;
    while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) pf::DispatchMessage(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

inline void end_session(EndWay way, pid_t player, pid_t host) {
    switch (way) {
    case EndWay::HostCloses: kill(host, SIGUSR1); break;
    case EndWay::SigTerm: kill(player, SIGTERM); break;
    case EndWay::SigHup: kill(player, SIGHUP); break;
    case EndWay::SigInt: kill(player, SIGINT); break;
    case EndWay::HostKilled: kill(host, SIGKILL); break;
    case EndWay::PlayerKilled: kill(player, SIGKILL); break;
    case EndWay::Closes: break;   // the player closes its window itself
    case EndWay::DisplayLost: break;   // done by the caller's BeforeEnd
    }
}

// Called once the flow has done the steps asked for, before the session
// is ended: the caller may act on the running player (pid) meanwhile.
using BeforeEnd = void (*)(pid_t player, void* ctx);

// Plays the piece at `start_url` (served from `folder`) in `player_path`
// with its step trace in `trace`, waits for `plan.steps` working steps (or
// for `plan.mark` in the trace),
// ends the session the plan's way and waits (at most 30 s) for the player
// to end by itself.
inline Outcome play_and_end(const std::string& player_path, const std::string& folder, const std::string& start_url,
                            const std::string& trace, const Plan& plan, BeforeEnd before = nullptr,
                            void* ctx = nullptr) {
    Outcome out;
    uint32_t host_window = 0;
    pid_t host = start_host(folder, start_url, &host_window);
    if (host <= 0 || !host_window) {
        if (host > 0) kill(host, SIGKILL), waitpid(host, nullptr, 0);
        return out;
    }
    std::remove(trace.c_str());   // progress is read from this run's trace only
    setenv("L6_STEP_TRACE", trace.c_str(), 1);
    const bool closes = plan.way == EndWay::Closes;
    // Without a moment the close comes from elsewhere (the input script's "close").
    if (closes && plan.close_at) setenv("L6_CLOSE_AT", std::to_string(plan.close_at).c_str(), 1);
    if (closes && plan.sdl) setenv("L6_BACKEND", "sdl", 1);
    std::string handle = std::to_string(host_window);
    std::string player_arg = player_path;
    char* args[] = {const_cast<char*>("runl6w32"), const_cast<char*>("-PARENT"), handle.data(), nullptr};
    // xvfb-run ends with the player and hands on its exit code.
    char* xvfb_args[] = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), player_arg.data(),
                         const_cast<char*>("-PARENT"), handle.data(), nullptr};
    const bool via_xvfb = closes && plan.sdl;
    pid_t player = 0;
    int spawned = posix_spawn(&player, via_xvfb ? kXvfbRun : player_path.c_str(), nullptr, nullptr,
                              via_xvfb ? xvfb_args : args, environ);
    unsetenv("L6_STEP_TRACE");
    unsetenv("L6_CLOSE_AT");
    if (via_xvfb) setenv("L6_BACKEND", "headless", 1);
    if (spawned != 0) {
        kill(host, SIGKILL);
        waitpid(host, nullptr, 0);
        return out;
    }
    out.started = true;
    int status = 0;
    bool gone = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The flow's progress shows in its trace: one line per working step.
    while (!out.reached && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(player, &status, WNOHANG) == player) {
            gone = true;
            break;
        }
        out.reached = plan.mark ? read_file(trace).find(plan.mark) != std::string::npos
                                : count_lines(read_file(trace), "\nstep ") + 1 >= plan.steps;
        if (!out.reached) serve_a_while();
    }
    if (out.reached && before) before(player, ctx);
    if (out.reached) end_session(plan.way, player, host);
    // The wait for the end is counted from the end itself: what the
    // caller did meanwhile (which can take long on a loaded machine) must
    // not leave the player less time to end and save.
    const auto end_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gone && std::chrono::steady_clock::now() < end_deadline) {
        if (waitpid(player, &status, WNOHANG) == player) {
            gone = out.exited = true;
            break;
        }
        serve_a_while();
    }
    if (!gone) {
        kill(player, SIGKILL);
        waitpid(player, &status, 0);
    }
    out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    return out;
}

// ---- the l6host program killed in its first moments ----

// ---- a display that goes away ----

inline const char* kXvfb = "/usr/bin/Xvfb";

// A virtual X server of the caller's own (its screen's size and depth as
// Xvfb reads them), on the first free display number, which it reports
// once it listens; its pid and the DISPLAY value, or -1.  With `fbdir`
// the server keeps its screen in that folder as the file Xvfb_screen0 (an
// XWD image), which the caller may read.
inline pid_t start_xvfb(std::string* display, const char* screen = "1024x768x24", const char* fbdir = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::string fd = std::to_string(fds[1]);
    std::vector<char*> args = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), fd.data(),
                               const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), const_cast<char*>("-screen"),
                               const_cast<char*>("0"), const_cast<char*>(screen)};
    if (fbdir) {
        args.push_back(const_cast<char*>("-fbdir"));
        args.push_back(const_cast<char*>(fbdir));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, kXvfb, nullptr, nullptr, args.data(), environ);
    close(fds[1]);
    std::string number;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    // A bound on a broken server, not a wait for time to pass.
    while (rc == 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (rc != 0) return -1;
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    *display = ":" + number;
    return pid;
}

// When the first host is killed, for one seed: within the first 150 ms
// after the host's start, its player's start or the flow's first step
// (the channel is open by then).  The player starts later than the host
// by as long as the host takes to start, and opens the channel later
// still, more so on a loaded machine: counted from each in turn, the
// kills fall into each part of the start-up on any machine.
enum class Anchor { HostStart, PlayerStart, FirstStep };

struct EarlyKill {
    Anchor from = Anchor::HostStart;
    int ms = 0;
};

inline const char* anchor_name(Anchor a) {
    return a == Anchor::HostStart ? "its start" : a == Anchor::PlayerStart ? "its player's start" : "the first step";
}

inline EarlyKill early_kill_for(uint32_t seed) {
    std::mt19937 r(seed);
    EarlyKill k;
    k.from = static_cast<Anchor>(r() % 3);
    k.ms = static_cast<int>(r() % 150);
    return k;
}

// Starts the l6host program at `l6host` on `piece` with `player`, the
// player's step trace in `trace`.
inline pid_t spawn_l6host(const std::string& l6host, const std::string& player, const std::string& piece,
                          const std::string& trace) {
    std::vector<std::string> args = {l6host, "--player", player, piece};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("L6_STEP_TRACE", trace.c_str(), 1);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    unsetenv("L6_STEP_TRACE");
    return rc == 0 ? pid : -1;
}

// The children of process `parent` still running (none when it has
// ended), those of this process other than `keep` among them when
// `parent` is this process; ended children of this process are reaped.
inline std::vector<pid_t> children_of(pid_t parent, pid_t keep = 0) {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    const bool mine = parent == getpid();
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        // Read with plain calls: the process may end while it is read.
        char buf[512] = {};
        int fd = open((std::string("/proc/") + e->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n = fd >= 0 ? read(fd, buf, sizeof buf - 1) : -1;
        if (fd >= 0) close(fd);
        std::string stat(buf, n > 0 ? static_cast<size_t>(n) : 0);
        size_t close = stat.rfind(')');
        char state = 0;
        long ppid = 0;
        if (pid == keep || close == std::string::npos ||
            std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2 || ppid != parent)
            continue;
        if (state == 'Z' && mine) waitpid(pid, nullptr, 0);
        else if (state != 'Z') out.push_back(pid);
    }
    closedir(d);
    return out;
}

// This process's children still running other than `keep` (with the
// caller a subreaper, the players whose host was killed are among them).
inline std::vector<pid_t> live_children(pid_t keep = 0) { return children_of(getpid(), keep); }

}  // namespace killrun
