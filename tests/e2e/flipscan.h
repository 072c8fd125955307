// The damaged-piece scan: a small piece (the demo's flowline: calculations,
// a Decision, a Framework and its Navigate icons) with one bit flipped is
// played by the built player under l6host, headless, on the virtual clock,
// and each run
// must end: the flow reaches its end, or an alert says what went wrong.  A
// run that does neither before its scripted close (ten minutes of the
// player's clock with nothing to wait for) has stalled; one that is still
// running after a real-time bound has hung.  The test suite plays a table
// of seeded flips; tools/flipscan.sh plays as many as it is asked for.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "testkit/flowpiece.h"
#include "testkit/piece.h"
#include "testkit/storeimg.h"

extern char** environ;

namespace flipscan {

enum class Outcome { Played, Alert, Stalled, Hung, Crashed, NotStarted };

inline const char* outcome_name(Outcome o) {
    static const char* names[] = {"played to its end", "alert", "stalled", "hung", "crashed", "not started"};
    return names[static_cast<int>(o)];
}

// The piece every flip is made in.
inline std::vector<uint8_t> scan_piece() {
    tk::PieceOptions o;
    o.title = "Flip";
    o.resumes = false;
    tk::IconTree tree = tk::tk_flow_piece_tree(o, {tk::tk_flow_demo_variables(), {}});
    tk::tk_add_flow_demo(tree, 1, 100);
    return tk::tk_store_build(tk::tk_tree_image(tree, false));
}

// The bit a seed flips: any bit of the file.
inline size_t flipped_bit(uint32_t seed, size_t bytes) {
    std::mt19937 r(seed);
    return static_cast<size_t>(r() % (bytes * 8));
}

inline std::string read_text(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

struct Run {
    Outcome outcome = Outcome::NotStarted;
    std::string trace;
};

// Ten minutes of the player's clock, then an alert still up is answered
// and the window closed.
constexpr const char* kScript = "wait 600000\nkey Return\nclose\n";

// Plays `bytes` as `folder`/flip.l6r with l6host at `host`, headless, on
// the virtual clock, with the step trace on and the input script `lines`;
// the caller has set the data, runtime and settings folders in the
// environment.  The host ends with its player.
inline Run play(const std::string& host, const std::string& player, const std::string& folder,
                const std::vector<uint8_t>& bytes, int real_ms = 20000, const std::string& lines = kScript) {
    Run run;
    const std::string piece = folder + "/flip.l6r", trace = folder + "/flip.trace", script = folder + "/flip.in";
    ::remove(trace.c_str());
    if (!write_bytes(piece, bytes) || !write_bytes(script, std::vector<uint8_t>(lines.begin(), lines.end())))
        return run;
    std::vector<std::string> env_text = {"L6_BACKEND=headless", "L6_FAKE_CLOCK=1000", "L6_STEP_TRACE=" + trace,
                                         "L6_INPUT_SCRIPT=" + script};
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool ours = false;
        for (const char* n : {"L6_BACKEND=", "L6_FAKE_CLOCK=", "L6_STEP_TRACE=", "L6_INPUT_SCRIPT=", "L6_CLOSE_AT="})
            ours = ours || v.rfind(n, 0) == 0;
        if (!ours) env_text.push_back(v);
    }
    std::vector<char*> env;
    for (std::string& v : env_text) env.push_back(v.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_text = {host, "--player", player, piece};
    std::vector<char*> args;
    for (std::string& a : arg_text) args.push_back(a.data());
    args.push_back(nullptr);
    // The host and its player in a process group of their own, so that a
    // hung run is ended whole.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, host.c_str(), nullptr, &attr, args.data(), env.data());
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) return run;
    // The run ends by itself (its script closes it); the bound is for a hang.
    int status = 0;
    bool ended = false;
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        ended = poll(&p, 1, real_ms) == 1 && waitpid(pid, &status, 0) == pid;
        close(pidfd);
    }
    // Whatever of the run is left (a hung one whole) goes with its group.
    kill(-pid, SIGKILL);
    if (!ended) waitpid(pid, &status, 0);
    run.trace = read_text(trace);
    if (run.trace.find("alert") != std::string::npos) run.outcome = Outcome::Alert;
    else if (run.trace.find("  end 7") != std::string::npos) run.outcome = Outcome::Played;
    else if (!ended) run.outcome = Outcome::Hung;
    else if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 1)) run.outcome = Outcome::Crashed;
    else run.outcome = Outcome::Stalled;
    return run;
}

}  // namespace flipscan

namespace flipscan {

// A private data, runtime and settings tree for runs of the built player
// under l6host, removed after each test.
class Sandbox : public ::testing::Test {
public:
    std::string root;
    void SetUp() override {
        char tmpl[] = "/tmp/l6flipXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        std::filesystem::create_directories(root + "/data/drive_c");
        ::setenv("L6_DATA_DIR", (root + "/data").c_str(), 1);
        ::setenv("L6_RUNTIME_DIR", (root + "/rt").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("L6_BACKEND", "headless", 1);
    }
    void TearDown() override {
        for (const char* v : {"L6_DATA_DIR", "L6_RUNTIME_DIR", "XDG_CONFIG_HOME", "L6_BACKEND", "L6_INPUT_SCRIPT"})
            ::unsetenv(v);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

}  // namespace flipscan
