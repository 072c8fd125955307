// The input of the flow-state target: a flag byte, then length-prefixed
// parts (u16 length, then the bytes) in a fixed order.  Each module of the
// run state that joins the target appends its parts; the seed writer and
// the target share this layout.
#pragma once
#include <cstdint>
#include <vector>

namespace flowfuzz {

enum Part : int {
    TRIG_STATE,   // module 4's state block (14 bytes; its record number is replaced)
    TRIG_LIST,    // the trigger list record it names
    TRIG_ATTR,    // the trigger attribute of property 1500 on icons 7 and 8
    TRIG_OPS,     // 6-byte operations: u8 op, u8 event code, u32 argument
    PART_COUNT,
};

// Flag bits.
constexpr uint8_t FLAG_OTHER_ORDER = 0x01;   // the piece is written in the other byte order
constexpr uint8_t FLAG_RESTORE = 0x02;       // module 4 restores from the parts, else starts fresh
constexpr uint8_t FLAG_HANDLER_ADDS = 0x04;  // kind handlers register more triggers
constexpr uint8_t FLAG_DELETE = 0x08;        // the run ends with delete instead of close

constexpr int OP_SIZE = 6;
enum Op : uint8_t {
    OP_FIRE, OP_MARK, OP_PASS, OP_TASK, OP_ADD, OP_REMOVE_PROPERTY, OP_REMOVE_KIND, OP_SET_FLAGS,
    OP_COMPACT, OP_SAVE, OP_SET_VALUE, OP_NOTE_VARIABLE, OP_COUNT,
};

struct Input {
    uint8_t flags = 0;
    std::vector<uint8_t> parts[PART_COUNT];
};

inline Input decode(const uint8_t* data, size_t size) {
    Input in;
    if (!size) return in;
    in.flags = data[0];
    size_t at = 1;
    for (auto& part : in.parts) {
        if (at + 2 > size) break;
        size_t n = data[at] | (data[at + 1] << 8);
        at += 2;
        if (n > size - at) n = size - at;
        part.assign(data + at, data + at + n);
        at += n;
    }
    return in;
}

inline std::vector<uint8_t> encode(const Input& in) {
    std::vector<uint8_t> out{in.flags};
    for (const auto& part : in.parts) {
        out.push_back(static_cast<uint8_t>(part.size()));
        out.push_back(static_cast<uint8_t>(part.size() >> 8));
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace flowfuzz
