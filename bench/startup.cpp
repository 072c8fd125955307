// Start-up: the player opening the demo piece stand-alone on the headless
// backend, against bench_sdlwin (a window program on SDL's dummy video
// driver), whole processes started in turn.  Prints the median time of
// each over 25 pairs and their ratio, player / window program (the goal
// is 1.5 or less).  The player runs with a runtime folder of its own, so
// that players running elsewhere on the machine (which it would ask
// whether they have the piece open) do not enter its figure.  That folder
// also keeps the player's cache of which font files serve its faces: the
// first start finds them through fontconfig, the later ones (as a user's
// later starts) from the cache.
//
// The second row starts the player beside a stopped one: a hosted player
// of the demo, held by SIGSTOP, shares its runtime folder.  It prints the
// median start-up time there against the median alone (a folder of its
// own), runs alternated, and their ratio (the goal is 1.5 or less).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kPairs = 25;

// A fresh folder under /tmp, for a runtime folder or a user's settings.
std::string temp_folder(const char* stem) {
    std::string t = std::string("/tmp/") + stem + "XXXXXX";
    return mkdtemp(t.data()) ? t : std::string();
}

// The environment of this process with `settings` in front.
std::vector<std::string> environment(const std::vector<std::string>& settings) {
    std::vector<std::string> env_text = settings;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    return env_text;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& settings, bool quiet) {
    std::vector<std::string> env_text = environment(settings), arg_text = argv;
    std::vector<char*> env, args;
    for (std::string& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);
    for (std::string& s : arg_text) args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (quiet) {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Seconds that one run of `argv` took, with `settings` added to the
// environment; negative when it could not start or did not end well.
double run_once(const std::vector<std::string>& argv, const std::vector<std::string>& settings) {
    auto t = std::chrono::steady_clock::now();
    pid_t pid = spawn(argv, settings, true);
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartUp(benchmark::State& state) {
    const std::vector<std::string> player{L6_PLAYER_PATH, L6_DEMO_PATH};
    const std::vector<std::string> window{L6_SDLWIN_PATH};
    const std::string runtime = temp_folder("l6startup");
    if (runtime.empty()) return state.SkipWithError("no runtime folder");
    setenv("L6_RUNTIME_DIR", runtime.c_str(), 1);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            double a = run_once(player, {"L6_BACKEND=headless"});
            double b = run_once(window, {"SDL_VIDEODRIVER=dummy"});
            if (a < 0 || b < 0) return state.SkipWithError("a program did not run");
            ours.push_back(a);
            theirs.push_back(b);
        }
    }
    unsetenv("L6_RUNTIME_DIR");
    std::filesystem::remove_all(runtime);
    const double p = median(ours), w = median(theirs);
    state.counters["player_ms"] = p * 1000;
    state.counters["window_ms"] = w * 1000;
    state.counters["ratio"] = w > 0 ? p / w : 0;
}

// A hosted player of the demo in `runtime`, stopped once its window is
// up; the host's pid and the player's, or -1s.
struct Stopped {
    pid_t host = -1, player = -1;
};

pid_t child_of(pid_t parent) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.empty() || name[0] < '1' || name[0] > '9') continue;
        FILE* f = std::fopen((e.path() / "stat").c_str(), "r");
        if (!f) continue;
        char text[512] = {};
        size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        const char* close = std::strrchr(text, ')');
        long ppid = 0;
        char st = 0;
        if (n && close && std::sscanf(close + 1, " %c %ld", &st, &ppid) == 2 && ppid == parent)
            return static_cast<pid_t>(std::atol(name.c_str()));
    }
    return -1;
}

Stopped stop_a_player(const std::string& runtime, const std::string& config) {
    Stopped s;
    s.host = spawn({L6_HOST_PATH, "--player", L6_PLAYER_PATH, L6_DEMO_PATH},
                   {"L6_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + config, "L6_BACKEND=headless"}, true);
    if (s.host < 0) return s;
    // The player holds the second slot once its window is up.
    for (int i = 0; i < 500 && s.player < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (std::filesystem::exists(runtime + "/slot-2.sock")) s.player = child_of(s.host);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));   // its piece open, its flow going
    if (s.player > 0) kill(s.player, SIGSTOP);
    return s;
}

void end_stopped(const Stopped& s) {
    if (s.player > 0) kill(s.player, SIGCONT);
    if (s.host > 0) {
        kill(s.host, SIGTERM);
        waitpid(s.host, nullptr, 0);
    }
}

void BM_StartUpBesideAStoppedPlayer(benchmark::State& state) {
    const std::vector<std::string> player{L6_PLAYER_PATH, L6_DEMO_PATH};
    const std::string alone = temp_folder("l6alone"), beside = temp_folder("l6beside");
    const std::string config = temp_folder("l6config");
    if (alone.empty() || beside.empty() || config.empty()) return state.SkipWithError("no folders");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const Stopped stopped = stop_a_player(beside, config);
    std::vector<double> by_itself, with_stopped;
    for (auto _ : state) {
        if (stopped.player < 0) {
            state.SkipWithError("the hosted player did not start");
            break;
        }
        for (int i = 0; i < kPairs; ++i) {
            double a = run_once(player, {"L6_RUNTIME_DIR=" + alone, "L6_BACKEND=headless"});
            double b = run_once(player, {"L6_RUNTIME_DIR=" + beside, "L6_BACKEND=headless"});
            if (a < 0 || b < 0) {
                state.SkipWithError("a player did not run");
                break;
            }
            by_itself.push_back(a);
            with_stopped.push_back(b);
        }
    }
    end_stopped(stopped);
    unsetenv("XDG_CONFIG_HOME");
    for (const std::string& f : {alone, beside, config}) std::filesystem::remove_all(f);
    const double a = median(by_itself), b = median(with_stopped);
    state.counters["alone_ms"] = a * 1000;
    state.counters["beside_stopped_ms"] = b * 1000;
    state.counters["ratio"] = a > 0 ? b / a : 0;
}

}  // namespace

BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StartUpBesideAStoppedPlayer)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_MAIN();
