// Seeds of the flow-state target: trigger attributes in both byte orders,
// a fresh run and a saved trigger list, with operations that register,
// raise events, run passes, remove and save; and the states that real runs
// of the runtime tasks, runtime records, sequence numbers and history
// saved (a short run, a crowded screen near the last number, a history
// past its capacity), with operations on them.
#include <cstdio>
#include <string>

#include "flow/exhist.h"
#include "flow/exseq.h"
#include "script/exbr.h"
#include "script/extask.h"
#include "flow_state_world.h"
#include "shell/keyset.h"
#include "testkit/tkbytes.h"

namespace {

// One trigger event: its code and two arguments. It takes 10 bytes when written, in the attribute
// as well as in the saved list.
struct Entry {
    uint16_t code;
    uint32_t first;
    uint32_t second;
};

// Builds a 12-byte head of three 32-bit fields, then the entries: five of them give 62 bytes. The
// first argument chooses the byte order of the whole attribute.
std::vector<uint8_t> attribute(bool other, uint32_t period, const std::vector<Entry>& entries) {
    TkBytes d(other);
    uint32_t mask = 0;
    // Sets one bit per event code; masking with 31 keeps the shift inside 32 bits. The codes 5, 8,
    // 1, 16 and 12 give 0x11122.
    for (const Entry& e : entries) mask |= 1u << (e.code & 31);
    d.u32(0).u32(period).u32(mask);
    for (const Entry& e : entries) d.u16(e.code).u32(e.first).u32(e.second);
    return d.bytes();
}

// A saved list: one record per entry list, then the end record.
std::vector<uint8_t> saved_list(const std::vector<std::vector<Entry>>& records) {
    TkBytes d;
    for (const auto& entries : records) {
        uint32_t mask = 0;
        for (const Entry& e : entries) mask |= 1u << (e.code & 31);
        // The leading length counts the whole record, itself included: 46 fixed bytes and 10 per
        // entry, so five entries give 96. Changing a field below means changing the 46 too.
        d.u16(static_cast<uint32_t>(46 + 10 * entries.size())).u32(3).u32(0x10007).u16(1500).u16(0x02);
        d.zeros(16).u32(0).u32(0x10007).u32(0).u32(mask);
        for (const Entry& e : entries) d.u16(e.code).u32(e.first).u32(e.second);
    }
    // The end record has the same 46 bytes with no entries, and carries 1 where the others carry
    // 3.
    d.u16(46).u32(1).zeros(40);
    return d.bytes();
}

// Lays out the 14 bytes of the trigger state. The record number at offset 4 stays 0 because the
// target writes the number of its new record there; the list size goes in twice, at 6 and 8.
std::vector<uint8_t> state_of(uint16_t used) {
    TkBytes d;
    d.u32(0).u16(0).u16(used).u16(used).u32(0);
    return d.bytes();
}

void op(std::vector<uint8_t>& ops, uint8_t kind, uint8_t code, uint32_t argument) {
    ops.push_back(kind);
    ops.push_back(code);
    // The argument is written low byte first: 0x10007 becomes 07 00 01 00.
    for (int k = 0; k < 4; ++k) ops.push_back(static_cast<uint8_t>(argument >> (8 * k)));
}

void write(const std::string& dir, const char* name, const flowfuzz::Input& in) {
    std::vector<uint8_t> bytes = flowfuzz::encode(in);
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

NodeId id(uint16_t number) { return nd_make_id(1, number); }

// Puts the item number above two low bits that cycle through 0 to 3: keys(2, 3, 1) gives 8, 13 and
// 18. The caller receives the new set and has to pass it on or free it.
KeySet keys(int first, int count, int step) {
    KeySet s = set_create();
    for (int k = 0; k < count; ++k) set_add(s, static_cast<uint16_t>((first + k * step) << 2 | (k & 3)));
    return s;
}

void show(NodeId icon) {
    int16_t n = exseq_next_number();
    exdata_set_flags(icon, static_cast<uint16_t>((exdata_get_flags(icon) & ~EXSEQ_FLAG_MASK) | n));
}

// Starts modules 7, 3, 8, 10 and 21 fresh on the piece of `in`.
bool start(const flowfuzz::Input& in) {
    if (!flowfuzz::open_piece(in)) return false;
    uint8_t block[flowfuzz::kStateBuffer] = {};
    // exdata_state comes first and the rest follow in the target's order; one failure stops the
    // start, and write_run then writes no seed.
    for (ModuleStateHandler h : {exdata_state, extask_state, exbr_state, exseq_state, exhist_module_state})
        if (flowfuzz::send(h, EXOP_INIT, block, 0)) return false;
    return true;
}

uint16_t u16_at(const std::vector<uint8_t>& v, size_t at) {
    // A block too short for the field gives 0, the same value as a block that names no record.
    return v.size() >= at + 2 ? static_cast<uint16_t>(v[at] | (v[at + 1] << 8)) : 0;
}

// Saves the four modules into the input's parts, and closes the run.
void capture(flowfuzz::Input* in) {
    struct Saved {
        ModuleStateHandler handler;
        int size, part;
    };
    const Saved saved[] = {{extask_state, EXTASK_STATE_SIZE, flowfuzz::TASK_STATE},
                           {exbr_state, EXBR_STATE_SIZE, flowfuzz::REC_STATE},
                           {exseq_state, EXSEQ_STATE_SIZE, flowfuzz::SEQ_STATE},
                           {exhist_module_state, EXHIST_STATE_SIZE, flowfuzz::HIST_STATE}};
    for (const Saved& s : saved) {
        // The block starts zeroed and its save result is not checked, so a failed save leaves
        // zeros as the part.
        std::vector<uint8_t> block(static_cast<size_t>(s.size));
        flowfuzz::send(s.handler, EXOP_SAVE, block.data(), static_cast<int16_t>(s.size));
        in->parts[s.part] = block;
    }
    auto& p = in->parts;
    // The offsets must match record_offsets in the target's kModules. The records are copied while
    // the piece is still open; the numbers in the blocks serve only to find them, as the target
    // puts in new ones.
    p[flowfuzz::TASK_LIST] = flowfuzz::record_bytes(u16_at(p[flowfuzz::TASK_STATE], 0));
    p[flowfuzz::REC_TABLE] = flowfuzz::record_bytes(u16_at(p[flowfuzz::REC_STATE], 4));
    p[flowfuzz::REC_LISTS] = flowfuzz::record_bytes(u16_at(p[flowfuzz::REC_STATE], 6));
    p[flowfuzz::SEQ_RANGES] = flowfuzz::record_bytes(u16_at(p[flowfuzz::SEQ_STATE], 2));
    p[flowfuzz::HIST_PAGES] = flowfuzz::record_bytes(u16_at(p[flowfuzz::HIST_STATE], 20));
    uint8_t block[flowfuzz::kStateBuffer] = {};
    // Closes in the reverse of the order in start, with exdata_state last.
    for (ModuleStateHandler h : {exhist_module_state, exseq_state, exbr_state, extask_state, exdata_state})
        flowfuzz::send(h, EXOP_CLOSE, block, 0);
    // Resets the task layer, so that the next seed's run does not begin with tasks left from this
    // one.
    task_free_all();
    task_init();
    flowfuzz::close_piece();
}

// A short run: tasks of every kind, records of a container and its
// children with erase lists, numbers with an erased stretch, a few pages.
void short_run() {
    extask_add(EXTASK_TRIGGER, static_cast<int32_t>(id(7)), flowfuzz::kProp, 100);
    extask_add(EXTASK_VIDEO, static_cast<int32_t>(id(10)), 0, 50);
    extask_add(EXTASK_MOTION, static_cast<int32_t>(id(7)), 3, 0);
    extask_add(EXTASK_SAVE, 1, 0, 60000);
    extask_add(EXTASK_CLOCK, static_cast<int32_t>(id(8)), 5, 1000);
    extask_add(EXTASK_RESPONSE, static_cast<int32_t>(id(9)), 0, 250);
    for (uint16_t n : {7, 8, 9, 10}) show(id(n));
    exbr_add_counter(id(8), 2);
    exbr_get_child_count(id(8));
    exbr_set_current_child(id(8), id(9));
    exbr_set_response_status(id(8), 2);
    exbr_set_erase_mask(id(8), 0x41);
    exbr_set_call_flag(id(1), 1);
    exbr_set_matched_object(id(9), id(7));
    exbr_capture_response_time(id(8));
    // The set goes straight to the record, with keys 8, 13 and 18; the one for icon 1 below holds
    // 4, 9, 14 and 19.
    exbr_set_erase_list(id(8), keys(2, 3, 1));
    exbr_set_erase_list(id(1), keys(1, 4, 1));
    exseq_add_erased_range(2, 3);
    for (uint16_t n : {7, 8, 7}) show(id(n));
    exseq_add_erased_range(5, 0);
    for (uint16_t n : {8, 7, 10, 8, 1}) exhist_add_page(id(n), 0);
    exhist_go_back();
}

// Near the last number with a crowded screen: long erase lists in two
// containers, so that the next display compacts with few boundaries kept.
void crowded_run() {
    while (exseq_get_counter() < 505) show(id(7));
    show(id(8));
    // The steps leave gaps between the items: this list holds the odd items 1 to 399, the next one
    // every third item from 3 to 420.
    exbr_set_erase_list(id(1), keys(1, 200, 2));
    exbr_set_erase_list(id(8), keys(3, 140, 3));
    exseq_add_erased_range(100, 150);
    exhist_add_page(id(7), 0);
}

// A history past its capacity, gone back beyond its oldest page.
void long_history() {
    // Twenty pages more than fit, cycling through icons 1 to 10, so the capacity limit is passed
    // well before the steps back begin.
    for (uint32_t k = 0; k < EXHIST_CAPACITY + 20; ++k) exhist_add_page(id(static_cast<uint16_t>(1 + k % 10)), 0);
    for (int k = 0; k < 120; ++k) exhist_go_back();
    exbr_set_pass_flag(id(10), 0);
    exbr_control_entry_clock(id(10), kClkStop);
}

// These operations follow the captured state in all three run seeds, so they must make sense after
// a short run as well as after a full one.
std::vector<uint8_t> state_ops() {
    std::vector<uint8_t> ops;
    op(ops, flowfuzz::RUN_TASK_ENABLE, 1, 0);
    // The shift binds before the bitwise or, so the argument is 0x30107: icon 7, b = 3, period 16.
    op(ops, flowfuzz::RUN_TASK_ADD, 2, 7 | 0x10 << 4 | 0x30000);
    op(ops, flowfuzz::RUN_TASK_ADD, 0, 8 | 0x5DC0000);
    op(ops, flowfuzz::RUN_TASK_POLL, 4, 2000);
    op(ops, flowfuzz::RUN_MESSAGE, 0, 0);
    // The same poll as before the suspend message, so the two differ only in the suspended state.
    op(ops, flowfuzz::RUN_TASK_POLL, 4, 2000);
    op(ops, flowfuzz::RUN_MESSAGE, 2, 0);
    // Kind, icon and b repeat those of the first add, which is what makes this remove that task;
    // the period is not part of the key.
    op(ops, flowfuzz::RUN_TASK_REMOVE, 2, 7 | 0x30000);
    op(ops, flowfuzz::RUN_REC_WRITE, 1, 8 | 0x10000);
    op(ops, flowfuzz::RUN_REC_WRITE, 9, 8 | 0x10000);
    op(ops, flowfuzz::RUN_REC_READ, 13, 8);
    op(ops, flowfuzz::RUN_REC_READ, 1, 1);
    // Code 5 with a first key of 4 sets the keys 4, 8, 12, 16 and 20 on icon 1.
    op(ops, flowfuzz::RUN_REC_LIST, 5, 1 | 0x40000);
    op(ops, flowfuzz::RUN_SEQ_SHOW, 3, 9);
    // Gives an object the number 2, which lies in the range 2 to 4 erased next, so the compaction
    // after that meets a registry in use.
    op(ops, flowfuzz::RUN_SEQ_OBJECTS, 1, 0x20000);
    op(ops, flowfuzz::RUN_SEQ_ERASE, 0, 2 | 0x40000);
    op(ops, flowfuzz::RUN_SEQ_RENUMBER, 0, 0);
    op(ops, flowfuzz::RUN_SEQ_READ, 1, 7);
    op(ops, flowfuzz::RUN_HIST_ADD, 0, 9);
    op(ops, flowfuzz::RUN_HIST_ADD, 8, 7);
    op(ops, flowfuzz::RUN_HIST_BACK, 2, 0);
    op(ops, flowfuzz::RUN_HIST_READ, 2, 0);
    op(ops, flowfuzz::RUN_SESSION, 0, 0);
    // Comes after the session, so these 201 displays take their numbers from the restored state.
    op(ops, flowfuzz::RUN_SEQ_SHOW, 200, 10);
    op(ops, flowfuzz::RUN_HIST_PURGE, 0, 0);
    op(ops, flowfuzz::RUN_SAVE, 0, 0);
    return ops;
}

// The input is taken by value: capture fills the parts of this copy, and the caller's input goes
// unchanged into the next seed.
void write_run(const std::string& dir, const char* name, flowfuzz::Input in, void (*run)()) {
    if (!start(in)) return;
    run();
    capture(&in);
    // Added after the capture, so the operations are not part of the run that produced the saved
    // state.
    in.parts[flowfuzz::RUN_OPS] = state_ops();
    write(dir, name, in);
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    const std::vector<Entry> entries{{5, 0, 0}, {8, 0xD, 0}, {1, 5, 0}, {16, 10, 0}, {12, 0, 0}};
    std::vector<uint8_t> ops;
    op(ops, flowfuzz::OP_ADD, 3, 7);
    op(ops, flowfuzz::OP_ADD, 4, 8);
    // Adding 0x100 selects the second property, so icon 8 holds triggers on both, and the later
    // removal on icon 8 names only the first.
    op(ops, flowfuzz::OP_ADD, 5, 8 | 0x100);
    op(ops, flowfuzz::OP_FIRE, 5, 0x10007);
    // Code and argument equal the second entry of the attribute, {8, 0xD, 0}.
    op(ops, flowfuzz::OP_FIRE, 8, 0xD);
    op(ops, flowfuzz::OP_MARK, 12, 0);
    op(ops, flowfuzz::OP_NOTE_VARIABLE, 1, 5);
    op(ops, flowfuzz::OP_PASS, 0, 0);
    op(ops, flowfuzz::OP_TASK, 0, 7);
    op(ops, flowfuzz::OP_SET_VALUE, 1, 7);
    op(ops, flowfuzz::OP_REMOVE_PROPERTY, 0, 8);
    op(ops, flowfuzz::OP_SAVE, 0, 0);
    op(ops, flowfuzz::OP_ADD, 6, 7 | 0x100);
    op(ops, flowfuzz::OP_FIRE, 16, 0x1000A);
    op(ops, flowfuzz::OP_REMOVE_KIND, 3, 7);

    flowfuzz::Input in;
    in.parts[flowfuzz::TRIG_ATTR] = attribute(false, 100, entries);
    in.parts[flowfuzz::TRIG_OPS] = ops;
    write(dir, "fresh", in);
    in.flags = flowfuzz::FLAG_HANDLER_ADDS;
    write(dir, "handler_adds", in);
    in.flags = flowfuzz::FLAG_OTHER_ORDER | flowfuzz::FLAG_DELETE;
    // The attribute must be rebuilt whenever FLAG_OTHER_ORDER changes, since the flag and the byte
    // order of the data have to agree.
    in.parts[flowfuzz::TRIG_ATTR] = attribute(true, 100, entries);
    write(dir, "other_order", in);

    std::vector<uint8_t> list = saved_list({entries, {{5, 0x10007, 0}}, {{1, 5, 0x10000}}});
    in.flags = flowfuzz::FLAG_RESTORE | flowfuzz::FLAG_HANDLER_ADDS;
    in.parts[flowfuzz::TRIG_ATTR] = attribute(false, 0, entries);
    in.parts[flowfuzz::TRIG_LIST] = list;
    // The three records and the end record come to 96 + 56 + 56 + 46 = 254 bytes, which is the
    // size entered in the state.
    in.parts[flowfuzz::TRIG_STATE] = state_of(static_cast<uint16_t>(list.size()));
    write(dir, "restored", in);

    // Needed only from here on: the seeds above are plain bytes, while those below run the
    // modules.
    flowfuzz::world_init();
    // The input still carries FLAG_RESTORE and the trigger list from the seed before, so this one
    // restores the triggers along with the captured states.
    write_run(dir, "short_run", in, short_run);
    // The trigger list stays in the input, but with FLAG_RESTORE cleared the target starts module
    // 4 fresh.
    in.flags = flowfuzz::FLAG_OTHER_ORDER | flowfuzz::FLAG_DELETE;
    in.parts[flowfuzz::TRIG_ATTR] = attribute(true, 100, entries);
    write_run(dir, "crowded", in, crowded_run);
    in.flags = flowfuzz::FLAG_RESTORE;
    in.parts[flowfuzz::TRIG_ATTR] = attribute(false, 100, entries);
    write_run(dir, "long_history", in, long_history);
    flowfuzz::world_free();
    return 0;
}
