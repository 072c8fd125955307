// Seeds of the flow-state target: trigger attributes in both byte orders,
// a fresh run and a saved trigger list, with operations that register,
// raise events, run passes, remove and save.
#include <cstdio>
#include <string>

#include "flow_state.h"
#include "testkit/tkbytes.h"

namespace {

struct Entry {
    uint16_t code;
    uint32_t first;
    uint32_t second;
};

std::vector<uint8_t> attribute(bool other, uint32_t period, const std::vector<Entry>& entries) {
    TkBytes d(other);
    uint32_t mask = 0;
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
        d.u16(static_cast<uint32_t>(46 + 10 * entries.size())).u32(3).u32(0x10007).u16(1500).u16(0x02);
        d.zeros(16).u32(0).u32(0x10007).u32(0).u32(mask);
        for (const Entry& e : entries) d.u16(e.code).u32(e.first).u32(e.second);
    }
    d.u16(46).u32(1).zeros(40);
    return d.bytes();
}

std::vector<uint8_t> state_of(uint16_t used) {
    TkBytes d;
    d.u32(0).u16(0).u16(used).u16(used).u32(0);
    return d.bytes();
}

void op(std::vector<uint8_t>& ops, uint8_t kind, uint8_t code, uint32_t argument) {
    ops.push_back(kind);
    ops.push_back(code);
    for (int k = 0; k < 4; ++k) ops.push_back(static_cast<uint8_t>(argument >> (8 * k)));
}

void write(const std::string& dir, const char* name, const flowfuzz::Input& in) {
    std::vector<uint8_t> bytes = flowfuzz::encode(in);
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    const std::vector<Entry> entries{{5, 0, 0}, {8, 0xD, 0}, {1, 5, 0}, {16, 10, 0}, {12, 0, 0}};
    std::vector<uint8_t> ops;
    op(ops, flowfuzz::OP_ADD, 3, 7);
    op(ops, flowfuzz::OP_ADD, 4, 8);
    op(ops, flowfuzz::OP_ADD, 5, 8 | 0x100);
    op(ops, flowfuzz::OP_FIRE, 5, 0x10007);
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
    in.parts[flowfuzz::TRIG_ATTR] = attribute(true, 100, entries);
    write(dir, "other_order", in);

    std::vector<uint8_t> list = saved_list({entries, {{5, 0x10007, 0}}, {{1, 5, 0x10000}}});
    in.flags = flowfuzz::FLAG_RESTORE | flowfuzz::FLAG_HANDLER_ADDS;
    in.parts[flowfuzz::TRIG_ATTR] = attribute(false, 0, entries);
    in.parts[flowfuzz::TRIG_LIST] = list;
    in.parts[flowfuzz::TRIG_STATE] = state_of(static_cast<uint16_t>(list.size()));
    write(dir, "restored", in);
    return 0;
}
