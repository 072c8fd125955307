// Element tables: strides, growth and shrink thresholds, 1-based positions,
// keyed and sorted searches, and failure leaving the table unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell/wbs.h"
#include "tests/shell/containers/fault.h"

namespace {

// 6 bytes: stride 8.
struct Item {
    // The byte offsets of these fields matter: key sits at 0, second at 2 and tag at 4. Key specs
    // in the tests below address them by number, so 0x20000 selects key and 0x20004 selects tag.
    // Reordering the fields would change what those searches compare.
    uint16_t key;
    uint16_t second;
    uint16_t tag;
};

// Ties a table's lifetime to a scope, so a test that returns early from an ASSERT still frees the
// block. The constructor checks with EXPECT because gtest's fatal assertions return from the
// function and can't be used in a constructor.
struct Table {
    ElementTable t;
    explicit Table(uint16_t size, WbsCompare cmp = nullptr) { EXPECT_EQ(wbs_create(&t, size, cmp), 1); }
    ~Table() { wbs_free(&t); }
    int32_t block_size() const { return mem_get_size(t.block); }
    // Reads through wbs_get_item at positions 1 to count, so it needs no lock and sees the
    // elements in table order.
    std::vector<uint16_t> keys() {
        std::vector<uint16_t> v;
        for (uint32_t p = 1; p <= t.count; ++p) {
            Item it{};
            wbs_get_item(&t, p, &it);
            v.push_back(it.key);
        }
        return v;
    }
    std::vector<uint16_t> tags() {
        std::vector<uint16_t> v;
        for (uint32_t p = 1; p <= t.count; ++p) {
            Item it{};
            wbs_get_item(&t, p, &it);
            v.push_back(it.tag);
        }
        return v;
    }
};

// The first column is the requested element size: 6 rounds up to stride 8 with log2 3, and 33 to
// stride 64 with log2 6. Size 0 still gets stride 1. The first block is 8 bytes whatever the
// stride, so a 64-byte element doesn't fit until the block grows.
TEST(WbsStride, RoundsTheElementSizeUpToAPowerOfTwo) {
    struct Case {
        uint16_t size;
        uint32_t stride;
        uint16_t log2;
    } cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 2, 1}, {3, 4, 2}, {6, 8, 3}, {8, 8, 3}, {30, 32, 5}, {33, 64, 6}};
    for (const Case& c : cases) {
        Table tb(c.size);
        EXPECT_EQ(tb.t.stride, c.stride) << c.size;
        EXPECT_EQ(tb.t.log2_stride, c.log2) << c.size;
        EXPECT_EQ(tb.block_size(), 8) << "a new table holds 8 bytes";
    }
}

// With stride 8, a growing table asks for count + count / 4 slots, the quarter rounded down.
// Counts 1 to 3 get no spare slot (8, 16, 24 bytes); count 6 asks for 7 slots, 56 bytes, which
// also hold count 7.
TEST(WbsResize, GrowsByAQuarter) {
    Table tb(sizeof(Item));
    std::vector<int32_t> sizes;
    for (uint16_t k = 1; k <= 9; ++k) {
        Item it{k, 0, k};
        ASSERT_EQ(wbs_append(&tb.t, &it), k);
        sizes.push_back(tb.block_size());
    }
    // count 4 asks for 5 slots; count 8 asks for 10.
    EXPECT_EQ(sizes, (std::vector<int32_t>{8, 16, 24, 40, 40, 56, 56, 80, 80}));
}

// A delete gives memory back once the need falls under three quarters of the block. Elements are 4
// bytes here, so after 25 of 100 deletes the need is 75 x 4 = 300, which equals the limit and
// keeps the block; the 26th delete brings 296 and shrinks it.
TEST(WbsResize, ShrinksOnlyBelowThreeQuarters) {
    struct Case {
        int32_t block;
        uint32_t count;
        uint32_t deletes;
        int32_t want;
    } cases[] = {
        {400, 100, 25, 400},  // need 300, not below 400 - 100
        {400, 100, 26, 296},  // need 296: shrink to fit
        {32, 8, 8, 32},       // 32 bytes or less never shrink
        {40, 1, 1, 8},        // need 0: never below the minimum block
    };
    for (const Case& c : cases) {
        ElementTable t{};
        // Attaching a prepared block sets size and count freely, such as 40 bytes for a single
        // element, which appending one by one wouldn't produce. The block then belongs to the
        // table and goes with wbs_free.
        ASSERT_EQ(wbs_attach(&t, 4, nullptr, mem_alloc(c.block, MEM_ZEROINIT), c.count), 1);
        for (uint32_t k = 0; k < c.deletes; ++k) ASSERT_EQ(wbs_delete(&t, 1), 1);
        EXPECT_EQ(mem_get_size(t.block), c.want) << c.block << " -" << c.deletes;
        wbs_free(&t);
    }
}

TEST(WbsPositions, OutOfRangeChangesNothing) {
    Table tb(sizeof(Item));
    for (uint16_t k = 1; k <= 3; ++k) {
        Item it{k, 0, k};
        wbs_append(&tb.t, &it);
    }
    // With three elements, 0 and 4 are the nearest bad positions on either side. Each refused call
    // returns 0, and the key list afterwards shows that none of them moved or overwrote an
    // element.
    Item x{99, 0, 99}, out{};
    EXPECT_EQ(wbs_get_item(&tb.t, 0, &out), 0);
    EXPECT_EQ(wbs_get_item(&tb.t, 4, &out), 0);
    EXPECT_EQ(wbs_set_item(&tb.t, 4, &x), 0);
    EXPECT_EQ(wbs_delete(&tb.t, 0), 0);
    EXPECT_EQ(wbs_delete(&tb.t, 4), 0);
    EXPECT_EQ(wbs_insert(&tb.t, 0, &x), 0);
    EXPECT_EQ(tb.keys(), (std::vector<uint16_t>{1, 2, 3}));

    EXPECT_EQ(wbs_insert(&tb.t, 8, &x), 1) << "beyond count + 1 appends";
    EXPECT_EQ(tb.keys(), (std::vector<uint16_t>{1, 2, 3, 99}));
    // From 1 2 3 99, the insert at 1 gives 50 1 2 3 99, the delete at 3 takes out the 2, and the
    // set at 4 replaces 99 with 50.
    Item y{50, 0, 50};
    EXPECT_EQ(wbs_insert(&tb.t, 1, &y), 1);
    EXPECT_EQ(wbs_delete(&tb.t, 3), 1);
    EXPECT_EQ(wbs_set_item(&tb.t, 4, &y), 1);
    EXPECT_EQ(tb.keys(), (std::vector<uint16_t>{50, 1, 3, 50}));
}

TEST(WbsLock, NestsAndGivesAddresses) {
    Table tb(sizeof(Item));
    Item it{7, 0, 1};
    wbs_append(&tb.t, &it);
    // Addresses exist only while the table is locked, because base is set for the duration of the
    // lock. Code that keeps a pointer must keep its lock as well.
    EXPECT_EQ(wbs_get_ptr(&tb.t, 1), nullptr) << "no address without a lock";
    EXPECT_EQ(wbs_lock(&tb.t), 1u);
    EXPECT_EQ(wbs_lock_count(&tb.t), 1u);
    auto* p = static_cast<Item*>(wbs_get_ptr(&tb.t, 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->key, 7);
    EXPECT_EQ(wbs_get_ptr(&tb.t, 0), nullptr);
    EXPECT_EQ(wbs_get_ptr(&tb.t, 2), nullptr);
    // Two unlocks are needed at this point. The first leaves the address valid and unchanged; the
    // second clears base, and from then on wbs_get_ptr has nothing to offer.
    wbs_unlock(&tb.t);
    EXPECT_EQ(wbs_get_ptr(&tb.t, 1), p) << "still locked once";
    wbs_unlock(&tb.t);
    EXPECT_EQ(tb.t.base, nullptr);
    // Unbalanced unlocks must not push the count below 0, or a later lock would start from the
    // wrong depth.
    wbs_unlock(&tb.t);
    EXPECT_EQ(tb.t.lock_count, 0) << "an extra unlock stays at 0";
}

// The high word of a key spec is the key's length in bytes and the low word its offset in the
// element. 0x30001 compares three bytes from offset 1, so the leading 9 and 0 play no part.
// Lengths 2 and 6 return the difference of the first unequal little-endian words: 0xFF00 - 0x0001
// = 0xFEFF, and 3 - 5 = -2. The other lengths return a sign or 0. The null table means that no
// callback can step in.
TEST(WbsCompare, KindsOfKey) {
    struct Case {
        uint32_t key_spec;
        std::vector<uint8_t> a, b;
        int want;
    } cases[] = {
        {0x10001, {0, 200}, {0, 100}, 1},
        {0x10000, {1}, {2}, -1},
        {0x20000, {0x10, 0x00}, {0x30, 0x00}, -32},  // a difference, not a sign
        {0x20000, {0x00, 0xFF}, {0x01, 0x00}, 0xFEFF},
        {0x40000, {0, 0, 0, 0x80}, {1, 0, 0, 0}, 1},  // unsigned
        {0x60000, {1, 0, 5, 0, 9, 0}, {1, 0, 5, 0, 2, 0}, 7},
        {0x60000, {1, 0, 3, 0, 9, 0}, {1, 0, 5, 0, 0, 0}, -2},
        {0x30001, {9, 1, 2, 3}, {0, 1, 2, 4}, -1},
        {0x30001, {9, 1, 2, 3}, {0, 1, 2, 3}, 0},
        {0x00000, {1}, {2}, 0},  // zero bytes: everything matches
    };
    for (const Case& c : cases)
        EXPECT_EQ(wbs_compare(nullptr, c.a.data(), c.b.data(), c.key_spec), c.want) << std::hex << c.key_spec;
}

// Kept at namespace scope because the compare callback gets no context pointer. A test that reads
// it must reset it first.
int callback_calls = 0;
// Descending order: a key of 1 against 2 gives 2 - 1 = 1, the opposite sign of the built-in
// comparison, so the result shows which of the two ran.
int reversed(const void* a, const void* b, uint32_t) {
    ++callback_calls;
    return static_cast<const Item*>(b)->key - static_cast<const Item*>(a)->key;
}

// A two-byte key is compared directly even when the table has a callback, so a custom order has no
// effect on specs such as 0x20000. The four-byte spec does reach the callback.
TEST(WbsCompare, CallbackReplacesEveryKindButTwo) {
    ElementTable t{};
    wbs_create(&t, sizeof(Item), reversed);
    Item a{1, 0, 0}, b{2, 0, 0};
    callback_calls = 0;
    EXPECT_EQ(wbs_compare(&t, &a, &b, 0x20000), -1) << "word difference, callback not asked";
    EXPECT_EQ(callback_calls, 0);
    EXPECT_EQ(wbs_compare(&t, &a, &b, 0x40000), 1);
    EXPECT_EQ(callback_calls, 1);
    wbs_free(&t);
}

TEST(WbsFind, LinearSearches) {
    Table tb(sizeof(Item));
    for (uint16_t k : {5, 3, 5, 8}) {
        // The tag records key and insertion place, which tells the two 5s apart: the tags become
        // 50, 31, 52 and 83.
        Item it{k, 0, static_cast<uint16_t>(k * 10 + tb.t.count)};
        wbs_append(&tb.t, &it);
    }
    // The linear search returns the 1-based position of the first match, or 0 for none, and the
    // output element may be null.
    Item key{5, 0, 0}, out{};
    EXPECT_EQ(wbs_find(&tb.t, &key, &out, 0x20000), 1u);
    EXPECT_EQ(out.tag, 50);
    Item any{1234, 0, 0};
    EXPECT_EQ(wbs_find(&tb.t, &any, nullptr, 0), 1u) << "key spec 0 matches the first element";
    EXPECT_EQ(wbs_find(&tb.t, &any, nullptr, 0x20000), 0u);

    Item del{5, 0, 0};
    EXPECT_EQ(wbs_find_delete(&tb.t, &del, 0x20000), 1u);
    EXPECT_EQ(del.tag, 50) << "found element copied over the key";
    // The element copied into del still has key 5, so the same variable can search again. With the
    // first 5 gone the table reads 3 5 8, which puts the second one at position 2.
    EXPECT_EQ(wbs_find_delete(&tb.t, &del, 0x20000), 2u);
    EXPECT_EQ(del.tag, 52);
    EXPECT_EQ(tb.keys(), (std::vector<uint16_t>{3, 8}));
}

// The new element comes first and the stored one second. The result has to be written to the
// stored one, since no new slot is added for an equal key.
void merge_into(void* fresh, void* existing, uint32_t) {
    static_cast<Item*>(existing)->second += static_cast<Item*>(fresh)->second;
}

TEST(WbsSorted, InsertFindAndDelete) {
    Table tb(sizeof(Item));
    // Inserting out of order shows that each call finds its own place. The later searches use the
    // same key spec, because they depend on the order these inserts built.
    for (uint16_t k : {40, 10, 30, 20, 50}) {
        Item it{k, 1, k};
        EXPECT_NE(wbs_insert_sorted(&tb.t, &it, nullptr, 0x20000), 0u);
    }
    EXPECT_EQ(tb.keys(), (std::vector<uint16_t>{10, 20, 30, 40, 50}));
    Item probe{30, 0, 0}, out{};
    EXPECT_EQ(wbs_find_sorted(&tb.t, &probe, &out, 0x20000), 3u);
    Item miss{35, 0, 0};
    EXPECT_EQ(wbs_find_sorted(&tb.t, &miss, nullptr, 0x20000), 0u);

    // An equal key without a merge callback exchanges the bytes.
    Item swap{30, 0, 999};
    EXPECT_EQ(wbs_insert_sorted(&tb.t, &swap, nullptr, 0x20000), 3u);
    EXPECT_EQ(tb.t.count, 5u);
    EXPECT_EQ(swap.tag, 30) << "the caller receives the old element";
    EXPECT_EQ(tb.tags()[2], 999);

    Item more{30, 5, 0};
    EXPECT_EQ(wbs_insert_sorted(&tb.t, &more, merge_into, 0x20000), 3u);
    Item got{};
    wbs_get_item(&tb.t, 3, &got);
    // The exchange above left second at 0 in the table, so merging adds 0 + 5. The tag stays 999
    // because merge_into leaves it alone.
    EXPECT_EQ(got.second, 5);
    EXPECT_EQ(got.tag, 999);

    Item del{20, 0, 0};
    EXPECT_EQ(wbs_find_delete_sorted(&tb.t, &del, 0x20000), 2u);
    EXPECT_EQ(tb.keys(), (std::vector<uint16_t>{10, 30, 40, 50}));
}

// Equal keys have a fixed order too, and it isn't the insertion order: of the two 1s, e comes
// before b, and of the two 3s, c before a. A stable sort would give b e d a c and fail here.
TEST(WbsSort, UsesTheRecordSortOrder) {
    Table tb(sizeof(Item));
    uint16_t keys[] = {3, 1, 3, 2, 1};
    for (uint16_t k = 0; k < 5; ++k) {
        Item it{keys[k], 0, static_cast<uint16_t>('a' + k)};
        wbs_append(&tb.t, &it);
    }
    wbs_sort(&tb.t, 0x20000);
    std::vector<uint16_t> want = {'e', 'b', 'd', 'c', 'a'};
    EXPECT_EQ(tb.tags(), want);
}

// Returning 0 ends the walk and 1 goes on. The element that stops it still counts, so both the
// returned position and the visit count are 3.
int stop_at_third(void* element, void* data) {
    ++*static_cast<int*>(data);
    return static_cast<Item*>(element)->key == 3 ? 0 : 1;
}

TEST(WbsEnumerate, StopsWhereTheCallbackSays) {
    Table tb(sizeof(Item));
    for (uint16_t k = 1; k <= 5; ++k) {
        Item it{k, 0, 0};
        wbs_append(&tb.t, &it);
    }
    int visits = 0;
    EXPECT_EQ(wbs_enumerate(&tb.t, stop_at_third, &visits), 3u);
    EXPECT_EQ(visits, 3);
}

TEST(WbsAppendMany, CopiesOrClears) {
    Table tb(sizeof(Item));
    Item it{7, 8, 9};
    EXPECT_EQ(wbs_append_many(&tb.t, 3, &it), 1);
    // Zero elements is a success that adds nothing, and a null source appends zeroed slots, so the
    // count ends at 3 + 0 + 2 = 5.
    EXPECT_EQ(wbs_append_many(&tb.t, 0, &it), 1);
    EXPECT_EQ(wbs_append_many(&tb.t, 2, nullptr), 1);
    EXPECT_EQ(tb.keys(), (std::vector<uint16_t>{7, 7, 7, 0, 0}));
    EXPECT_EQ(tb.tags(), (std::vector<uint16_t>{9, 9, 9, 0, 0}));

    Table words(2);  // stride 2: 95 cleared slots are exactly 190 bytes
    // The 0xFFFF in front is a guard: clearing must begin after it. The 190 bytes aren't a
    // multiple of 4, so a clear that works in larger steps has two bytes left to finish.
    uint16_t w = 0xFFFF;
    wbs_append(&words.t, &w);
    EXPECT_EQ(wbs_append_many(&words.t, 95, nullptr), 1);
    EXPECT_EQ(words.t.count, 96u);
    wbs_lock(&words.t);
    auto* p = static_cast<uint16_t*>(wbs_get_ptr(&words.t, 1));
    EXPECT_EQ(p[0], 0xFFFF);
    for (int k = 1; k < 96; ++k) ASSERT_EQ(p[k], 0) << k;
    wbs_unlock(&words.t);
}

TEST(WbsFault, FailedGrowthKeepsCountAndContents) {
    Table tb(sizeof(Item));
    for (uint16_t k = 1; k <= 4; ++k) {
        Item it{k, 0, k};
        wbs_append(&tb.t, &it);
    }
    int32_t size = tb.block_size();  // 40: room for 5
    Item a{9, 0, 9};
    {
        FailAbove fail(0);
        EXPECT_EQ(wbs_append(&tb.t, &a), 5u) << "fits without new memory";
        EXPECT_EQ(wbs_append(&tb.t, &a), 0u);
        // An insert at the front would have to move every element. The key check below proves that
        // the failed call didn't shift anything before it found there was no memory.
        EXPECT_EQ(wbs_insert(&tb.t, 1, &a), 0);
        EXPECT_EQ(wbs_append_many(&tb.t, 4, nullptr), 0);
        // Searching by tag makes this a real insertion. A tag already present would be exchanged
        // in place and would need no memory.
        Item b{6, 0, 7};  // tags are 1 2 3 4 9: 7 is absent
        EXPECT_EQ(wbs_insert_sorted(&tb.t, &b, nullptr, 0x20004), 0u);
    }
    EXPECT_EQ(tb.keys(), (std::vector<uint16_t>{1, 2, 3, 4, 9}));
    EXPECT_EQ(tb.block_size(), size);
    {
        FailAbove fail(6 * 8);  // the quarter (56) fails, the exact need (48) does not
        EXPECT_EQ(wbs_append(&tb.t, &a), 6u);
        EXPECT_EQ(tb.block_size(), 48);
    }
}

TEST(WbsDetach, RoundTripThroughABlock) {
    ElementTable t{};
    wbs_create(&t, sizeof(Item), nullptr);
    for (uint16_t k = 1; k <= 5; ++k) {
        Item it{k, 0, k};
        wbs_append(&t, &it);
    }
    MemHandle block = 0;
    uint32_t count = 0;
    // Detaching hands the block to the caller and leaves the table invalid, so t isn't freed here.
    // Five elements of stride 8 make 40 bytes.
    wbs_detach(&t, &block, &count);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(mem_get_size(block), 40) << "trimmed to count x stride";
    EXPECT_EQ(wbs_is_valid(&t), 0);

    ElementTable u{};
    // Six elements would need 48 bytes. The refusal leaves the 40-byte block with the caller, who
    // can attach it again with the right count.
    EXPECT_EQ(wbs_attach(&u, sizeof(Item), nullptr, block, 6), 0) << "a block too small for the count";
    ASSERT_EQ(wbs_attach(&u, sizeof(Item), nullptr, block, 5), 1);
    Item out{};
    EXPECT_EQ(wbs_get_item(&u, 5, &out), 1);
    EXPECT_EQ(out.tag, 5);
    // Clearing drops the elements and returns to the 8-byte block but keeps the table usable,
    // whereas wbs_free ends it.
    wbs_clear(&u);
    EXPECT_EQ(wbs_get_count(&u), 0u);
    EXPECT_EQ(mem_get_size(u.block), 8);
    wbs_free(&u);
    EXPECT_EQ(wbs_is_valid(&u), 0);
}

}  // namespace
