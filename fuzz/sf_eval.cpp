// Bytes choose calls of the eval, script-call and list functions through
// the function table: texts for Eval, EvalAssign, CallScriptString and
// List (some of which call themselves), lists made by earlier calls, and
// integers at the edges.  After each input the value stack is empty, both
// script-call counters are back at 10, no nested run is left open, and
// once every value is released no list is left in the store.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/evdec.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/exstate.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/sfeval.h"
#include "script/sflist.h"
#include "script/sfstr.h"
#include "script/svid.h"
#include "store/nd.h"
#include "store/open.h"
#include "testkit/calc.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"

namespace {

const int kIds[] = {31054, 31068, 31243, 31357, 31361, 31362, 31046, 31209, 31210, 31211, 31212, 31213, 31214,
                    31215, 31216, 31217, 31218, 31219, 31220, 31221, 31222, 31223, 31224, 31225, 31226, 31227,
                    31228, 31229, 31230, 31231, 31232, 31233, 31234, 31235, 31236, 31237, 31238, 31239};
const int32_t kInts[] = {0, -1, INT_MIN, INT_MAX, 32767, 32768, 1, 2, 3, 0x10008};
const char* const kTexts[] = {
    "1 + 2", "[1, [2, 3], [#a: 4]]", "x := [x]", "Eval(x)", "List(\"[1, \" ^ x ^ \"]\")", "x := \"Eval(x)\"",
    "Result := Args", "CallScriptString(\"Result := CopyList(Args)\", [1, [2]])", "Array(0, 30, 30)",
    "[#b: 1, #a: 2]", "1,5 + 1", "(1", "Rect(Point(1, 2), Point(0, 0))", "CallScriptString(x)",
    "SortByValue(x, x, 0)", "Result := CallScriptIcon(65544, Args)", "EvalAssign(\"x := 1\")",
};
constexpr int kVariables = 3;   // x, Args, Result
constexpr size_t kMaxPool = 16;

struct Input {
    const uint8_t* p;
    const uint8_t* end;
    uint8_t byte() { return p < end ? *p++ : 0; }
};

// A script-function icon (8) that calls itself through its argument.
void open_piece() {
    std::vector<tk::PieceVariable> vars = {{"x", 0}, {"Args", 0}, {"Result", 0}};
    tk::IconTree tree;
    tk::tk_add_map(tree, 1, 0);
    tk::tk_add_variables(tree, vars);
    tk::tk_add_map(tree, 7, 1, "Caller");
    tk::TreeIcon& icon = tk::tk_add_calc(tree, 8, 1, "Script", tk::tk_compile("Result := Eval(Args)", vars));
    icon.type_part = {0, 0, 0x80, 0, 0, 0, 0, 0};
    if (tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false))) || ex_new_state(nullptr))
        std::abort();
}

void world_up() {
    tk::tk_world_up({}, 256 << 20);
    sfstr_install();
    sfmath_install();
    sflist_install();
    sfeval_install();
    // A lower cap keeps every input fast; the cap's edge is what is tried.
    sflist_set_value_cap(1 << 14);
    open_piece();
}

void read_arg(Input& in, const std::vector<ScriptValue>& pool, ScriptValue* v) {
    uint8_t b = in.byte();
    ev_value_clear(v);
    switch (b % 4) {
        case 0: ev_value_set_int(kInts[(b >> 2) % std::size(kInts)], v); break;
        case 1: ev_value_set_text(v, kTexts[(b >> 2) % std::size(kTexts)]); break;
        case 2: {
            std::string s;
            for (size_t n = in.byte() % 24; n > 0 && in.p < in.end; --n) s += static_cast<char>(in.byte() | 0x20);
            ev_value_set_text(v, s.c_str());
            break;
        }
        default:
            if (!pool.empty()) ev_value_copy(v, &pool[(b >> 2) % pool.size()]);
            else ev_value_set_real(-2.75, v);
            break;
    }
}

void check_clean() {
    NodeId caller = nd_make_id(OPEN_PIECE_SLOT, 7);
    for (int id = 1; id <= kVariables; ++id) exvar_set_int(caller, id, 0, 0);
    exvar_set_int(caller, SVID_EvalStatus, 0, 0);
    exvar_set_text(caller, SVID_EvalMessage, 0, "");
    if (ev_stack_depth() != 0 || sfeval_depth() != 0 || sfeval_icon_calls() != 10 || sfeval_text_calls() != 10 ||
        list_store_live_count() != 0)
        std::abort();
}

}  // namespace

// The world is made once, before the first input, and taken down at exit,
// so that the leak check sees only what an input leaves behind.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world_up();
    std::atexit([] {
        tk::tk_close_running();
        tk::tk_world_down();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, data + size};
    std::vector<ScriptValue> pool;
    NodeId caller = nd_make_id(OPEN_PIECE_SLOT, 7);
    for (int calls = 0; in.p < in.end && calls < 8; ++calls) {
        int id = kIds[in.byte() % std::size(kIds)];
        int argc = in.byte() % 5;
        ScriptValue argv[4];
        for (int i = 0; i < argc; ++i) read_arg(in, pool, &argv[i]);
        ScriptValue result;
        ev_value_clear(&result);
        evsf_call(caller, id, argc, argv, &result);
        for (int i = 0; i < argc; ++i) ev_value_free(&argv[i]);
        if (pool.size() < kMaxPool && ev_is_list_type(&result))
            pool.push_back(result);
        else
            ev_value_free(&result);
        if (ev_stack_depth() != 0) std::abort();
    }
    for (ScriptValue& v : pool) ev_value_free(&v);
    check_clean();
    // Each input ends in the state it began in (variables, status, no
    // cached programs compiled from its texts): an input that ends with
    // more blocks than it began with makes the fuzzer stop the world to
    // look for a leak, which costs more than the input itself.
    evd_flush();
    return 0;
}
