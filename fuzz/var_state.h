// The input of the variable-state target: length-prefixed parts (u16 length,
// then the bytes) in a fixed order, the piece's variable objects first and
// the records of a saved variable store after them, then the 32-byte state.
// The seed writer and the target share this layout.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace varfuzz {

enum Part : int {
    NAMES, INITIALS, INDEX, ICON_VARS,             // objects of the piece; attribute 87 of icon 7
    VALUES, SYM_NAMES, SYM_INDEX, LIST_STORE, EVENT_STORE, LIST_CONTENTS, RESERVED, RT_NAMES, ENTRY_TEXTS,
    EVENT_VALUES, PREROLL, ARRAY, RESPONSE_LISTS,  // records, in the order of the state's words
    PART_COUNT,
};
constexpr int FIRST_RECORD = VALUES;
constexpr int STATE_SIZE = 32;

struct Input {
    std::vector<uint8_t> parts[PART_COUNT];
    uint8_t state[STATE_SIZE] = {};
};

inline Input decode(const uint8_t* data, size_t size) {
    Input in;
    size_t at = 0;
    for (auto& part : in.parts) {
        if (at + 2 > size) break;
        size_t n = data[at] | (data[at + 1] << 8);
        at += 2;
        if (n > size - at) n = size - at;
        part.assign(data + at, data + at + n);
        at += n;
    }
    if (at < size) std::memcpy(in.state, data + at, size - at < STATE_SIZE ? size - at : STATE_SIZE);
    return in;
}

inline std::vector<uint8_t> encode(const Input& in) {
    std::vector<uint8_t> out;
    for (const auto& part : in.parts) {
        out.push_back(static_cast<uint8_t>(part.size()));
        out.push_back(static_cast<uint8_t>(part.size() >> 8));
        out.insert(out.end(), part.begin(), part.end());
    }
    out.insert(out.end(), in.state, in.state + STATE_SIZE);
    return out;
}

}  // namespace varfuzz
