// A fresh file layer, object store and node world for each test, with
// pieces built by testkit and opened from memory files.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlink/inet.h"
#include "shell/mem.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/fspec.h"
#include "store/nd.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/icontree.h"

namespace l6test {

enum : uint8_t {
    kDisplay = 1, kMotion = 2, kErase = 3, kInteraction = 4, kDecision = 5, kMap = 6, kWait = 7, kCalc = 8,
    kMovie = 9, kSound = 10, kVideo = 11, kFramework = 12, kNavigate = 13, kSprite = 14, kKnowledge = 15,
};

class NodeDbTest : public ::testing::Test {
protected:
    int32_t saved_budget = 0;

    void SetUp() override {
        ASSERT_EQ(fsp_registry_create(), 1);
        ASSERT_EQ(fs_init(), 1);
        inet_test_set_trust_mode(0);
        ASSERT_EQ(rm_startup(), 0);
        saved_budget = mem_budget;
        mem_budget = 64 << 20;
        ASSERT_EQ(nd_world_create(), 0);
    }

    void TearDown() override {
        nd_world_free();
        rm_close_all();
        mem_budget = saved_budget;
        fs_free();
        fsp_registry_free();
        inet_test_set_trust_mode(-1);
    }

    // Opens the bytes of a store file in a slot from a memory file.
    static int open_store(const std::vector<uint8_t>& bytes, int slot, int flags = 0) {
        FileSpec* spec = fsp_new_memory();
        MemHandle contents = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        fsp_memory_set(spec, contents, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
        mem_free(contents);
        int rc = rm_open_store(spec, slot, flags, ver_store_header, ver_code("PCRS"), 0);
        fsp_release(spec);
        return rc;
    }

    // Opens a tree as file `file` of the node world.
    static int open_tree(tk::IconTree& tree, bool other_order = false, int file = 1, int flags = 0) {
        int rc = open_store(tk::tk_store_build(tk::tk_tree_image(tree, other_order)), file, flags);
        return rc ? rc : nd_open_file(file, 0);
    }

    static NodeId id(uint16_t number, int file = 1) { return nd_make_id(file, number); }

    static std::string title(NodeId node) {
        char buffer[512];
        int n = nd_get_title(node, buffer, sizeof buffer);
        return n >= 0 ? std::string(buffer) : std::string();
    }
};

// Response area bytes: response byte 0, then left, top, right, bottom.
inline std::vector<uint8_t> area_part(int16_t l, int16_t t, int16_t r, int16_t b, uint8_t first = 0) {
    std::vector<uint8_t> v{first};
    for (int16_t c : {l, t, r, b}) {
        v.push_back(static_cast<uint8_t>(c));
        v.push_back(static_cast<uint8_t>(static_cast<uint16_t>(c) >> 8));
    }
    return v;
}

// The tree most tests walk:
//   1 Map (root)
//     7 Display "Intro"
//     8 Interaction "Quiz"      responses 9 Calc "Right" (area), 10 Map "Wrong"
//     11 Framework "Frame"      pages 12 "Page one", 13 "page ONE"; list 3: 14 "Entry"; list 4: 15 "Exit"
//     16 Decision "Choose"      path 17 Wait "Pause"
//     300 Sound "Far"           (second chunk)
//   18 Calc "Loose"             (no parent)
inline tk::IconTree sample_tree() {
    tk::IconTree t;
    t.add(1, kMap);
    t.add(7, kDisplay, 1, 2, "Intro").type_part = {0, 0, 0, 0x10, 0x22, 0x00, 0x50, 0};
    t.add(8, kInteraction, 1, 2, "Quiz").type_part = {0, 0, 0, 0, 0, 0, 0, 0x30, 0x42};
    t.add(9, kCalc, 8, 2, "Right").response = 3;
    t.find(9)->response_part = area_part(3000, -5, -2000, -7000);
    t.find(9)->response_part.resize(12, 0);
    t.find(9)->response_part[11] = 0x04;
    t.add(10, kMap, 8, 2, "Wrong").response = 1;
    t.find(10)->response_part = {0xC0};
    t.add(11, kFramework, 1, 2, "Frame");
    t.add(12, kDisplay, 11, 2, "Page one");
    t.add(13, kDisplay, 11, 2, "page ONE");
    t.add(14, kCalc, 11, 3, "Entry");
    t.add(15, kCalc, 11, 4, "Exit");
    t.add(16, kDecision, 1, 2, "Choose");
    t.add(17, kWait, 16, 2, "Pause").response = 1;
    t.find(17)->response_part = {0x20};
    t.add(300, kSound, 1, 2, "Far");
    t.add(18, kCalc, 0, 2, "Loose");
    return t;
}

}  // namespace l6test
