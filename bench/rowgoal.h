// The per-row goal of the benchmarks whose rows each report a "ratio"
// counter (ours against Lua in the same process): every row's median
// ratio over the repetitions must be at most the goal.  Five repetitions
// are run unless the command line asks for others; the console report is
// Google Benchmark's own, followed by one line per row and the verdict.
#pragma once
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace rowgoal {

struct Median {
    std::string row;
    double ratio;
    int64_t repetitions;
};

// Keeps the median of each row's ratio (the counter `name`) as Google
// Benchmark aggregates it.
class Reporter : public benchmark::ConsoleReporter {
public:
    explicit Reporter(std::string name = "ratio") : name_(std::move(name)) {}
    std::vector<Median> medians;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
            auto it = r.counters.find(name_);
            if (it != r.counters.end()) medians.push_back({r.run_name.function_name, it->second.value, r.repetitions});
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::string name_;
};

constexpr int kRepetitions = 5;

// Runs the benchmarks, five repetitions unless the command line names a
// count, then prints each row's median ratio (the counter `counter`)
// against `goal` and the verdict; returns the medians.
inline std::vector<Median> run(int argc, char** argv, double goal, const std::string& counter = "ratio") {
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=" + std::to_string(kRepetitions);
    bool named = false;
    for (int i = 1; i < argc; ++i) named |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!named) args.insert(args.begin() + 1, reps.data());
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    Reporter reporter(counter);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool met = !reporter.medians.empty();
    for (const Median& m : reporter.medians) {
        const bool ok = m.ratio <= goal && m.repetitions >= kRepetitions;
        met &= ok;
        std::printf("%-24s median %s=%.3f over %lld repetitions (goal <= %g)%s\n", m.row.c_str(), counter.c_str(), m.ratio,
                    static_cast<long long>(m.repetitions), goal, ok ? "" : "  NOT MET");
    }
    if (reporter.medians.empty()) std::printf("no medians: at least 2 repetitions are needed\n");
    std::printf("goal: every row's median %s at most %g over >= %d repetitions: %s\n", counter.c_str(), goal, kRepetitions,
                met ? "met" : "NOT MET");
    return reporter.medians;
}

// Geometric mean of the rows' median ratios (0 when there are none).
inline double geometric_mean(const std::vector<Median>& medians) {
    double log_sum = 0;
    int n = 0;
    for (const Median& m : medians) {
        if (m.ratio <= 0) continue;
        log_sum += std::log(m.ratio);
        ++n;
    }
    return n ? std::exp(log_sum / n) : 0;
}

}  // namespace rowgoal
