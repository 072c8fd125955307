// The input of the flow-state target: a flag byte, then length-prefixed
// parts (u16 length, then the bytes) in a fixed order.  Each module of the
// run state that joins the target appends its parts; the seed writer and
// the target share this layout.
//
// A module whose state part is empty starts fresh; otherwise it restores
// from that block (its length is the size the handler is told, up to 64),
// and starts fresh when the restore is refused.  Each record part that is
// not empty becomes a new user record whose number replaces the one the
// block names; an empty record part leaves the block's number as fuzzed.
#pragma once
#include <cstdint>
#include <vector>

namespace flowfuzz {

enum Part : int {
    TRIG_STATE,   // module 4's state block (14 bytes; its record number is replaced)
    TRIG_LIST,    // the trigger list record it names
    TRIG_ATTR,    // the trigger attribute of property 1500 on icons 7 and 8
    TRIG_OPS,     // 6-byte operations: u8 op, u8 event code, u32 argument
    TASK_STATE,   // module 3's state block (2 bytes: the record number)
    TASK_LIST,    // its record: the saved tasks as a tagged list
    REC_STATE,    // module 8's state block (56 bytes; record numbers at 4 and 6)
    REC_TABLE,    // its table record: 46-byte runtime records
    REC_LISTS,    // its erase-list record: a tagged list of key sets
    SEQ_STATE,    // module 10's state block (12 bytes; record number at 2)
    SEQ_RANGES,   // its record: 4-byte erased ranges
    HIST_STATE,   // module 21's state block (22 bytes; record number at 20)
    HIST_PAGES,   // its record: the page array
    RUN_OPS,      // 6-byte operations on modules 3, 8, 10 and 21: u8 op, u8 code, u32 argument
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

// Operations of RUN_OPS.  The icon of an argument is its low 4 bits as an
// icon number of the piece, or the whole argument when its top bit is set.
enum RunOp : uint8_t {
    RUN_TASK_ADD,       // kind code % 8, a = icon, b = argument >> 16, period = (argument >> 4) & 0xFFF
    RUN_TASK_REMOVE,    // the same key
    RUN_TASK_ENABLE,    // code & 1
    RUN_TASK_POLL,      // clock forward by argument & 0xFFFF ms, then a poll with event bits = code
    RUN_MESSAGE,        // code % 4: suspend, resume, shown again, run ends, to modules 3 and 8
    RUN_REC_WRITE,      // setter code % 12 of the icon's record, value argument >> 16
    RUN_REC_READ,       // getter code % 14 of the icon's record
    RUN_REC_LIST,       // the icon's erase list: code % 16 keys from argument >> 16, step 4
    RUN_SEQ_SHOW,       // code + 1 displays of the icon: next number into its flag word
    RUN_SEQ_ERASE,      // erased range (i16 argument, i16 argument >> 16)
    RUN_SEQ_RENUMBER,   // compaction
    RUN_SEQ_READ,       // is_erased(argument), the icon's number, range code
    RUN_SEQ_OBJECTS,    // registry object code % 4 gets number argument >> 16
    RUN_HIST_ADD,       // page = the icon, navigation flags = code
    RUN_HIST_BACK,      // code % 4 + 1 steps back
    RUN_HIST_READ,      // page code
    RUN_HIST_PURGE,
    RUN_SAVE,           // all four modules save
    RUN_SESSION,        // save, close and restore the four from what was saved (a later session)
    RUN_OP_COUNT,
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
