// The presentation-state fuzz target's input and its world.  An input holds
// the window state's 22-byte block, a flag byte and its four records (the
// presentation list, the attached data, the index of that data and the
// palette), each given its record number unless the flag byte keeps the
// fuzzed one:
//
//   22 state | u8 keep | u16 contents length | u16 attached length |
//   u16 index length | contents | attached | index | palette (the rest)
//
// The world is a testkit piece run headless with a presentation window,
// the registry, the window state and the Display icons' kinds: root Map 1
// with Displays 20-23 showing the demo's graphics (objects 500-503).
#pragma once
#include <cstdint>
#include <vector>

#include "flow/exdisp.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "flow/exwind.h"
#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "present/color.h"
#include "present/dobj.h"
#include "present/kinds.h"
#include "present/pigutl.h"
#include "present/scr.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "store/exrec.h"
#include "store/open.h"
#include "testkit/flowpiece.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"

namespace presfuzz {

enum { CONTENTS, ATTACHED, INDEX, PALETTE, RECORDS };

struct Input {
    uint8_t state[EXWIND_STATE_SIZE] = {};
    uint8_t keep = 0;   // bit n: keep the fuzzed number of record n
    std::vector<uint8_t> records[RECORDS];
};

inline Input decode(const uint8_t* data, size_t size) {
    Input in;
    size_t at = 0;
    auto take = [&](uint8_t* out, size_t n) {
        for (size_t k = 0; k < n; ++k) out[k] = at < size ? data[at++] : 0;
    };
    take(in.state, sizeof in.state);
    take(&in.keep, 1);
    uint8_t len[6];
    take(len, 6);
    for (int r = 0; r < RECORDS; ++r) {
        size_t n = r < PALETTE ? static_cast<size_t>(len[2 * r] | (len[2 * r + 1] << 8)) : size;
        size_t end = at + n < size ? at + n : size;
        in.records[r].assign(data + (at < size ? at : size), data + end);
        at = end;
    }
    return in;
}

inline std::vector<uint8_t> encode(const Input& in) {
    std::vector<uint8_t> out(in.state, in.state + sizeof in.state);
    out.push_back(in.keep);
    for (int r = 0; r < PALETTE; ++r) {
        out.push_back(static_cast<uint8_t>(in.records[r].size()));
        out.push_back(static_cast<uint8_t>(in.records[r].size() >> 8));
    }
    for (const auto& rec : in.records) out.insert(out.end(), rec.begin(), rec.end());
    return out;
}

constexpr uint16_t kFirstDisplay = 20, kDisplays = 4, kFirstGraphic = 500;

inline int send(int operation, uint8_t* state = nullptr, int16_t size = 0) {
    ModuleStateMessage m;
    m.operation = operation;
    m.state = state;
    m.state_size = size;
    return exwind_state(&m);
}

inline int start_registry() { return exobj_register(); }

inline bool open_world() {
    pf::win_reset();
    pf::backend_install(pf::backend_create_headless(160, 120));
    pf::gdi_reset();
    tk::tk_world_up({exbr_register, exseq_register, start_registry, exwind_register}, 256 << 20);
    if (color_init() != 1) return false;
    pf::WNDCLASS wc;
    wc.lpfnWndProc = pf::DefWindowProc;
    wc.lpszClassName = "PresentStateFuzz";
    pf::RegisterClass(&wc);
    pf::HWND w = pf::CreateWindowEx(0, "PresentStateFuzz", "p", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 160, 120, 0, 0,
                                    0, nullptr);
    if (!w) return false;
    scr_set_window(w);
    dobj_kinds_init();
    pig_utl_init(nullptr);
    exdisp_register();
    tk::PieceOptions o;
    o.title = "Present";
    tk::IconTree t = tk::tk_flow_piece_tree(o, {{{"n", 0}}, {}});
    tk::tk_add_demo_graphics(t, kFirstGraphic);
    for (uint16_t n = 0; n < kDisplays; ++n)
        tk::tk_add_display(t, static_cast<uint16_t>(kFirstDisplay + n), 1, static_cast<uint16_t>(kFirstGraphic + n));
    if (tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(t, false)))) return false;
    return ex_new_state(nullptr) == 0;
}

// Everything open_world made, so that the leak check at exit sees none of it.
inline void close_world() {
    send(EXOP_CLOSE);
    exdisp_unregister();
    pig_utl_exit();
    exwind_unregister();
    exobj_unregister();
    tk::tk_world_down();
    scr_shutdown();
    dobj_free_background_brush();
    color_shutdown();
    pf::win_reset();
    pf::gdi_reset();
}

// The whole presentation painted at once.
inline void paint() {
    exwind_redraw_all();
    scr_update_now();
}

}  // namespace presfuzz
