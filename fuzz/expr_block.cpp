// Bytes as a stored compiled block: the first byte says whether the block
// is in the other byte order.  The block is converted (and converting back
// must give the bytes again), validated, shown as text and run against a
// small set of variables three ways, which must agree: on the
// interpreter's reference path (every instruction on the general code),
// and decoded with its fused instruction runs off and on.  The variables
// offer the interpreter their places, as the real store does.  System
// functions are not installed, so a call does nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "script/evblk.h"
#include "script/evdec.h"
#include "script/evname.h"
#include "script/evrun.h"
#include "script/evshow.h"
#include "script/exvar.h"
#include "script/list.h"
#include "shell/mem.h"
#include "shell/symd.h"

namespace {

std::map<uint16_t, ScriptValue> g_values;
uint32_t g_stamp = 1;   // changes when a variable comes or goes (places go stale)

int get_value(NodeId, NodeId, uint16_t id, ScriptValue* out) {
    auto it = g_values.find(id);
    if (it == g_values.end()) ev_value_clear(out);
    else *out = it->second;
    return 0;
}

int set_value(NodeId, NodeId, uint16_t id, const ScriptValue* value) {
    if (id > 16) return EV_ERR_BAD;   // a handful of variables; the others are not taken
    ScriptValue copy;
    if (ev_value_copy(&copy, value)) return 8;
    auto it = g_values.find(id);
    if (it != g_values.end()) ev_value_free(&it->second);
    else ++g_stamp;
    g_values[id] = copy;
    return 0;
}

// The value itself, as set_value would store a copy of it.
int take_value(NodeId, NodeId, uint16_t id, ScriptValue* value) {
    if (id > 16) return EV_ERR_BAD;
    auto it = g_values.find(id);
    if (it != g_values.end()) ev_value_free(&it->second);
    else ++g_stamp;
    g_values[id] = *value;
    return 0;
}

// Places of the variables that exist.
int place_of(NodeId, uint16_t id, EvPlace* out) {
    auto it = g_values.find(id);
    if (it == g_values.end()) return 0;
    *out = EvPlace{&it->second, 0, id, &g_stamp, g_stamp};
    return 1;
}
void place_written(const EvPlace*) {}

const EvVariableStore kStore = {nullptr,  nullptr,       nullptr, get_value, set_value,
                                 nullptr,  place_of,      place_written, take_value};

// Blocks may loop for ever, as author code may.  The run checks the
// presentation window after every call out and on every jump backwards:
// this probe "replaces" the window after a bounded number of checks, which
// abandons the run.
constexpr uint32_t kChecks = 20000;
uint32_t g_steps = 0;
uint32_t window_probe() { return ++g_steps / kChecks; }

// A value as text, for comparing two runs (lists by their text).
std::string describe(const ScriptValue* v) {
    std::string s = std::to_string(ev_type(v)) + ":";
    if (ev_type(v) == EV_STRING) {
        s += exvar_lock_text(v);
        exvar_unlock_text(v);
    } else if (ev_is_list_type(v)) {
        if (MemHandle h = list_value_to_text(v, 1, 0, 0, 0)) {
            s += static_cast<const char*>(mem_lock(h));
            mem_unlock(h);
            mem_free(h);
        }
    } else {
        char b[32];
        std::snprintf(b, sizeof b, "%08x%08x", ev_get_word(v), mem_get_u32(v->bytes + 6));
        s += b;
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        symd_create_global();
        list_store_init();
        ev_set_variable_store(&kStore);
        ev_set_window_probe(window_probe);
        std::atexit([] {
            list_store_free();
            symd_free_global();
        });
        return true;
    }();
    (void)ready;
    if (size < 1 || size > 0xFFFF) return 0;
    std::vector<uint8_t> block(data + 1, data + size);
    block.resize(block.size() + 1);   // never an empty vector
    uint32_t n = static_cast<uint32_t>(size - 1);
    if (data[0] & 1) {
        std::vector<uint8_t> before = block;
        if (ev_swap_block(block.data(), n, 1) != 0) {
            if (block != before) __builtin_trap();
            return 0;
        }
        std::vector<uint8_t> back = block;
        if (ev_swap_block(back.data(), n, 0) != 0 || back != before) __builtin_trap();
    }
    if (MemHandle text = ev_block_to_text(0x10001, block.data(), n)) mem_free(text);
    // Run on the reference path, then with fused instruction runs off and
    // on: runs that were not cut short must give the same outcome.
    std::string outcome[3];
    bool whole[3];
    for (int way = 0; way < 3; ++way) {
        evd_set_reference(way == 0);
        evd_set_fusing(way == 2);
        ScriptValue result;
        g_steps = 0;
        int e = ev_run_block(0x10001, block.data(), n, &result, data[0] & 2);
        whole[way] = g_steps < kChecks;
        outcome[way] = std::to_string(e) + " " + describe(&result);
        ev_value_free(&result);
        if (ev_stack_depth() != 0) __builtin_trap();
        for (auto& [id, v] : g_values) {
            outcome[way] += "; " + std::to_string(id) + " " + describe(&v);
            ev_value_free(&v);
        }
        g_values.clear();
        ++g_stamp;
    }
    for (int way = 1; way < 3; ++way) {
        if (whole[0] && whole[way] && outcome[0] != outcome[way]) {
            std::fprintf(stderr, "reference: %s\n%s: %s\n", outcome[0].c_str(), way == 1 ? "alone" : "fused",
                         outcome[way].c_str());
            __builtin_trap();
        }
    }
    return 0;
}
