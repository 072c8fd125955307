// The list functions and Eval against Lua 5.4's tables and load, each row
// one loop compiled once in both languages and run in this process; a row
// reports ratio = time(ours) / time(Lua), and the end prints each row's
// median ratio over five repetitions (or as many as the command line asks)
// against the goal, every row at most 2, and the geometric mean.  The
// sorted insertion row calls AddLinear through the function table on a
// list kept sorted, since no function sets a list's own order.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/luacmp.h"
#include "bench/rowgoal.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/list.h"
#include "script/sfeval.h"
#include "script/sflist.h"
#include "script/sfstr.h"
#include "testkit/runworld.h"

namespace {

struct Row {
    const char* name;
    const char* ours;
    const char* lua;
};

#define LUA_ZEROS "l = {} for k = 1, 1000 do l[k] = 0 end "

const Row kCount = {"ListCount", "l := Array(0, 1000)\rrepeat with i := 1 to 5000\r s := ListCount(l)\rend repeat",
                    LUA_ZEROS "for i = 1, 5000 do s = #l end"};
const Row kFind = {"FindValue", "l := Array(0, 1000)\rSetAtIndex(l, 1, 1000)\rrepeat with i := 1 to 200\r s := FindValue(l, 1)\rend repeat",
                   LUA_ZEROS "l[1000] = 1 for i = 1, 200 do for k = 1, #l do if l[k] == 1 then s = k break end end end"};
const Row kSort = {"SortByValue", "l := []\rrepeat with i := 1 to 1000\r AddLinear(l, MOD(i * 7919, 1000), i)\rend repeat\rSortByValue(l)",
                   "l = {} for i = 1, 1000 do l[i] = (i * 7919) % 1000 end table.sort(l)"};
// Two lists of 16,384 sorted in step by the first, which mixes numbers and
// texts of three values: many equal elements and a compare that is not
// total as a whole, the input that once made the sort quadratic.  Lua sorts
// an index with a compare that takes texts against numbers as texts.
const Row kSortMixed = {
    "SortByValueMixed",
    "l := []\rt := []\rrepeat with i := 1 to 16384\r s := MOD(i * 7919, 3)\r if MOD(i, 2) = 0 then s := \"\" ^ s\r"
    " AddLinear(l, s, i)\r AddLinear(t, i, i)\rend repeat\rSortByValue(l, t)",
    "l = {} t = {} for i = 1, 16384 do local s = (i * 7919) % 3 if i % 2 == 0 then s = tostring(s) end "
    "l[i] = s t[i] = i end local x = {} for i = 1, #l do x[i] = i end "
    "table.sort(x, function(a, b) local p, q = l[a], l[b] if type(p) == type(q) then return p < q end "
    "return tostring(p) < tostring(q) end) "
    "local l2, t2 = {}, {} for k = 1, #x do l2[k] = l[x[k]] t2[k] = t[x[k]] end l = l2 t = t2"};
const Row kCopy = {"CopyList", "l := Array(0, 1000)\rrepeat with i := 1 to 20\r s := CopyList(l)\rend repeat",
                   LUA_ZEROS "for i = 1, 20 do s = {} for k = 1, #l do s[k] = l[k] end end"};
const Row kSum = {"Sum", "l := Array(1, 1000)\rrepeat with i := 1 to 50\r s := Sum(l)\rend repeat",
                  "l = {} for k = 1, 1000 do l[k] = 1 end for i = 1, 50 do s = 0 for k = 1, #l do s = s + l[k] end end"};
const Row kArray = {"Array", "repeat with i := 1 to 5\r s := Array(0, 100, 100)\rend repeat",
                    "for i = 1, 5 do s = {} for a = 1, 100 do local r = {} for b = 1, 100 do r[b] = 0 end s[a] = r end end"};
const Row kInRect = {"PointInRect", "t := Rect(0, 0, 100, 100)\rl := Point(50, 50)\rrepeat with i := 1 to 5000\r s := PointInRect(t, l)\rend repeat",
                     "t = {0, 0, 100, 100} l = {50, 50} for i = 1, 5000 do "
                     "s = (t[1] <= l[1] and l[1] <= t[3] and t[2] <= l[2] and l[2] <= t[4]) and 1 or 0 end"};
const Row kEval = {"Eval", "repeat with i := 1 to 500\r s := Eval(\"i * 2 + 1\")\rend repeat",
                   "for j = 1, 500 do i = j s = load('return i * 2 + 1')() end"};

void setup() {
    static bool done = [] {
        tk::tk_world_up({}, 256 << 20);
        sfstr_install();
        sfmath_install();
        sflist_install();
        sfeval_install();
        return true;
    }();
    (void)done;
    ev_set_variable_store(&luacmp::kStore);
}

void compare(benchmark::State& state, const Row& row) {
    setup();
    luacmp::compare_loop(state, row.ours, row.lua);
}

// 1,000 insertions in order into a list kept sorted, against a binary
// search and table.insert.
void BM_SortedAddLinear(benchmark::State& state) {
    setup();
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadstring(L, "local t = {} for i = 1, 1000 do local v = (i * 7919) % 1000 local lo, hi = 1, #t "
                       "while lo <= hi do local m = (lo + hi) // 2 if t[m] < v then lo = m + 1 else hi = m - 1 end end "
                       "table.insert(t, lo, v) end");
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    const int id = evsf_find("AddLinear");
    double ours = 0, lua = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        ScriptValue list;
        list_value_new(EV_LIST, 0, &list);
        list_value_sort(&list, 1);
        for (int i = 1; i <= 1000; ++i) {
            ScriptValue args[2], r;
            ev_value_copy(&args[0], &list);
            ev_value_set_int((i * 7919) % 1000, &args[1]);
            evsf_call(0x10001, id, 2, args, &r);
            ev_value_free(&args[0]);
        }
        list_value_release(&list);
        ours += luacmp::seconds_since(t);
        t = std::chrono::steady_clock::now();
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_pcall(L, 0, 0, 0);
        lua += luacmp::seconds_since(t);
    }
    state.counters["ours_ms"] = ours * 1000 / static_cast<double>(state.iterations());
    state.counters["lua_ms"] = lua * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = lua > 0 ? ours / lua : 0;
    lua_close(L);
}

void BM_ListCount(benchmark::State& s) { compare(s, kCount); }
void BM_FindValue(benchmark::State& s) { compare(s, kFind); }
void BM_SortByValue(benchmark::State& s) { compare(s, kSort); }
// Not one of the rows of the geometric mean: printed on its own.
void BM_SortByValueMixed(benchmark::State& s) {
    setup();
    luacmp::compare_loop(s, kSortMixed.ours, kSortMixed.lua);
}
void BM_CopyList(benchmark::State& s) { compare(s, kCopy); }
void BM_Sum(benchmark::State& s) { compare(s, kSum); }
void BM_Array(benchmark::State& s) { compare(s, kArray); }
void BM_PointInRect(benchmark::State& s) { compare(s, kInRect); }
void BM_Eval(benchmark::State& s) { compare(s, kEval); }

}  // namespace

BENCHMARK(BM_ListCount);
BENCHMARK(BM_FindValue);
BENCHMARK(BM_SortByValue);
BENCHMARK(BM_SortByValueMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyList);
BENCHMARK(BM_Sum);
BENCHMARK(BM_SortedAddLinear);
BENCHMARK(BM_Array);
BENCHMARK(BM_PointInRect);
BENCHMARK(BM_Eval);

int main(int argc, char** argv) {
    std::vector<rowgoal::Median> medians = rowgoal::run(argc, argv, 2.0);
    // The mixed sort stays out of the mean, as it always has.
    std::erase_if(medians, [](const rowgoal::Median& m) { return m.row == "BM_SortByValueMixed"; });
    if (!medians.empty())
        std::printf("geometric mean of the medians ratio=%.3f over %zu rows\n", rowgoal::geometric_mean(medians), medians.size());
    return 0;
}
