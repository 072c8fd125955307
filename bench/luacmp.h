// Shared by the benchmarks that race the interpreter against Lua 5.4: the
// loops' user variables s, i, t and l in a small table behind the
// interpreter's store interface (as Lua's globals live in its table), and
// the timed loop that runs both languages once per iteration and reports
// ours_ms, lua_ms and ratio = time(ours) / time(Lua).
#pragma once
#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>

#include <chrono>

#include "script/evname.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "shell/mem.h"
#include "shell/str.h"

namespace luacmp {

inline const char* const kNames[] = {"s", "i", "t", "l"};
inline ScriptValue g_values[8];

inline int find_user(NodeId, const char* name) {
    for (int i = 0; i < 4; ++i) {
        if (str_compare_nocase(name, kNames[i]) == 0) return i + 1;
    }
    return 0;
}

inline int get_value(NodeId, NodeId, uint16_t id, ScriptValue* out) {
    *out = g_values[id & 7];
    return 0;
}

inline int set_value(NodeId, NodeId, uint16_t id, const ScriptValue* value) {
    ScriptValue copy;
    if (int e = ev_value_copy(&copy, value)) return e;
    ev_value_free(&g_values[id & 7]);
    g_values[id & 7] = copy;
    return 0;
}

// Keeps the value itself: the run drops what the variable now owns.
inline int take_value(NodeId, NodeId, uint16_t id, ScriptValue* value) {
    ev_value_free(&g_values[id & 7]);
    g_values[id & 7] = *value;
    return 0;
}

inline const EvVariableStore kStore = {nullptr, find_user, nullptr, get_value, set_value, nullptr, nullptr, nullptr, take_value};

inline void free_values() {
    for (ScriptValue& v : g_values) ev_value_free(&v), ev_value_clear(&v);
}

inline double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Runs the compiled loop and the Lua source once per iteration.
inline void time_both(benchmark::State& state, const uint8_t* code, int32_t size, const char* lua_source) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, lua_source) != LUA_OK) {
        state.SkipWithError("the Lua loop does not compile");
        lua_close(L);
        return;
    }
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
}

// Compiles `ours` as Calculation code and races it against `lua_source`;
// false (with the benchmark marked skipped) when our loop does not compile.
inline bool compare_loop(benchmark::State& state, const char* ours, const char* lua_source) {
    MemHandle block = 0;
    int32_t size = 0;
    int pos, len;
    if (evp_compile(0x10001, ours, &block, &size, 1, '.', ',', &pos, &len)) {
        state.SkipWithError("the loop does not compile");
        return false;
    }
    const uint8_t* code = static_cast<const uint8_t*>(mem_lock(block));
    time_both(state, code, size, lua_source);
    mem_unlock(block);
    mem_free(block);
    free_values();
    return true;
}

}  // namespace luacmp
