// Key sets, long lists and the append buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell/flex.h"
#include "shell/keyset.h"
#include "tests/shell/containers/fault.h"

namespace {

// Owns one set and frees it on scope exit, so a failed ASSERT that returns early does not leak the
// block. keys() and longs() read the same storage as 2-byte or 4-byte values, so a test must use
// the view that matches how it filled the set. Positions run from 1 to the count. Copying a Set
// would free one handle twice.
struct Set {
    KeySet s = set_create();
    ~Set() { set_free(s); }
    std::vector<uint16_t> keys() const {
        std::vector<uint16_t> v;
        for (int32_t k = 1; k <= set_get_count(s); ++k) v.push_back(set_get(s, k));
        return v;
    }
    std::vector<uint32_t> longs() const {
        std::vector<uint32_t> v;
        for (int32_t k = 1; k <= set_get_count(s); ++k) v.push_back(set_get_long(s, k));
        return v;
    }
};

// A set uses one element's width for its header plus one per element: 2 * (1 + count) bytes for
// keys and 4 * (1 + count) for longs. The block is that size rounded up to a multiple of 128. 63
// keys need exactly 128 bytes; 64 need 130 and so take 256. 31 longs need 128, and 32 need 132.
TEST(KeySetSize, GrowsIn128ByteSteps) {
    struct Case {
        bool longs;
        int32_t count;
        int32_t block;
    } cases[] = {{false, 0, 128}, {false, 63, 128}, {false, 64, 256}, {false, 127, 256}, {false, 128, 384},
                 {true, 31, 128}, {true, 32, 256},  {true, 63, 256},  {true, 64, 384}};
    for (const Case& c : cases) {
        Set st;
        for (int32_t k = 1; k <= c.count; ++k) {
            if (c.longs)
                ASSERT_EQ(set_add_long(st.s, static_cast<uint32_t>(k) * 1000), 1);
            else
                ASSERT_EQ(set_add(st.s, static_cast<uint16_t>(k)), 1);
        }
        EXPECT_EQ(mem_get_size(st.s), c.block) << (c.longs ? "long " : "key ") << c.count;
        EXPECT_EQ(c.longs ? set_get_size_long(st.s) : set_get_size(st.s), (c.longs ? 4 : 2) * (1 + c.count));
    }
}

// 32703 keys use 2 * 32704 = 65408 bytes, which is 511 steps of 128. One more key needs 65410,
// which rounds up to 65536 and passes the 65504 bytes that mem_realloc16 accepts. For longs, 4 *
// 16352 gives the same 65408, so 16351 is the last count that fits.
TEST(KeySetSize, LargestCounts) {
    Set keys;
    // Position k equals count + 1 on each pass, so every insert is an append.
    for (int32_t k = 1; k <= 32703; ++k) ASSERT_EQ(set_insert_at(keys.s, k, static_cast<uint16_t>(k)), 1) << k;
    EXPECT_EQ(mem_get_size(keys.s), 65408);
    // Inserting at position 1 would shift every key, so key 1 still reading 1 afterwards shows
    // that nothing moves before the resize has succeeded.
    EXPECT_EQ(set_insert_at(keys.s, 1, 0), 0) << "the 32704th key would pass the bounded resize";
    EXPECT_EQ(set_get_count(keys.s), 32703);
    EXPECT_EQ(set_get(keys.s, 1), 1);

    Set longs;
    // A single put on an empty list raises the count straight to the position given, which reaches
    // the limit without a loop.
    EXPECT_EQ(set_put_long(longs.s, 16351, 5), 1);
    EXPECT_EQ(set_put_long(longs.s, 16352, 5), 0);
    EXPECT_EQ(set_get_count(longs.s), 16351);
}

TEST(KeySetOps, AddInsertDeleteGet) {
    Set st;
    for (uint16_t k : {5, 6, 7}) set_add(st.s, k);
    // Adding a key that is already present reports success and leaves the set as it was.
    EXPECT_EQ(set_add(st.s, 6), 1);
    EXPECT_EQ(st.keys(), (std::vector<uint16_t>{5, 6, 7}));
    EXPECT_EQ(set_insert_at(st.s, 10, 9), 1) << "beyond count + 1 appends";
    EXPECT_EQ(set_insert_at(st.s, 0, 9), 0);
    EXPECT_EQ(set_insert_at(st.s, 1, 7), 1) << "no duplicate check";
    EXPECT_EQ(st.keys(), (std::vector<uint16_t>{7, 5, 6, 7, 9}));
    // Deletion goes by value and takes only the first match: the 7 at position 1 goes, the one at
    // position 4 stays.
    set_delete(st.s, 7);
    EXPECT_EQ(st.keys(), (std::vector<uint16_t>{5, 6, 7, 9}));
    // Positions 0 and count + 1 both read as 0. Since 0 can also be a stored key, a caller has to
    // check the count to tell the two apart.
    EXPECT_EQ(set_get(st.s, 0), 0);
    EXPECT_EQ(set_get(st.s, 5), 0);
    EXPECT_EQ(set_contains(st.s, 9), 1);
    EXPECT_EQ(set_contains(0, 9), 0);
    EXPECT_EQ(set_get_count(0), 0);
    EXPECT_EQ(set_get_size(0), 0);

    Set other;
    for (uint16_t k : {9, 5, 100}) set_add(other.s, k);
    // Keys of the second set that the first lacks, such as 100, are skipped.
    set_remove_all(st.s, other.s);
    EXPECT_EQ(st.keys(), (std::vector<uint16_t>{6, 7}));
    EXPECT_EQ(set_lock(st.s), st.s);
    EXPECT_EQ(set_unlock(st.s), st.s);

    // The duplicate is a block of its own, so clearing the original leaves its two keys alone. It
    // is a bare handle here and has to be freed by hand.
    KeySet dup = set_duplicate(st.s);
    set_clear(st.s);
    EXPECT_EQ(set_get_count(st.s), 0);
    EXPECT_EQ(mem_get_size(st.s), 128);
    EXPECT_EQ(set_get_count(dup), 2);
    set_free(dup);
}

// Records the key before deciding, so the key that stops the walk is part of what was seen.
// Returning 0 stops the enumeration.
int stop_at_6(uint16_t key, void* data) {
    static_cast<std::vector<uint16_t>*>(data)->push_back(key);
    return key == 6 ? 0 : 1;
}

TEST(KeySetEnumerate, BothDirections) {
    Set st;
    for (uint16_t k : {5, 6, 7}) set_add(st.s, k);
    struct Case {
        int direction;
        // Only a positive direction walks upwards; 0 walks down just as -1 does.
        std::vector<uint16_t> seen;
    } cases[] = {{1, {5, 6}}, {-1, {7, 6}}, {0, {7, 6}}};
    for (const Case& c : cases) {
        std::vector<uint16_t> seen;
        // The result is 2 both ways because 6, the key that ends the walk, sits at position 2.
        EXPECT_EQ(set_enumerate(st.s, c.direction, stop_at_6, &seen), 2);
        EXPECT_EQ(seen, c.seen);
    }
}

// Both keys widen to int before the subtraction, so the difference keeps its sign over the whole
// 16-bit range.
int unsigned_order(uint16_t a, uint16_t b) { return static_cast<int>(a) - static_cast<int>(b); }

// Without a comparison function keys are ordered as signed 16-bit numbers: 0x8000 is -32768 and
// 0xFFFF is -1, so both come before 0x0001.
TEST(KeySetSort, SignedByDefault) {
    Set st;
    for (uint16_t k : {0x0001, 0x8000, 0x7FFF, 0xFFFF}) set_add(st.s, k);
    set_sort(st.s, nullptr);
    EXPECT_EQ(st.keys(), (std::vector<uint16_t>{0x8000, 0xFFFF, 0x0001, 0x7FFF}));
    // With a second argument of 0 the call only looks up and returns the position, or 0 if the key
    // is absent. With 1 it inserts an absent key and returns 1 for success, not the position:
    // 0x0002 lands at position 4. A key already present is not added again.
    EXPECT_EQ(set_find_sorted(st.s, 0, 0x0001, nullptr), 3);
    EXPECT_EQ(set_find_sorted(st.s, 0, 0x0002, nullptr), 0);
    EXPECT_EQ(set_find_sorted(st.s, 1, 0x0002, nullptr), 1);
    EXPECT_EQ(set_find_sorted(st.s, 1, 0x8000, nullptr), 1);
    EXPECT_EQ(st.keys(), (std::vector<uint16_t>{0x8000, 0xFFFF, 0x0001, 0x0002, 0x7FFF}));

    set_sort(st.s, unsigned_order);
    EXPECT_EQ(st.keys(), (std::vector<uint16_t>{0x0001, 0x0002, 0x7FFF, 0x8000, 0xFFFF}));
    // The lookup is given the same order the set was just sorted by. Under it 0x8000 is fourth;
    // under the default order it was first.
    EXPECT_EQ(set_find_sorted(st.s, 0, 0x8000, unsigned_order), 4);
}

TEST(LongList, PutRaisesTheCount) {
    Set st;
    EXPECT_EQ(set_put_long(st.s, 0, 1), 0);
    // Putting at position 3 of an empty list makes the count 3 and fills positions 1 and 2 with
    // zero.
    EXPECT_EQ(set_put_long(st.s, 3, 0xDEADBEEF), 1);
    EXPECT_EQ(st.longs(), (std::vector<uint32_t>{0, 0, 0xDEADBEEF}));
    EXPECT_EQ(set_put_long(st.s, 1, 7), 1);
    // 7 is already at position 1, so this succeeds without changing the list.
    EXPECT_EQ(set_add_long(st.s, 7), 1);
    EXPECT_EQ(set_insert_long(st.s, 2, 8), 1);
    EXPECT_EQ(set_insert_long(st.s, 99, 9), 1);
    EXPECT_EQ(set_insert_long(st.s, 0, 9), 0);
    EXPECT_EQ(st.longs(), (std::vector<uint32_t>{7, 8, 0, 0xDEADBEEF, 9}));
    // The argument is a value, not a position: the zero left over from the first put is removed
    // and the count drops to 4.
    set_delete_long(st.s, 0);
    EXPECT_EQ(set_contains_long(st.s, 0xDEADBEEF), 1);
    EXPECT_EQ(set_contains_long(st.s, 0), 0);
    EXPECT_EQ(set_get_long(st.s, 6), 0u);
    std::vector<uint32_t> seen;
    // Three values are visited but the result is 2, the position of the 8 that stopped the walk,
    // so it is not a number of calls.
    EXPECT_EQ(set_enumerate_long(
                  st.s, -1,
                  [](uint32_t v, void* d) {
                      static_cast<std::vector<uint32_t>*>(d)->push_back(v);
                      return v == 8 ? 0 : 1;
                  },
                  &seen),
              2);
    EXPECT_EQ(seen, (std::vector<uint32_t>{9, 0xDEADBEEF, 8}));
    // Stored layout: count, reserved, then little-endian values from byte 4.
    auto* p = static_cast<uint8_t*>(mem_lock(st.s));
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{4, 0, 0, 0, 7, 0, 0, 0}));
    mem_unlock(st.s);
}

// The stored count is limited by what the block can hold. Six bytes less the 2-byte count leave
// room for (6 - 2) / 2 = 2 keys, so a claim of 1000 reads as 2. A count of 0xFFFF is -1 as a
// signed number and reads as 0.
TEST(KeySetDamaged, CountNeverTrustedBeyondTheBlock) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t count;
    } cases[] = {
        {{0xE8, 0x03, 1, 0, 2, 0}, 2},  // claims 1000 keys, holds 2
        {{0xFF, 0xFF, 1, 0}, 0},        // negative
        {{3}, 0},                       // not even a count
        {{2, 0, 1, 0, 2, 0}, 2},
    };
    for (const Case& c : cases) {
        MemHandle h = mem_alloc_copy(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(set_get_count(h), c.count);
        EXPECT_EQ(set_get(h, 3), 0);
        EXPECT_EQ(set_contains(h, 0x1234), 0);
        // A one-byte block has no room for the count word, so only the others are added to. The
        // new key must be findable even where the stored count was wrong.
        if (c.bytes.size() >= 2) {
            EXPECT_EQ(set_add(h, 0x1234), 1);
            EXPECT_EQ(set_contains(h, 0x1234), 1);
        }
        mem_free(h);
    }
}

// 63 keys fill the 128-byte block exactly, so each call that would add a key has to grow it to
// 256, which the hook refuses. The hook is set after the filling so that only the growth is
// affected.
TEST(KeySetFault, FailedGrowthChangesNothing) {
    Set st;
    for (int32_t k = 1; k <= 63; ++k) set_add(st.s, static_cast<uint16_t>(k));
    FailAbove fail(128);
    EXPECT_EQ(set_add(st.s, 64), 0);
    EXPECT_EQ(set_insert_at(st.s, 1, 64), 0);
    EXPECT_EQ(set_find_sorted(st.s, 1, 64, nullptr), 0);
    EXPECT_EQ(set_get_count(st.s), 63);
    EXPECT_EQ(mem_get_size(st.s), 128);
    EXPECT_EQ(set_get(st.s, 63), 63);
}

// Growth adds step + space + length to the bytes already written: 80 + (50 + 20 + 40) = 190. After
// the 40 bytes are stored, 190 - 120 = 70 remain free.
TEST(FlexBuffer, GrowsBySpaceStepAndLength) {
    FlexBuffer b;
    ASSERT_EQ(flex_init(&b, 100, 50), 1);
    std::vector<uint8_t> data(120);
    for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k);
    EXPECT_EQ(flex_append(&b, data.data(), 80), 1);
    EXPECT_EQ(mem_get_size(b.block), 100);
    EXPECT_EQ(flex_append(&b, data.data() + 80, 40), 1);
    EXPECT_EQ(mem_get_size(b.block), 190) << "space 20 becomes 50 + 20 + 40";
    EXPECT_EQ(b.space, 70u);
    uint32_t len = 0;
    // Finishing trims the block to the bytes written and hands it over; the caller frees it.
    MemHandle h = flex_finish(&b, &len);
    EXPECT_EQ(len, 120u);
    EXPECT_EQ(mem_get_size(h), 120);
    auto* p = static_cast<uint8_t*>(mem_lock(h));
    EXPECT_EQ(std::memcmp(p, data.data(), 120), 0);
    mem_unlock(h);
    mem_free(h);

    FlexBuffer e;
    ASSERT_EQ(flex_init(&e, 0, 0), 1);
    h = flex_finish(&e, &len);
    EXPECT_EQ(len, 0u);
    // Even an empty result has an 8-byte block, so the reported length, not the block size, tells
    // how much data there is.
    EXPECT_EQ(mem_get_size(h), 8);
    mem_free(h);
}

// After a growth the step is the block's size, so a long run of small
// appends resizes the block a few times rather than once per step.
TEST(FlexBuffer, StepGrowsWithTheBlock) {
    FlexBuffer b;
    ASSERT_EQ(flex_init(&b, 100, 50), 1);
    std::vector<uint8_t> data(1000);
    for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k * 7);
    struct Step {
        uint32_t length;
        int32_t block_size;
        uint32_t space;
    };
    // The rows build on each other, so their order matters. The third starts with 120 bytes
    // written, 70 free and a step of 190: 120 + 190 + 70 + 71 = 451, and 451 - 191 = 260 stay
    // free.
    const Step steps[] = {
        {80, 100, 20},    // fits
        {40, 190, 70},    // 50 + 20 + 40 added: the step becomes 190
        {71, 451, 260},   // 190 + 70 + 71: the step becomes 451
        {260, 451, 0},    // fits exactly
        {1, 903, 451},    // 451 + 0 + 1
    };
    uint32_t written = 0;
    for (const Step& st : steps) {
        EXPECT_EQ(flex_append(&b, data.data() + written, st.length), 1);
        written += st.length;
        EXPECT_EQ(mem_get_size(b.block), st.block_size) << "after " << written << " bytes";
        EXPECT_EQ(b.space, st.space) << "after " << written << " bytes";
    }
    uint32_t len = 0;
    MemHandle h = flex_finish(&b, &len);
    ASSERT_EQ(len, written);
    auto* p = static_cast<uint8_t*>(mem_lock(h));
    EXPECT_EQ(std::memcmp(p, data.data(), written), 0);
    mem_unlock(h);
    mem_free(h);
}

TEST(FlexBuffer, OneFailureFailsEverything) {
    // Taken before the buffer exists, so a return to this number shows that the failed append
    // released the buffer's block.
    int32_t live = mem_live_blocks();
    FlexBuffer b;
    flex_init(&b, 16, 16);
    // Ten of 16 bytes are used, so the next ten do not fit in the 6 left and force the growth that
    // the hook refuses.
    EXPECT_EQ(flex_append(&b, "0123456789", 10), 1);
    {
        FailAbove fail(0);
        EXPECT_EQ(flex_append(&b, "0123456789", 10), 0);
    }
    EXPECT_EQ(mem_live_blocks(), live) << "what was written is freed";
    // The hook is gone by now, so this refusal comes from the buffer remembering its failure.
    EXPECT_EQ(flex_append(&b, "x", 1), 0) << "stays failed";
    // A nonzero start value shows that finishing a failed buffer really writes 0.
    uint32_t len = 99;
    EXPECT_EQ(flex_finish(&b, &len), 0u);
    EXPECT_EQ(len, 0u);

    FailAbove fail(0);
    FlexBuffer c;
    EXPECT_EQ(flex_init(&c, 16, 16), 0);
    EXPECT_EQ(flex_finish(&c, &len), 0u);
}

}  // namespace
