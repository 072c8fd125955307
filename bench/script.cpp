// The interpreter against Lua 5.4 on the same loops, both compiled once and
// run in this process.  Each benchmark runs both languages in every
// iteration and reports the ratio time(ours) / time(Lua); the goal is 1.0
// or less.  On a busy machine run it with --benchmark_repetitions=5 and
// read the medians.
//
// The variables live in a small table behind the interpreter's store
// interface, as Lua's globals live in its table: this measures the
// interpreter and the list store, not the piece's variable store.
#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>

#include <chrono>
#include <cstring>
#include <vector>

#include "script/evname.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/exarray.h"
#include "script/list.h"
#include "script/sysvar.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace {

// User variables of the loops, held in a table indexed by id.
const char* const kNames[] = {"s", "i", "t", "l"};
ScriptValue g_values[8];

int find_user(NodeId, const char* name) {
    for (int i = 0; i < 4; ++i) {
        if (str_compare_nocase(name, kNames[i]) == 0) return i + 1;
    }
    return 0;
}

int get_value(NodeId, NodeId, uint16_t id, ScriptValue* out) {
    *out = g_values[id & 7];
    return 0;
}

int set_value(NodeId, NodeId, uint16_t id, const ScriptValue* value) {
    ScriptValue copy;
    if (int e = ev_value_copy(&copy, value)) return e;
    ev_value_free(&g_values[id & 7]);
    g_values[id & 7] = copy;
    return 0;
}

const EvVariableStore kStore = {nullptr, find_user, nullptr, get_value, set_value};

struct Loop {
    const char* ours;
    const char* lua;
};

const Loop kArithmetic = {
    "s := 0\rrepeat with i := 1 to 20000\r s := s + i * 2 - 1\rend repeat",
    "s = 0 for i = 1, 20000 do s = s + i * 2 - 1 end",
};
const Loop kStrings = {
    "t := \"\"\rrepeat with i := 1 to 2000\r if i > 1000 then t := t ^ \"a\" else t := t ^ \"b\"\rend repeat",
    "t = '' for i = 1, 2000 do if i > 1000 then t = t .. 'a' else t = t .. 'b' end end",
};
const Loop kLists = {
    "l := []\rrepeat with i := 1 to 2000\r l[i] := i\rend repeat\rs := 0\rrepeat with i := 1 to 2000\r s := s + l[i]\rend repeat",
    "l = {} for i = 1, 2000 do l[i] = i end s = 0 for i = 1, 2000 do s = s + l[i] end",
};
const Loop kArrays = {
    "repeat with i := 1 to 2000\r ArraySet(i, i * 2)\rend repeat\rs := 0\rrepeat with i := 1 to 2000\r s := s + ArrayGet(i)\rend repeat",
    "a = {} for i = 1, 2000 do a[i] = i * 2 end s = 0 for i = 1, 2000 do s = s + a[i] end",
};

void setup() {
    static bool done = [] {
        evsf_init_table();
        sysvar_init_table();
        symd_create_global();
        list_store_init();
        ev_set_variable_store(&kStore);
        return true;
    }();
    (void)done;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void compare(benchmark::State& state, const Loop& loop) {
    setup();
    MemHandle block = 0;
    int32_t size = 0;
    int pos, len;
    if (evp_compile(0x10001, loop.ours, &block, &size, 1, '.', ',', &pos, &len)) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    const uint8_t* code = static_cast<const uint8_t*>(mem_lock(block));
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadstring(L, loop.lua);
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    double ours = 0, lua = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        ScriptValue r;
        ev_run_block(0x10001, code, static_cast<uint32_t>(size), &r, 1);
        ev_value_free(&r);
        ours += seconds_since(t);
        t = std::chrono::steady_clock::now();
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_pcall(L, 0, 0, 0);
        lua += seconds_since(t);
    }
    state.counters["ours_ms"] = ours * 1000 / static_cast<double>(state.iterations());
    state.counters["lua_ms"] = lua * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = lua > 0 ? ours / lua : 0;
    lua_close(L);
    mem_unlock(block);
    mem_free(block);
    for (ScriptValue& v : g_values) ev_value_free(&v), ev_value_clear(&v);
    exarray_free();
}

void BM_IntegerArithmetic(benchmark::State& s) { compare(s, kArithmetic); }
void BM_StringBuilding(benchmark::State& s) { compare(s, kStrings); }
void BM_ListBuilding(benchmark::State& s) { compare(s, kLists); }
void BM_ArraySetGet(benchmark::State& s) { compare(s, kArrays); }

}  // namespace

BENCHMARK(BM_IntegerArithmetic);
BENCHMARK(BM_StringBuilding);
BENCHMARK(BM_ListBuilding);
BENCHMARK(BM_ArraySetGet);
BENCHMARK_MAIN();
