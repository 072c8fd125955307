// Attribute groups: reading points, sizes and rectangles by their exact
// lengths, setting and deleting attributes inside a loaded chunk, damaged
// chunk tables, and chunk lists.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "nd_fixture.h"
#include "shell/tagl.h"
#include "store/chunk.h"

namespace l6test {
namespace {

// Extends the sample tree with attributes on icons 7, 8 and 9. The payload lengths matter: tag 5
// has the 4 bytes of a point, tag 6 has 6 bytes and fits no shape, tag 13 has the 8 bytes of a
// rectangle, and tag 73 has none.
tk::IconTree attr_tree() {
    tk::IconTree t = sample_tree();
    // The cast stores -3 as an unsigned 16-bit value, and the reader must extend the sign to give
    // -3 back.
    t.find(7)->attrs = {
        {5, [](TkBytes& d) { d.u16(static_cast<uint16_t>(-3)).u16(40); }},
        {6, [](TkBytes& d) { d.u16(1).u16(2).u16(3); }},
        {13, [](TkBytes& d) { d.u16(1).u16(2).u16(300).u16(400); }},
        {75, [](TkBytes& d) { d.u16(640).u16(480); }},
        {73, [](TkBytes&) {}},
    };
    t.find(8)->attrs = {{7, [](TkBytes& d) { d.u16(11).u16(12); }}, {40, [](TkBytes& d) { d.u16(9); }}};
    t.find(9)->attrs = {{5, [](TkBytes& d) { d.u16(21).u16(22); }}};
    return t;
}

// Returns a copy of the group's bytes, so a test can keep it as a snapshot while later calls
// change the group or move it.
std::vector<uint8_t> group_of(NodeId node) {
    uint32_t length = 0;
    const uint8_t* p = nd_get_attr_list(node, &length);
    return std::vector<uint8_t>(p, p + length);
}

TEST_F(NodeDbTest, AttributesAreReadOnlyAtTheirExactLength) {
    tk::IconTree t = attr_tree();
    ASSERT_EQ(open_tree(t), 0);
    // A read succeeds when the stored length matches the shape exactly: the 8 bytes of tag 13 are
    // refused as a point but accepted as a rectangle. Missing tags and icons without attributes
    // fail the same way.
    struct Case {
        uint16_t node, tag;
        int as;   // 0 point, 1 size, 2 rect
        int ok;
        std::vector<int32_t> values;
    } cases[] = {
        {7, 5, 0, 1, {-3, 40}},          {7, 6, 0, 0, {0, 0}},
        {7, 13, 0, 0, {0, 0}},           {7, 13, 2, 1, {1, 2, 300, 400}},
        {7, 5, 2, 0, {0, 0, 0, 0}},      {7, 75, 1, 1, {640, 480}},
        {7, 99, 0, 0, {0, 0}},           {8, 7, 0, 1, {11, 12}},
        {12, 5, 0, 0, {0, 0}},           {2, 5, 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        // The 77s show that a failed read clears its outputs to zero instead of leaving them as
        // they were.
        int32_t out[4] = {77, 77, 77, 77};
        int ok = c.as == 0 ? nd_get_attr_point(id(c.node), c.tag, out)
                 : c.as == 1 ? nd_get_attr_size(id(c.node), c.tag, out)
                             : nd_get_attr_rect(id(c.node), c.tag, out);
        EXPECT_EQ(ok, c.ok) << c.node << "/" << c.tag;
        EXPECT_EQ(std::vector<int32_t>(out, out + c.values.size()), c.values) << c.node << "/" << c.tag;
    }
    EXPECT_EQ(nd_has_external_media(id(7)), 1);
    EXPECT_EQ(nd_has_external_media(id(8)), 0);
    // This call gives the length in bytes, unlike nd_get_attr_size, which reads a width and
    // height.
    EXPECT_EQ(nd_get_attr_size_bytes(id(7), 6), 6);
}

// The builder writes an attribute as large as a tagged list holds and
// reads it back whole, in both byte orders; one of 70 KB, or attributes
// that together pass the group's limit, are refused with the icon and tag
// named, never written with a wrapped 16-bit length.
TEST_F(NodeDbTest, LargeAttributesRoundTripUpToTheListLimitAndAreRefusedPastIt) {
    // Makes a writer of n patterned bytes. The i >> 8 term shifts the pattern every 256 bytes:
    // without it byte 256 would equal byte 0, and a block copied from the wrong 256-byte page
    // would go unnoticed. The inner function captures n by value because it is called after this
    // one has returned.
    auto filled = [](size_t n) {
        return [n](TkBytes& d) {
            for (size_t i = 0; i < n; ++i) d.u8(static_cast<uint8_t>(i * 7 + (i >> 8)));
        };
    };
    // 2 + 4 + 65496 bytes: the largest group of one attribute below 0xFFE0.
    constexpr size_t kLargest = TAGL_MAX_SIZE - 8;
    for (bool other : {false, true}) {
        tk::IconTree t = sample_tree();
        t.find(7)->attrs = {{90, filled(kLargest)}};
        ASSERT_EQ(open_tree(t, other), 0) << other;
        ASSERT_EQ(nd_get_attr_size_bytes(id(7), 90), static_cast<uint16_t>(kLargest));
        const std::vector<uint8_t> group = group_of(id(7));
        // The extra 6 bytes are the 4 in front of the data and the 2 that end the group.
        ASSERT_EQ(group.size(), kLargest + 6);
        TkBytes written(false);
        filled(kLargest)(written);
        const std::vector<uint8_t> want = written.bytes();
        // The data starts at offset 4, and it must be the same bytes whichever byte order the file
        // was built in.
        EXPECT_TRUE(std::equal(want.begin(), want.end(), group.begin() + 4)) << other;
        // The node file is closed before the store under it, and both must go so that the next
        // pass can open number 1 again.
        nd_close_file(1);
        rm_close_store(1);
    }
    // The expected sizes follow from 2 bytes for the group plus 4 for each attribute: two of 40000
    // give 2 + 2 * 40004 = 80010. In the last row a record of the largest allowed size, 65498,
    // makes a group of 65504, which equals the limit and is refused, since a group must stay below
    // it.
    struct Case {
        const char* what;
        std::vector<tk::TreeAttr> attrs;
        const char* says;
    };
    const Case cases[] = {
        {"70 KB", {{90, filled(70 * 1024)}}, "attribute 90 holds 71680 bytes"},
        {"one byte past a record", {{91, filled(TAGL_MAX_ITEM + 1)}}, "attribute 91 holds 65499 bytes"},
        {"two of 40 KB", {{92, filled(40000)}, {93, filled(40000)}}, "its attributes take 80010 bytes"},
        {"a record that fills the group", {{94, filled(TAGL_MAX_ITEM)}}, "its attributes take 65504 bytes"},
    };
    for (const Case& c : cases) {
        tk::IconTree t = sample_tree();
        t.find(7)->attrs = c.attrs;
        try {
            tk::tk_tree_image(t, false);
            // Reached only when no exception came; an exception of another type is not caught here
            // and fails the test by itself.
            ADD_FAILURE() << c.what << ": built";
        } catch (const std::length_error& e) {
            EXPECT_NE(std::string(e.what()).find("icon 7: "), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST_F(NodeDbTest, SettingAPointChecksItsRange) {
    tk::IconTree t = attr_tree();
    ASSERT_EQ(open_tree(t), 0);
    // Coordinates must fit a signed 16-bit value, so -32769 is one too low while -32768 and 32767
    // pass. The rows run in order on one attribute: the refused ones must still find the starting
    // point.
    struct Case {
        int32_t x, y;
        int rc;
        std::vector<int32_t> after;
    } cases[] = {
        {40000, 5, ND_ERR_RANGE, {-3, 40}},
        {5, -32769, ND_ERR_RANGE, {-3, 40}},
        {-32768, 32767, 0, {-32768, 32767}},
        {0, 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        int32_t point[2] = {c.x, c.y}, out[2];
        EXPECT_EQ(nd_set_attr_point(id(7), 5, point), c.rc) << c.x << "," << c.y;
        EXPECT_EQ(nd_get_attr_point(id(7), 5, out), 1);
        EXPECT_EQ(std::vector<int32_t>(out, out + 2), c.after) << c.x << "," << c.y;
    }
}

TEST_F(NodeDbTest, ChangingOneGroupLeavesTheOthersOfItsChunkIntact) {
    tk::IconTree t = attr_tree();
    ASSERT_EQ(open_tree(t), 0);
    // Both snapshots are taken before the first change, so every step is compared with the
    // untouched groups.
    std::vector<uint8_t> eight = group_of(id(8)), nine = group_of(id(9));
    // The order matters: the fourth step shrinks what the first one added. The changes in size
    // move the data of the neighbours, which must keep their bytes.
    struct Step {
        uint16_t node, tag;
        std::vector<uint8_t> data;
    } steps[] = {
        {7, 200, std::vector<uint8_t>(301, 0xAB)},   // grows the chunk
        {7, 6, {}},                                  // deletes
        {12, 5, {1, 0, 2, 0}},                       // an icon whose item was empty
        {7, 200, {1}},                               // shrinks
        {300, 5, {3, 0, 4, 0}},                      // another chunk
    };
    for (const Step& s : steps) {
        // A length of zero deletes the attribute, after which its size reads as 0.
        EXPECT_EQ(nd_set_attr(id(s.node), s.tag, s.data.data(), static_cast<uint32_t>(s.data.size())), 0) << s.tag;
        EXPECT_EQ(nd_get_attr_size_bytes(id(s.node), s.tag), s.data.size()) << s.tag;
        EXPECT_EQ(group_of(id(8)), eight) << s.tag;
        EXPECT_EQ(group_of(id(9)), nine) << s.tag;
    }
    int32_t p[2];
    EXPECT_EQ(nd_get_attr_point(id(12), 5, p), 1);
    EXPECT_EQ(p[1], 2);
    // Tag 5 of the icon that was grown, trimmed and shrunk must have survived all the steps.
    EXPECT_EQ(nd_get_attr_point(id(7), 5, p), 1);
    EXPECT_EQ(p[0], -3);
    MemHandle copy = nd_copy_attr(id(7), 200);
    ASSERT_NE(copy, 0u);
    // A memory block may be larger than what was asked for, so the size is checked as a lower
    // bound.
    EXPECT_EQ(mem_get_size(copy) >= 1, true);
    mem_free(copy);
    // Tag 6 was deleted above, and a missing attribute gives no block rather than an empty one.
    EXPECT_EQ(nd_copy_attr(id(7), 6), 0u);
}

TEST_F(NodeDbTest, WholeGroupsAreCopiedAndReplaced) {
    tk::IconTree t = attr_tree();
    ASSERT_EQ(open_tree(t), 0);
    MemHandle group = nd_copy_attr_list(id(8));
    ASSERT_NE(group, 0u);
    // The group is copied out of the block: the caller still owns it and frees it below, and icon
    // 9 reads correctly afterwards.
    EXPECT_EQ(nd_put_attr_list(id(9), group), 0);
    EXPECT_EQ(group_of(id(9)), group_of(id(8)));
    mem_free(group);
    // A zero handle empties the group, leaving just its 2 closing bytes.
    EXPECT_EQ(nd_put_attr_list(id(8), 0), 0);
    EXPECT_EQ(group_of(id(8)), (std::vector<uint8_t>{0, 0}));
    int32_t p[2];
    // Icon 9 now holds the tag that came from icon 8, and emptying icon 8 afterwards did not touch
    // it.
    EXPECT_EQ(nd_get_attr_point(id(9), 7, p), 1);
    EXPECT_EQ(p[0], 11);
    EXPECT_EQ(nd_get_attr_point(id(7), 5, p), 1);
}

TEST_F(NodeDbTest, LockedAttributeChangedInPlaceIsHandedBackToTheStore) {
    tk::IconTree t = attr_tree();
    // The store is opened writable because the change has to outlive closing the node file.
    ASSERT_EQ(open_tree(t, false, 1, RM_OPEN_WRITABLE), 0);
    uint16_t length = 0;
    uint8_t* data = nd_lock_attr(id(8), 40, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 2);
    data[0] = 77;
    // The third argument says that the data was changed in place. It is 1 here and 0 in the final
    // unlock, where the data was just read.
    nd_unlock_attr(id(8), 40, 1, data);
    // A tag that is not there gives null, so there is nothing to unlock.
    EXPECT_EQ(nd_lock_attr(id(8), 41, &length), nullptr);
    // Only the node file is closed and opened again, while the store stays open. Finding 77
    // afterwards shows that the change had reached the store.
    nd_close_file(1);
    ASSERT_EQ(nd_open_file(1, 0), 0);
    uint8_t* again = nd_lock_attr(id(8), 40, &length);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[0], 77);
    nd_unlock_attr(id(8), 40, 0, again);
}

TEST_F(NodeDbTest, DamagedOrMissingAttributeChunksReadAsEmptyGroups) {
    // In the row that can be set, the chunk's table is usable and just the item inside is bad, so
    // a new group can take its place. In the others the table or the whole chunk is unusable and
    // setting must fail.
    struct Case {
        const char* what;
        std::vector<uint8_t> chunk;
        bool drop;
        bool settable;   // the group can be replaced in place
    } cases[] = {
        {"missing chunk", {}, true, false},
        {"offsets past the end", {12, 0, 0, 0, 12, 0, 0, 0, 0xFF, 0, 0, 0}, false, false},
        {"table larger than the chunk", {0, 1, 0, 0}, false, false},
        {"item overrunning its record", {12, 0, 0, 0, 12, 0, 0, 0, 20, 0, 0, 0, 5, 0, 40, 0, 1, 2, 3, 4}, false, true},
        {"falling offsets", {12, 0, 0, 0, 16, 0, 0, 0, 12, 0, 0, 0, 5, 0, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        tk::IconTree t = attr_tree();
        // Icon 257 gets a valid point in the second chunk, so a failed read below comes from the
        // damage and not from a missing attribute.
        t.add(257, kCalc, 1).attrs = {{5, [](TkBytes& d) { d.u16(1).u16(2); }}};
        tk::StoreImage image = tk::tk_tree_image(t, false);
        for (auto it = image.objects.begin(); it != image.objects.end(); ++it)
            if (it->number == tk::TREE_ATTR_CHUNK + 1) {
                if (c.drop)
                    image.objects.erase(it);
                else
                    it->data = c.chunk;
                // Leaving the loop at once is required: after the erase the iterator is no longer
                // valid.
                break;
            }
        ASSERT_EQ(open_store(tk::tk_store_build(image), 4), 0) << c.what;
        ASSERT_EQ(nd_open_file(4, 0), 0) << c.what;
        int32_t p[2] = {5, 5};
        // These icons use the damaged chunk. The point starts as 5, 5, so the zero shows that the
        // failed read cleared it.
        for (uint16_t n : {256, 257, 300}) {
            EXPECT_EQ(nd_get_attr_point(id(n, 4), 5, p), 0) << c.what;
            EXPECT_EQ(p[0], 0) << c.what;
        }
        uint8_t v[4] = {1, 2, 3, 4};
        // A refused set must change nothing, so the read after it succeeds just where the set did.
        EXPECT_EQ(nd_set_attr(id(257, 4), 5, v, 4) == 0, c.settable) << c.what;
        EXPECT_EQ(nd_get_attr_point(id(257, 4), 5, p), c.settable ? 1 : 0) << c.what;
        // Icon 7 lies in the first chunk, which damage to the second must not affect.
        EXPECT_EQ(nd_get_attr_point(id(7, 4), 5, p), 1) << c.what;
        nd_close_file(4);
        rm_close_store(4);
    }
}

TEST_F(NodeDbTest, ChunkListsNameTheContentObjectsOfAnIcon) {
    tk::IconTree t = attr_tree();
    // The attribute holds a count of 32-bit values, and the first of them is the owner's place,
    // not a content object. A count of 3 therefore names two objects, 500 and 501.
    t.find(12)->attrs = {{35, [](TkBytes& d) { d.u16(3).u16(0).u32(0xDEAD).u32(500).u32(501); }}};
    t.find(13)->attrs = {{35, [](TkBytes& d) { d.u16(1).u16(0).u32(0); }}};
    // Object 777 is named here but not added to the store, which gives a list with one good and
    // one broken entry.
    t.find(14)->attrs = {{35, [](TkBytes& d) { d.u16(3).u16(0).u32(0).u32(500).u32(777); }}};
    t.extra.push_back({500, 0xFFFF, std::vector<uint8_t>(10, 1)});
    t.extra.push_back({501, 0xFFFF, std::vector<uint8_t>(20, 2)});
    ASSERT_EQ(open_tree(t), 0);
    LongList list = chunk_get_node_list(id(12));
    ASSERT_NE(list, 0u);
    // The owner is the icon the list was read from, not the 0xDEAD stored in the attribute.
    EXPECT_EQ(chunk_get_owner(list), id(12));
    EXPECT_EQ(chunk_get_count(list), 2);
    EXPECT_EQ(chunk_get_size(list, 1, 1), 10);
    EXPECT_EQ(chunk_get_size(list, 2, 0), 20);
    // Positions count from 1. One past the end has size 0, and loading position 0 below gives no
    // block.
    EXPECT_EQ(chunk_get_size(list, 3, 0), 0);
    EXPECT_EQ(chunk_get_total_size(list, 1), 30);
    MemHandle block = chunk_load(list, 2);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(mem_lock(block))[0], 2);
    mem_unlock(block);
    // Unlocking the memory does not end the use of the object: the user counted by the load stays
    // until chunk_unlock gives it back.
    EXPECT_EQ(rm_get_users(rm_make_id(1, 501)), 1);
    chunk_unlock(list, 2);
    EXPECT_EQ(rm_get_users(rm_make_id(1, 501)), 0);
    EXPECT_EQ(chunk_load(list, 0), 0u);
    EXPECT_EQ(chunk_prefetch(list, 1), 1);
    EXPECT_EQ(chunk_prefetch(list, 5), 0);
    EXPECT_EQ(chunk_prefetch_range(list, 1, 2), 1);
    EXPECT_EQ(chunk_check_range(list, 1, 2), 1);
    chunk_purge(list);
    // After the purge the count is -1 and no longer 0, which tells an object that is not held from
    // one that is loaded but unused.
    EXPECT_EQ(rm_get_users(rm_make_id(1, 501)), -1);
    chunk_free_list(list);
    // This sums the sizes straight from the icon, 10 + 20, and needs no list, so it works after
    // the list is freed.
    EXPECT_EQ(nd_get_chunks_size(id(12)), 30);

    LongList owner_only = chunk_get_node_list(id(13));
    // A count of 1 covers just the owner: the list is valid but has no objects, unlike an icon
    // without the attribute, which gives no list at all.
    EXPECT_EQ(chunk_get_count(owner_only), 0);
    EXPECT_EQ(chunk_get_total_size(owner_only, 0), 0);
    chunk_free_list(owner_only);
    EXPECT_EQ(chunk_get_node_list(id(7)), 0u);

    LongList broken = chunk_get_node_list(id(14));
    EXPECT_EQ(chunk_check_range(broken, 1, 2), 0);    // object 777 has no entry
    // One broken entry fails the whole range, even though object 500 could be fetched.
    EXPECT_EQ(chunk_prefetch_range(broken, 1, 2), 0);
    chunk_free_list(broken);
}

}  // namespace
}  // namespace l6test
