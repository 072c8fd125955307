// The kernel-state fuzz target's input and its piece.  An input holds the
// kernel's 92-byte state block, the queue's 22-byte block, a flag byte and
// three records (call frames, icon log, queued operations), each given
// its record number unless the flag byte keeps the fuzzed one:
//
//   92 kernel | 22 queue | u8 keep | u16 frames length | u16 log length |
//   frames | log | operations (the rest)
#pragma once
#include <cstdint>
#include <vector>

#include "flow/exk.h"
#include "flow/exq.h"
#include "script/evsf.h"
#include "script/exstate.h"
#include "script/sysvar.h"
#include "store/exrec.h"
#include "store/nd.h"
#include "store/open.h"
#include "testkit/calc.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"

namespace kernfuzz {

struct Input {
    uint8_t kernel[EXK_STATE_SIZE] = {};
    uint8_t queue[EXQ_STATE_SIZE] = {};
    uint8_t keep = 0;   // bit 0 frames, bit 1 log, bit 2 operations: keep the fuzzed record number
    std::vector<uint8_t> frames, log, ops;
};

inline Input decode(const uint8_t* data, size_t size) {
    Input in;
    size_t at = 0;
    auto take = [&](uint8_t* out, size_t n) {
        for (size_t k = 0; k < n; ++k) out[k] = at < size ? data[at++] : 0;
    };
    take(in.kernel, sizeof in.kernel);
    take(in.queue, sizeof in.queue);
    take(&in.keep, 1);
    uint8_t len[4];
    take(len, 4);
    size_t a = static_cast<size_t>(len[0] | (len[1] << 8)), b = static_cast<size_t>(len[2] | (len[3] << 8));
    auto part = [&](size_t n) {
        size_t end = at + n < size ? at + n : size;
        std::vector<uint8_t> v(data + (at < size ? at : size), data + end);
        at = end;
        return v;
    };
    in.frames = part(a);
    in.log = part(b);
    in.ops = part(size > at ? size - at : 0);
    return in;
}

inline std::vector<uint8_t> encode(const Input& in) {
    std::vector<uint8_t> out(in.kernel, in.kernel + sizeof in.kernel);
    out.insert(out.end(), in.queue, in.queue + sizeof in.queue);
    out.push_back(in.keep);
    for (size_t n : {in.frames.size(), in.log.size()}) {
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
    }
    out.insert(out.end(), in.frames.begin(), in.frames.end());
    out.insert(out.end(), in.log.begin(), in.log.end());
    out.insert(out.end(), in.ops.begin(), in.ops.end());
    return out;
}

constexpr uint8_t kInteraction = 4, kFramework = 12, kDecision = 5;

// Executors that end their part quickly: an Interaction enters its first
// child and stops after it; a Framework runs its entry pane, then its
// first page, stops after a page, and lets a finished pane run the queue.
inline int interaction(KernelMessage* m) {
    auto icon = static_cast<NodeId>(m->icon);
    if (m->code == EXK_NEXT && exk_get_current_icon() == icon) {
        if (NodeId child = nd_get_first_child(icon)) exk_enter_child(icon, child, EXK_GOTO_CALL);
    }
    return m->code == EXK_BRANCH_DONE ? 3 : 0;
}
inline int framework(KernelMessage* m) {
    auto icon = static_cast<NodeId>(m->icon);
    if (m->code == EXK_START && !exk_enter_entry_pane(icon)) {
        if (NodeId page = nd_get_first_child(icon)) exk_enter_child(icon, page, EXK_GOTO_CALL);
    }
    if (m->code == EXK_BRANCH_DONE) return 3;
    if (m->code == EXK_PANE_DONE) return 2;
    return 0;
}

// Root Map 1: Calculations 7 and 8, Map 9 with Calculation 10, Interaction
// 11 with response 12, Framework 13 (entry pane 14, pages 15 and 16, exit
// pane 17), Decision 18, Calculation 19.
inline bool open_world() {
    tk::tk_world_up({}, 256 << 20);
    // The name indexes are built now, not inside a fuzzed run.
    evsf_find("Abs");
    sysvar_find("Pi");
    exk_set_executor(kInteraction, interaction);
    exk_set_executor(kFramework, framework);
    std::vector<tk::PieceVariable> vars{{"n", 0}};
    std::vector<uint8_t> code = tk::tk_compile("n := n + 1", vars);
    tk::IconTree t;
    tk::tk_add_map(t, 1, 0).type_part = {0x08};
    tk::tk_add_variables(t, vars);
    tk::tk_add_calc(t, 7, 1, "A", code);
    tk::tk_add_calc(t, 8, 1, "B", code);
    tk::tk_add_map(t, 9, 1, "M");
    tk::tk_add_calc(t, 10, 9, "C", code);
    t.add(11, kInteraction, 1, 2, "Ask");
    tk::tk_add_calc(t, 12, 11, "R", code).response = 1;
    t.add(13, kFramework, 1, 2, "Book");
    tk::tk_add_calc(t, 14, 13, "In", code, 3);
    tk::tk_add_calc(t, 15, 13, "P1", code);
    tk::tk_add_calc(t, 16, 13, "P2", code);
    tk::tk_add_calc(t, 17, 13, "Out", code, 4);
    t.add(18, kDecision, 1, 2, "D");
    tk::tk_add_calc(t, 19, 1, "E", code);
    if (tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(t, false)))) return false;
    return ex_new_state(nullptr) == 0;
}

// Everything open_world made, so that the leak check at exit sees none of it.
inline void close_world() { tk::tk_world_down(); }

inline int send(ModuleStateHandler handler, int operation, uint8_t* state = nullptr, int16_t size = 0) {
    ModuleStateMessage m;
    m.operation = operation;
    m.state = state;
    m.state_size = size;
    return handler(&m);
}

}  // namespace kernfuzz
