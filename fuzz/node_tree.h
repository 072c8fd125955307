// The piece the node-database fuzzer starts from, and the layout of its
// inputs: byte 0 chooses the byte order (bit 0) and the record type of one
// more object (bits 1-7: an index into kNodeFuzzTypes); byte 1 says which
// of the tree's objects are replaced (bit i: kNodeFuzzObjects[i]); then for
// each replaced object in order a u16 length (little-endian) and its
// bytes; whatever follows is the data of the one more object.
#pragma once
#include <cstdint>
#include <vector>

#include "testkit/icontree.h"

constexpr uint32_t kNodeFuzzObjects[] = {1,
                                         tk::TREE_NODE_CHUNK,
                                         tk::TREE_NODE_CHUNK + 1,
                                         tk::TREE_ATTR_CHUNK,
                                         tk::TREE_ATTR_CHUNK + 1,
                                         tk::TREE_TITLES,
                                         tk::TREE_HASH,
                                         tk::TREE_FLAGS};

// Record types of the one more object (number kNodeFuzzExtra).
constexpr uint16_t kNodeFuzzTypes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                       20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38,
                                       39, 40, 41, 42, 50, 51, 52, 53, 54, 55, 56, 57, 58, 62, 0xFFFE};
constexpr uint32_t kNodeFuzzExtra = 600;

inline tk::IconTree node_fuzz_tree() {
    tk::IconTree t;
    t.add(1, 6);
    t.add(7, 1, 1, 2, "Intro").attrs = {{5, [](TkBytes& d) { d.u32((40u << 16) | 20); }},
                                         {13, [](TkBytes& d) { d.u32((2u << 16) | 1).u32((4u << 16) | 3); }},
                                         {75, [](TkBytes& d) { d.u16(640).u16(480); }}};
    t.add(8, 4, 1, 2, "Quiz").type_part = {0, 0, 0, 0, 0, 0, 0, 0x30, 0x72};
    t.add(9, 8, 8, 2, "Right").response = 3;
    t.add(10, 12, 1, 2, "Frame");
    t.add(11, 1, 10, 2, "Page");
    t.add(12, 8, 10, 3, "Entry");
    t.add(13, 8, 10, 4, "Exit").attrs = {{35, [](TkBytes& d) { d.u16(2).u16(0).u32(0).u32(7); }}};
    t.add(14, 5, 1, 2, "Choose");
    t.add(15, 7, 14, 2, "Pause").response = 1;
    t.add(300, 10, 1, 2, "Far").attrs = {{86, [](TkBytes& d) { d.u16(3).u16(1).u8('x').u8(0).u16(0); }}};
    t.keys_a = {7};
    t.keys_b = {8};
    return t;
}
