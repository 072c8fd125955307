// A scripting plug-in call from a compiled expression against the call
// alone: `n := CallObject(obj, "add", n, 1)` run 100,000 times through
// ev_run_block on tp_calc.p32, which the Vea host loads from the Plux
// folder beside this program, and the plug-in's Call slot called directly
// 100,000 times with a call record built once.  Each repetition times both;
// ratio = time(expression) / time(direct call), goal 50 or less.  Run with
// the default five repetitions and read the median.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "hostlink/inet.h"
#include "plugin/qplux.h"
#include "plugin/qpluxint.h"
#include "plugin/veahost.h"
#include "script/evname.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/list.h"
#include "script/sysvar.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace {

constexpr int kCalls = 100000;

// The two variables of the expression, behind the interpreter's store.
ScriptValue g_vars[3];

int find_user(NodeId, const char* name) {
    if (str_compare_nocase(name, "n") == 0) return 1;
    if (str_compare_nocase(name, "obj") == 0) return 2;
    return 0;
}
int get_value(NodeId, NodeId, uint16_t id, ScriptValue* out) {
    *out = g_vars[id % 3];
    return 0;
}
int set_value(NodeId, NodeId, uint16_t id, const ScriptValue* value) {
    ScriptValue copy;
    if (int e = ev_value_copy(&copy, value)) return e;
    ev_value_free(&g_vars[id % 3]);
    g_vars[id % 3] = copy;
    return 0;
}
const EvVariableStore kStore = {nullptr, find_user, nullptr, get_value, set_value, nullptr, nullptr, nullptr, nullptr};

bool g_ready = false;

bool setup() {
    if (g_ready) return true;
    str_init(0, 7);
    mem_init_budget();
    evsf_init_table();
    sysvar_init_table();
    symd_create_global();
    list_store_init();
    ev_set_variable_store(&kStore);
    inet_test_set_trust_mode(1);   // no registration cache is written
    if (vea_start_host() != VEA_OK || qplux_find_plugin("tcalc", nullptr) != VEA_OK) return false;
    inet_test_set_trust_mode(0);   // scripts may call external code
    g_ready = true;
    return true;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_CallObject(benchmark::State& state) {
    if (!setup()) {
        state.SkipWithError("tp_calc.p32 is not in the Plux folder beside this program");
        return;
    }
    ScriptValue start;
    ev_value_set_int(0, &start);
    int32_t id = qplux_new_object("tcalc", 1, &start);
    ev_value_set_int(id, &g_vars[2]);
    ev_value_set_int(0, &g_vars[1]);
    MemHandle block = 0;
    int32_t size = 0;
    int pos, len;
    if (evp_compile(0x10001, "n := CallObject(obj, \"add\", n, 1)", &block, &size, 1, '.', ',', &pos, &len)) {
        state.SkipWithError("the expression does not compile");
        return;
    }
    size_t slot = 0;
    QpluxPlugin* p = qplux_plugin_of_object(id, &slot);
    auto* target = reinterpret_cast<IVeaScripting*>(p->instances[slot].object);
    VeaValue argv[3] = {{VEA_VALUE_INTEGER, static_cast<uint32_t>(id)}, {VEA_VALUE_INTEGER, 0}, {VEA_VALUE_INTEGER, 1}};
    VeaCallRecord call{};
    call.target = target;
    call.method = qplux_method_named(p, "add")->index;
    call.argc = 3;
    call.argv = argv;
    const uint8_t* code = static_cast<const uint8_t*>(mem_lock(block));
    double ours = 0, direct = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        for (int k = 0; k < kCalls; ++k) {
            ScriptValue r;
            ev_run_block(0x10001, code, static_cast<uint32_t>(size), &r, 1);
            ev_value_free(&r);
        }
        ours += seconds_since(t);
        t = std::chrono::steady_clock::now();
        for (int k = 0; k < kCalls; ++k) {
            call.result = {VEA_VALUE_EMPTY, 0};
            target->vt->Call(target, &call);
        }
        direct += seconds_since(t);
    }
    mem_unlock(block);
    mem_free(block);
    qplux_delete_object(id);
    double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours * 1000 / n;
    state.counters["direct_ms"] = direct * 1000 / n;
    state.counters["ratio"] = direct > 0 ? ours / direct : 0;
    state.counters["n"] = ev_get_int(&g_vars[1]);
}
BENCHMARK(BM_CallObject)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
