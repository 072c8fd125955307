// The world of the flow-state target and its seed writer: the store and
// node layers, the task list on a fake clock, a headless window system
// (compaction may show its alert), and the testkit piece the input's
// trigger attribute goes into, opened with an in-memory user record file.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "script/exstate.h"
#include "script/extrig.h"
#include "flow_state.h"
#include "hostlink/inet.h"
#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "script/evblk.h"
#include "script/list.h"
#include "shell/dlg.h"
#include "shell/mem.h"
#include "shell/task.h"
#include "shell/wnd.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/icontree.h"
#include "testkit/runworld.h"

namespace flowfuzz {

constexpr int kProp = 1500;
constexpr int kStateBuffer = 400;

inline void world_free() {
    wnd_registry_free();
    pf::win_reset();
    task_free_all();
    list_store_free();
    nd_world_free();
    rm_close_all();
    fs_free();
    fsp_registry_free();
}

inline void world_init() {
    // Windows of this process claim a slot in a runtime folder of its own.
    static char folder[] = "/tmp/l6-flow-fuzz-XXXXXX";
    if (mkdtemp(folder)) setenv("L6_RUNTIME_DIR", folder, 1);
    pf::clock_use_fake(1000);
    pf::backend_install(pf::backend_create_headless(320, 240));
    wnd_registry_init();
    dlg_register_classes();
    fsp_registry_create();
    fs_init();
    inet_test_set_trust_mode(0);
    rm_startup();
    mem_budget = 256 << 20;
    nd_world_create();
    list_store_init();
    task_init();
    ev_swap_install();
}

// Map 1: Display 7 and Interaction 8 (each with a live property 1500 and
// 1501 whose trigger attribute is the input's), Calculation 9 under 8 (a
// perpetual response, which a restored perpetual list may keep), Movie 10.
inline tk::IconTree piece(const Input& in) {
    tk::IconTree t;
    t.add(1, ICON_MAP).type_part = {0x08};
    std::vector<uint8_t> attr = in.parts[TRIG_ATTR];
    for (uint16_t number : {7, 8}) {
        auto& icon = t.add(number, number == 7 ? ICON_DISPLAY : ICON_INTERACTION, 1, 2, "Live");
        icon.attrs.push_back({kProp, [number](TkBytes& d) {
                                  d.u16(20).u16(3).u16(0).u32(number * 1000u).zeros(2).u16(OP_LONG).u16(6).u32(0);
                              }});
        icon.attrs.push_back({kProp + 1, [](TkBytes& d) {
                                  d.u16(24).u16(4).u16(0).real(0.5).zeros(2).u16(OP_REAL).u16(6).u32(0);
                              }});
        for (int p : {kProp, kProp + 1})
            icon.attrs.push_back({static_cast<uint16_t>(p + EXTRIG_ATTR_OFFSET),
                                  [attr](TkBytes& d) { d.raw(attr.data(), attr.size()); }});
    }
    auto& right = t.add(9, ICON_CALC, 8, 2, "Right");
    right.response = 1;
    right.response_part = {0x02};
    t.add(10, ICON_MOVIE, 1, 2, "Film");
    return t;
}

// Opens the piece (in the input's byte order) and the user record file.
inline bool open_piece(const Input& in) {
    tk::IconTree tree = piece(in);
    bool other = in.flags & FLAG_OTHER_ORDER;
    std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(tree, other));
    if (tk::tk_open_store_bytes(bytes, 1) || nd_open_file(1, 0)) return false;
    open_running_file()->slot = 1;
    return exrec_open(nullptr, 0) == 0;
}

inline void close_piece() {
    exrec_close();
    nd_close_file_and_store(1);
    open_running_file()->slot = 0;
}

inline int send(ModuleStateHandler handler, int operation, uint8_t* state, int16_t size) {
    ModuleStateMessage m;
    m.operation = operation;
    m.state = state;
    m.state_size = size;
    m.fresh_start = 1;
    return handler(&m);
}

// The bytes of a user record (empty when it is missing).
inline std::vector<uint8_t> record_bytes(uint16_t number) {
    std::vector<uint8_t> out;
    if (!number) return out;
    MemHandle b = exrec_load_record(number);
    int32_t n = exrec_record_size(number);
    const auto* p = b && n > 0 ? static_cast<const uint8_t*>(mem_lock(b)) : nullptr;
    if (p) {
        out.assign(p, p + (n < mem_get_size(b) ? n : mem_get_size(b)));
        mem_unlock(b);
    }
    if (b) exrec_release_record(number);
    return out;
}

// A new user record holding `bytes`; 0 when none could be made.
inline uint16_t put_record(const std::vector<uint8_t>& bytes) {
    uint16_t number = exrec_new_record();
    if (!number) return 0;
    MemHandle block = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (block && exrec_store_record(number, block, static_cast<int32_t>(bytes.size()))) mem_free(block);
    exrec_release_record(number);
    return number;
}

}  // namespace flowfuzz
