// The run state of a testkit piece from the input: a trigger attribute on
// two icons of a piece written in either byte order (converted as the piece
// loads), and a saved trigger list in a user record file.  Restore it (or
// start fresh when it is refused), then register, fire, mark, run passes,
// remove and save as the input's operations say, and close the run.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "flow/exstate.h"
#include "flow/extask.h"
#include "flow/extrig.h"
#include "flow_state.h"
#include "media/link/inet.h"
#include "script/evblk.h"
#include "script/exvars.h"
#include "script/list.h"
#include "shell/task.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/icontree.h"

namespace {

using flowfuzz::Input;

constexpr int kProp = 1500;
constexpr int kStateBuffer = 400;

tk::IconTree piece(const Input& in) {
    tk::IconTree t;
    t.add(1, ICON_MAP).type_part = {0x08};
    std::vector<uint8_t> attr = in.parts[flowfuzz::TRIG_ATTR];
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
    t.add(9, ICON_CALC, 8, 2, "Right").response = 1;
    t.add(10, ICON_MOVIE, 1, 2, "Film");
    return t;
}

bool open_piece(const Input& in) {
    tk::IconTree tree = piece(in);
    bool other = in.flags & flowfuzz::FLAG_OTHER_ORDER;
    std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(tree, other));
    FileSpec* spec = fsp_new_memory();
    MemHandle contents = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    fsp_memory_set(spec, contents, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
    mem_free(contents);
    int rc = rm_open_store(spec, 1, 0, ver_store_header, ver_code("PCRS"), 0);
    fsp_release(spec);
    if (rc || nd_open_file(1, 0)) return false;
    open_running_file()->slot = 1;
    return true;
}

int send(ModuleStateHandler handler, int operation, uint8_t* state, int16_t size) {
    ModuleStateMessage m;
    m.operation = operation;
    m.state = state;
    m.state_size = size;
    m.fresh_start = 1;
    return handler(&m);
}

// Module 4 from the saved list, or fresh when the list is refused.
void start_triggers(const Input& in, uint8_t* state) {
    if (in.flags & flowfuzz::FLAG_RESTORE) {
        const auto& list = in.parts[flowfuzz::TRIG_LIST];
        uint16_t number = exrec_new_record();
        if (number && !list.empty()) {
            MemHandle block = mem_alloc_copy(list.data(), static_cast<int32_t>(list.size()));
            if (exrec_store_record(number, block, static_cast<int32_t>(list.size()))) mem_free(block);
            exrec_release_record(number);
        }
        const auto& saved = in.parts[flowfuzz::TRIG_STATE];
        if (!saved.empty()) std::memcpy(state, saved.data(), saved.size() < kStateBuffer ? saved.size() : kStateBuffer);
        if (number && saved.size() >= 6) mem_put_u16(state + 4, number);
        int16_t size = saved.empty() ? EXTRIG_STATE_SIZE : static_cast<int16_t>(saved.size() > 64 ? 64 : saved.size());
        if (send(extrig_module_state, EXOP_RESTORE, state, size) == 0) return;
    }
    send(extrig_module_state, EXOP_INIT, state, 0);
}

NodeId icon_of(uint32_t argument) {
    return argument & 0x80000000u ? argument : nd_make_id(1, static_cast<uint16_t>(argument & 15));
}

uint8_t g_flags = 0;
int g_budget = 0;
int32_t g_data = 0;

// A kind handler that changes the list under the walk that called it.
void handler(NodeId icon, int property, const ScriptValue*, int32_t data) {
    if (!(g_flags & flowfuzz::FLAG_HANDLER_ADDS) || g_budget <= 0) return;
    --g_budget;
    extrig_add(EXTRIG_KIND_MOVIE, nd_make_id(1, 8), kProp, 0, ++g_data);
    if (data & 1) extrig_remove_property(icon, property);
    extrig_fire(EXTRIG_EVENT_DISPLAY, 0);
    extrig_run_marked();
}

void run_op(const uint8_t* op, uint8_t* state) {
    int code = op[1];
    uint32_t argument = mem_get_u32(op + 2);
    NodeId icon = icon_of(argument);
    int property = kProp + static_cast<int>((argument >> 8) & 1);
    switch (op[0] % flowfuzz::OP_COUNT) {
    case flowfuzz::OP_FIRE: extrig_fire(code, argument); break;
    case flowfuzz::OP_MARK: extrig_mark_event(code, argument); break;
    case flowfuzz::OP_PASS: extrig_run_marked(); break;
    case flowfuzz::OP_TASK: extrig_task_evaluate(static_cast<int32_t>(icon), property); break;
    case flowfuzz::OP_ADD:
        extrig_add(code % 12, icon, property, static_cast<uint16_t>(argument >> 16), static_cast<int32_t>(argument >> 28));
        break;
    case flowfuzz::OP_REMOVE_PROPERTY: extrig_remove_property(icon, property); break;
    case flowfuzz::OP_REMOVE_KIND: extrig_remove_kind(icon, code % 12); break;
    case flowfuzz::OP_SET_FLAGS: extrig_set_flags(icon, property, static_cast<uint16_t>(argument >> 16)); break;
    case flowfuzz::OP_COMPACT: extrig_compact(); break;
    case flowfuzz::OP_SAVE: send(extrig_module_state, EXOP_SAVE, state, EXTRIG_STATE_SIZE); break;
    case flowfuzz::OP_SET_VALUE: {
        ScriptValue v;
        ev_value_set_text(&v, code & 1 ? "a text longer than seven" : "short");
        extrig_set_value(icon, property, &v);
        break;
    }
    case flowfuzz::OP_NOTE_VARIABLE: extrig_note_variable_changed(0, static_cast<uint16_t>(argument)); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit([] {
        task_free_all();
        list_store_free();
        nd_world_free();
        rm_close_all();
        fs_free();
        fsp_registry_free();
    });
    fsp_registry_create();
    fs_init();
    inet_test_set_trust_mode(0);
    rm_startup();
    mem_budget = 256 << 20;
    nd_world_create();
    list_store_init();
    task_init();
    ev_swap_install();
    extrig_register();
    extrig_set_change_recorder([](uint32_t, uint16_t id) { exvar_mark_changed(id); });
    for (int k = EXTRIG_KIND_RESPONSE; k < EXTRIG_KIND_COUNT; ++k) extrig_set_handler(k, handler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in = flowfuzz::decode(data, size);
    g_flags = in.flags;
    g_budget = 8;
    g_data = 0;
    if (open_piece(in) && exrec_open(nullptr, 0) == 0) {
        uint8_t flag_state[kStateBuffer] = {};
        uint8_t state[kStateBuffer] = {};
        send(exdata_state, EXOP_INIT, flag_state, 0);
        start_triggers(in, state);
        const auto& ops = in.parts[flowfuzz::TRIG_OPS];
        for (size_t at = 0; at + flowfuzz::OP_SIZE <= ops.size(); at += flowfuzz::OP_SIZE) run_op(ops.data() + at, state);
        send(extrig_module_state, EXOP_SAVE, state, EXTRIG_STATE_SIZE);
        send(extrig_module_state, in.flags & flowfuzz::FLAG_DELETE ? EXOP_DELETE : EXOP_CLOSE, state, 0);
        send(extask_state, EXOP_CLOSE, nullptr, 0);
        send(exdata_state, EXOP_CLOSE, flag_state, 0);
    }
    exvar_clear_changed();
    exrec_close();
    nd_close_file_and_store(1);
    open_running_file()->slot = 0;
    return 0;
}
