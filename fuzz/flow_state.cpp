// The run state of a testkit piece from the input: a trigger attribute on
// two icons of a piece written in either byte order (converted as the piece
// loads), and the saved state of the runtime tasks, the trigger list, the
// per-icon runtime records, the display sequence numbers and the
// navigation history in a user record file.  Each module restores from its
// parts (or starts fresh when they are refused); then the operations
// register, fire, mark and run trigger passes, add and poll tasks, read and
// write runtime records, take sequence numbers and compact them, add pages
// and go back, and save, and the run closes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "flow/exhist.h"
#include "flow/exseq.h"
#include "script/exbr.h"
#include "script/extask.h"
#include "flow_state_world.h"
#include "script/exvars.h"
#include "shell/keyset.h"

namespace {

using flowfuzz::Input;
using flowfuzz::kProp;
using flowfuzz::kStateBuffer;
using flowfuzz::send;

// Module 4 from the saved list, or fresh when the list is refused.
void start_triggers(const Input& in, uint8_t* state) {
    // Without the flag both trigger parts are ignored and control drops to the EXOP_INIT at the
    // end.
    if (in.flags & flowfuzz::FLAG_RESTORE) {
        const auto& list = in.parts[flowfuzz::TRIG_LIST];
        uint16_t number = exrec_new_record();
        if (number && !list.empty()) {
            MemHandle block = mem_alloc_copy(list.data(), static_cast<int32_t>(list.size()));
            // A nonzero result means the block was not taken over, so it is freed here; on success
            // it must not be freed.
            if (exrec_store_record(number, block, static_cast<int32_t>(list.size()))) mem_free(block);
            exrec_release_record(number);
        }
        const auto& saved = in.parts[flowfuzz::TRIG_STATE];
        // The caller hands in a zeroed buffer, so a short part leaves zeros behind its last byte,
        // and a long one is cut at the buffer's end.
        if (!saved.empty()) std::memcpy(state, saved.data(), saved.size() < kStateBuffer ? saved.size() : kStateBuffer);
        // The block names its record at bytes 4 and 5, so the part must hold at least 6 bytes; a
        // shorter one, or a record number of 0, leaves the block as copied.
        if (number && saved.size() >= 6) mem_put_u16(state + 4, number);
        // The handler is told the part's own length, cut to 64: a 10-byte part gives 10 and a
        // 200-byte part gives 64. An empty part offers the zeroed block at the regular size.
        int16_t size = saved.empty() ? EXTRIG_STATE_SIZE : static_cast<int16_t>(saved.size() > 64 ? 64 : saved.size());
        if (send(extrig_module_state, EXOP_RESTORE, state, size) == 0) return;
    }
    send(extrig_module_state, EXOP_INIT, state, 0);
}

// 0x00010108 gives icon 8 of the piece, since only the low 4 bits count; 0x80000008 is passed on
// unchanged, so ids outside the piece can be reached too.
NodeId icon_of(uint32_t argument) {
    return argument & 0x80000000u ? argument : nd_make_id(1, static_cast<uint16_t>(argument & 15));
}

// These globals carry the input's settings to the callbacks, whose signatures have no room for
// them. They are set again for each input, so that a result does not depend on the inputs before
// it.
uint8_t g_flags = 0;
// Changes the callbacks may still make during this input; handler and task_handler draw on the
// same count.
int g_budget = 0;
int32_t g_data = 0;

// A kind handler that changes the list under the walk that called it.
void handler(NodeId icon, int property, const ScriptValue*, int32_t data) {
    if (!(g_flags & flowfuzz::FLAG_HANDLER_ADDS) || g_budget <= 0) return;
    // The count drops before the calls below, because firing and running a pass can enter this
    // handler again; lowering it afterwards would not bound the nesting.
    --g_budget;
    // The data values run 1, 2, 3 and so on within an input, so triggers added here alternate
    // between odd and even.
    extrig_add(EXTRIG_KIND_MOVIE, nd_make_id(1, 8), kProp, 0, ++g_data);
    // Odd data also removes triggers on the property being handled, so the list can shrink as well
    // as grow while the outer walk is still under way.
    if (data & 1) extrig_remove_property(icon, property);
    extrig_fire(EXTRIG_EVENT_DISPLAY, 0);
    extrig_run_marked();
}

// Runs one 6-byte operation: the op byte, the code byte and a 32-bit argument whose bits are
// shared out by the case. The caller guarantees that all 6 bytes are there.
void run_op(const uint8_t* op, uint8_t* state) {
    int code = op[1];
    uint32_t argument = mem_get_u32(op + 2);
    NodeId icon = icon_of(argument);
    // Bit 8 of the argument picks one of two neighbouring properties: 0x008 means kProp on icon 8,
    // 0x108 means kProp + 1 on the same icon.
    int property = kProp + static_cast<int>((argument >> 8) & 1);
    // The remainder turns any op byte into a valid operation, so mutated input is not wasted on
    // unknown codes.
    switch (op[0] % flowfuzz::OP_COUNT) {
    case flowfuzz::OP_FIRE: extrig_fire(code, argument); break;
    case flowfuzz::OP_MARK: extrig_mark_event(code, argument); break;
    case flowfuzz::OP_PASS: extrig_run_marked(); break;
    case flowfuzz::OP_TASK: extrig_task_evaluate(static_cast<int32_t>(icon), property); break;
    case flowfuzz::OP_ADD:
        // The fields overlap: 0x30020107 gives icon 7, property kProp + 1, flags 0x3002 and data
        // 3, where the data is the top 4 bits of the flags.
        extrig_add(code % 12, icon, property, static_cast<uint16_t>(argument >> 16), static_cast<int32_t>(argument >> 28));
        break;
    case flowfuzz::OP_REMOVE_PROPERTY: extrig_remove_property(icon, property); break;
    case flowfuzz::OP_REMOVE_KIND: extrig_remove_kind(icon, code % 12); break;
    case flowfuzz::OP_SET_FLAGS: extrig_set_flags(icon, property, static_cast<uint16_t>(argument >> 16)); break;
    case flowfuzz::OP_COMPACT: extrig_compact(); break;
    case flowfuzz::OP_SAVE: send(extrig_module_state, EXOP_SAVE, state, EXTRIG_STATE_SIZE); break;
    case flowfuzz::OP_SET_VALUE: {
        ScriptValue v;
        // Odd codes give the long text and even codes the five-character one, so values of both
        // lengths are set.
        ev_value_set_text(&v, code & 1 ? "a text longer than seven" : "short");
        extrig_set_value(icon, property, &v);
        break;
    }
    case flowfuzz::OP_NOTE_VARIABLE: extrig_note_variable_changed(0, static_cast<uint16_t>(argument)); break;
    }
}


// ---- modules 3, 8, 10 and 21 ----------------------------------------------------

struct Module {
    ModuleStateHandler handler;
    int state_size;
    int state_part;
    int record_parts[2];       // parts that become records, -1 for none
    // An offset counts only where the same slot of record_parts is not -1; the number written
    // there takes two bytes.
    int record_offsets[2];     // where the block names them
};

// The row index is also the index into RunState, and the row order is the start order; the run
// closes the rows from last to first.
const Module kModules[] = {
    {extask_state, EXTASK_STATE_SIZE, flowfuzz::TASK_STATE, {flowfuzz::TASK_LIST, -1}, {0, 0}},
    {exbr_state, EXBR_STATE_SIZE, flowfuzz::REC_STATE, {flowfuzz::REC_TABLE, flowfuzz::REC_LISTS}, {4, 6}},
    {exseq_state, EXSEQ_STATE_SIZE, flowfuzz::SEQ_STATE, {flowfuzz::SEQ_RANGES, -1}, {2, 0}},
    {exhist_module_state, EXHIST_STATE_SIZE, flowfuzz::HIST_STATE, {flowfuzz::HIST_PAGES, -1}, {20, 0}},
};
// Must equal the number of rows in kModules, as it bounds the loops over the table and sizes the
// arrays of RunState.
constexpr int kModuleCount = 4;

struct RunState {
    // Each module keeps its block for the whole run: it is filled at the start, overwritten by
    // saves and read back by new_session.
    uint8_t block[kModuleCount][kStateBuffer] = {};
    bool live[kModuleCount] = {};   // started (restored or fresh)
};

// A module from its parts, or fresh when they are empty or refused; true
// when it runs.
bool start_module(const Module& mod, const Input& in, uint8_t* state) {
    const auto& saved = in.parts[mod.state_part];
    if (!saved.empty()) {
        std::memcpy(state, saved.data(), saved.size() < kStateBuffer ? saved.size() : kStateBuffer);
        for (int k = 0; k < 2; ++k) {
            // The test for -1 has to come first, because the value is used as an index into the
            // parts right after it.
            if (mod.record_parts[k] < 0 || in.parts[mod.record_parts[k]].empty()) continue;
            uint16_t number = flowfuzz::put_record(in.parts[mod.record_parts[k]]);
            // The patch is made only if the part itself covers the two bytes: the second record of
            // exbr_state sits at offset 6, so at least 8 bytes are needed.
            if (number && saved.size() >= static_cast<size_t>(mod.record_offsets[k] + 2))
                mem_put_u16(state + mod.record_offsets[k], number);
        }
        auto size = static_cast<int16_t>(saved.size() > 64 ? 64 : saved.size());
        if (send(mod.handler, EXOP_RESTORE, state, size) == 0) return true;
    }
    // Reached with an empty part or after a refused restore; in the second case the block still
    // holds the refused bytes when the handler gets it.
    return send(mod.handler, EXOP_INIT, state, 0) == 0;
}

// Saves at the module's full size, whatever length its fuzzed part had, and passes on the
// handler's result, where 0 is success.
int save_module(RunState* run, int m) {
    return send(kModules[m].handler, EXOP_SAVE, run->block[m], static_cast<int16_t>(kModules[m].state_size));
}

void save_all(RunState* run) {
    for (int m = 0; m < kModuleCount; ++m) save_module(run, m);
}

// A later session: save, close, and restore from what was saved.  A
// running module whose save succeeded must restore from it: anything else
// is a save that reported success for a state it cannot give back.
void new_session(RunState* run) {
    for (int m = 0; m < kModuleCount; ++m) {
        const Module& mod = kModules[m];
        // The short circuit matters: a module that is not live is not asked to save, so a refused
        // restore of its old block is not held against it.
        bool saved = run->live[m] && save_module(run, m) == 0;
        send(mod.handler, EXOP_CLOSE, nullptr, 0);
        int rc = send(mod.handler, EXOP_RESTORE, run->block[m], static_cast<int16_t>(mod.state_size));
        // The trap stops the process, which the fuzzer reports as a crash on this input. A refusal
        // after a failed save passes without one.
        if (rc && saved) __builtin_trap();
        // After a refused restore the module starts fresh, and it counts as live unless that fails
        // as well.
        run->live[m] = rc == 0 || send(mod.handler, EXOP_INIT, run->block[m], 0) == 0;
    }
}

// Objects of a stand-in presentation registry: their sequence numbers.
int16_t g_objects[4] = {};

// Both ends belong to the range and 0 marks an unused slot: with the numbers {0, 2, 0, 0}, the
// range 1 to 2 gives 1 and 3 to 9 gives 0.
int objects_in(int first, int last) {
    for (int16_t n : g_objects)
        if (n && n >= first && n <= last) return 1;
    return 0;
}

void renumber_objects(int16_t (*map)(int16_t, void*), void* data) {
    // The reference lets the mapped number replace the stored one; unused slots stay 0 and are not
    // passed to the map.
    for (int16_t& n : g_objects)
        if (n) n = map(n, data);
}

// Task handlers that change the list under the poll that called them.
int task_handler(int32_t a, int32_t b) {
    // With the budget spent the handler changes nothing more, but its result still follows the low
    // bit of a.
    if (g_budget <= 0) return a & 1;
    --g_budget;
    // The bits of b choose the change. A task with b = 1 adds one with b = 2, and when that one is
    // polled it removes b = 1 again; b = 3 adds 4 and removes 2.
    if (b & 1) extask_add(EXTASK_MOTION, a, b + 1, 10);
    if (b & 2) extask_remove(EXTASK_MOTION, a, b - 1);
    if (b & 4) extask_set_enabled(0);
    return a & 1;
}

int posted = 0;
// The request is only counted and its callback is not called.
void poster(ExtaskRequestCallback, int32_t) { ++posted; }

void write_record(int code, NodeId icon, uint16_t value) {
    switch (code % 12) {
    // Counters take the value as signed, so 0xFFFF means -1.
    case 0: exbr_set_counter(icon, static_cast<int16_t>(value)); break;
    case 1: exbr_add_counter(icon, static_cast<int16_t>(value)); break;
    // A 16-bit value cannot have bit 31 set, so icon_of yields one of the icons 0 to 15 here.
    case 2: exbr_set_current_child(icon, icon_of(value)); break;
    case 3: exbr_set_response_status(icon, value); break;
    case 4: exbr_set_erase_mask(icon, value); break;
    case 5: exbr_set_call_flag(icon, value & 1); break;
    case 6: exbr_set_force_caps(icon, value & 1); break;
    case 7: exbr_set_pass_flag(icon, value & 1); break;
    case 8: exbr_set_time_expired(icon, value & 1); break;
    case 9: exbr_control_entry_clock(icon, value % 10); break;
    case 10: value & 1 ? exbr_capture_response_time(icon) : exbr_reset_response_time(icon); break;
    case 11: exbr_set_matched_object(icon, icon_of(value)); break;
    }
}

uint32_t read_record(int code, NodeId icon) {
    switch (code % 14) {
    case 0: return static_cast<uint32_t>(exbr_get_counter(icon));
    case 1: return exbr_get_child_count(icon);
    case 2: return exbr_get_current_child(icon);
    case 3: return static_cast<uint32_t>(exbr_get_response_status(icon));
    case 4: return static_cast<uint32_t>(exbr_get_erase_mask(icon));
    case 5: return static_cast<uint32_t>(exbr_get_call_flag(icon));
    case 6: return static_cast<uint32_t>(exbr_get_force_caps(icon));
    case 7: return static_cast<uint32_t>(exbr_get_pass_flag(icon));
    case 8: return static_cast<uint32_t>(exbr_get_time_expired(icon));
    case 9: return exbr_get_time_in_icon(icon);
    case 10: return static_cast<uint32_t>(exbr_get_response_time(icon));
    case 11: return exbr_get_matched_object(icon);
    case 12: return static_cast<uint32_t>(exbr_record_count());
    default: {
        KeySet list = exbr_get_erase_list(icon);
        uint32_t sum = 0;
        // Positions in a key set start at 1. Summing reads the whole list, not just its count.
        for (int32_t k = 1, n = set_get_count(list); k <= n; ++k) sum += set_get(list, k);
        return sum;
    }
    }
}

void set_list(NodeId icon, int count, uint16_t first) {
    // A count of 0 hands over no set at all, rather than an empty one.
    KeySet list = count ? set_create() : 0;
    // With first = 4 and count = 5 the keys are 4, 8, 12, 16 and 20; the step leaves their low two
    // bits alike, and the cast wraps keys past 16 bits.
    for (int k = 0; list && k < count; ++k) set_add(list, static_cast<uint16_t>(first + 4 * k));
    // A nonzero result means the record has taken the set; a refused set still belongs to this
    // function and is freed.
    if (!exbr_set_erase_list(icon, list) && list) set_free(list);
}

void show(NodeId icon, int times) {
    for (int k = 0; k < times; ++k) {
        int16_t n = exseq_next_number();
        uint16_t flags = exdata_get_flags(icon);
        // Only the bits under EXSEQ_FLAG_MASK are replaced, so the icon's other flags survive, and
        // after several rounds it carries the last number taken.
        exdata_set_flags(icon, static_cast<uint16_t>((flags & ~EXSEQ_FLAG_MASK) | (n & EXSEQ_FLAG_MASK)));
    }
}

// Results of the read operations are added up here; being volatile, the store cannot be optimised
// away, so the values read stay in use.
volatile uint32_t g_sink = 0;

void run_state_op(const uint8_t* op, RunState* run) {
    int code = op[1];
    uint32_t argument = mem_get_u32(op + 2);
    NodeId icon = icon_of(argument);
    auto high = static_cast<uint16_t>(argument >> 16);
    switch (op[0] % flowfuzz::RUN_OP_COUNT) {
    case flowfuzz::RUN_TASK_ADD:
        // An argument of 0x30107 gives icon 7, b = 3 and a period of 0x010, which is 16.
        extask_add(code % 8, static_cast<int32_t>(icon), high, static_cast<int32_t>((argument >> 4) & 0xFFF));
        break;
    case flowfuzz::RUN_TASK_REMOVE: extask_remove(code % 8, static_cast<int32_t>(icon), high); break;
    case flowfuzz::RUN_TASK_ENABLE: extask_set_enabled(code & 1); break;
    case flowfuzz::RUN_TASK_POLL:
        // The clock moves before the poll, so tasks that fall due within the step are seen by this
        // poll and not the next.
        pf::clock_advance(argument & 0xFFFF);
        task_poll(static_cast<uint16_t>(code));
        break;
    case flowfuzz::RUN_MESSAGE: {
        static const int kMessages[] = {EXOP_SUSPEND, EXOP_RESUME, EXOP_SHOWN_AGAIN, EXOP_RUN_ENDS};
        int operation = kMessages[code % 4];
        send(extask_state, operation, nullptr, 0);
        send(exbr_state, operation, nullptr, 0);
        break;
    }
    case flowfuzz::RUN_REC_WRITE: write_record(code, icon, high); break;
    case flowfuzz::RUN_REC_READ: g_sink = g_sink + read_record(code, icon); break;
    case flowfuzz::RUN_REC_LIST: set_list(icon, code % 16, high); break;
    case flowfuzz::RUN_SEQ_SHOW: show(icon, code + 1); break;
    case flowfuzz::RUN_SEQ_ERASE:
        exseq_add_erased_range(static_cast<int16_t>(argument), static_cast<int16_t>(high));
        break;
    case flowfuzz::RUN_SEQ_RENUMBER: exseq_renumber(); break;
    case flowfuzz::RUN_SEQ_READ: {
        // Preset so that the sum below is defined even if the call leaves them untouched for a
        // range that does not exist.
        int first = 0, last = 0;
        exseq_get_range(code, &first, &last);
        g_sink = g_sink + static_cast<uint32_t>(exseq_is_erased(static_cast<int32_t>(argument)) +
                                                exseq_get_icon_number(icon) + first + last);
        break;
    }
    // A number of 0 empties the slot; other numbers can be mapped by a later compaction.
    case flowfuzz::RUN_SEQ_OBJECTS: g_objects[code % 4] = static_cast<int16_t>(high); break;
    case flowfuzz::RUN_HIST_ADD: exhist_add_page(icon, code); break;
    case flowfuzz::RUN_HIST_BACK:
        for (int k = 0; k <= code % 4; ++k) g_sink = g_sink + exhist_go_back();
        break;
    case flowfuzz::RUN_HIST_READ: g_sink = g_sink + exhist_get_page(code); break;
    case flowfuzz::RUN_HIST_PURGE: exhist_purge(); break;
    case flowfuzz::RUN_SAVE: save_all(run); break;
    case flowfuzz::RUN_SESSION: new_session(run); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(flowfuzz::world_free);
    flowfuzz::world_init();
    extrig_register();
    extrig_set_change_recorder([](uint32_t, uint16_t id) { exvar_mark_changed(id); });
    for (int k = EXTRIG_KIND_RESPONSE; k < EXTRIG_KIND_COUNT; ++k) extrig_set_handler(k, handler);
    for (int k = EXTASK_VIDEO; k < EXTASK_KIND_COUNT; ++k) extask_set_handler(k, task_handler);
    // Set after the loop, so the null handler stands whatever kinds the loop covered.
    extask_set_handler(EXTASK_SAVE, nullptr);   // the periodic save posts through the poster
    extask_set_poster(poster);
    // The module is given only a pointer, so the registry must outlive this function; hence
    // static.
    static const ExseqRegistry registry{objects_in, renumber_objects};
    exseq_set_registry(&registry);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in = flowfuzz::decode(data, size);
    g_flags = in.flags;
    g_budget = 8;
    g_data = 0;
    std::memset(g_objects, 0, sizeof g_objects);
    if (flowfuzz::open_piece(in)) {
        // No module writes the state directory: the table walks it while
        // the modules save.
        const std::vector<uint8_t> directory = flowfuzz::record_bytes(EXREC_DIRECTORY);
        uint8_t flag_state[kStateBuffer] = {};
        uint8_t state[kStateBuffer] = {};
        RunState run;
        send(exdata_state, EXOP_INIT, flag_state, 0);
        run.live[0] = start_module(kModules[0], in, run.block[0]);
        start_triggers(in, state);
        for (int m = 1; m < kModuleCount; ++m) run.live[m] = start_module(kModules[m], in, run.block[m]);
        const auto& ops = in.parts[flowfuzz::TRIG_OPS];
        // A remainder shorter than one operation is ignored: 20 bytes run 3 operations and leave 2
        // unused. All trigger operations finish before the first of RUN_OPS.
        for (size_t at = 0; at + flowfuzz::OP_SIZE <= ops.size(); at += flowfuzz::OP_SIZE) run_op(ops.data() + at, state);
        const auto& run_ops = in.parts[flowfuzz::RUN_OPS];
        for (size_t at = 0; at + flowfuzz::OP_SIZE <= run_ops.size(); at += flowfuzz::OP_SIZE)
            run_state_op(run_ops.data() + at, &run);
        int end = in.flags & flowfuzz::FLAG_DELETE ? EXOP_DELETE : EXOP_CLOSE;
        // The states are saved before the end message even when the run ends with delete, so both
        // endings follow a save.
        send(extrig_module_state, EXOP_SAVE, state, EXTRIG_STATE_SIZE);
        save_all(&run);
        send(extrig_module_state, end, state, 0);
        // Modules close in the reverse of their start order, and exdata_state, which started
        // first, goes last.
        for (int m = kModuleCount - 1; m >= 0; --m) send(kModules[m].handler, end, run.block[m], 0);
        send(exdata_state, EXOP_CLOSE, flag_state, 0);
        if (flowfuzz::record_bytes(EXREC_DIRECTORY) != directory) __builtin_trap();
    }
    // Runs even when the piece did not open, so that no change marks reach the next input.
    exvar_clear_changed();
    flowfuzz::close_piece();
    return 0;
}
