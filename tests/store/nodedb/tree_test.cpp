// Icon trees read back from testkit pieces: records in both byte orders,
// links and child lists, walks, properties, validity and damage.
#include <string>
#include <vector>

#include "layouts.h"
#include "nd_fixture.h"
#include "store/swap.h"

namespace l6test {
namespace {

// Builds icon trees in memory, opens them as stores in numbered slots and compares what the nd_
// calls answer with fixed expectations. Tests usually take sample_tree, change the icons they care
// about, pass it to open_tree and then address icons through id(number, slot), with slot 1 when
// none is given. The helpers turn walks, records and attribute groups into vectors that can be
// compared whole. Changes to a tree must come before open_tree, because the store image is made
// from it there. Tests that close by hand close the node file before its store.
int collect(NodeId node, void* argument) {
    static_cast<std::vector<int>*>(argument)->push_back(nd_number_of(node));
    return 1;
}

// The callback returns 1 for each icon, so the walk runs to its natural end and the vector keeps
// the visiting order. An empty result means that the mode visits nothing from that start.
std::vector<int> walk(NodeId from, int mode) {
    std::vector<int> seen;
    nd_walk(from, mode, collect, &seen);
    return seen;
}

// Copies the record, so two records can be compared without keeping pointers into node storage.
std::vector<uint8_t> record_bytes(NodeId node) {
    int32_t length = 0;
    uint8_t* p = nd_get_node_bytes(node, &length);
    return std::vector<uint8_t>(p, p + length);
}

// Where two images first differ, for failure messages.
std::string first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Stops at the first unequal byte or at the end of the shorter image.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // Both ends must be reached; a mere common prefix is still a difference.
    if (i == a.size() && i == b.size()) return "same";
    // A side that has run out is shown as "-". For {1, 2} against {1, 2, 3} the text is "byte 2 of
    // 2/3: - vs 3".
    return "byte " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ": " +
           (i < a.size() ? std::to_string(a[i]) : "-") + " vs " + (i < b.size() ? std::to_string(b[i]) : "-");
}

std::vector<uint8_t> group_bytes(NodeId node) {
    // Starts at 0, so a call that does not set a length gives an empty range.
    uint32_t length = 0;
    const uint8_t* p = nd_get_attr_list(node, &length);
    return std::vector<uint8_t>(p, p + length);
}

tk::IconTree tree_with_attributes() {
    tk::IconTree t = sample_tree();
    tk::TreeIcon* intro = t.find(7);
    intro->flag20 = true;
    intro->flag_bit = true;
    intro->second_text = "Library intro";
    // Attribute 5 packs two signed 16-bit values into one word: -20 in the upper half and 10 in
    // the lower make 0xFFEC000A. It reads back as the point {10, -20}.
    intro->attrs = {
        {5, [](TkBytes& d) { d.u32((static_cast<uint32_t>(-20) << 16) | 10); }},
        {13, [](TkBytes& d) { d.u32((2u << 16) | 1).u32((4u << 16) | 3); }},
        {28, [](TkBytes& d) {
             // Fields of two and four bytes alternate and each holds a different value. Swapping
             // one at the wrong width, or from the wrong place, therefore changes the 36 bytes
             // visibly.
             d.u16(1).u32(2).u16(3).u32(4).u32(5).u16(6).u16(7).u16(8).u16(9).u16(10).u16(11).u16(12).u32(13).u16(14);
         }},
        {75, [](TkBytes& d) { d.u16(640).u16(480); }},
        {99, [](TkBytes& d) { d.u8('a').u8('b').u8('c'); }},
    };
    t.find(8)->attrs = {{53, [](TkBytes& d) { d.u16(1).u32(2).u32(3); }}};
    t.find(14)->flag21 = true;
    t.find(14)->type_part = {0, 0, 0x80};
    // Icon 300 lies beyond the first 256 numbers, so its record is in the second node chunk and
    // the comparison covers more than one chunk.
    t.find(300)->attrs = {{36, [](TkBytes& d) { d.u16(7).u16(8); }}};
    return t;
}

TEST_F(NodeDbTest, OtherOrderPieceLoadsToTheSameTreeAsItsNativeTwin) {
    tk::IconTree native = tree_with_attributes(), twin = tree_with_attributes();
    // Beside the tree, one object of every record layout.
    uint32_t number = 600;
    // Each layout is built twice from the same values, once per byte order, and both copies get
    // the same object number so that they can be paired later.
    for (const Layout& l : kLayouts) {
        TkBytes ours(false), theirs(true);
        l.build(ours);
        l.build(theirs);
        native.extra.push_back({number, l.type, ours.bytes()});
        // The number is raised only here, after the native copy has used it. When the loop ends,
        // number is one past the last extra object, and n - 600 leads back to the layout.
        tk::StoreObject other{number++, l.type, theirs.bytes()};
        other.native_order = false;
        twin.extra.push_back(other);
    }
    twin.keys_a = native.keys_a = {7, 8};
    twin.keys_b = native.keys_b = {9};
    ASSERT_EQ(open_tree(native, false, 1), 0);
    ASSERT_EQ(open_tree(twin, true, 2), 0);
    // Mode 5 visits the whole file, not only what hangs below the start, so unattached icons such
    // as 18 are compared too.
    std::vector<int> numbers = walk(id(1), 5);
    ASSERT_EQ(numbers, walk(id(1, 2), 5));
    // With an empty list the loop below would pass without comparing anything.
    ASSERT_FALSE(numbers.empty());
    for (int n : numbers) {
        NodeId a = id(static_cast<uint16_t>(n), 1), b = id(static_cast<uint16_t>(n), 2);
        EXPECT_EQ(first_difference(record_bytes(a), record_bytes(b)), "same") << n;
        EXPECT_EQ(first_difference(group_bytes(a), group_bytes(b)), "same") << n;
        EXPECT_EQ(title(a), title(b)) << n;
        EXPECT_EQ(nd_get_title_hash(a), nd_get_title_hash(b)) << n;
        EXPECT_EQ(nd_get_prop(a, 6), nd_get_prop(b, 6)) << n;
        char sa[64], sb[64];
        nd_get_second_text(a, sa, sizeof sa);
        nd_get_second_text(b, sb, sizeof sb);
        EXPECT_STREQ(sa, sb) << n;
    }
    for (uint32_t n = 600; n < number; ++n) {
        MemHandle a = rm_load_object(rm_make_id(1, n)), b = rm_load_object(rm_make_id(2, n));
        ASSERT_NE(a, 0u) << n;
        ASSERT_NE(b, 0u) << n << " " << kLayouts[n - 600].what << " error " << rm_last_error();
        // The size in slot 1 serves for both blocks, which relies on a layout having the same
        // loaded length in either byte order.
        int32_t size = rm_get_object_size(rm_make_id(1, n), 1);
        auto* pa = static_cast<uint8_t*>(mem_lock(a));
        auto* pb = static_cast<uint8_t*>(mem_lock(b));
        EXPECT_EQ(first_difference(std::vector<uint8_t>(pa, pa + size), std::vector<uint8_t>(pb, pb + size)), "same")
            << kLayouts[n - 600].what;
        // The memory locks go first, then the load of each object is given back, one unlock for
        // each load above.
        mem_unlock(a);
        mem_unlock(b);
        rm_unlock_object(rm_make_id(1, n), 0);
        rm_unlock_object(rm_make_id(2, n), 0);
    }
    // Equal twins could both be wrong in the same way, so the swapped tree is also checked against
    // known values.
    EXPECT_EQ(title(id(7, 2)), "Intro");
    int32_t point[2];
    EXPECT_EQ(nd_get_attr_point(id(7, 2), 5, point), 1);
    EXPECT_EQ(point[0], 10);
    EXPECT_EQ(point[1], -20);
    EXPECT_EQ(nd_get_prop(id(7, 2), 6), 1u);
    char second[64];
    // The returned length leaves out the terminator: "Library intro" has 13 characters.
    EXPECT_EQ(nd_get_second_text(id(7, 2), second, sizeof second), 13);
    EXPECT_STREQ(second, "Library intro");
    // Each key list is a 16-bit count followed by the icon numbers, low byte first: {7, 8} becomes
    // 2, 7, 8 and {9} becomes 1, 9.
    struct Keys {
        int word;
        std::vector<uint8_t> expect;
    } const keys[] = {{38, {2, 0, 7, 0, 8, 0}}, {39, {1, 0, 9, 0}}};
    for (int file : {1, 2}) {
        for (const Keys& k : keys) {
            // The header word holds only an object number, so the slot has to be added before the
            // list can be loaded.
            uint32_t object = rm_make_id(file, nd_get_header_word(file, k.word));
            MemHandle h = rm_load_object(object);
            ASSERT_NE(h, 0u);
            auto* p = static_cast<uint8_t*>(mem_lock(h));
            EXPECT_EQ(std::vector<uint8_t>(p, p + k.expect.size()), k.expect) << file;
            mem_unlock(h);
            rm_unlock_object(object, 0);
        }
    }
}

TEST_F(NodeDbTest, WalksInEveryMode) {
    tk::IconTree t = sample_tree();
    ASSERT_EQ(open_tree(t), 0);
    // The lists fix the meaning of each mode. Mode 0 gives children, 1 descendants with parents
    // first, 2 later siblings, 3 ancestors going up, and 5 every icon of the file. Mode 7 is mode
    // 1 with the start in front, 8 puts children before their parents, and 9 is mode 8 with the
    // start at the end. Icon 18 hangs under nothing, so mode 1 from the root misses it and mode 5
    // finds it.
    struct Case {
        uint16_t from;
        int mode;
        std::vector<int> expect;
    } cases[] = {
        {1, 0, {7, 8, 11, 16, 300}},
        {1, 1, {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 300}},
        {8, 2, {11, 16, 300}},
        {13, 3, {11, 1}},
        {7, 5, {1, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 300}},
        {7, 6, {}},
        {11, 7, {11, 12, 13, 14, 15}},
        {1, 8, {7, 9, 10, 8, 12, 13, 14, 15, 11, 17, 16, 300}},
        {11, 9, {12, 13, 14, 15, 11}},
        {1, 4, {}},
        {18, 1, {}},
        {18, 7, {18}},
    };
    for (const Case& c : cases) EXPECT_EQ(walk(id(c.from), c.mode), c.expect) << c.from << " mode " << c.mode;
}

TEST_F(NodeDbTest, WalkEndsWhereTheCallbackSaysSo) {
    tk::IconTree t = sample_tree();
    ASSERT_EQ(open_tree(t), 0);
    struct Case {
        int mode;
        uint16_t stop;
    } cases[] = {{1, 13}, {7, 1}, {8, 8}, {9, 1}, {0, 16}, {3, 1}, {5, 300}};
    for (const Case& c : cases) {
        // The callback takes a plain void pointer, so it needs a copy that is not const.
        uint16_t stop = c.stop;
        // Returning 0 ends the walk, and nd_walk then answers the icon at which that happened. The
        // lambda captures nothing, and the number to stop at travels through the argument.
        auto until = [](NodeId node, void* arg) { return nd_number_of(node) != *static_cast<uint16_t*>(arg) ? 1 : 0; };
        // Mode 3 climbs, and the root has nothing above it. From 13 it visits 11 and then 1, where
        // it is told to stop.
        NodeId from = c.mode == 3 ? id(13) : id(1);
        EXPECT_EQ(nd_walk(from, c.mode, until, &stop), id(c.stop)) << c.mode;
    }
}

TEST_F(NodeDbTest, DamagedLinksThatLoopStillEndEveryWalk) {
    tk::IconTree t = sample_tree();
    t.find(13)->next = 12;           // siblings in a circle
    // With the parent link changed as well, 16 and 17 each claim to be inside the other, so both
    // descending and climbing can go round.
    t.find(17)->first_child = 16;    // a descendant that is its own ancestor
    t.find(16)->parent = 17;
    ASSERT_EQ(open_tree(t), 0);
    for (int mode : {0, 1, 2, 3, 5, 6, 7, 8, 9}) {
        std::vector<int> seen = walk(id(1), mode);
        std::vector<int> more = walk(id(17), mode);
        // The sample tree has 14 icons, so 20 leaves a little room but still catches a walk that
        // keeps repeating a loop.
        EXPECT_LE(seen.size(), 20u) << mode;
        EXPECT_LE(more.size(), 20u) << mode;
    }
    // The circle 12, 13, 12 is cut when it returns to its first member, so each sibling is seen
    // and counted once and 13 remains the last child.
    EXPECT_EQ(walk(id(11), 0), (std::vector<int>{12, 13}));
    EXPECT_EQ(nd_count_children(id(11), 2), 2);
    EXPECT_EQ(nd_get_last_child(id(11)), id(13));
    EXPECT_EQ(nd_get_container(id(17)), id(16));
    // 300 still hangs directly under 1, so the climb from it must not find 17.
    EXPECT_EQ(nd_is_within(id(300), id(17)), 0);
}

TEST_F(NodeDbTest, ChildListsAndLinks) {
    tk::IconTree t = sample_tree();
    ASSERT_EQ(open_tree(t), 0);
    // Siblings are linked within one branch. Icon 14 is the first of branch 3, so it has no
    // predecessor although 12 and 13 belong to the same parent.
    EXPECT_EQ(nd_get_prev(id(14)), 0u);
    EXPECT_EQ(nd_get_child_branch(id(11), id(14)), 3);
    EXPECT_EQ(nd_get_child_branch(id(11), id(15)), 4);
    EXPECT_EQ(nd_get_child_branch(id(11), id(7)), 0);
    // Icon 7 is a child of 1, yet the answer for parent 8 is 2. A branch number alone therefore
    // does not prove that the icon is in the list; nd_list_contains tests that.
    EXPECT_EQ(nd_get_child_branch(id(8), id(7)), 2);
    EXPECT_EQ(nd_get_prev(id(13)), id(12));
    EXPECT_EQ(nd_get_prev(id(1)), 0u);
    EXPECT_EQ(nd_get_last_child(id(1)), id(300));
    // Positions count from 1: the children of 1 are 7, 8, 11, 16 and 300, so the third is 11 and a
    // sixth does not exist.
    EXPECT_EQ(nd_get_nth_child(3, id(1), 2), id(11));
    EXPECT_EQ(nd_get_nth_child(6, id(1), 2), 0u);
    EXPECT_EQ(nd_get_nth_child(1, id(11), 4), id(15));
    EXPECT_EQ(nd_count_children(id(11), 3), 1);
    EXPECT_EQ(nd_count_children(id(8), 3), 0);
    EXPECT_EQ(nd_get_child_index(id(16)), 4);
    // The index counts within the icon's own branch, so 15 is first in branch 4 and not fourth
    // below 11.
    EXPECT_EQ(nd_get_child_index(id(15)), 1);
    EXPECT_EQ(nd_get_branch_first(id(11), 4), id(15));
    EXPECT_EQ(nd_list_contains(id(11), 3, id(14)), 1);
    EXPECT_EQ(nd_list_contains(id(11), 2, id(14)), 0);
    // The zero id is a legal argument and answers 0, which lets callers chain lookups without
    // testing each step.
    EXPECT_EQ(nd_get_parent(0), 0u);
    EXPECT_EQ(nd_get_type(0), 0);
    EXPECT_EQ(nd_get_parent(id(300)), id(1));
}

TEST_F(NodeDbTest, PredicatesByPlaceInTheTree) {
    tk::IconTree t = sample_tree();
    ASSERT_EQ(open_tree(t), 0);
    // The last column is the nearest container above the icon, 0 if there is none. An icon never
    // counts as its own: 8 is a container but has 0 there. Icon 14 sits on a side branch of 11, so
    // 11 is its nearest container although it does not count as a child of one.
    struct Case {
        uint16_t node;
        int container, child_of_container, response, decision_path, page, display, map;
        uint16_t nearest;
    } cases[] = {
        {1, 0, 0, 0, 0, 0, 0, 1, 0},   {7, 0, 0, 0, 0, 0, 1, 0, 0},   {8, 1, 0, 0, 0, 0, 1, 0, 0},
        {9, 0, 1, 1, 0, 0, 0, 0, 8},   {12, 0, 1, 0, 0, 1, 1, 0, 11}, {14, 0, 0, 0, 0, 0, 0, 0, 11},
        {17, 0, 1, 0, 1, 0, 0, 0, 16}, {300, 1, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        NodeId n = id(c.node);
        EXPECT_EQ(nd_is_container(n), c.container) << c.node;
        EXPECT_EQ(nd_is_child_of_container(n), c.child_of_container) << c.node;
        EXPECT_EQ(nd_is_response(n), c.response) << c.node;
        EXPECT_EQ(nd_is_decision_path(n), c.decision_path) << c.node;
        EXPECT_EQ(nd_is_framework_page(n), c.page) << c.node;
        EXPECT_EQ(nd_has_display_content(n), c.display) << c.node;
        EXPECT_EQ(nd_is_map_or_knowledge(n), c.map) << c.node;
        // A missing container is compared with plain 0 and not passed through id, which would add
        // the slot.
        EXPECT_EQ(nd_get_container(n), c.nearest ? id(c.nearest) : 0u) << c.node;
    }
    EXPECT_EQ(nd_is_within(id(13), id(1)), 1);
    // An icon counts as lying within itself.
    EXPECT_EQ(nd_is_within(id(13), id(13)), 1);
    EXPECT_EQ(nd_is_within(id(13), id(8)), 0);
    // The same number in another slot is a different icon, so the slots must match.
    EXPECT_EQ(nd_is_within(id(13), id(1, 2)), 0);
}

TEST_F(NodeDbTest, ValidityOfIds) {
    tk::IconTree t = sample_tree();
    ASSERT_EQ(open_tree(t), 0);
    int count = nd_get_node_count(1);
    // The count is one past the highest number, 300, and not the number of icons. It is the first
    // number out of range, while a gap such as 2 is in range but still not valid.
    EXPECT_EQ(count, 301);
    struct Case {
        NodeId node;
        int valid;
    } cases[] = {
        {0, 0}, {0xFFFF, 0}, {id(1), 1}, {id(18), 1}, {id(300), 1}, {id(2), 0}, {id(0), 0},
        {id(static_cast<uint16_t>(count)), 0}, {0x1A0001, 0}, {id(1, 2), 0}, {0xFFFF0001, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(nd_is_valid(c.node), c.valid) << std::hex << c.node;
}

TEST_F(NodeDbTest, PropertyKeysReadAndWriteTheirPlaces) {
    tk::IconTree t = sample_tree();
    t.find(7)->flag20 = true;
    // Icon 14 gets the same bit in the same byte below. Key 0x02020780 answers 1 for 14 but 0 for
    // 7, so that key depends on the kind of icon and not only on the stored byte.
    t.find(7)->type_part[2] = 0x80;
    t.find(8)->type_part[8] = 0x72;
    t.find(14)->flag21 = true;
    t.find(14)->type_part = {5, 0, 0x80};
    ASSERT_EQ(open_tree(t), 0);
    // Keys 0x04040001 and 0x04040002 both read the stored 34, while the same place with 3 in the
    // last byte answers 0. Icon 2 does not exist and the last row passes the zero id; both read as
    // 0 instead of failing.
    struct Case {
        uint16_t node;
        uint32_t key, value;
    } cases[] = {
        {9, 0x00000000, 3},  {7, 0x00000001, 1},  {8, 0x00000001, 0},  {7, 0x00000002, 1},
        {7, 0x00000003, 0},  {7, 0x00000008, 0},  {8, 0x00000004, 1},  {17, 0x00000004, 1},
        {7, 0x00000004, 0},  {7, 0x00000005, 5},  {8, 0x00000005, 3},  {8, 0x00000007, 3},
        {10, 0x00000007, 3}, {7, 0x00000009, 1},  {14, 0x00000009, 1}, {15, 0x00000009, 0},
        {7, 0x0000000A, 0},  {8, 0x0000000A, 1},  {7, 0x02020780, 0},  {14, 0x02020780, 1},
        {7, 0x04040002, 34}, {7, 0x04040001, 34}, {7, 0x04040003, 0},  {9, 0x03010002, 3000},
        {7, 0x01000180, 0},  {9, 0x010B0204, 1},  {2, 0x02000000 | 0xFF, 0}, {0, 0x00000002, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nd_get_prop(c.node ? id(c.node) : 0, c.key), c.value) << c.node << " key " << std::hex << c.key;
    EXPECT_EQ(nd_get_content_id(id(7)), 34);
    EXPECT_EQ(nd_get_content_id(id(14)), 0);
    EXPECT_EQ(nd_get_library_ref(id(14)), 5);
    EXPECT_EQ(nd_get_library_ref(id(16)), 0);
}

TEST_F(NodeDbTest, PropertyWritesKeepTheOtherBits) {
    tk::IconTree t = sample_tree();
    t.find(7)->type_part[6] = 0x54;
    ASSERT_EQ(open_tree(t), 0);
    // Keys 5 and 10 are written in turn, and after each write the other one must still have its
    // old value.
    nd_set_prop(id(7), 5, 9);
    EXPECT_EQ(nd_get_prop(id(7), 5), 9u);
    EXPECT_EQ(nd_get_prop(id(7), 10), 1u);
    nd_set_prop(id(7), 10, 0);
    EXPECT_EQ(nd_get_prop(id(7), 5), 9u);
    EXPECT_EQ(nd_get_prop(id(7), 10), 0u);
    nd_set_prop(id(7), 1, 1);
    EXPECT_EQ(nd_get_prop(id(7), 1), 1u);
    EXPECT_EQ(title(id(7)), "Intro");   // the title bits around bit 20 are kept
    nd_set_prop(id(7), 0x01000180, 1);  // response part of an icon that is not a response
    EXPECT_EQ(nd_get_prop(id(7), 0x01000180), 0u);
    nd_set_prop(id(17), 4, 0);
    EXPECT_EQ(nd_get_prop(id(17), 4), 0u);
    nd_set_prop(id(7), 6, 1);
    EXPECT_EQ(nd_get_prop(id(7), 6), 1u);
    nd_set_prop(id(2), 0x04000002, 0xBEEF);   // the dummy record: lost
    EXPECT_EQ(nd_get_prop(id(2), 0x04000002), 0u);
    // The pointer leads to the shared dummy record. Scribbling on it must not show in the next
    // lookup of a missing icon, whose type stays 0.
    uint8_t* dummy = nd_get_node(id(2));
    dummy[3] = 0xF0;
    EXPECT_EQ(nd_get_type(id(2)), 0);
    // The bytes are given low byte first, so they read back as 0x1234.
    uint8_t bytes[2] = {0x34, 0x12};
    EXPECT_EQ(nd_write_prop_bytes(id(7), 0x04040002, bytes), 1);
    EXPECT_EQ(nd_get_content_id(id(7)), 0x1234);
    EXPECT_EQ(nd_write_prop_bytes(id(7), 0x04200002, bytes), 0);   // past the record
}

TEST_F(NodeDbTest, ResponseAreaIsClampedAndOrdered) {
    tk::IconTree t = sample_tree();
    t.add(19, kCalc, 8, 2).response = 4;
    t.find(19)->response_part = area_part(0, 0, 0, 0);
    ASSERT_EQ(open_tree(t), 0);
    // The 9s cannot be mistaken for results: every element must be overwritten.
    int32_t r[4] = {9, 9, 9, 9};
    EXPECT_NE(nd_get_response_rect(id(9), r), 0);
    // The second pair equals the first, so the rectangle is empty but never turned inside out.
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{2000, -5, 2000, -5}));
    EXPECT_EQ(nd_get_area_expr_flag(id(9)), 1);
    EXPECT_EQ(nd_get_response_rect(id(19), r), 0);
    EXPECT_EQ(nd_get_area_expr_flag(id(19)), 0);
    // For icon 10 the call answers 0 and must leave the caller's array alone, which the 7s make
    // visible.
    int32_t untouched[4] = {7, 7, 7, 7};
    EXPECT_EQ(nd_get_response_rect(id(10), untouched), 0);
    EXPECT_EQ(untouched[0], 7);
}

TEST_F(NodeDbTest, DamagedChunkOffsetsGiveTheDummyRecord) {
    tk::IconTree t = sample_tree();
    ASSERT_EQ(open_tree(t), 0);
    // Node chunk 1 is replaced by one whose offsets point outside it.
    struct Case {
        // A chunk starts with 16-bit offsets, low byte first, and the first offset also gives the
        // size of the table. Icon 257 is entry 1. In the first case it runs from 6 to 240 in a
        // chunk of 6 bytes; in the third it runs from 6 to 10, which is 4 bytes where a record
        // needs 10. In the fourth it starts at 0, on top of the table itself.
        const char* what;
        std::vector<uint8_t> chunk;
    } cases[] = {
        {"offset past the end", {6, 0, 6, 0, 0xF0, 0}},
        {"table larger than the chunk", {0xFE, 0}},
        {"record shorter than its head", {6, 0, 6, 0, 10, 0, 1, 2, 3, 4}},
        {"record inside the table", {6, 0, 0, 0, 12, 0, 0, 0, 0, 0x10, 0, 0}},
        {"empty object", {}},
    };
    for (const Case& c : cases) {
        // The first round closes the tree opened above, each later one the store of the round
        // before, because every case uses slot 1.
        nd_close_file(1);
        rm_close_store(1);
        tk::IconTree d = sample_tree();
        // Icon 257 really exists in the tree, so the zeros found below come from the damage and
        // not from a gap in the numbers.
        d.add(257, kCalc, 1);
        tk::StoreImage image = tk::tk_tree_image(d, false);
        for (tk::StoreObject& o : image.objects)
            if (o.number == tk::TREE_NODE_CHUNK + 1) o.data = c.chunk;
        ASSERT_EQ(open_store(tk::tk_store_build(image), 1), 0) << c.what;
        ASSERT_EQ(nd_open_file(1, 0), 0) << c.what;
        // These are entries 0, 1 and 44 of the replaced chunk, the last beyond each of the short
        // tables.
        for (uint16_t n : {256, 257, 300}) {
            int32_t length = 0;
            uint8_t* p = nd_get_node_bytes(id(n), &length);
            EXPECT_EQ(length, 10) << c.what;
            EXPECT_EQ(std::vector<uint8_t>(p, p + 10), std::vector<uint8_t>(10, 0)) << c.what;
        }
        // Icon 7 is in the first chunk, which is intact and must still be read.
        EXPECT_EQ(nd_get_type(id(7)), kDisplay) << c.what;
        EXPECT_LE(walk(id(1), 1).size(), 20u);
    }
}

TEST_F(NodeDbTest, OpeningAFileChecksItsHeaderAndRoot) {
    struct Case {
        const char* what;
        size_t header_size;
        bool drop_header, untyped_root;
        int rc;
    } cases[] = {
        {"whole header", 1212, false, false, 0},
        {"short header is extended with zeros", 300, false, false, 0},
        {"header cut before the chunk table", 150, false, false, 8},
        {"no header object", 1212, true, false, 5002},
        {"root without a type", 1212, false, true, 8},
    };
    for (const Case& c : cases) {
        tk::IconTree t = sample_tree();
        t.header_size = c.header_size;
        if (c.untyped_root) t.find(1)->kind = 0;
        tk::StoreImage image = tk::tk_tree_image(t, false);
        // The header is the first object of the image.
        if (c.drop_header) image.objects.erase(image.objects.begin());
        ASSERT_EQ(open_store(tk::tk_store_build(image), 3), 0) << c.what;
        EXPECT_EQ(nd_open_file(3, 0), c.rc) << c.what;
        EXPECT_EQ(nd_file_is_open(3), c.rc == 0 ? 1 : 0) << c.what;
        EXPECT_EQ(nd_get_type(id(7, 3)), c.rc == 0 ? kDisplay : 0) << c.what;
        if (c.rc != 0) {
            // A refused open must give back the header it loaded. Zero users means cached but
            // unused and -1 means not in memory, so both pass.
            EXPECT_LE(rm_get_users(rm_make_id(3, 1)), 0) << c.what;
        }
        // Closing is also called after a refused open and has to cope with a slot that never
        // opened.
        nd_close_file(3);
        EXPECT_LE(rm_get_users(rm_make_id(3, tk::TREE_NODE_CHUNK)), 0) << c.what;
        rm_close_store(3);
    }
}

TEST_F(NodeDbTest, ClosingAFileReleasesEveryObjectItHeld) {
    tk::IconTree t = tree_with_attributes();
    ASSERT_EQ(open_tree(t), 0);
    // Walks, groups, titles and texts are all read first, so that the objects behind them are
    // loaded and there is something to release.
    walk(id(1), 1);
    for (int n : walk(id(1), 5)) {
        group_bytes(id(static_cast<uint16_t>(n)));
        title(id(static_cast<uint16_t>(n)));
    }
    nd_find_by_title(1, "Exit", 0, nullptr);
    char s[32];
    nd_get_second_text(id(7), s, sizeof s);
    // After many reads the chunk has one user: the node layer holds one load per chunk, not one
    // per access. It also shows that the check after closing is not met from the start.
    EXPECT_EQ(rm_get_users(rm_make_id(1, tk::TREE_NODE_CHUNK + 1)), 1);
    nd_close_file(1);
    for (uint32_t n : {1u, tk::TREE_TITLES, tk::TREE_SECOND, tk::TREE_FLAGS, tk::TREE_HASH, tk::TREE_NODE_CHUNK,
                       tk::TREE_NODE_CHUNK + 1, tk::TREE_ATTR_CHUNK, tk::TREE_ATTR_CHUNK + 1})
        EXPECT_LE(rm_get_users(rm_make_id(1, n)), 0) << n;
    EXPECT_EQ(nd_file_is_open(1), 0);
    EXPECT_EQ(nd_get_type(id(7)), 0);
}

TEST_F(NodeDbTest, OpeningAndClosingLeavesNoBlocksBehind) {
    for (bool other : {false, true}) {
        // Counted before the tree is opened, so anything the open, the reads or the edit leave
        // behind shows as a surplus at the end.
        int32_t before = mem_live_blocks();
        tk::IconTree t = tree_with_attributes();
        ASSERT_EQ(open_tree(t, other), 0);
        walk(id(1), 1);
        for (int n : walk(id(1), 5)) {
            group_bytes(id(static_cast<uint16_t>(n)));
            title(id(static_cast<uint16_t>(n)));
        }
        uint8_t v[2] = {1, 2};
        // Adds an attribute, so that blocks made by an edit are covered as well as those read from
        // the store.
        EXPECT_EQ(nd_set_attr(id(7), 120, v, 2), 0);
        nd_find_by_title(1, "Exit", 0, nullptr);
        nd_close_file(1);
        rm_close_store(1);
        EXPECT_EQ(mem_live_blocks(), before) << other;
    }
}

// The service callbacks capture nothing, so they record their calls and take their return codes
// through these globals.
std::string g_calls;
int g_styles_rc = 0;
int g_vars_rc = 0;

TEST_F(NodeDbTest, ServicesOfOtherModulesTakePartInOrder) {
    NdFileServices services;
    services.open_libraries = [](int file) { g_calls += "libs" + std::to_string(file) + " "; };
    services.open_styles = [](int) {
        g_calls += "styles ";
        return g_styles_rc;
    };
    services.load_cursors = [](int) { g_calls += "cursors "; };
    services.load_buttons = [](int) { g_calls += "buttons "; };
    services.open_user_vars = [](int) {
        g_calls += "vars ";
        return g_vars_rc;
    };
    services.close_libraries = [](int) { g_calls += "close-libs "; };
    services.close_styles = [](int) { g_calls += "close-styles "; };
    services.close_user_vars = [](int) { g_calls += "close-vars "; };
    nd_set_file_services(&services);
    // A failure of the styles stops the opening before cursors, buttons and variables, while a
    // failure of the variables comes last. In each case the three close calls run exactly once,
    // even for services that were never opened.
    struct Case {
        int styles_rc, vars_rc, open_rc;
        std::string calls;
    } cases[] = {
        {0, 0, 0, "libs1 styles cursors buttons vars close-libs close-styles close-vars "},
        {5000, 0, 5000, "libs1 styles close-libs close-styles close-vars "},
        {0, 5002, 5002, "libs1 styles cursors buttons vars close-libs close-styles close-vars "},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        g_styles_rc = c.styles_rc;
        g_vars_rc = c.vars_rc;
        tk::IconTree t = sample_tree();
        EXPECT_EQ(open_tree(t), c.open_rc);
        // Called after failed opens too; the close calls must not be doubled by it.
        nd_close_file_and_store(1);
        EXPECT_EQ(g_calls, c.calls);
        EXPECT_EQ(rm_get_end(1), -1);
    }
    // Takes the callbacks out again, so that later tests open files without them.
    nd_set_file_services(nullptr);
}

TEST_F(NodeDbTest, LibraryFlagMovesTheRoot) {
    tk::IconTree t = sample_tree();
    ASSERT_EQ(open_tree(t), 0);
    EXPECT_EQ(nd_get_root(1), id(1));
    nd_set_file_is_library(1, 1);
    EXPECT_EQ(nd_file_is_library(1), 1);
    // Only the number of the root changes. The sample tree has no icon 2, so the answer does not
    // depend on one being there.
    EXPECT_EQ(nd_get_root(1), id(2));
    nd_set_file_is_library(1, 0);
    EXPECT_EQ(nd_file_is_library(1), 0);
    EXPECT_EQ(nd_file_is_untitled(1), 0);
    EXPECT_EQ(nd_file_flag1(1), 0);
}

}  // namespace
}  // namespace l6test
