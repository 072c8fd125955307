// Bytes as a stored compiled block: the first byte says whether the block
// is in the other byte order.  The block is converted (and converting back
// must give the bytes again), validated, shown as text and run against a
// small set of variables.  System functions are not installed, so a call
// does nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "script/evblk.h"
#include "script/evname.h"
#include "script/evrun.h"
#include "script/evshow.h"
#include "script/list.h"
#include "shell/mem.h"
#include "shell/symd.h"

namespace {

std::map<uint16_t, ScriptValue> g_values;

int get_value(NodeId, NodeId, uint16_t id, ScriptValue* out) {
    auto it = g_values.find(id);
    if (it == g_values.end()) ev_value_clear(out);
    else *out = it->second;
    return 0;
}

int set_value(NodeId, NodeId, uint16_t id, const ScriptValue* value) {
    if (id > 16) return 0;   // a handful of variables
    ScriptValue copy;
    if (ev_value_copy(&copy, value)) return 8;
    auto it = g_values.find(id);
    if (it != g_values.end()) ev_value_free(&it->second);
    g_values[id] = copy;
    return 0;
}

const EvVariableStore kStore = {nullptr, nullptr, nullptr, get_value, set_value};

// Blocks may loop for ever, as author code may.  The run checks the
// presentation window before every instruction: this probe "replaces" the
// window after a bounded number of instructions, which abandons the run.
uint32_t g_steps = 0;
uint32_t window_probe() { return ++g_steps / 20000; }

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
    ScriptValue result;
    g_steps = 0;
    ev_run_block(0x10001, block.data(), n, &result, data[0] & 2);
    ev_value_free(&result);
    if (ev_stack_depth() != 0) __builtin_trap();
    for (auto& [id, v] : g_values) ev_value_free(&v);
    g_values.clear();
    return 0;
}
