// The flow kernel's cost per icon: a flowline of 10,000 Calculation icons
// ("n := n + 1") stepped from the root to its end, against the same
// 10,000 compiled blocks run directly through the interpreter, in the same
// process and iteration.  Reports ratio = time(kernel) / time(blocks); the
// goal is 1.5 or less.  attached_ms is the calculations alone as the kernel
// runs them, which shows how much of the difference is the stepping.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "flow/exeval.h"
#include "flow/exk.h"
#include "flow/exstate.h"
#include "media/link/inet.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/exarray.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/sysvar.h"
#include "script/uvar.h"
#include "shell/mem.h"
#include "shell/symd.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/calc.h"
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
    mem_budget = 256 << 20;
    fsp_registry_create();
    fs_init();
    inet_test_set_trust_mode(0);
    rm_startup();
    nd_world_create();
    sysvar_init_table();
    evsf_init_table();
    symd_create_global();
    list_store_init();
    ex_register_builtin_modules();
    exvar_register();
    exk_register();
    std::vector<tk::PieceVariable> vars{{"n", 0}};
    std::vector<uint8_t> code = tk::tk_compile("n := n + 1", vars);
    tk::IconTree tree;
    tk::tk_add_map(tree, 1, 0);
    tk::tk_add_variables(tree, vars);
    for (int i = 0; i < kIcons; ++i) tk::tk_add_calc(tree, static_cast<uint16_t>(kFirst + i), 1, "", code);
    std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(tree, false));
    FileSpec* spec = fsp_new_memory();
    MemHandle contents = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    fsp_memory_set(spec, contents, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
    mem_free(contents);
    if (rm_open_store(spec, OPEN_PIECE_SLOT, 0, ver_store_header, ver_code("PCRS"), 0) ||
        nd_open_file(OPEN_PIECE_SLOT, 0))
        return w;
    open_running_file()->slot = OPEN_PIECE_SLOT;
    open_running_file()->run_flag = 1;
    var_load_name_index(OPEN_PIECE_SLOT);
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
