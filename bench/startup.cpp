// Start-up: the player opening the demo piece stand-alone on the headless
// backend, against bench_sdlwin (a window program on SDL's dummy video
// driver), whole processes started in turn.  Prints the median time of
// each over 25 pairs and their ratio, player / window program (the goal
// is 1.5 or less).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kPairs = 25;

// Seconds that one run of `argv` took, with `setting` added to the
// environment; negative when it could not start or did not end well.
double run_once(const std::vector<std::string>& argv, const std::string& setting) {
    std::vector<std::string> env_text{setting};
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    std::vector<char*> env, args;
    for (std::string& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_text = argv;
    for (std::string& s : arg_text) args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    auto t = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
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
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            double a = run_once(player, "L6_BACKEND=headless");
            double b = run_once(window, "SDL_VIDEODRIVER=dummy");
            if (a < 0 || b < 0) return state.SkipWithError("a program did not run");
            ours.push_back(a);
            theirs.push_back(b);
        }
    }
    const double p = median(ours), w = median(theirs);
    state.counters["player_ms"] = p * 1000;
    state.counters["window_ms"] = w * 1000;
    state.counters["ratio"] = w > 0 ? p / w : 0;
}

}  // namespace

BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_MAIN();
