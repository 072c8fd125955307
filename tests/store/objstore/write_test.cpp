// Writable stores: holes, storing and deleting, saving in place with and
// without compaction, saving as, closing, the journal that makes a save
// survive a crash at any write, and the refusals of damaged requests.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <random>
#include <set>

#include "store_fixture.h"

namespace l6test {
namespace {

using Contents = std::map<uint32_t, std::vector<uint8_t>>;

// 300 objects saved (the old state, and the file's bytes), and the
// change the many-object save tests make: every other object rewritten
// (some grow, some shrink), every 29th deleted.
constexpr uint32_t kManyObjects = 300;
struct ManySaved {
    Contents old_state, changed, new_state;
    std::vector<uint8_t> saved;
};

class WriteTest : public StoreTest {
protected:
    static constexpr int kSlot = RM_SLOT_USER_RECORDS;
    static uint32_t id(uint32_t n) { return rm_make_id(kSlot, n); }

    int open_rec(int flags = RM_OPEN_WRITABLE) { return open("U.REC", kSlot, flags, "WSTU", 1); }

    static void put(uint32_t n, uint16_t type, const std::vector<uint8_t>& data) {
        ASSERT_EQ(rm_store_object(id(n), type, block_of(data), static_cast<int32_t>(data.size())), 0) << n;
        rm_unlock_object(id(n), 0);
    }

    ManySaved save_many() {
        ManySaved m;
        EXPECT_EQ(open_rec(), 0);
        for (uint32_t n = 2; n < 2 + kManyObjects; ++n) {
            m.old_state[n] = tk::tk_filler(40 + n % 90, n, n % 3 == 0);
            put(n, 5, m.old_state[n]);
        }
        EXPECT_EQ(rm_save_store(kSlot, 0), 0);
        rm_close_store(kSlot);
        m.saved = read_file("U.REC");
        for (uint32_t n = 2; n < 2 + kManyObjects; n += 2)
            m.changed[n] = tk::tk_filler(30 + n % 150, n + 7, n % 4 == 0);
        m.new_state = m.old_state;
        for (const auto& [n, data] : m.changed) m.new_state[n] = data;
        for (uint32_t n = 5; n < 2 + kManyObjects; n += 29) m.new_state.erase(n);
        return m;
    }

    // Contents of every object of the open slot.
    static Contents contents() {
        Contents c;
        for (int32_t i = 0; i < rm_get_entry_count(kSlot); ++i) {
            StoreDirEntry e;
            rmdir_get(kSlot, i, &e);
            c[e.number] = load(id(e.number));
        }
        return c;
    }

    Contents parsed(const std::string& name, tk::ParsedStore* p) {
        tk::ParsedStore local;
        if (!p) p = &local;
        std::string why = tk::tk_store_parse(read_file(name), p);
        EXPECT_EQ(why, "");
        Contents c;
        for (const tk::ParsedEntry& e : p->entries) c[e.number] = e.data;
        return c;
    }

    // A saved store of four objects, closed.
    Contents make_saved() {
        Contents c{{2, tk::tk_filler(3000, 2, true)},
                   {3, tk::tk_filler(500, 3, false)},
                   {4, tk::tk_filler(800, 4, true)},
                   {9, tk::tk_bytes("nine")}};
        EXPECT_EQ(open_rec(), 0);
        put(2, 5, c[2]);
        put(3, 5, c[3]);
        put(4, 0xFFFF, c[4]);
        put(9, 50, c[9]);
        EXPECT_EQ(rm_save_store(kSlot, 0), 0);
        EXPECT_EQ(rm_close_store(kSlot), 0);
        return c;
    }
};

struct HoleOp {
    char op;          // 'g' give, 't' take
    int32_t a, b;     // offset and size, or size and the expected offset
};
struct HoleCase {
    const char* name;
    std::vector<HoleOp> ops;
    std::vector<RmHole> expected;   // in list order
};

TEST_F(WriteTest, HolesGiveTakeAndMerge) {
    const HoleCase cases[] = {
        {"merge_both_sides", {{'g', 100, 10}, {'g', 120, 10}, {'g', 110, 10}}, {{100, 30}}},
        {"merge_below", {{'g', 100, 10}, {'g', 110, 5}}, {{100, 15}}},
        {"kept_by_size", {{'g', 100, 10}, {'g', 200, 50}, {'g', 300, 20}}, {{100, 10}, {300, 20}, {200, 50}}},
        {"equal_sizes_newest_first", {{'g', 100, 10}, {'g', 300, 10}}, {{300, 10}, {100, 10}}},
        {"best_fit_rest_returns",
         {{'g', 100, 10}, {'g', 200, 50}, {'g', 300, 20}, {'t', 15, 300}},
         {{315, 5}, {100, 10}, {200, 50}}},
        {"exact_fit", {{'g', 100, 10}, {'g', 200, 50}, {'t', 50, 200}}, {{100, 10}}},
        {"nothing_fits", {{'g', 100, 10}, {'t', 11, 0}}, {{100, 10}}},
        {"take_then_merge_back", {{'g', 100, 40}, {'t', 10, 100}, {'g', 100, 10}}, {{100, 40}}},
    };
    ASSERT_EQ(rm_open_store(nullptr, RM_SLOT_DOWNLOADS, 0x13, nullptr, 0, 1), 0);
    for (const HoleCase& c : cases) {
        rmhole_new(RM_SLOT_DOWNLOADS);
        for (const HoleOp& op : c.ops) {
            if (op.op == 'g') rmhole_give(RM_SLOT_DOWNLOADS, op.a, op.b);
            else EXPECT_EQ(rmhole_take(RM_SLOT_DOWNLOADS, op.a), op.b) << c.name;
        }
        ASSERT_EQ(rmhole_count(RM_SLOT_DOWNLOADS), static_cast<int32_t>(c.expected.size())) << c.name;
        uint32_t total = 0;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            RmHole h;
            rmhole_get(RM_SLOT_DOWNLOADS, static_cast<int32_t>(i), &h);
            EXPECT_EQ(h.offset, c.expected[i].offset) << c.name << " #" << i;
            EXPECT_EQ(h.size, c.expected[i].size) << c.name << " #" << i;
            total += static_cast<uint32_t>(h.size);
        }
        StoreHeader hd;
        rm_get_header(RM_SLOT_DOWNLOADS, &hd);
        EXPECT_EQ(hd.free_bytes, total) << c.name;
    }
}

TEST_F(WriteTest, SavedStoreParsesIndependently) {
    Contents c = make_saved();
    tk::ParsedStore p;
    EXPECT_EQ(parsed("U.REC", &p), c);
    EXPECT_EQ(p.type_code, "WSTU");
    EXPECT_EQ(p.level, -8);
    EXPECT_EQ(p.version, 6u);
    EXPECT_EQ(p.data_size, p.end_offset - p.dir_size - 32 - 74);
    EXPECT_EQ(p.used_bytes, p.data_size - p.free_bytes);
    std::map<uint32_t, uint16_t> compression;
    for (auto& e : p.entries) compression[e.number] = e.compression;
    EXPECT_EQ(compression[2], 2) << "compressible typed data is deflated";
    EXPECT_EQ(compression[3], 1) << "noise does not get smaller";
    EXPECT_EQ(compression[4], 1) << "untyped data is stored as is";
    EXPECT_EQ(compression[9], 1);
    ASSERT_EQ(open_rec(), 0);
    EXPECT_EQ(contents(), c);
}

TEST_F(WriteTest, ChangesAfterReopenSaveWithEachCompaction) {
    for (int mode = 0; mode <= 2; ++mode) {
        Contents c = make_saved();
        ASSERT_EQ(open_rec(), 0);
        EXPECT_EQ(rm_delete_object(id(2)), 0);
        c.erase(2);
        c[3] = tk::tk_filler(700, 30, false);
        put(3, 5, c[3]);
        c[12] = tk::tk_filler(2000, 12, true);
        put(12, 7, c[12]);
        ASSERT_EQ(rm_save_store(kSlot, mode), 0) << mode;
        EXPECT_EQ(contents(), c) << mode;
        ASSERT_EQ(rm_close_store(kSlot), 0);
        tk::ParsedStore p;
        EXPECT_EQ(parsed("U.REC", &p), c) << mode;
        if (mode == 2) {
            // Nothing is left between the objects and the directory.
            uint32_t sum = 0;
            for (auto& e : p.entries) sum += e.stored_size;
            EXPECT_EQ(p.free_bytes, 0u);
            EXPECT_EQ(p.end_offset - 32 - 74, sum + p.dir_size);
            EXPECT_EQ(read_file("U.REC").size(), p.end_offset) << "the file is cut at the end";
        }
        ASSERT_EQ(open_rec(), 0);
        EXPECT_EQ(contents(), c) << mode;
        ASSERT_EQ(rm_close_store(kSlot), 0);
        ::remove(host("U.REC").c_str());
    }
}

TEST_F(WriteTest, CompactionOneKeepsDataBelowTheEndAtOpen) {
    make_saved();
    tk::ParsedStore before;
    parsed("U.REC", &before);
    ASSERT_EQ(open_rec(), 0);
    put(20, 5, tk::tk_filler(400, 20, false));
    rm_delete_object(id(20));
    put(21, 5, tk::tk_filler(300, 21, false));
    ASSERT_EQ(rm_save_store(kSlot, 1), 0);
    ASSERT_EQ(rm_close_store(kSlot), 0);
    tk::ParsedStore after;
    parsed("U.REC", &after);
    std::map<uint32_t, uint32_t> was;
    for (auto& e : before.entries) was[e.number] = e.offset;
    for (auto& e : after.entries)
        if (was.count(e.number)) {
            EXPECT_EQ(e.offset, was[e.number]) << e.number;
        }
}

TEST_F(WriteTest, SaveAsWritesAHoleFreeCopyAndCanSwitch) {
    Contents c = make_saved();
    ASSERT_EQ(open_rec(), 0);
    rm_delete_object(id(3));
    c.erase(3);
    FileSpec* t = nullptr;
    ASSERT_EQ(fsp_new_from_path("C:\\COPY.REC", &t), 0);
    ASSERT_EQ(fs_create_file(t), 0);
    FsHandle target = fs_open(t, FS_MODE_READ_WRITE);
    fsp_release(t);
    ASSERT_NE(target, 0u);
    ASSERT_EQ(rm_save_store_as(kSlot, target, 1), 0);
    tk::ParsedStore p;
    EXPECT_EQ(parsed("COPY.REC", &p), c);
    EXPECT_EQ(p.free_bytes, 0u);
    uint32_t at = 32 + 74;
    for (auto& e : p.entries) {
        EXPECT_EQ(e.offset, e.stored_size ? at : 0u) << e.number;
        at += e.stored_size;
    }
    EXPECT_EQ(p.dir_offset, at);
    // The slot now works on the copy.
    c[30] = tk::tk_bytes("thirty");
    put(30, 5, c[30]);
    ASSERT_EQ(rm_save_store(kSlot, 0), 0);
    ASSERT_EQ(rm_close_store(kSlot), 0);
    EXPECT_EQ(parsed("COPY.REC", nullptr), c);
}

TEST_F(WriteTest, SaveAsCopiesACompactPiece) {
    tk::StoreImage im;
    im.compact = true;
    for (uint32_t i = 1; i <= 4; ++i)
        im.objects.push_back(tk::StoreObject{i, static_cast<uint16_t>(i + 3), tk::tk_filler(200 * i, i, i % 2), i % 2 == 1, true});
    write_file("P.L6R", tk::tk_store_build(im));
    ASSERT_EQ(open("P.L6R", 1, 0), 0);
    FileSpec* t = nullptr;
    ASSERT_EQ(fsp_new_from_path("C:\\Q.L6R", &t), 0);
    ASSERT_EQ(fs_create_file(t), 0);
    FsHandle target = fs_open(t, FS_MODE_READ_WRITE);
    fsp_release(t);
    ASSERT_EQ(rm_save_store_as(1, target, 0), 0);
    fs_close(target);
    tk::ParsedStore p;
    Contents got = parsed("Q.L6R", &p);
    EXPECT_EQ(p.flags & 2, 0) << "a full directory";
    for (auto& o : im.objects) EXPECT_EQ(got[o.number], o.data) << o.number;
}

TEST_F(WriteTest, ClosingWithoutSavingDropsAppendedData) {
    make_saved();
    std::vector<uint8_t> saved = read_file("U.REC");
    ASSERT_EQ(open_rec(RM_OPEN_WRITABLE | RM_OPEN_WRITE_THROUGH), 0);
    put(40, 5, tk::tk_filler(5000, 40, false));
    EXPECT_GT(read_file("U.REC").size(), saved.size());
    ASSERT_EQ(rm_close_store(kSlot), 0);
    EXPECT_EQ(read_file("U.REC"), saved);
}

TEST_F(WriteTest, RewriteInPlaceKeepsTheOffset) {
    make_saved();
    ASSERT_EQ(open_rec(RM_OPEN_WRITABLE | RM_OPEN_WRITE_THROUGH | RM_OPEN_REWRITE_IN_PLACE), 0);
    StoreDirEntry before, after;
    rmdir_get(kSlot, rmdir_find(kSlot, 3), &before);
    put(3, 5, tk::tk_filler(500, 33, false));
    rmdir_get(kSlot, rmdir_find(kSlot, 3), &after);
    EXPECT_EQ(after.offset, before.offset);
    EXPECT_EQ(load(id(3)), tk::tk_filler(500, 33, false));
}

TEST_F(WriteTest, NewNumbersAndReservations) {
    ASSERT_EQ(open_rec(), 0);
    put(2, 5, tk::tk_bytes("a"));
    put(3, 5, tk::tk_bytes("b"));
    ObjectRef r;
    rm_ref_set(&r, id(2), 7);
    EXPECT_EQ(rm_new_object(&r), 4u);
    EXPECT_EQ(rm_get_object_size(id(4), 1), 0);
    EXPECT_EQ(rm_ref_set_new(&r, kSlot, 5), 0);
    EXPECT_EQ(r.id, id(5));
    rm_ref_set(&r, id(8), 5);
    EXPECT_EQ(rm_reserve_object(&r, 0), 1);
    EXPECT_EQ(rm_reserve_object(&r, 100), 1);
    EXPECT_EQ(rm_get_object_size(id(8), 0), 100);
    rm_ref_set(&r, id(0xFFFF), 5);
    put(0xFFFF, 5, tk::tk_bytes("last"));
    EXPECT_EQ(rm_new_object(&r), 0u);
    EXPECT_EQ(rm_last_error(), 5003);
}

// The first free number from a start, over directories with gaps at the
// front, in the middle, none at all, and the last number taken.
TEST_F(WriteTest, FirstFreeNumberFindsTheLowestGap) {
    struct Case {
        std::vector<uint32_t> numbers;
        uint32_t from, expected;
    };
    std::vector<uint32_t> dense, holed, top;
    for (uint32_t n = 1; n <= 700; ++n) dense.push_back(n);
    for (uint32_t n = 2; n <= 700; ++n)
        if (n != 333 && n != 334 && n != 600) holed.push_back(n);
    for (uint32_t n = 0xFFF0; n <= 0xFFFF; ++n) top.push_back(n);
    const Case cases[] = {
        {{}, 2, 2},          {dense, 1, 701},   {dense, 2, 701},     {dense, 800, 800}, {holed, 1, 1},
        {holed, 2, 333},     {holed, 334, 334}, {holed, 335, 600},   {holed, 601, 701}, {top, 0xFFF0, 0},
        {top, 0xFFEF, 0xFFEF}, {{5, 7}, 5, 6},  {{5, 7}, 7, 8},      {dense, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(open_rec(), 0);
        for (uint32_t n : c.numbers) put(n, 5, tk::tk_bytes("x"));
        EXPECT_EQ(rmdir_first_free(kSlot, c.from), c.expected) << c.numbers.size() << " numbers from " << c.from;
        // The linear rule it stands for.
        uint32_t linear = c.from;
        while (linear != 0 && linear <= 0xFFFF && rmdir_find(kSlot, linear) >= 0) ++linear;
        EXPECT_EQ(c.expected, linear > 0xFFFF ? 0 : linear);
        rm_close_store(kSlot);
        ::unlink(host("U.REC").c_str());
    }
}

// Seeded runs of stores and deletes of numbers in runs and at random:
// after every step the directory answers as a plain sorted list of the
// numbers would (count, search, first free number; every entry in order
// now and then), and the saved file lists them in order in a directory
// whose room grew 32 entries past each count that outgrew it.
TEST_F(WriteTest, TheDirectoryKeepsItsOrderThroughStoresAndDeletesAnywhere) {
    for (unsigned seed : {11u, 2024u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_EQ(open_rec(), 0);
        std::mt19937 rng(seed);
        std::set<uint32_t> model;
        uint32_t dir_size = 0, run = 2;
        for (int step = 0; step < 1200; ++step) {
            // Mostly runs of neighbouring numbers, as new records take the
            // first free one; now and then anywhere.
            const uint32_t n = rng() % 4 ? (run = 2 + (run + rng() % 3) % 2000) : 2 + rng() % 2000;
            if (rng() % 3) {
                if (!model.count(n)) {
                    const uint32_t need = static_cast<uint32_t>(model.size() + 1) * 30;
                    if (need > dir_size) dir_size = need + 960;
                }
                put(n, 5, tk::tk_bytes("v" + std::to_string(step)));
                model.insert(n);
            } else {
                ASSERT_EQ(rm_delete_object(id(n)), 0);
                model.erase(n);
            }
            ASSERT_EQ(rm_get_entry_count(kSlot), static_cast<int32_t>(model.size())) << "step " << step;
            const auto it = model.lower_bound(n);
            const auto place = static_cast<int32_t>(std::distance(model.begin(), it));
            ASSERT_EQ(rmdir_find(kSlot, n), model.count(n) ? place : -place - 1) << "step " << step;
            uint32_t free_from_2 = 2;
            while (model.count(free_from_2)) ++free_from_2;
            ASSERT_EQ(rmdir_first_free(kSlot, 2), free_from_2) << "step " << step;
            if (step % 50 == 0 || step == 1199) {
                int32_t i = 0;
                for (uint32_t m : model) {
                    StoreDirEntry e;
                    ASSERT_EQ(rmdir_get(kSlot, i++, &e), RM_OK);
                    ASSERT_EQ(e.number, m) << "step " << step << " entry " << i - 1;
                }
            }
        }
        ASSERT_EQ(rm_save_store(kSlot, 0), 0);
        rm_close_store(kSlot);
        tk::ParsedStore p;
        ASSERT_EQ(tk::tk_store_parse(read_file("U.REC"), &p), "");
        EXPECT_EQ(p.dir_size, dir_size);
        ASSERT_EQ(p.entries.size(), model.size());
        size_t k = 0;
        for (uint32_t m : model) EXPECT_EQ(p.entries[k++].number, m);
        ::unlink(host("U.REC").c_str());
    }
}

TEST_F(WriteTest, CompactDirectoriesRefuseChanges) {
    tk::StoreImage im;
    im.compact = true;
    im.objects = {tk::StoreObject{1, 5, tk::tk_bytes("one"), false, true}};
    write_file("P.L6R", tk::tk_store_build(im));
    ASSERT_EQ(open("P.L6R", 1, RM_OPEN_WRITABLE), 0);
    MemHandle b = block_of(tk::tk_bytes("x"));
    EXPECT_EQ(rm_store_object(rm_make_id(1, 2), 5, b, 1), 5014);
    mem_free(b);
    EXPECT_EQ(rm_delete_object(rm_make_id(1, 1)), 5014);
}

TEST_F(WriteTest, StoringADiscardedBlockIsAnError) {
    ASSERT_EQ(open_rec(), 0);
    put(2, 5, tk::tk_bytes("kept"));
    MemHandle b = block_of(tk::tk_bytes("gone"));
    mem_set_discardable(b, 1);
    ASSERT_EQ(mem_discard(b), 1);
    EXPECT_EQ(rm_store_object(id(2), 5, b, 4), RM_ERR_DISCARDED);
    EXPECT_EQ(rm_store_object(id(3), 5, b, 4), RM_ERR_DISCARDED);
    mem_free(b);
    EXPECT_EQ(rm_get_entry_count(kSlot), 1);
    EXPECT_EQ(load(id(2)), tk::tk_bytes("kept"));
}

TEST_F(WriteTest, WritableOpenCreatesOnlyAMissingFile) {
    make_saved();
    std::vector<uint8_t> saved = read_file("U.REC");
    ::chmod(host("U.REC").c_str(), 0444);
    EXPECT_NE(open_rec(), 0) << "a read-only file cannot be opened for writing";
    EXPECT_EQ(read_file("U.REC"), saved) << "and is neither truncated nor deleted";
    ::chmod(host("U.REC").c_str(), 0644);
    EXPECT_EQ(open_rec(), 0);
    rm_close_store(kSlot);
    EXPECT_FALSE(exists("NEW.REC"));
    EXPECT_EQ(open("NEW.REC", RM_SLOT_COUNT + 1, RM_OPEN_WRITABLE, "PCRS", 0), 8) << "no such slot";
    EXPECT_FALSE(exists("NEW.REC")) << "the file the failed open created is gone";
}

// A save stopped at each of its writes leaves a file that opens in its old
// or its new state.
TEST_F(WriteTest, CrashAtEveryWriteOfASaveLeavesOldOrNew) {
    Contents old_state = make_saved();
    std::vector<uint8_t> saved = read_file("U.REC");
    Contents new_state = old_state;
    new_state.erase(2);
    new_state[3] = tk::tk_filler(900, 31, true);
    new_state[15] = tk::tk_filler(4000, 15, false);
    int olds = 0, news = 0;
    for (int32_t k = 0; k < 400; ++k) {
        write_file("U.REC", saved);
        ASSERT_EQ(open_rec(), 0);
        rm_delete_object(id(2));
        put(3, 5, new_state[3]);
        put(15, 5, new_state[15]);
        rm_test_crash_after(k);
        int rc = rm_save_store(kSlot, k % 3);
        bool crashed = rc != 0;
        rm_close_store(kSlot);
        rm_test_crash_after(-1);
        ASSERT_EQ(open_rec(), 0) << "after a crash at write " << k;
        Contents got = contents();
        rm_close_store(kSlot);
        EXPECT_TRUE(got == old_state || got == new_state) << "crash at write " << k;
        (got == old_state ? olds : news)++;
        EXPECT_FALSE(exists("U.REC.jnl")) << "the journal is gone after opening";
        if (!crashed) break;
    }
    EXPECT_GT(olds, 3);
    EXPECT_GE(news, 1);
}

}  // namespace
}  // namespace l6test

namespace l6test {
namespace {

// A save of many changed objects, stopped at seeded writes across the
// whole save (first and last included) in each compaction mode, leaves a
// file that opens in its old or its new state.
TEST_F(WriteTest, CrashDuringASaveOfManyObjectsLeavesOldOrNew) {
    const ManySaved m = save_many();
    const Contents& old_state = m.old_state;
    const Contents& changed = m.changed;
    const Contents& new_state = m.new_state;
    const std::vector<uint8_t>& saved = m.saved;
    auto change = [&] {
        for (const auto& [n, data] : changed) put(n, 5, data);
        for (uint32_t n = 5; n < 2 + kManyObjects; n += 29) rm_delete_object(id(n));
    };
    std::mt19937 seeds(65);
    for (int mode = 0; mode < 3; ++mode) {
        std::vector<int32_t> stops{0, 1, 2, 3};
        for (int k = 0; k < 24; ++k) stops.push_back(static_cast<int32_t>(seeds() % 700));
        int olds = 0, news = 0;
        for (int32_t stop : stops) {
            write_file("U.REC", saved);
            ASSERT_EQ(open_rec(), 0);
            change();
            rm_test_crash_after(stop);
            int rc = rm_save_store(kSlot, mode);
            rm_close_store(kSlot);
            rm_test_crash_after(-1);
            ASSERT_EQ(open_rec(), 0) << "mode " << mode << ", stopped at write " << stop;
            Contents got = contents();
            rm_close_store(kSlot);
            ASSERT_TRUE(got == old_state || got == new_state) << "mode " << mode << ", stopped at write " << stop;
            (got == old_state ? olds : news)++;
            EXPECT_TRUE(rc != 0 || got == new_state) << "a save that succeeded is whole";
            EXPECT_FALSE(exists("U.REC.jnl"));
        }
        EXPECT_GT(olds, 3) << "mode " << mode;
        EXPECT_GE(news, 1) << "mode " << mode;
    }
}

// A process killed (SIGKILL) at seeded changes across a save of many
// objects, the first and last included, in each compaction mode, leaves a
// file that the next open recovers to its old or its new state.
TEST_F(WriteTest, AProcessKilledDuringASaveOfManyObjectsLeavesOldOrNew) {
    const ManySaved m = save_many();
    const Contents& old_state = m.old_state;
    const Contents& new_state = m.new_state;
    const std::vector<uint8_t>& saved = m.saved;
    std::mt19937 seeds(6565);
    for (int mode = 0; mode < 3; ++mode) {
        std::vector<int32_t> stops{0, 1, 2, 3};
        for (int k = 0; k < 24; ++k) stops.push_back(static_cast<int32_t>(seeds() % 700));
        int olds = 0, news = 0;
        for (int32_t stop : stops) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", killed at change " << stop);
            write_file("U.REC", saved);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child changes the objects and saves; only its exit
                // status speaks, since its test framework is the parent's.
                if (open_rec() != 0) _exit(2);
                for (const auto& [n, data] : m.changed) {
                    MemHandle b = block_of(data);
                    if (rm_store_object(id(n), 5, b, static_cast<int32_t>(data.size())) != 0) _exit(3);
                    rm_unlock_object(id(n), 0);
                }
                for (uint32_t n = 5; n < 2 + kManyObjects; n += 29) rm_delete_object(id(n));
                rm_test_kill_after(stop);
                const int rc = rm_save_store(kSlot, mode);
                rm_close_store(kSlot);
                _exit(rc == 0 ? 0 : 4);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status;
            ASSERT_EQ(open_rec(), 0);
            Contents got = contents();
            rm_close_store(kSlot);
            ASSERT_TRUE(got == old_state || got == new_state);
            (got == old_state ? olds : news)++;
            EXPECT_TRUE(killed || got == new_state) << "a save that ended is whole";
            EXPECT_FALSE(exists("U.REC.jnl")) << "the journal is gone after opening";
        }
        EXPECT_GT(olds, 3) << "mode " << mode;
        EXPECT_GE(news, 1) << "mode " << mode;
    }
}

// A save flushes the same number of times whatever the number of objects
// it writes.
TEST_F(WriteTest, ASaveFlushesAFixedNumberOfTimes) {
    std::vector<int64_t> flushes;
    for (uint32_t count : {4u, 40u, 400u}) {
        ::unlink(host("U.REC").c_str());
        ASSERT_EQ(open_rec(), 0);
        for (uint32_t n = 2; n < 2 + count; ++n) put(n, 5, tk::tk_filler(64, n, true));
        ASSERT_EQ(rm_save_store(kSlot, 0), 0);
        for (uint32_t n = 2; n < 2 + count; ++n) put(n, 5, tk::tk_filler(64, n + 1, true));
        const int64_t before = rm_test_flush_count();
        ASSERT_EQ(rm_save_store(kSlot, 0), 0);
        flushes.push_back(rm_test_flush_count() - before);
        rm_close_store(kSlot);
    }
    EXPECT_LE(flushes[0], 3);
    EXPECT_EQ(flushes[1], flushes[0]);
    EXPECT_EQ(flushes[2], flushes[0]);
}

// A changed object whose block grew before the save moves instead of
// overwriting the object after it.
TEST_F(WriteTest, GrownBlockOfAChangedObjectMovesAtSave) {
    Contents c = make_saved();
    ASSERT_EQ(open_rec(), 0);
    c[3] = tk::tk_filler(10, 300, false);
    ASSERT_EQ(rm_store_object(id(3), 0xFFFF, block_of(c[3]), 10), 0);
    c[3] = tk::tk_filler(2000, 301, false);
    MemHandle grown = block_of(c[3]);
    MemHandle old = rm_get_loaded_block(id(3));
    ASSERT_EQ(rm_replace_loaded_block(id(3), grown), 1);
    mem_free(old);
    rm_unlock_object(id(3), 0);
    ASSERT_EQ(rm_save_store(kSlot, 0), 0);
    ASSERT_EQ(rm_close_store(kSlot), 0);
    EXPECT_EQ(parsed("U.REC", nullptr), c);
}

}  // namespace
}  // namespace l6test

namespace l6test {
namespace {

TEST_F(WriteTest, StoringTheSameBlockAgainKeepsIt) {
    ASSERT_EQ(open_rec(), 0);
    std::vector<uint8_t> v = tk::tk_bytes("same block");
    MemHandle b = block_of(v);
    ASSERT_EQ(rm_store_object(id(2), 5, b, 10), 0);
    ASSERT_EQ(rm_store_object(id(2), 5, b, 10), 0);
    EXPECT_EQ(rm_get_users(id(2)), 1);
    EXPECT_EQ(mem_get_size(b), 10) << "still a live block";
    EXPECT_EQ(rm_get_memory_used(), 10);
    rm_unlock_object(id(2), 0);
    EXPECT_EQ(load(id(2)), v);
}

TEST_F(WriteTest, SpaceFromBeforeTheOpenIsListedOnlyByACompaction) {
    make_saved();
    ASSERT_EQ(open_rec(), 0);
    StoreHeader before, after;
    rm_get_header(kSlot, &before);
    int32_t holes = rmhole_count(kSlot);
    ASSERT_EQ(rm_delete_object(id(3)), 0);
    rm_get_header(kSlot, &after);
    EXPECT_EQ(after.free_bytes, before.free_bytes);
    EXPECT_EQ(rmhole_count(kSlot), holes);
    // Space taken since the open goes back to the holes.
    put(20, 0xFFFF, tk::tk_filler(300, 20, false));
    rm_get_header(kSlot, &before);
    ASSERT_EQ(rm_delete_object(id(20)), 0);
    rm_get_header(kSlot, &after);
    EXPECT_EQ(after.free_bytes, before.free_bytes + 300);
}

}  // namespace
}  // namespace l6test
