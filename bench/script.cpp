// The interpreter against Lua 5.4 on the same loops, both compiled once and
// run in this process.  Each benchmark runs both languages in every
// iteration and reports the ratio time(ours) / time(Lua); the goal is 1.0
// or less.  Each row runs 5 repetitions (or as many as the command line
// asks), and the end prints each row's median ratio against the goal, the
// median being what a busy machine disturbs least.
//
// BM_<loop> keeps the variables in a small table behind the interpreter's
// store interface, as Lua's globals live in its table: that measures the
// interpreter and the list store.  BM_Piece<loop> runs the same loops on
// the real variable store of an opened test piece (declared user
// variables, a memory-only user record file), as the player runs them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/luacmp.h"
#include "bench/rowgoal.h"
#include "hostlink/inet.h"
#include "script/evname.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/exarray.h"
#include "script/exstate.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/sysvar.h"
#include "script/uvar.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/symd.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/fspec.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/icontree.h"

namespace {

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
        return true;
    }();
    (void)done;
    ev_set_variable_store(&luacmp::kStore);
}

// ---- the piece's variable store -------------------------------------------

// A tagged-record list {u16 tag, u16 length, data padded to even}, zero tag last.
using TagItems = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;

std::vector<uint8_t> taglist(const TagItems& items) {
    std::vector<uint8_t> out;
    auto u16 = [&out](size_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (const auto& [tag, data] : items) {
        u16(tag);
        u16(data.size());
        out.insert(out.end(), data.begin(), data.end());
        if (data.size() % 2) out.push_back(0);
    }
    u16(0);
    u16(0);
    return out;
}

// Opens a piece (root Map 1) declaring the loops' variables as the running
// file, with the variable store installed and a fresh run state; false
// when any step fails.
bool open_piece() {
    if (fsp_registry_create() != 1 || fs_init() != 1) return false;
    inet_test_set_trust_mode(0);
    mem_budget = 64 << 20;
    if (rm_startup() != 0 || nd_world_create() != 0) return false;
    if (exvar_register() != 0) return false;
    tk::IconTree tree;
    tree.add(1, 6);   // a Map
    // Each variable has a name and an initial value (0): a declared variable.
    tree.header_words = {{VAR_HEADER_NAMES, 20}, {VAR_HEADER_INITIALS, 21}};
    TagItems names, initials;
    ScriptValue zero;
    ev_value_set_int(0, &zero);
    for (uint16_t k = 0; k < 4; ++k) {
        names.emplace_back(static_cast<uint16_t>(k + 1), std::vector<uint8_t>(luacmp::kNames[k], luacmp::kNames[k] + std::strlen(luacmp::kNames[k]) + 1));
        initials.emplace_back(static_cast<uint16_t>(k + 1), std::vector<uint8_t>(zero.bytes, zero.bytes + 16));
    }
    tree.extra.push_back({20, 0xFFFF, taglist(names)});
    tree.extra.push_back({21, 0xFFFF, taglist(initials)});
    std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(tree, false));
    FileSpec* spec = fsp_new_memory();
    MemHandle contents = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    fsp_memory_set(spec, contents, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
    mem_free(contents);
    int rc = rm_open_store(spec, OPEN_PIECE_SLOT, 0, ver_store_header, ver_code("PCRS"), 0);
    fsp_release(spec);
    if (rc || nd_open_file(OPEN_PIECE_SLOT, 0)) return false;
    open_running_file()->slot = OPEN_PIECE_SLOT;
    open_running_file()->run_flag = 1;
    return var_load_name_index(OPEN_PIECE_SLOT) == 0 && ex_new_state(nullptr) == 0;
}

// Installs the piece's store (the piece opens once per process); false
// when the piece could not be opened.
bool setup_piece() {
    setup();
    static bool opened = open_piece();
    if (opened) exvar_register();
    return opened;
}

void compare(benchmark::State& state, const Loop& loop, bool piece = false) {
    if (!piece) {
        setup();
    } else if (!setup_piece()) {
        state.SkipWithError("the piece does not open");
        return;
    }
    MemHandle block = 0;
    int32_t size = 0;
    int pos, len;
    if (evp_compile(0x10001, loop.ours, &block, &size, 1, '.', ',', &pos, &len)) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    const uint8_t* code = static_cast<const uint8_t*>(mem_lock(block));
    luacmp::time_both(state, code, size, loop.lua);
    mem_unlock(block);
    mem_free(block);
    luacmp::free_values();
    exarray_free();
}

void BM_IntegerArithmetic(benchmark::State& s) { compare(s, kArithmetic); }
void BM_StringBuilding(benchmark::State& s) { compare(s, kStrings); }
void BM_ListBuilding(benchmark::State& s) { compare(s, kLists); }
void BM_ArraySetGet(benchmark::State& s) { compare(s, kArrays); }
void BM_PieceIntegerArithmetic(benchmark::State& s) { compare(s, kArithmetic, true); }
void BM_PieceStringBuilding(benchmark::State& s) { compare(s, kStrings, true); }
void BM_PieceListBuilding(benchmark::State& s) { compare(s, kLists, true); }
void BM_PieceArraySetGet(benchmark::State& s) { compare(s, kArrays, true); }

}  // namespace

BENCHMARK(BM_IntegerArithmetic);
BENCHMARK(BM_StringBuilding);
BENCHMARK(BM_ListBuilding);
BENCHMARK(BM_ArraySetGet);
BENCHMARK(BM_PieceIntegerArithmetic);
BENCHMARK(BM_PieceStringBuilding);
BENCHMARK(BM_PieceListBuilding);
BENCHMARK(BM_PieceArraySetGet);

int main(int argc, char** argv) {
    rowgoal::run(argc, argv, 1.0);
    return 0;
}
