// Tagged-record lists: stored layout, record limits, reads into fixed
// buffers, and damaged lists read from outside.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell/tagl.h"
#include "tests/shell/containers/fault.h"

namespace {

// Exercises lists of tagged records held in one memory block, checking results both through the
// calls and in the raw bytes. List owns a handle for the length of a test; its helpers lock the
// block, read it and unlock it again, so the list is not left locked between calls. Reading
// functions take a pointer and a byte count, while changing functions take the handle. The tests
// go from layout and size limits through fixed buffers and damaged input to failed allocations,
// locking and enumeration.
struct List {
    MemHandle h = tagl_create();
    ~List() { tagl_free(h); }
    std::vector<uint8_t> bytes() {
        auto* p = static_cast<uint8_t*>(mem_lock(h));
        std::vector<uint8_t> v(p, p + tagl_get_size(p, mem_get_size(h)));
        mem_unlock(h);
        return v;
    }
    uint32_t size() { return static_cast<uint32_t>(bytes().size()); }
    // Runs f(data, avail) on the locked list.
    template <typename F>
    auto with(F f) {
        // The result is copied out before the unlock, so f should return a plain value and not a
        // pointer into the block.
        auto* p = static_cast<uint8_t*>(mem_lock(h));
        auto r = f(p, static_cast<uint32_t>(mem_get_size(h)));
        mem_unlock(h);
        return r;
    }
};

TEST(TaglLayout, RecordsArePaddedToEvenAndEndWithATagOfZero) {
    List l;
    EXPECT_EQ(l.bytes(), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(tagl_is_empty(l.h), 1);
    // A record is a 16-bit tag and a 16-bit length, both little-endian, then the data. The stored
    // length stays 3 although a pad byte follows, and the end mark moves behind each record added.
    ASSERT_EQ(tagl_set_item(l.h, 5, "abc", 3), 1);
    EXPECT_EQ(l.bytes(), (std::vector<uint8_t>{5, 0, 3, 0, 'a', 'b', 'c', 0, 0, 0}));
    ASSERT_EQ(tagl_set_item(l.h, 0x1234, "xy", 2), 1);
    EXPECT_EQ(l.bytes(), (std::vector<uint8_t>{5, 0, 3, 0, 'a', 'b', 'c', 0, 0x34, 0x12, 2, 0, 'x', 'y', 0, 0}));
    EXPECT_EQ(tagl_is_empty(l.h), 0);
    EXPECT_EQ(tagl_end_size(), 2u);
}

TEST(TaglSetItem, ResizingARecordInPlace) {
    struct Case {
        uint32_t length;
        uint32_t size;  // list size afterwards
    } cases[] = {{4, 10}, {5, 12}, {3, 10}, {1, 8}, {0, 2}};
    List l;
    ASSERT_EQ(tagl_set_item(l.h, 5, "abc", 3), 1);
    ASSERT_EQ(tagl_set_item(l.h, 9, "Z", 1), 1);  // a later record that must move along
    const char data[] = "ABCDE";
    // The cases resize the same record one after another, so their order matters. Length 5 needs 4
    // header bytes, 5 of data, 1 of padding and 2 for the end mark, which makes 12. Going from 3
    // to 4 bytes only fills the pad, so the size stays 10. Length 0 removes the record.
    for (const Case& c : cases) {
        ASSERT_EQ(tagl_set_item(l.h, 5, data, c.length), 1) << c.length;
        // The 6 extra bytes are the record of tag 9: 4 of header, 1 of data and 1 of padding.
        EXPECT_EQ(l.size(), c.size + 6) << c.length;
        EXPECT_EQ(l.with([](const uint8_t* p, uint32_t n) { return tagl_get_item_size(p, n, 5); }), c.length);
        char z[4] = {};
        l.with([&](const uint8_t* p, uint32_t n) { return tagl_get_item(p, n, 9, z, 4); });
        EXPECT_EQ(z[0], 'Z') << "the following record moved with the change, length " << c.length;
    }
    ASSERT_EQ(tagl_delete_item(l.h, 9), 1);
    EXPECT_EQ(l.bytes(), (std::vector<uint8_t>{0, 0}));
}

TEST(TaglSetItem, Limits) {
    std::vector<uint8_t> big(70000, 7);
    struct Case {
        uint16_t tag;
        uint32_t length;
        int large;
        int ok;
    } cases[] = {
        {0, 4, 0, 0},            // tag 0 is the end mark
        {1, 65499, 1, 0},        // one byte more than a record holds
        {1, 65536, 1, 0},        // not taken as 0 (which would delete)
        {1, 65498, 0, 0},        // 65504 bytes: only a large list
        {1, 65498, 1, 1},
        {1, 65496, 0, 1},        // 65502 bytes: the largest ordinary list
        {1, 65497, 0, 0},        // padded to 65498
    };
    for (const Case& c : cases) {
        List l;
        EXPECT_EQ(tagl_set_item_ex(&l.h, c.tag, big.data(), c.length, c.large), c.ok) << c.length;
        // An accepted record adds 4 header bytes and the 2-byte end mark to its padded data: 65496
        // + 6 = 65502. A refused one must leave the 2 bytes of an empty list.
        EXPECT_EQ(l.size(), c.ok ? 6 + ((c.length + 1) & ~1u) : 2u) << c.length;
    }
    // A large list keeps growing past 0xFFE0 and can still shrink.
    List l;
    ASSERT_EQ(tagl_set_item_ex(&l.h, 1, big.data(), 65000, 1), 1);
    ASSERT_EQ(tagl_set_item_ex(&l.h, 2, big.data(), 65000, 1), 1);
    // Two records of 65004 bytes and the end mark make 130010, far beyond an ordinary list.
    // Deleting one is still allowed and leaves 65004 + 2 = 65006.
    EXPECT_EQ(tagl_set_item(l.h, 3, big.data(), 2), 0) << "an ordinary change of a large list is refused";
    EXPECT_EQ(tagl_delete_item(l.h, 1), 1);
    EXPECT_EQ(l.size(), 65006u);
}

// A record is copied whole or not at all: 200 bytes into 190 gives 0 and not a cut copy. The rest
// of the buffer is filled with zeros, also when the tag is absent. The size 65536 shows that the
// buffer length is not cut to 16 bits, where it would become 0.
TEST(TaglGetItem, FixedBuffers) {
    List l;
    std::vector<uint8_t> rec(200, 0x11);
    tagl_set_item(l.h, 1, rec.data(), 200);
    tagl_set_item(l.h, 2, "abc", 3);
    struct Case {
        uint16_t tag;
        uint32_t dest;
        uint32_t copied;
    } cases[] = {{9, 190, 0}, {1, 190, 0}, {1, 200, 200}, {1, 256, 200}, {2, 190, 3}, {2, 2, 0}, {2, 65536, 3}};
    for (const Case& c : cases) {
        // One guard byte on each side of the destination reveals a write outside it.
        std::vector<uint8_t> out(c.dest + 2, 0xEE);
        uint32_t got = l.with([&](const uint8_t* p, uint32_t n) { return tagl_get_item(p, n, c.tag, out.data() + 1, c.dest); });
        EXPECT_EQ(got, c.copied) << c.tag << "/" << c.dest;
        for (uint32_t k = 0; k < c.dest; ++k)
            ASSERT_EQ(out[k + 1], k < c.copied ? (c.tag == 1 ? 0x11 : "abc"[k]) : 0) << c.tag << "/" << c.dest << " @" << k;
        EXPECT_EQ(out[0], 0xEE) << "nothing before the buffer";
        EXPECT_EQ(out[c.dest + 1], 0xEE) << "nothing after the buffer";
    }
    uint8_t untouched = 0xEE;
    // Without a list the buffer is not even cleared, unlike the case of an absent tag.
    EXPECT_EQ(tagl_get_item(nullptr, 0, 1, &untouched, 1), 0u);
    EXPECT_EQ(untouched, 0xEE);
}

// Text is shortened to fit, where tagl_get_item would copy nothing. The result counts characters
// without the terminator: size 4 gives "hel" and 3, and size 1 has room for the terminator alone.
TEST(TaglGetItemText, CutToTheBuffer) {
    List l;
    tagl_set_item_text(l.h, 4, "hello");
    struct Case {
        uint16_t tag;
        uint32_t size;
        const char* text;
        uint32_t result;
    } cases[] = {{4, 4, "hel", 3}, {4, 6, "hello", 5}, {4, 100, "hello", 5}, {4, 1, "", 0}, {8, 10, "", 0},
                 {4, 65536, "hello", 5}};
    for (const Case& c : cases) {
        std::vector<char> out(c.size + 2, 'X');
        uint32_t r = l.with([&](const uint8_t* p, uint32_t n) { return tagl_get_item_text(p, n, c.tag, out.data() + 1, c.size); });
        EXPECT_EQ(r, c.result) << c.size;
        EXPECT_STREQ(out.data() + 1, c.text) << c.size;
        EXPECT_EQ(out[0], 'X') << "size " << c.size << ": nothing written before the buffer";
    }
    char none = 'X';
    EXPECT_EQ(l.with([&](const uint8_t* p, uint32_t n) { return tagl_get_item_text(p, n, 4, &none, 0); }), 0u);
    EXPECT_EQ(none, 'X') << "a zero size writes nothing";

    EXPECT_EQ(tagl_set_item_text(l.h, 4, ""), 1);
    EXPECT_EQ(l.size(), 2u) << "an empty text deletes the record";
}

TEST(TaglDamaged, WalksStopAtTheBytesGiven) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t size;  // tagl_get_size: 0 when damaged
        bool found;     // tag 5 is found
    } cases[] = {
        {{5, 0, 2, 0, 'a', 'b', 0, 0}, 8, true},
        {{5, 0, 2, 0, 'a', 'b'}, 0, true},         // no end tag
        {{5, 0, 9, 0, 'a', 'b', 0, 0}, 0, false},  // record longer than the list
        {{5, 0}, 0, false},                        // header cut short
        {{7, 0, 0xFF, 0xFF, 0, 0}, 0, false},
        {{}, 0, false},
        {{0}, 0, false},
    };
    // The size needs a walk to the end mark, while tagl_find stops at the first matching record.
    // That is why the list without an end tag has size 0 and yet yields tag 5.
    for (const Case& c : cases) {
        MemHandle h = mem_alloc_copy(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        const auto* p = static_cast<const uint8_t*>(mem_lock(h));
        uint32_t n = static_cast<uint32_t>(c.bytes.size());
        EXPECT_EQ(tagl_get_size(p, n), c.size) << c.bytes.size();
        EXPECT_EQ(tagl_find(p, n, 5) != nullptr, c.found) << c.bytes.size();
        EXPECT_EQ(tagl_find(p, n, 9), nullptr);
        mem_unlock(h);
        if (c.size == 0) {
            EXPECT_EQ(tagl_set_item(h, 9, "x", 1), 0) << "no appending to a damaged list";
        }
        mem_free(h);
    }
    EXPECT_EQ(tagl_get_size(nullptr, 10), 0u);
    EXPECT_EQ(tagl_get_item_size(nullptr, 10, 5), 0u);
}

// Callers have to test for two values: 0 means the tag is absent, TAGL_NO_MEMORY that the copy
// could not be allocated. Any other result is a new block that the caller frees.
TEST(TaglCopyItem, AbsentAndOutOfMemoryDiffer) {
    List l;
    tagl_set_item(l.h, 3, "data", 4);
    MemHandle c = tagl_copy_item(l.h, 3);
    ASSERT_NE(c, 0u);
    ASSERT_NE(c, TAGL_NO_MEMORY);
    EXPECT_EQ(mem_get_size(c), 4);
    mem_free(c);
    EXPECT_EQ(tagl_copy_item(l.h, 4), 0u);
    FailAbove fail(0);
    EXPECT_EQ(tagl_copy_item(l.h, 3), TAGL_NO_MEMORY);
}

TEST(TaglFault, FailedGrowthLeavesTheListAsItWas) {
    List l;
    tagl_set_item(l.h, 1, "first", 5);
    std::vector<uint8_t> before = l.bytes();
    MemHandle handle = l.h;
    {
        // Growth is refused while this is in scope, so the two calls that need more room come back
        // with 0 and the two that do not still succeed.
        FailAbove fail(0);
        EXPECT_EQ(tagl_set_item(l.h, 2, "x", 1), 0);
        EXPECT_EQ(tagl_set_item(l.h, 1, "longer text", 11), 0);
        EXPECT_EQ(tagl_set_item(l.h, 1, "FIRST", 5), 1) << "same size needs nothing new";
        EXPECT_EQ(tagl_set_item(l.h, 1, "abc", 3), 1) << "shrinking needs nothing new";
    }
    EXPECT_EQ(l.h, handle);
    // "first" takes 4 + 5 + 1 + 2 = 12 bytes and "abc" takes 4 + 3 + 1 + 2 = 10. The difference of
    // 2 also shows that tag 2 was never added.
    EXPECT_EQ(l.size(), before.size() - 2);
}

TEST(TaglSetItemBlock, TakesDataFromABlock) {
    List l;
    MemHandle src = mem_alloc_copy("12345", 5);
    EXPECT_EQ(tagl_set_item_block(l.h, 6, src, 5), 1);
    EXPECT_EQ(tagl_set_item_block(l.h, 7, src, 6), 0) << "longer than the source block";
    mem_set_discardable(src, 1);
    mem_discard(src);
    EXPECT_EQ(tagl_set_item_block(l.h, 7, src, 4), 0) << "discarded source";
    EXPECT_EQ(tagl_set_item_block(l.h, 6, 0, 0), 1) << "a null source deletes";
    // Only the end mark is left, so the refused calls for tag 7 added no record. The source block
    // still belongs to the test, which frees it.
    EXPECT_EQ(l.size(), 2u);
    mem_free(src);
}

TEST(TaglLockItem, LocksTheListUntilUnlocked) {
    List l;
    tagl_set_item(l.h, 3, "abcd", 4);
    uint16_t len = 0;
    // The pointer leads into the list's own block, so the lock is held until tagl_unlock_item
    // gives it back.
    uint8_t* p = tagl_lock_item(l.h, 3, &len);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    EXPECT_EQ(mem_lock_count(l.h), 1);
    tagl_unlock_item(l.h, 3, len, p);
    EXPECT_EQ(mem_lock_count(l.h), 0);
    EXPECT_EQ(tagl_lock_item(l.h, 4, &len), nullptr);
    EXPECT_EQ(mem_lock_count(l.h), 0) << "an absent tag leaves the list unlocked";
    // Unlocking with a null pointer must not lower the count, so a caller may pair the two calls
    // even when the tag was absent.
    tagl_unlock_item(l.h, 4, 0, nullptr);
    EXPECT_EQ(mem_lock_count(l.h), 0);
}

int visit(uint16_t tag, uint8_t* data, uint16_t, void* user, int* flag) {
    static_cast<std::vector<uint16_t>*>(user)->push_back(tag);
    // Tag 6 is changed in place and reported through the flag; returning 0 at tag 7 ends the walk.
    if (tag == 6) {
        data[0] = 'Q';
        *flag = 1;
    }
    return tag == 7 ? 0 : 1;
}

TEST(TaglEnumerate, StopsAtTheTagAndReportsChanges) {
    List l;
    for (uint16_t t : {5, 6, 7, 8}) tagl_set_item(l.h, t, "ab", 2);
    std::vector<uint16_t> seen;
    // Neither 0 nor 1, so the call itself must have stored the result.
    int changed = -1;
    // The result is the tag at which the callback stopped, so tag 8 is not visited. A complete
    // walk gives 0, which cannot be mistaken for a record because tag 0 is the end mark.
    EXPECT_EQ(tagl_enumerate(l.h, visit, &seen, &changed), 7);
    EXPECT_EQ(seen, (std::vector<uint16_t>{5, 6, 7}));
    EXPECT_EQ(changed, 1);
    char out[2];
    l.with([&](const uint8_t* p, uint32_t n) { return tagl_get_item(p, n, 6, out, 2); });
    EXPECT_EQ(out[0], 'Q');

    List all;
    tagl_set_item(all.h, 1, "a", 1);
    seen.clear();
    EXPECT_EQ(tagl_enumerate(all.h, visit, &seen, &changed), 0);
    EXPECT_EQ(changed, 0);
}

}  // namespace
