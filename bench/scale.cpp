// Costs that must grow with the work and no faster: each row does its work
// at 1x, 10x and 100x in the same iteration and reports the time of each
// and growth = time(100x) / (100 * time(1x)); the goal of every row is 1.5
// or less.  Rows that race a peer report its ratio as well.  Run with
// --benchmark_repetitions=5 (the default here) and read the medians.
#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstring>

#include "flow/exdisp.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "flow/exwind.h"
#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "present/cache.h"
#include "present/color.h"
#include "present/dml.h"
#include "present/dobj.h"
#include "present/kinds.h"
#include "present/pigutl.h"
#include "present/scr.h"
#include "script/evrun.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/ev.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/uvar.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/piece.h"
#include "testkit/pig.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"
#include "benchwin.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The times of one row's work at 1x, 10x and 100x, summed over iterations.
struct Growth {
    double took[3] = {0, 0, 0};
    double last = 0;   // the 100x time of the latest iteration

    bool measure(int base, const std::function<double(int)>& work) {
        for (int k = 0, n = base; k < 3; ++k, n *= 10) {
            double t = work(n);
            if (t < 0) return false;
            took[k] += t;
            last = t;
        }
        return true;
    }
    void report(benchmark::State& state) const {
        const double per = static_cast<double>(state.iterations());
        state.counters["ms_1x"] = took[0] * 1000 / per;
        state.counters["ms_10x"] = took[1] * 1000 / per;
        state.counters["ms_100x"] = took[2] * 1000 / per;
        state.counters["growth"] = took[0] > 0 ? took[2] / (100 * took[0]) : 0;
    }
};

namespace scale {

bool g_world_up = false;

// The engine without windows, brought up once for the rows that share it.
void world() {
    if (g_world_up) return;
    tk::tk_world_up({}, 512 << 20);
    g_world_up = true;
}

// Rows that bring up an engine of their own take the shared one down.
void world_down() {
    if (!g_world_up) return;
    tk::tk_world_down();
    g_world_up = false;
}

// A piece of one Map icon that declares the variables, running with its
// run state in a record file without a disk file.
bool open_piece(const std::vector<tk::PieceVariable>& vars) {
    tk::IconTree tree;
    tk::tk_add_map(tree, 1, 0);
    tk::tk_add_variables(tree, vars);
    if (tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false)))) return false;
    return ex_new_state(nullptr) == 0;
}

void close_piece() { tk::tk_close_running(); }

uint32_t file_scope() { return nd_make_id(OPEN_PIECE_SLOT, 0); }

bool run_code(const std::vector<uint8_t>& code) {
    if (code.empty()) return false;
    ScriptValue r;
    int e = ev_run_block(nd_make_id(OPEN_PIECE_SLOT, 1), code.data(), static_cast<uint32_t>(code.size()), &r, 1);
    ev_value_free(&r);
    return e == 0;
}

}  // namespace scale

// ---- a long text joined past its cap -------------------------------------------------------------

// t holds 30000 characters, the most a join makes; each pass of the loop
// joins three more, which leaves it as it was.  Rows: 1000, 10000 and
// 100000 joins; lua_ratio compares the 100000 with Lua's.
double time_joins(int count) {
    std::vector<tk::PieceVariable> vars{{"t", 0}, {"i", 0}};
    if (!scale::open_piece(vars)) return -1;
    double took = -1;
    std::vector<uint8_t> fill = tk::tk_compile("t := RepeatString(\"abcdefghij\", 3000)", vars);
    std::vector<uint8_t> loop = tk::tk_compile(
        "repeat with i := 1 to " + std::to_string(count) + "\r t := t ^ \"abc\"\rend repeat", vars);
    if (scale::run_code(fill)) {
        auto t = std::chrono::steady_clock::now();
        if (scale::run_code(loop)) took = seconds_since(t);
    }
    scale::close_piece();
    return took;
}

// Lua's join of the same three characters to a text of the same length.
double time_lua_joins(int count) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string code = "local t = string.rep('abcdefghij', 3000) local s for i = 1, " + std::to_string(count) +
                       " do s = t .. 'abc' end";
    double took = -1;
    if (luaL_loadstring(L, code.c_str()) == LUA_OK) {
        auto t = std::chrono::steady_clock::now();
        if (lua_pcall(L, 0, 0, 0) == LUA_OK) took = seconds_since(t);
    }
    lua_close(L);
    return took;
}

void BM_JoinPastTheCap(benchmark::State& state) {
    scale::world();
    Growth g;
    double ours = 0, lua = 0;
    for (auto _ : state) {
        if (!g.measure(1000, time_joins)) return state.SkipWithError("the piece did not run");
        ours += g.last;
        lua += time_lua_joins(100000);
    }
    g.report(state);
    state.counters["lua_ratio"] = lua > 0 ? ours / lua : 0;
}

// ---- first assignments of many variables ---------------------------------------------------------

// Each of n declared variables found by its name and given a text of its
// own (a record each), in a piece that declares n.
double time_first_assignments(int n) {
    std::vector<tk::PieceVariable> vars;
    for (int i = 1; i <= n; ++i) vars.push_back({"v" + std::to_string(i), 0});
    if (!scale::open_piece(vars)) return -1;
    const uint32_t scope = scale::file_scope();
    auto t = std::chrono::steady_clock::now();
    bool ok = true;
    for (int i = 1; i <= n && ok; ++i) {
        std::string name = "V" + std::to_string(i);
        int id = var_find_user(scope, name.c_str());
        ok = id == i && exvar_set_text(scope, id, 0, "a text long enough for a record") != 0;
    }
    double took = ok ? seconds_since(t) : -1;
    scale::close_piece();
    return took;
}

void BM_FirstAssignments(benchmark::State& state) {
    scale::world();
    Growth g;
    for (auto _ : state)
        if (!g.measure(50, time_first_assignments)) return state.SkipWithError("the assignments failed");
    g.report(state);
}

// The value of kind i % 5: a text long enough for a record, a short text,
// an integer, a real or a list of three numbers (the caller frees it).
bool mixed_value(int i, ScriptValue* v) {
    switch (i % 5) {
    case 0: return ev_value_set_text(v, ("a text long enough for a record " + std::to_string(i)).c_str()) != 0;
    case 1: return ev_value_set_text(v, "short") != 0;
    case 2: ev_value_set_int(i, v); return true;
    case 3: ev_value_set_real(i + 0.5, v); return true;
    default: {
        if (!list_value_new(EV_LIST, 0, v)) return false;
        for (int k = 0; k < 3; ++k) {
            ScriptValue e;
            ev_value_set_int(i + k, &e);
            if (list_value_append(v, &e) != 0) return false;
        }
        return true;
    }
    }
}

// n variables, two in three declared by the piece and found by their
// names, the rest made while it runs (before the timing: making one walks
// and stores the record of run-time names), each given a value of one of
// five kinds once.
double time_mixed_first_assignments(int n) {
    std::vector<tk::PieceVariable> vars;
    for (int i = 1; i <= n; ++i)
        if (i % 3) vars.push_back({"v" + std::to_string(i), 0});
    if (!scale::open_piece(vars)) return -1;
    const uint32_t scope = scale::file_scope();
    std::vector<int> made(static_cast<size_t>(n) + 1, 0);
    bool ok = true;
    for (int i = 3; i <= n && ok; i += 3) ok = (made[static_cast<size_t>(i)] = exvar_new_variable(scope, ("R" + std::to_string(i)).c_str())) != 0;
    auto t = std::chrono::steady_clock::now();
    for (int i = 1; i <= n && ok; ++i) {
        const int id = i % 3 ? var_find_user(scope, ("V" + std::to_string(i)).c_str()) : made[static_cast<size_t>(i)];
        ScriptValue v;
        ok = id != 0 && mixed_value(i, &v) && exvar_set_value(scope, id, 0, &v) != 0;
        ev_value_free(&v);
    }
    double took = ok ? seconds_since(t) : -1;
    scale::close_piece();
    return took;
}

void BM_FirstAssignmentsOfMixedKinds(benchmark::State& state) {
    scale::world();
    Growth g;
    for (auto _ : state)
        if (!g.measure(100, time_mixed_first_assignments)) return state.SkipWithError("the assignments failed");
    g.report(state);
}

// ---- saving a record file with many changed records ---------------------------------------------

constexpr int kSaveSlot = RM_SLOT_USER_RECORDS;

void put_record(uint32_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(64);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(seed * 31 + k);
    MemHandle h = mem_alloc(static_cast<int32_t>(bytes.size()), MEM_MOVEABLE);
    std::memcpy(mem_lock(h), bytes.data(), bytes.size());
    mem_unlock(h);
    rm_store_object(rm_make_id(kSaveSlot, n), 5, h, static_cast<int32_t>(bytes.size()));
    rm_unlock_object(rm_make_id(kSaveSlot, n), 0);
}

// A record file on disk of n records, saved; then every record changed and
// the file saved again, which is what is timed.  The flushes of that save
// go to *flushes.
double time_save(int n, int64_t* flushes) {
    static const std::string folder = [] {
        std::string t = "/tmp/l6scaleXXXXXX";
        return ::mkdtemp(t.data()) ? t : std::string();
    }();
    std::string path = folder + "/SAVE.REC";
    ::unlink(path.c_str());
    ::unlink((path + ".jnl").c_str());
    FileSpec* spec = nullptr;
    if (folder.empty() || fsp_new_from_path(path.c_str(), &spec)) return -1;
    int rc = rm_open_store(spec, kSaveSlot, RM_OPEN_WRITABLE, ver_store_header, ver_code("WSTU"), 1);
    fsp_release(spec);
    if (rc) return -1;
    for (int i = 0; i < n; ++i) put_record(static_cast<uint32_t>(i + 2), static_cast<uint32_t>(i));
    double took = -1;
    if (rm_save_store(kSaveSlot, 0) == 0) {
        for (int i = 0; i < n; ++i) put_record(static_cast<uint32_t>(i + 2), static_cast<uint32_t>(i + 1));
        const int64_t before = rm_test_flush_count();
        auto t = std::chrono::steady_clock::now();
        if (rm_save_store(kSaveSlot, 0) == 0) took = seconds_since(t);
        *flushes = rm_test_flush_count() - before;
    }
    rm_close_store(kSaveSlot);
    ::unlink(path.c_str());
    return took;
}

void BM_SaveManyRecords(benchmark::State& state) {
    scale::world();
    Growth g;
    int64_t flushes[3] = {0, 0, 0};
    for (auto _ : state) {
        int k = 0;
        auto save = [&](int n) { return time_save(n, &flushes[k++]); };
        if (!g.measure(100, save)) return state.SkipWithError("the record file did not save");
    }
    g.report(state);
    state.counters["flushes_1x"] = static_cast<double>(flushes[0]);
    state.counters["flushes_10x"] = static_cast<double>(flushes[1]);
    state.counters["flushes_100x"] = static_cast<double>(flushes[2]);
}

// ---- display lists of many objects ---------------------------------------------------------------

// n records of a Display icon's size added to a display list, each put
// at the end (as a screen of n icons builds its list), then the list freed.
double time_display_list(int n) {
    std::vector<uint8_t> record(120 + 1, 0x5A);
    DisplayList list;
    dml_clear_header(&list);
    auto t = std::chrono::steady_clock::now();
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        mem_put_u16(record.data(), 120);
        ok = dml_append_copy(&list, record.data()) != 0;
    }
    double took = ok ? seconds_since(t) : -1;
    dml_free(&list);
    return took;
}

void BM_DisplayListOfManyObjects(benchmark::State& state) {
    scale::world();
    Growth g;
    for (auto _ : state)
        if (!g.measure(100, time_display_list)) return state.SkipWithError("the list did not grow");
    g.report(state);
}

// ---- showing many Display icons -----------------------------------------------------------------

constexpr int kScreenW = 640, kScreenH = 480, kFirstIcon = 20, kFirstGraphic = 5000;

// Display i's graphic: an 8 x 8 square in a cell of its own of a 10-pixel
// grid, so that a screen of more icons is not a screen of more overlap.
std::vector<uint8_t> small_graphic(int i) {
    const auto x = static_cast<int16_t>(i % 64 * 10), y = static_cast<int16_t>(i / 64 % 48 * 10);
    const tk::PigRect r{x, y, static_cast<int16_t>(x + 8), static_cast<int16_t>(y + 8)};
    return tk::PigBuilder(r).fill_on().fill_color(static_cast<uint32_t>(i * 0x10305) & 0xFFFFFF).line_off().rect(r).bytes();
}

int start_objects() { return exobj_register(); }

void close_displays() {
    ex_close_state();
    exdisp_unregister();
    pig_utl_exit();
    exwind_unregister();
    exobj_unregister();
    tk::tk_world_down();
    scr_shutdown();
    cache_free();
    dobj_free_background_brush();
    color_shutdown();
    pf::win_reset();
    pf::gdi_reset();
}

// A piece of n Display icons opened as the running file on a headless
// screen; the time is that of showing each of them in turn.  Layered, each
// icon has a layer of its own: the first the highest, the others rising
// from 1 beneath it, so that every later show goes in just below the top.
double time_show_displays(int n, bool layered) {
    scale::world_down();
    pf::win_reset();
    pf::backend_install(pf::backend_create_headless(800, 600));
    pf::gdi_reset();
    tk::tk_world_up({exbr_register, exseq_register, start_objects, exwind_register}, 256 << 20);
    double took = -1;
    if (color_init() == 1 && cache_init(100)) {
        pf::HWND w = benchwin::popup("ScaleDisplays", kScreenW, kScreenH);
        scr_set_window(w);
        dobj_kinds_init();
        pig_utl_init(nullptr);
        exdisp_register();
        tk::PieceOptions o;
        o.title = "Displays";
        tk::IconTree t = tk::tk_flow_piece_tree(o, {{{"n", 0}}, {}});
        for (int i = 0; i < n; ++i) {
            tk::StoreObject g;
            g.number = static_cast<uint16_t>(kFirstGraphic + i);
            g.data = small_graphic(i);
            t.extra.push_back(std::move(g));
            const int layer = !layered ? 0 : i == 0 ? n + 1 : i;
            tk::tk_add_display(t, static_cast<uint16_t>(kFirstIcon + i), 1, static_cast<uint16_t>(kFirstGraphic + i), "",
                               std::to_string(layer));
        }
        if (w && !tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(t, false))) && !ex_new_state(nullptr)) {
            // The window as a shown one is after its first paint: nothing
            // of it left to repaint but what the shows change.
            scr_update_now();
            pf::ValidateRect(w, nullptr);
            int shown = 0;
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < n; ++i)
                if (exdisp_show_icon((1u << 16) | static_cast<uint32_t>(kFirstIcon + i), 6)) ++shown;
            if (shown == n) took = seconds_since(start);
        }
    }
    close_displays();
    return took;
}

void BM_ShowManyDisplays(benchmark::State& state) {
    Growth g;
    for (auto _ : state)
        if (!g.measure(30, [](int n) { return time_show_displays(n, false); }))
            return state.SkipWithError("the displays were not shown");
    g.report(state);
}

void BM_ShowManyLayeredDisplays(benchmark::State& state) {
    Growth g;
    for (auto _ : state)
        if (!g.measure(30, [](int n) { return time_show_displays(n, true); }))
            return state.SkipWithError("the displays were not shown");
    g.report(state);
}

}  // namespace

BENCHMARK(BM_ShowManyDisplays)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ShowManyLayeredDisplays)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DisplayListOfManyObjects)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveManyRecords)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_JoinPastTheCap)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstAssignments)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstAssignmentsOfMixedKinds)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
