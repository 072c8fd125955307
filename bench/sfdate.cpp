// The date functions against Lua 5.4's os.date and os.time, each row one
// loop compiled once in both languages and run in this process; a row
// reports ratio = time(ours) / time(Lua), and the last row the geometric
// mean of the ratios (goal: at most 2).  Both run in the zone "UTC0".  On
// a busy machine run with --benchmark_repetitions=5 and read the medians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "bench/luacmp.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/sfdate.h"
#include "script/sfstr.h"
#include "script/sysvar.h"
#include "shell/intl.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace {

struct Row {
    const char* name;
    const char* ours;
    const char* lua;
};

#define LOOP(body) "repeat with i := 1 to 2000\r " body "\rend repeat"
#define LUA_LOOP(body) "for i = 1, 2000 do " body " end"

const Row kRows[] = {
    {"Date", LOOP("s := Date(36000 + i)"), LUA_LOOP("s = os.date('%x', (i + 10432) * 86400)")},
    {"FullDate", LOOP("s := FullDate(36000 + i)"), LUA_LOOP("s = os.date('%A, %B %d, %Y', (i + 10432) * 86400)")},
    {"Year", LOOP("s := Year(36000 + i)"), LUA_LOOP("s = os.date('*t', (i + 10432) * 86400).year")},
    {"DayName", LOOP("s := DayName(36000 + i)"), LUA_LOOP("s = os.date('%A', (i + 10432) * 86400)")},
    {"DateToNum", LOOP("s := DateToNum(MOD(i, 28) + 1, 7, 2001)"),
     LUA_LOOP("s = os.time({year = 2001, month = 7, day = i % 28 + 1})")},
};

std::map<std::string, double>& ratios() {
    static std::map<std::string, double> r;
    return r;
}

void setup() {
    static bool done = [] {
        setenv("TZ", "UTC0", 1);
        tzset();
        str_init(0, 7);
        intl_init();
        symd_create_global();
        evsf_init_table();
        sysvar_init_table();
        sfdate_install();
        sfmath_install();
        return true;
    }();
    (void)done;
    ev_set_variable_store(&luacmp::kStore);
}

void compare(benchmark::State& state, const Row& row) {
    setup();
    MemHandle block = 0;
    int32_t size = 0;
    int pos, len;
    if (evp_compile(0x10001, row.ours, &block, &size, 1, '.', ',', &pos, &len)) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    const uint8_t* code = static_cast<const uint8_t*>(mem_lock(block));
    luacmp::time_both(state, code, size, row.lua);
    ratios()[row.name] = state.counters["ratio"];
    mem_unlock(block);
    mem_free(block);
    luacmp::free_values();
}

// The geometric mean of the rows measured so far.
void BM_GeometricMean(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ratios().size());
    double log_sum = 0;
    for (const auto& r : ratios()) log_sum += std::log(r.second > 0 ? r.second : 1e-9);
    state.counters["ratio"] = ratios().empty() ? 0 : std::exp(log_sum / static_cast<double>(ratios().size()));
}

void BM_Date(benchmark::State& s) { compare(s, kRows[0]); }
void BM_FullDate(benchmark::State& s) { compare(s, kRows[1]); }
void BM_Year(benchmark::State& s) { compare(s, kRows[2]); }
void BM_DayName(benchmark::State& s) { compare(s, kRows[3]); }
void BM_DateToNum(benchmark::State& s) { compare(s, kRows[4]); }

}  // namespace

BENCHMARK(BM_Date);
BENCHMARK(BM_FullDate);
BENCHMARK(BM_Year);
BENCHMARK(BM_DayName);
BENCHMARK(BM_DateToNum);
BENCHMARK(BM_GeometricMean)->Iterations(1);
BENCHMARK_MAIN();
