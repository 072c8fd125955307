// The flow kernel's cost per icon: a flowline of 10,000 Calculation icons
// ("n := n + 1") stepped from the root to its end, against the same
// 10,000 compiled blocks run directly through the interpreter, in the same
// process and iteration.  Reports ratio = time(kernel) / time(blocks); the
// goal is 1.5 or less.  attached_ms is the calculations alone as the kernel
// runs them, which shows how much of the difference is the stepping.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "flow/exk.h"
#include "script/evrun.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "store/nd.h"
#include "store/open.h"
#include "testkit/calc.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"

namespace {

constexpr int kIcons = 10000;
constexpr uint16_t kFirst = 7;

struct World {
    bool ok = false;
    std::vector<std::vector<uint8_t>> blocks;
};

// Opens the flowline as the running piece with a run state in a record
// file without a disk file.
World open_world() {
    World w;
    tk::tk_world_up({}, 256 << 20);
    std::vector<tk::PieceVariable> vars{{"n", 0}};
    std::vector<uint8_t> code = tk::tk_compile("n := n + 1", vars);
    tk::IconTree tree;
    tk::tk_add_map(tree, 1, 0);
    tk::tk_add_variables(tree, vars);
    for (int i = 0; i < kIcons; ++i) tk::tk_add_calc(tree, static_cast<uint16_t>(kFirst + i), 1, "", code);
    if (tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false)))) return w;
    if (ex_new_state(nullptr)) return w;
    w.blocks.assign(kIcons, code);
    w.ok = true;
    return w;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_FlowlineOfCalculations(benchmark::State& state) {
    static World w = open_world();
    if (!w.ok) {
        state.SkipWithError("the piece did not open");
        return;
    }
    double kernel = 0, direct = 0, attached = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        exk_reset_to_root();
        while (!exk_flow_ended()) exk_step();
        kernel += seconds_since(t);
        t = std::chrono::steady_clock::now();
        for (int i = 0; i < kIcons; ++i) {
            ScriptValue out;
            ev_run_block(nd_make_id(OPEN_PIECE_SLOT, static_cast<uint16_t>(kFirst + i)), w.blocks[i].data(),
                         static_cast<uint32_t>(w.blocks[i].size()), &out, 1);
            ev_value_free(&out);
        }
        direct += seconds_since(t);
        t = std::chrono::steady_clock::now();
        for (int i = 0; i < kIcons; ++i) exeval_run_attached(nd_make_id(OPEN_PIECE_SLOT, static_cast<uint16_t>(kFirst + i)));
        attached += seconds_since(t);
    }
    state.counters["kernel_ms"] = kernel * 1000 / static_cast<double>(state.iterations());
    state.counters["blocks_ms"] = direct * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = direct > 0 ? kernel / direct : 0;
    // Where the time goes: the attached calculations run one by one as the
    // kernel runs them (each from a copy of its block), without stepping.
    state.counters["attached_ms"] = attached * 1000 / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_FlowlineOfCalculations)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
