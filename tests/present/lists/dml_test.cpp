// Display lists: the block's bytes after each operation, the walks both
// ways, the id counter, growth while locked, failed growth and the deep
// search into group members.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "present/dml.h"
#include "shell/mem.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A caller's record of `len` bytes (one spare byte so an odd length can be
// rounded up into it), filled with `fill` after the length and id words.
Bytes rec(uint16_t len, uint8_t fill) {
    // For an odd len the spare byte already holds the fill, so a record made with length 7 reads
    // as 8 bytes of 'b' once its length is rounded up.
    Bytes r(len + 1u, fill);
    mem_put_u16(r.data(), len);
    // The marker stands where the list writes its own id, so a test can tell whether the caller's
    // record or only the copy received that id.
    mem_put_u32(r.data() + 2, 0xEEEEEEEE);
    return r;
}

// The documented block layout of records given as (length, id, fill).
struct Rec {
    uint16_t len;
    uint32_t id;
    uint8_t fill;
};
Bytes layout(const std::vector<Rec>& recs) {
    // The block opens with a zero word, so a walk backwards from the first record finds a length
    // of 0 and stops.
    Bytes b{0, 0};
    for (const Rec& r : recs) {
        size_t at = b.size();
        b.resize(at + r.len, r.fill);
        mem_put_u16(b.data() + at, r.len);
        mem_put_u32(b.data() + at + 2, r.id);
        // The length is repeated after the record, low byte first, which lets a walk step back
        // from the next record. A record of length 8 thus takes 10 bytes in the block.
        b.push_back(static_cast<uint8_t>(r.len));
        b.push_back(static_cast<uint8_t>(r.len >> 8));
    }
    // A closing zero word ends the forward walk. With no records the result is four zero bytes,
    // which is not the same as the empty vector block_of gives for a list without a block.
    b.push_back(0);
    b.push_back(0);
    return b;
}

Bytes block_of(DisplayList& l) {
    uint8_t* base = dml_lock(&l);
    // A failed lock is not paired with an unlock, so the count stays as it was.
    if (!base) return {};
    // The bytes are copied out while the lock is held, because base is valid only until the last
    // unlock.
    Bytes b(base, base + l.used);
    dml_unlock(&l);
    return b;
}

std::vector<uint32_t> ids_forward(DisplayList& l) {
    std::vector<uint32_t> ids;
    dml_lock(&l);
    // The lock result needs no check: dml_first answers null on an unlocked list, so the loop then
    // yields no ids.
    for (uint8_t* r = dml_first(&l); r; r = dml_next(r)) ids.push_back(dml_rec_id(r));
    dml_unlock(&l);
    return ids;
}

std::vector<uint32_t> ids_backward(DisplayList& l) {
    std::vector<uint32_t> ids;
    dml_lock(&l);
    // Each id goes in at the front, so the result comes out in list order and can be compared
    // directly with ids_forward.
    for (uint8_t* r = dml_last(&l); r; r = dml_prev(r)) ids.insert(ids.begin(), dml_rec_id(r));
    dml_unlock(&l);
    return ids;
}

struct DmlFixture : ::testing::Test {
    DisplayList list;
    void SetUp() override {
        dml_clear_header(&list);
        // The id counter is shared by all lists and outlives a test, so it is set here to make the
        // first record's id 100 in each test.
        dml_set_next_id(100);
    }
    void TearDown() override {
        // The hook is global. Clearing it here keeps a test that stops early at an ASSERT from
        // making allocations fail in the tests after it.
        mem_set_fail_hook(nullptr, nullptr);
        dml_free(&list);
    }
};

TEST_F(DmlFixture, OperationsTable) {
    // The lengths cover an even, an odd and a longer record, and with 6 the smallest allowed one:
    // length and id words with no payload.
    Bytes a = rec(8, 'a'), b = rec(7, 'b'), c = rec(10, 'c'), d = rec(6, 'd');
    struct Step {
        const char* what;
        std::function<uint32_t()> run;
        // Appends and inserts answer the new id; the steps for init and remove answer 1 so that
        // one table serves them all.
        uint32_t answer;
        Bytes block;
    };
    // The steps run in order on one list, so each expected block and id depends on those before
    // it. Removal takes a byte offset and a size with the trailing length: after the leading word
    // (2) and record 102 (10 + 2), record 103 starts at 14 and takes 6 + 2 = 8 bytes.
    const Step steps[] = {
        {"init", [&] { return dml_init(&list) ? 1u : 0u; }, 1, layout({})},
        {"append", [&] { return dml_append_copy(&list, a.data()); }, 100, layout({{8, 100, 'a'}})},
        {"append odd", [&] { return dml_append_copy(&list, b.data()); }, 101,
         layout({{8, 100, 'a'}, {8, 101, 'b'}})},
        {"insert before first", [&] { return dml_insert_copy(&list, 100, c.data()); }, 102,
         layout({{10, 102, 'c'}, {8, 100, 'a'}, {8, 101, 'b'}})},
        {"insert before middle", [&] { return dml_insert_copy(&list, 100, d.data()); }, 103,
         layout({{10, 102, 'c'}, {6, 103, 'd'}, {8, 100, 'a'}, {8, 101, 'b'}})},
        {"insert before unknown id appends", [&] { return dml_insert_copy(&list, 999, a.data()); }, 104,
         layout({{10, 102, 'c'}, {6, 103, 'd'}, {8, 100, 'a'}, {8, 101, 'b'}, {8, 104, 'a'}})},
        {"remove the second", [&] { dml_remove(&list, 2 + 12, 8); return 1u; }, 1,
         layout({{10, 102, 'c'}, {8, 100, 'a'}, {8, 101, 'b'}, {8, 104, 'a'}})},
        {"remove the last", [&] { dml_remove(&list, 2 + 12 + 10 + 10, 10); return 1u; }, 1,
         layout({{10, 102, 'c'}, {8, 100, 'a'}, {8, 101, 'b'}})},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The step must run before its block is read, so the two checks cannot change places.
        EXPECT_EQ(s.run(), s.answer);
        EXPECT_EQ(block_of(list), s.block);
    }
    EXPECT_EQ(mem_get_u16(b.data()), 8) << "the caller's odd length is rounded up too";
    EXPECT_EQ(mem_get_u32(a.data() + 2), 0xEEEEEEEEu) << "the caller's record keeps its id";
    EXPECT_EQ(ids_forward(list), (std::vector<uint32_t>{102, 100, 101}));
    EXPECT_EQ(ids_backward(list), (std::vector<uint32_t>{102, 100, 101}));
    dml_lock(&list);
    EXPECT_EQ(dml_prev(dml_first(&list)), nullptr);
    EXPECT_EQ(dml_next(dml_last(&list)), nullptr);
    EXPECT_EQ(dml_rec_id(dml_find(&list, 101)), 101u);
    // Id 103 was removed by the seventh step, and ids are not handed out again.
    EXPECT_EQ(dml_find(&list, 103), nullptr);
    dml_unlock(&list);
}

// A record of length 0, below the length and id words, or over 32766 once
// rounded (65535 would wrap to 0) would corrupt the framing: refused.
TEST_F(DmlFixture, BadLengthsAreRefusedAndChangeNothing) {
    Bytes one = rec(8, 'x');
    ASSERT_EQ(dml_append_copy(&list, one.data()), 100u);
    const Bytes before = block_of(list);
    // Lengths 3 and 32767 are the odd edges: rounded up they become 4, too short for the six
    // header bytes, and 32768, two over the limit.
    for (uint16_t len : {0, 2, 3, 4, 32767, 32768, 65535}) {
        SCOPED_TRACE(len);
        // The buffer is at least eight bytes long even for length 0, so the length and id words
        // can be accessed inside it.
        Bytes r(static_cast<size_t>(len) + 8, 'z');
        mem_put_u16(r.data(), len);
        EXPECT_EQ(dml_append_copy(&list, r.data()), 0u);
        EXPECT_EQ(dml_insert_copy(&list, 100, r.data()), 0u);
        // A refused record keeps its length as given, even an odd one; the rounding is written
        // back only for a record that is accepted.
        EXPECT_EQ(mem_get_u16(r.data()), len);
        EXPECT_EQ(dml_append_space(&list, len), nullptr);
        EXPECT_EQ(list.lock, 0);
        EXPECT_EQ(block_of(list), before);
    }
    Bytes longest = rec(32765, 'L');
    // Id 101 follows 100 directly, which shows that the refused records used up no ids. Here 32765
    // is rounded to 32766, the largest length taken.
    EXPECT_EQ(dml_append_copy(&list, longest.data()), 101u);
    dml_lock(&list);
    // The step back spans 32766 + 2 = 32768 bytes, one more than a signed 16-bit number can hold,
    // so the arithmetic must be wider than that.
    EXPECT_EQ(dml_rec_id(dml_prev(dml_last(&list))), 100u) << "a 32766-byte record steps back";
    dml_unlock(&list);
}

TEST_F(DmlFixture, EmptyAndUnlockedListsYieldNoRecords) {
    EXPECT_EQ(dml_lock(&list), nullptr) << "no block";
    ASSERT_TRUE(dml_init(&list));
    dml_lock(&list);
    EXPECT_EQ(dml_first(&list), nullptr);
    EXPECT_EQ(dml_last(&list), nullptr);
    dml_unlock(&list);
    Bytes r = rec(8, 'r');
    dml_append_copy(&list, r.data());
    // The block now holds a record, yet both ends answer null, since record pointers exist only
    // while the list is locked.
    EXPECT_EQ(dml_first(&list), nullptr) << "not locked";
    EXPECT_EQ(dml_last(&list), nullptr);
    const int32_t size = mem_get_size(list.block);
    // The only record starts after the leading word at offset 2 and takes 8 + 2 bytes. Removing it
    // leaves just the two zero words.
    dml_remove(&list, 2, 10);
    EXPECT_EQ(block_of(list), layout({}));
    EXPECT_EQ(mem_get_size(list.block), size) << "the block keeps its size";
    dml_lock(&list);
    EXPECT_EQ(dml_first(&list), nullptr);
    dml_unlock(&list);
}

TEST_F(DmlFixture, IdsRiseAcrossLists) {
    DisplayList other;
    dml_clear_header(&other);
    Bytes r = rec(8, 'r');
    uint32_t in_a = dml_append_copy(&list, r.data());
    uint32_t in_b = dml_append_copy(&other, r.data());
    // This insert lands before in_a in the list but still gets the highest id: ids follow the
    // order of creation, not of position.
    uint32_t in_a2 = dml_insert_copy(&list, in_a, r.data());
    EXPECT_LT(in_a, in_b);
    EXPECT_LT(in_b, in_a2);
    EXPECT_NE(in_a, 0u);
    // The fixture frees only its own list, so a second list has to be freed by the test.
    dml_free(&other);
}

// What the list says of its latest insert in place, for the indexes kept
// beside it: where the record went, its size with the trailing copy and
// the stamps of the list just before; appends (an insert before an unknown
// id among them) keep it, any other change clears it.
TEST_F(DmlFixture, TheLatestInsertInPlaceIsDescribed) {
    // In the block these take 10 and 12 bytes with the trailing length, which are the sizes the
    // steps below expect.
    Bytes a = rec(8, 'a'), b = rec(10, 'b');
    ASSERT_EQ(dml_append_copy(&list, a.data()), 100u);
    ASSERT_EQ(dml_append_copy(&list, a.data()), 101u);
    ASSERT_EQ(dml_append_copy(&list, a.data()), 102u);
    struct Step {
        const char* what;
        std::function<void()> run;
        bool described;
        uint32_t at, size;
    };
    // These keep the stamps from before the latest insert in place. They live outside the loop
    // because an append must leave the description pointing at them.
    uint64_t stamp = 0, base = 0;
    // Three records of 10 bytes start at 2, 12 and 22, so an insert before 102 goes in at 22.
    // After the later insert at the bottom, id 100 has moved to 12 and 101 to 22, which is why the
    // middle insert is again at 22.
    const Step steps[] = {
        {"insert below the top", [&] { dml_insert_copy(&list, 102, b.data()); }, true, 2 + 10 + 10, 12},
        {"an append keeps it", [&] { dml_append_copy(&list, a.data()); }, true, 2 + 10 + 10, 12},
        {"insert at the bottom", [&] { dml_insert_copy(&list, 100, a.data()); }, true, 2, 10},
        {"an unknown id appends", [&] { dml_insert_copy(&list, 999, a.data()); }, true, 2, 10},
        {"insert in the middle", [&] { dml_insert_copy(&list, 101, b.data()); }, true, 2 + 10 + 10, 12},
        {"a removal clears it", [&] { dml_remove(&list, 2, 10); }, false, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The stamps and the used size are read before the step runs, since the description refers
        // to the list as it was just before the insert.
        const uint64_t before_stamp = list.stamp, before_base = list.base_stamp;
        const uint32_t before_used = list.used;
        s.run();
        // The label decides which steps count as inserts in place: it must begin with "insert".
        // The append after an unknown id is worded differently for that reason, so renaming a step
        // changes what is checked.
        if (std::string(s.what).rfind("insert", 0) == 0) {
            stamp = before_stamp;
            base = before_base;
            EXPECT_EQ(list.used, before_used + s.size);
        }
        // A from_base of 0 means that there is no description; the other fields are then not
        // looked at.
        EXPECT_EQ(list.inserted.from_base != 0, s.described);
        if (!s.described) continue;
        EXPECT_EQ(list.inserted.from_stamp, stamp);
        EXPECT_EQ(list.inserted.from_base, base);
        EXPECT_EQ(list.inserted.at, s.at);
        EXPECT_EQ(list.inserted.size, s.size);
        // An insert in place gives the list a new base stamp, so the recorded one must differ from
        // the current one, also after appends.
        EXPECT_EQ(list.inserted.from_base != list.base_stamp, true);
    }
    EXPECT_EQ(ids_forward(list), (std::vector<uint32_t>{100, 107, 101, 103, 102, 104, 106}));
}

TEST_F(DmlFixture, GrowingALockedListRefreshesItsBaseAndKeepsTheCount) {
    Bytes r = rec(8, 'r');
    dml_append_copy(&list, r.data());
    dml_lock(&list);
    dml_lock(&list);
    // Fifty records of 10 bytes outgrow the small first block, so it has to be enlarged while two
    // locks are held.
    for (int i = 0; i < 50; ++i) ASSERT_NE(dml_insert_copy(&list, 100, r.data()), 0u);
    EXPECT_EQ(list.lock, 2);
    // Locking the block directly gives its present address to compare with list.base; the unlock
    // after it balances the count again.
    uint8_t* now = static_cast<uint8_t*>(mem_lock(list.block));
    mem_unlock(list.block);
    EXPECT_EQ(list.base, now);
    EXPECT_EQ(dml_rec_id(dml_last(&list)), 100u);
    dml_unlock(&list);
    dml_unlock(&list);
    // The base is dropped with the last of the two unlocks, and growing must have left no extra
    // lock on the block itself.
    EXPECT_EQ(list.base, nullptr);
    EXPECT_EQ(mem_lock_count(list.block), 0);
}

// Many inserts, appends and removals in mixed order: the list's bytes and
// both walks equal those of a plain model list, and the block's room grows
// by steps (a few reallocations, not one per insert).
TEST_F(DmlFixture, MixedOperationsMatchAPlainListAndGrowInSteps) {
    struct Model {
        uint32_t id;
        uint16_t len;
        uint8_t fill;
    };
    std::vector<Model> model;
    ASSERT_TRUE(dml_init(&list));
    // A fixed seed makes the same sequence of operations on each run, so a failure can be
    // repeated.
    uint32_t seed = 65, moves = 0;
    int32_t last_room = mem_get_size(list.block);
    for (int step = 0; step < 3000; ++step) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the choices are made from
        // the higher ones.
        const uint32_t pick = seed >> 8;
        // Lengths are even and run from 8 to 46, so no rounding takes place and the model's length
        // equals the stored one.
        const auto len = static_cast<uint16_t>(8 + 2 * (pick % 20));
        const auto fill = static_cast<uint8_t>(pick);
        Bytes r = rec(len, fill);
        if (pick % 5 == 0 && !model.empty()) {
            // Remove a record found by its id.
            const size_t k = (pick / 5) % model.size();
            dml_lock(&list);
            uint8_t* at = dml_find(&list, model[k].id);
            ASSERT_NE(at, nullptr);
            // The offset stays meaningful after the unlock, while the pointer does not, so it is
            // worked out while the list is locked.
            const auto offset = static_cast<uint32_t>(at - list.base);
            dml_unlock(&list);
            dml_remove(&list, offset, static_cast<uint32_t>(model[k].len) + 2);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (pick % 3 == 0 && !model.empty()) {
            const size_t k = (pick / 3) % model.size();
            const uint32_t id = dml_insert_copy(&list, model[k].id, r.data());
            ASSERT_NE(id, 0u);
            // The model inserts at index k, pushing the named record one place up, just as the
            // list puts the new one before that id.
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(k), Model{id, len, fill});
        } else {
            const uint32_t id = dml_append_copy(&list, r.data());
            ASSERT_NE(id, 0u);
            model.push_back({id, len, fill});
        }
        // A change of the block's size stands for one reallocation; inserts that fit into the
        // spare room are not counted.
        if (mem_get_size(list.block) != last_room) {
            ++moves;
            last_room = mem_get_size(list.block);
        }
    }
    std::vector<Rec> recs;
    std::vector<uint32_t> ids;
    for (const Model& m : model) {
        recs.push_back({m.len, m.id, m.fill});
        ids.push_back(m.id);
    }
    const Bytes expected = layout(recs);
    EXPECT_EQ(block_of(list), expected);
    EXPECT_EQ(list.used, expected.size());
    EXPECT_EQ(ids_forward(list), ids);
    EXPECT_EQ(ids_backward(list), ids);
    EXPECT_LE(moves, 40u) << "the room grew " << moves << " times for " << model.size() << " records";
}

// A nonzero answer refuses the request, so each allocation or growth fails while this hook is set.
int refuse_all(int32_t, void*) { return 1; }

TEST_F(DmlFixture, FailedGrowthChangesNeitherListNorCounter) {
    Bytes r = rec(8, 'r');
    dml_append_copy(&list, r.data());
    const Bytes before = block_of(list);
    dml_lock(&list);
    mem_set_fail_hook(refuse_all, nullptr);
    // This relies on the block of a single record having no room for 10 more bytes; otherwise the
    // hook would not be asked and the append would succeed.
    EXPECT_EQ(dml_append_copy(&list, r.data()), 0u);
    EXPECT_EQ(dml_insert_copy(&list, 100, r.data()), 0u);
    EXPECT_EQ(dml_append_space(&list, 8), nullptr);
    EXPECT_EQ(list.lock, 1) << "a failed append leaves no extra lock";
    mem_set_fail_hook(nullptr, nullptr);
    dml_unlock(&list);
    EXPECT_EQ(block_of(list), before);
    // Only the first append took an id, so the counter stands at 101 after three refusals.
    EXPECT_EQ(dml_next_id(), 101u);

    DisplayList fresh;
    dml_clear_header(&fresh);
    mem_set_fail_hook(refuse_all, nullptr);
    // A list without a block must allocate one first. When that fails its handle stays 0, so there
    // is nothing to free.
    EXPECT_EQ(dml_append_copy(&fresh, r.data()), 0u);
    EXPECT_EQ(fresh.block, 0u);
    mem_set_fail_hook(nullptr, nullptr);
}

// A group record: the header words, the group handler id, and its member
// list header at offset 50.
TEST_F(DmlFixture, DeepSearchLooksOneLevelIntoGroupsAndUnlocks) {
    DisplayList members;
    dml_clear_header(&members);
    Bytes m = rec(8, 'm');
    dml_append_copy(&members, m.data());                   // 100
    const uint32_t member = dml_append_copy(&members, m.data());   // 101

    Bytes plain = rec(8, 'p');
    dml_append_copy(&list, plain.data());                  // 102
    // The 66 bytes are the 50 before the member header and the header's own 16.
    Bytes group(66, 0);
    mem_put_u16(group.data(), 66);
    mem_put_u32(group.data() + DML_OFF_HANDLER, DML_GROUP_HANDLER_ID);
    // The group gets a copy of the header, not of the records: it names the same block as members,
    // which must therefore live until the searches are done.
    dml_write_header(members, group.data() + DML_OFF_GROUP_MEMBERS);
    const uint32_t gid = dml_append_copy(&list, group.data());     // 103
    Bytes not_group = group;
    // This record carries the same member header, but a handler id one higher, so it does not
    // count as a group.
    mem_put_u32(not_group.data() + DML_OFF_HANDLER, DML_GROUP_HANDLER_ID + 1);
    dml_append_copy(&list, not_group.data());

    dml_lock(&list);
    EXPECT_EQ(dml_find(&list, member), nullptr);
    uint8_t* found = dml_find_deep(&list, member);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(dml_rec_id(found), member);
    // Byte 6 is the first after the length word and the id, so it shows the payload of the member
    // itself.
    EXPECT_EQ(found[6], 'm');
    EXPECT_EQ(dml_rec_id(dml_find_deep(&list, gid)), gid);
    EXPECT_EQ(dml_find_deep(&list, 999), nullptr);
    dml_unlock(&list);
    EXPECT_EQ(mem_lock_count(members.block), 0) << "member lists are unlocked again";

    // A member list that cannot be locked ends the search with no result,
    // even for a record that stands after the group.
    Bytes after = rec(8, 'a');
    const uint32_t late = dml_append_copy(&list, after.data());
    mem_set_discardable(members.block, 1);
    // The block can be discarded only because the earlier search left it unlocked. Its handle
    // remains, but locking it now fails.
    ASSERT_EQ(mem_discard(members.block), 1);
    dml_lock(&list);
    EXPECT_EQ(dml_find_deep(&list, late), nullptr);
    // The plain search does not open groups, so the discarded member list cannot stop it.
    EXPECT_NE(dml_find(&list, late), nullptr);
    dml_unlock(&list);
    dml_free(&members);
}

TEST_F(DmlFixture, HeaderBytes) {
    // The fields in order are block, base, used and lock, each number with distinct bytes so that
    // a swapped order would show.
    DisplayList h{0x11223344, nullptr, 0x55667788, 3};
    uint8_t bytes[16];
    // The buffer is filled with a nonzero pattern first, so a byte that dml_write_header leaves
    // unwritten shows up in the comparison.
    std::memset(bytes, 0xAB, sizeof bytes);
    dml_write_header(h, bytes);
    // Numbers are stored low byte first: block at 0, used at 8, lock at 12. Bytes 4 to 7 stand for
    // the base and are zero, as an address has no meaning in a stored header.
    const uint8_t want[16] = {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 3, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes, want, 16));
    DisplayList back;
    dml_read_header(bytes, &back);
    EXPECT_EQ(back.block, h.block);
    EXPECT_EQ(back.used, h.used);
    EXPECT_EQ(back.lock, 3);
    EXPECT_EQ(back.base, nullptr);
}

}  // namespace
