// The responses fuzz target's input, shared with its seed writer.
//
// Input: a flag byte (bit 0: the piece in the other byte order; bit 1: the
// state saved and reopened once the Interactions are left), then
// length-prefixed parts (fuzz/parts.h) in the order of Part below.
//
//   QUIZ, QUIZ2   the type parts of Interactions 3 and 4
//   CHILDREN      36 bytes a response: type, icon byte (bit 0: a
//                 Calculation; bit 1: under Interaction 4; bits 2-4: its
//                 code), the 32-byte response part (options, area and its
//                 flags), two spare bytes
//   LISTS         6 bytes a pair: response index, list (bit 0: 39, else
//                 30), u16 icon number, u16 sub-index
//   EXPRS         4 bytes an expression: response index, tag index (bit 7:
//                 live on variable n), form, value
//   TITLES        the responses' titles (key texts, patterns, labels), one
//                 a line
//   ENTRIES       typed entries, one a line
//   OPS           8 bytes an operation: code, three bytes, u32 argument
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace respfuzz {

enum Part : int { QUIZ, QUIZ2, CHILDREN, LISTS, EXPRS, TITLES, ENTRIES, OPS, PART_COUNT };
constexpr int kChildSize = 36, kPairSize = 6, kExprSize = 4, kOpSize = 8;
constexpr int kMaxChildren = 10;

// The icons of the piece: root Map 1, Display 2 (a square at 10..30),
// Interactions 3 and 4, the last Calculation 5; responses from 6 on.
constexpr uint16_t kRoot = 1, kPicture = 2, kQuiz = 3, kQuiz2 = 4, kLast = 5, kFirstChild = 6;

enum Op : uint8_t {
    OP_JUDGE, OP_STEP, OP_VARIABLE, OP_SEND, OP_GOTO, OP_ENTRY, OP_MOUSE, OP_KEY, OP_KERNEL, OP_SAVE, OP_COUNT,
};

// A response's 36 bytes.
inline std::vector<uint8_t> child(uint8_t type, uint8_t icon, const std::vector<uint8_t>& part) {
    std::vector<uint8_t> out(kChildSize, 0);
    out[0] = type;
    out[1] = icon;
    for (size_t k = 0; k < part.size() && k < 32; ++k) out[2 + k] = part[k];
    return out;
}

inline void put_part(std::vector<uint8_t>& out, const std::vector<uint8_t>& part) {
    out.push_back(static_cast<uint8_t>(part.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(part.size() >> 8));
    out.insert(out.end(), part.begin(), part.end());
}

inline std::vector<uint8_t> op(uint8_t code, uint8_t a, uint8_t b, uint8_t c, uint32_t argument) {
    return {code, a, b, c, static_cast<uint8_t>(argument), static_cast<uint8_t>(argument >> 8),
            static_cast<uint8_t>(argument >> 16), static_cast<uint8_t>(argument >> 24)};
}

}  // namespace respfuzz
