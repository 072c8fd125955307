// The idle player: the demo piece, resumed on its last page (a static page
// with a plug-in's strip and nothing due), played under l6host; the
// player's CPU time over 10 s of real time, in five 2 s spans, against
// the goal of at most 1% of a core.  Two rows: the headless backend, and
// the SDL2 backend on a virtual X server (xvfb-run), left out with a note
// when xvfb-run is missing.  The run to the last page is made first, on
// the player's virtual clock, and ended the way Ctrl+C ends it, so that
// its state is saved and every later start resumes there.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";
constexpr double kGoalPercent = 1.0;
constexpr int kSpans = 5;
constexpr auto kSpan = std::chrono::seconds(2);
constexpr auto kSettle = std::chrono::seconds(3);   // start-up's work done before measuring

std::string read_text(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Starts argv with `extra` added to the environment, output to `log`.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra, const std::string& log) {
    std::vector<std::string> env_text = extra;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    std::vector<char*> env, args;
    for (std::string& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_text = argv;
    for (std::string& s : arg_text) args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) out.push_back(pid);
    }
    closedir(d);
    return out;
}

std::string name_of(pid_t pid) {
    std::string comm = read_text("/proc/" + std::to_string(pid) + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

// The first process named `name` below `root` (itself included), found
// within a few seconds; -1 when none appears.
pid_t find_below(pid_t root, const std::string& name) {
    for (int tries = 0; tries < 100; ++tries) {
        std::vector<pid_t> pending{root};   // a walk of the tree below root
        while (!pending.empty()) {
            const pid_t p = pending.back();
            pending.pop_back();
            if (name_of(p) == name) return p;
            for (pid_t c : children_of(p)) pending.push_back(c);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// Nanoseconds all of the process's threads have run.
uint64_t cpu_ns(pid_t pid) {
    uint64_t sum = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::istringstream s(read_text(tasks + "/" + e->d_name + "/schedstat"));
        uint64_t ns = 0;
        s >> ns;
        sum += ns;
    }
    closedir(d);
    return sum;
}

bool ends_within(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void end_run(pid_t host, pid_t top) {
    if (host > 0) kill(host, SIGTERM);   // as Ctrl+C: the run is saved
    if (!ends_within(top, 20)) {
        kill(top, SIGKILL);
        waitpid(top, nullptr, 0);
    }
}

struct Setup {
    std::string dir, piece, log;
    std::vector<std::string> env;
};

// Plays the demo to its last page on the virtual clock and ends the run,
// saving it; false when the piece did not get there.
bool run_to_the_end(const Setup& s) {
    const std::string trace = s.dir + "/first.trace";
    std::vector<std::string> env = s.env;
    env.insert(env.end(), {"L6_BACKEND=headless", "L6_FAKE_CLOCK=100000", "L6_STEP_TRACE=" + trace});
    const pid_t host = spawn({L6_HOST_PATH, s.piece}, env, s.log);
    if (host < 0) return false;
    bool ended = false;
    for (int i = 0; i < 1200 && !ended; ++i) {
        ended = read_text(trace).find("  end 7") != std::string::npos;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    end_run(host, host);
    return ended;
}

struct Row {
    const char* name = "";
    double total = -1;    // percent of a core over the whole 10 s
    double median = -1;   // the spans' median
    std::string note;
};

// Resumes the finished run and measures the player once it has settled.
void measure(const Setup& s, bool sdl, Row* row) {
    std::vector<std::string> env = s.env;
    env.push_back(sdl ? "L6_BACKEND=sdl" : "L6_BACKEND=headless");
    std::vector<std::string> argv{L6_HOST_PATH, s.piece};
    if (sdl) argv.insert(argv.begin(), {kXvfbRun, "-a", "-s", "-screen 0 1024x768x24"});
    const pid_t top = spawn(argv, env, s.log);
    const pid_t host = top < 0 ? -1 : find_below(top, "l6host");
    const pid_t player = host < 0 ? -1 : find_below(host, "runl6w32");
    if (player < 0) {
        row->note = "the player did not start (see " + s.log + ")";
        if (top > 0) end_run(host, top);
        return;
    }
    std::this_thread::sleep_for(kSettle);
    std::vector<double> spans;
    const uint64_t first = cpu_ns(player);
    uint64_t before = first;
    for (int i = 0; i < kSpans; ++i) {
        const auto t = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kSpan);
        const uint64_t now = cpu_ns(player);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
        spans.push_back(100.0 * static_cast<double>(now - before) / 1e9 / wall);
        before = now;
    }
    const double total_s = std::chrono::duration<double>(kSpan).count() * kSpans;
    row->total = 100.0 * static_cast<double>(before - first) / 1e9 / total_s;
    std::sort(spans.begin(), spans.end());
    row->median = spans[spans.size() / 2];
    end_run(host, top);
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/l6idleXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    Setup s;
    s.dir = tmpl;
    s.piece = s.dir + "/demo.l6r";
    s.log = s.dir + "/players.log";
    std::filesystem::copy_file(L6_DEMO_PATH, s.piece);
    s.env = {"XDG_CONFIG_HOME=" + s.dir + "/config"};
    if (!run_to_the_end(s)) {
        std::printf("the demo did not reach its last page (see %s)\n", s.log.c_str());
        return 1;
    }
    Row rows[2];
    rows[0].name = "idle headless";
    rows[1].name = "idle sdl (xvfb-run)";
    measure(s, false, &rows[0]);
    if (access(kXvfbRun, X_OK) == 0) measure(s, true, &rows[1]);
    else rows[1].note = "left out: xvfb-run is missing (package xvfb)";
    bool met = true;
    for (const Row& r : rows) {
        if (r.total < 0) {
            std::printf("%-22s %s\n", r.name, r.note.c_str());
            met &= r.note.rfind("left out", 0) == 0;
            continue;
        }
        const bool ok = r.total <= kGoalPercent;
        met &= ok;
        std::printf("%-22s cpu=%.2f%% of a core over %d s (median of %d spans of %lld s: %.2f%%) (goal <= %g%%)%s\n",
                    r.name, r.total, kSpans * static_cast<int>(kSpan.count()), kSpans,
                    static_cast<long long>(kSpan.count()), r.median, kGoalPercent, ok ? "" : "  NOT MET");
    }
    std::printf("goal: the idle player on a static page at most %g%% of a core: %s\n", kGoalPercent,
                met ? "met" : "NOT MET");
    std::error_code ec;
    std::filesystem::remove_all(s.dir, ec);
    return 0;
}
