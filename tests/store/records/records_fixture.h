// A fresh drive C, file layer, object store and node world for each test;
// pieces built by testkit are written to drive C and opened as the
// running piece's store and node-world file.
#pragma once
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostlink/inet.h"
#include "platform/sys/clock.h"
#include "platform/sys/file.h"
#include "platform/sys/path.h"
#include "script/exstate.h"
#include "shell/tagl.h"
#include "store/experm.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/icontree.h"
#include "testkit/storeimg.h"
#include "tests/common/tmptree.h"

namespace l6test {

class RecordsTest : public ::testing::Test {
protected:
    std::string root;
    int32_t saved_budget = 0;

    void SetUp() override {
        root = tt_make_temp("l6records");
        ASSERT_FALSE(root.empty());
        tt_point_env(root);
        pf::sys_path_reset();
        pf::sys_drive_root('C');
        pf::clock_use_fake(100000);
        ASSERT_EQ(fsp_registry_create(), 1);
        ASSERT_EQ(fs_init(), 1);
        inet_test_set_trust_mode(0);
        ASSERT_EQ(rm_startup(), 0);
        saved_budget = mem_budget;
        mem_budget = 64 << 20;
        rmlru_set_limit(500);
        ASSERT_EQ(nd_world_create(), 0);
        fs_set_other_players_query(nobody_has_it);
        ex_register_builtin_modules();
    }

    void TearDown() override {
        ex_close_state();
        for (int n = 1; n <= EX_MODULE_COUNT; ++n) ex_register_module(n, nullptr);
        ex_set_run_services(nullptr);
        exrec_set_error_reporter(nullptr);
        exrec_reset();
        close_piece();
        nd_world_free();
        rm_close_all();
        mem_budget = saved_budget;
        EXPECT_EQ(fs_open_count(), 0) << "a test left files open";
        fs_free();
        fsp_registry_free();
        fs_set_other_players_query(nullptr);
        inet_test_set_trust_mode(-1);
        pf::clock_use_real();
        pf::sys_path_reset();
        tt_clear_env();
        tt_remove_tree(root);
    }

    static int nobody_has_it(const char*, int) { return 0; }
    static int everybody_has_it(const char*, int) { return 1; }


    std::string host(const std::string& name) const { return root + "/data/drive_c/" + name; }

    void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream f(host(name), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<uint8_t> read_file(const std::string& name) const {
        std::ifstream f(host(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }

    bool exists(const std::string& name) const { return ::access(host(name).c_str(), F_OK) == 0; }

    static FileSpec* spec(const std::string& path) {
        FileSpec* s = nullptr;
        EXPECT_EQ(fsp_new_from_path(path.c_str(), &s), 0);
        return s;
    }

    // Writes the tree as C:\<name> and opens it as the running piece's
    // store and node-world file (what opening a piece does first).
    void open_piece_tree(tk::IconTree& tree, const std::string& name = "COURSE.L6R") {
        write_file(name, tk::tk_store_build(tk::tk_tree_image(tree, false)));
        FileSpec* s = spec("C:\\" + name);
        ASSERT_EQ(rm_open_store(s, OPEN_PIECE_SLOT, 0, ver_store_header, ver_code("PCRS"), 0), 0);
        fsp_release(s);
        ASSERT_EQ(nd_open_file(OPEN_PIECE_SLOT, 0), 0);
        open_running_file()->slot = OPEN_PIECE_SLOT;
        open_running_file()->run_flag = 1;
    }

    static void close_piece() {
        if (!open_running_file()->slot) return;
        nd_close_file_and_store(OPEN_PIECE_SLOT);
        open_running_file()->slot = 0;
        open_running_file()->run_flag = 0;
    }

    // A piece: root Map 1 (resuming when asked), Display 7, Interaction 8
    // with response 9, Movie 10.
    static tk::IconTree piece_tree(bool resumes) {
        tk::IconTree t;
        t.add(1, ICON_MAP).type_part = {static_cast<uint8_t>(resumes ? 0x08 : 0)};
        t.add(7, ICON_DISPLAY, 1, 2, "Intro");
        t.add(8, ICON_INTERACTION, 1, 2, "Quiz");
        t.add(9, ICON_CALC, 8, 2, "Right").response = 1;
        t.add(10, ICON_MOVIE, 1, 2, "Film");
        return t;
    }

    // Items of record 1 of a record file on disk: tag -> bytes.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> directory_of(const std::string& name) {
        tk::ParsedStore parsed;
        std::string err = tk::tk_store_parse(read_file(name), &parsed);
        EXPECT_EQ(err, "");
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> items;
        for (const auto& e : parsed.entries) {
            if (e.number != 1) continue;
            size_t at = 0;
            while (at + 4 <= e.data.size()) {
                uint16_t tag = static_cast<uint16_t>(e.data[at] | (e.data[at + 1] << 8));
                uint16_t len = static_cast<uint16_t>(e.data[at + 2] | (e.data[at + 3] << 8));
                if (!tag || at + 4 + len > e.data.size()) break;
                items.emplace_back(tag, std::vector<uint8_t>(e.data.begin() + at + 4, e.data.begin() + at + 4 + len));
                at += 4 + ((len + 1u) & ~1u);
            }
        }
        return items;
    }
};

// A block the memory manager hands out under `stale`, the handle of a
// freed block, as it does once the handle's table entry (its low 24 bits)
// has been reused until the generation in its high bits comes round again.
// Blocks that take other entries meanwhile are kept aside and freed after,
// so that the stale handle's entry is the one taken again each time.  The
// new block holds 0xA5 throughout; 0 when the handle never comes back.
// Tests use it to give a module's forgotten block to some other owner.
inline MemHandle reissue(MemHandle stale, int32_t size) {
    std::vector<MemHandle> aside;
    MemHandle got = 0;
    for (int i = 0; i < (1 << 16) && !got; ++i) {
        MemHandle h = mem_alloc(size, MEM_ZEROINIT);
        if (h == stale) got = h;
        else if ((h & 0xFFFFFF) == (stale & 0xFFFFFF)) mem_free(h);
        else aside.push_back(h);
    }
    for (MemHandle h : aside) mem_free(h);
    if (got) {
        std::memset(mem_lock(got), 0xA5, static_cast<size_t>(size));
        mem_unlock(got);
    }
    return got;
}

// Sends `op` to a module's state handler with a state block of `size`
// bytes, each `fill`; answers the block as the handler left it, which must
// answer 0.
inline std::vector<uint8_t> send_state(int (*handler)(ModuleStateMessage*), int op, size_t size,
                                       uint8_t fill = 0) {
    std::vector<uint8_t> state(size, fill);
    ModuleStateMessage m;
    m.operation = op;
    m.state_size = static_cast<int16_t>(size);
    m.state = state.data();
    EXPECT_EQ(handler(&m), 0) << "operation " << op;
    return state;
}

// How a module loses its record's block to another module whose damaged
// or foreign saved state names the same record.
struct LostRecordCase {
    const char* name;
    bool deleted_first;        // the other module deletes the record and a new one takes its number
    int32_t reissued_size;     // the block that comes to hold the lost block's handle
};

// What lose_record stores in the record as the other module's contents.
inline constexpr uint8_t kOtherContents[8] = {9, 8, 7, 6, 5, 4, 3, 2};

// Does to `record` what the other module of `c` does: it loads the record
// as its own, deletes it and takes its number again (when deleted_first)
// and stores kOtherContents there, so the store frees the block the record
// held.  Answers that block's handle, handed out again on a new block of
// c.reissued_size bytes (see reissue); 0, with a failure, when a step fails.
inline MemHandle lose_record(uint16_t record, const LostRecordCase& c) {
    const MemHandle lost = exrec_load_record(record);
    if (!lost) {
        ADD_FAILURE() << "record " << record << " has no block";
        return 0;
    }
    exrec_release_record(record);
    if (c.deleted_first && (exrec_delete_record(record) != 0 || exrec_new_record() != record)) {
        ADD_FAILURE() << "the lowest free number, the record's, was not taken again";
        return 0;
    }
    if (exrec_store_record(record, mem_alloc_copy(kOtherContents, sizeof kOtherContents),
                           sizeof kOtherContents) != 0) {
        ADD_FAILURE() << "the other module's contents were not stored";
        return 0;
    }
    const MemHandle alias = reissue(lost, c.reissued_size);
    if (!alias) ADD_FAILURE() << "the freed block's handle never named a new block";
    return alias;
}

// Checks that `record` still holds the other module's contents after the
// module that lost it saved and deleted its run; then deletes the record
// and frees `alias`, the block lose_record answered.
inline void expect_other_record_kept(uint16_t record, MemHandle alias) {
    EXPECT_EQ(exrec_record_size(record), static_cast<int32_t>(sizeof kOtherContents)) << "the other module's record";
    if (const MemHandle kept = exrec_load_record(record)) {
        EXPECT_EQ(std::memcmp(mem_lock(kept), kOtherContents, sizeof kOtherContents), 0);
        mem_unlock(kept);
        exrec_release_record(record);
    } else {
        ADD_FAILURE() << "the other module's record is gone";
    }
    EXPECT_EQ(exrec_delete_record(record), 0);
    mem_free(alias);
}

// The item shrink_as_items adds.
inline constexpr uint8_t kOtherItem[4] = {1, 2, 3, 4};

// What another module whose saved state names `record` may do to it as a
// list of items: it deletes item `item` (the block shrinks in place) and
// adds item 9, kOtherItem (the block gets storage of its new size).
// Answers the record's block, which keeps its handle throughout.
inline MemHandle shrink_as_items(uint16_t record, uint16_t item) {
    EXPECT_EQ(exrec_put_item(record, item, nullptr, 0), 0);
    EXPECT_EQ(exrec_put_item(record, 9, kOtherItem, sizeof kOtherItem), 0);
    const MemHandle block = exrec_load_record(record);
    exrec_release_record(record);
    return block;
}

// True when every byte of `block` still holds the 0xA5 that reissue wrote
// and its size is still `size`: nothing wrote into it or resized it.
inline bool untouched(MemHandle block, int32_t size) {
    if (mem_get_size(block) != size) return false;
    const auto* p = static_cast<const uint8_t*>(mem_lock(block));
    bool same = p != nullptr;
    for (int32_t k = 0; same && k < size; ++k) same = p[k] == 0xA5;
    mem_unlock(block);
    return same;
}

}  // namespace l6test
