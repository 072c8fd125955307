// Byte-order conversion: bit-field mirroring, descriptors, stored values,
// tagged lists, and every record layout checked against twins written
// field by field in both byte orders.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "layouts.h"
#include "shell/mem.h"
#include "store/swap.h"
#include "testkit/tkbytes.h"

namespace {

using l6test::Build;
using l6test::kLayouts;
using l6test::Layout;
using l6test::dib;
using l6test::rec;
using l6test::value;

// Stored data is converted between the two byte orders and checked at each level: single fields,
// records driven by a descriptor, counted blocks, tagged lists and whole record types. A SwapScope
// turns the conversion on for one direction and ends with its block, while swap_record handles the
// switch by itself and leaves it off. Most checks convert bytes and compare them with a
// hand-written result or with a twin from layouts.h, and many convert back as well. Refused input
// is checked by its return code, and in places by what happened to the bytes.
TEST(SwapBits, MirrorsFieldsOfAWord) {
    struct Case {
        const char* what;
        std::vector<uint8_t> desc, stored, expect;
    } cases[] = {
        {"4 and 12 bits", {16, 4, 16, 12, 0}, {0xA1, 0x23}, {0x3A, 0x12}},
        {"zero word only advances", {16, 4, 16, 12, 2, 0}, {0, 0, 0x12, 0x34}, {0, 0, 0x34, 0x12}},
        {"32-bit 1,7,24", {32, 1, 32, 7, 32, 24, 0}, {0x80, 0x00, 0x01, 0x05}, {0x01, 0x05, 0x01, 0x00}},
        {"plain u16 and u32", {2, 4, 0}, {1, 2, 3, 4, 5, 6}, {2, 1, 6, 5, 4, 3}},
        {"skip, two u32, real", {1, 2, 3, 5, 0},
         {9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8},
         {9, 9, 4, 3, 2, 1, 8, 7, 6, 5, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    // A descriptor is a row of codes ended by 0. Codes 16 and 32 are followed by a field width,
    // and the widths fill one word. In the first case 0xA123 holds 0xA in its top four bits and
    // 0x123 below. Our order puts the first field lowest, giving 0x123A, stored as 3A 12.
    for (const Case& c : cases) {
        std::vector<uint8_t> data = c.stored;
        {
            // The block ends this scope before the next one opens with the opposite direction.
            SwapScope scope(SWAP_FROM_OTHER);
            uint8_t* end = swap_fix_record(data.data(), c.desc.data(), data.data() + data.size());
            // The returned pointer is the position after the record, so records can be converted
            // one after another.
            EXPECT_EQ(end, data.data() + data.size()) << c.what;
        }
        EXPECT_EQ(data, c.expect) << c.what;
        {
            SwapScope scope(SWAP_TO_OTHER);
            swap_fix_record(data.data(), c.desc.data(), data.data() + data.size());
        }
        EXPECT_EQ(data, c.stored) << c.what << " back";
    }
}

TEST(SwapBits, ConditionalPrimitivesNeedTheSwitch) {
    uint8_t d[4] = {1, 2, 3, 4};
    // With the switch off, the swap_fix calls that follow must leave the bytes as they are.
    swap_set_enabled(0);
    swap_fix_u32(d);
    swap_fix_u16_array(d, 2);
    EXPECT_EQ(d[0], 1);
    {
        SwapScope scope(SWAP_FROM_OTHER);
        EXPECT_EQ(swap_is_enabled(), 1);
        swap_fix_u32(d);
    }
    // Leaving the block has put the switch back to its state before the scope.
    EXPECT_EQ(swap_is_enabled(), 0);
    EXPECT_EQ(d[0], 4);
    // The plain reversals work on values and ignore the switch, which is off here.
    EXPECT_EQ(swap_reverse_u32(0x11223344), 0x44332211u);
    EXPECT_EQ(swap_reverse_u16(0x1122), 0x2211);
}

TEST(SwapBits, RecordThatDoesNotFitIsLeftAlone) {
    const uint8_t desc[] = {4, 4, 0};
    uint8_t d[6] = {1, 2, 3, 4, 5, 6};
    SwapScope scope(SWAP_FROM_OTHER);
    // The descriptor needs eight bytes and only six are there. The first u32 would fit, yet it
    // stays unchanged, so the size is checked before anything is converted.
    EXPECT_EQ(swap_fix_record(d, desc, d + 6), nullptr);
    EXPECT_EQ(swap_fix_records(d, desc, 1, d + 6), SWAP_ERR_DAMAGED);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(swap_desc_size(desc), 8);
}

TEST(SwapBlocks, LengthWordIsReadInOurOrder) {
    struct Case {
        int direction;
        std::vector<uint8_t> in, out;
        int rc;
    } cases[] = {
        {SWAP_FROM_OTHER, {0, 4, 0x12, 0x34, 9, 9}, {4, 0, 0x34, 0x12, 9, 9}, 0},
        {SWAP_TO_OTHER, {4, 0, 0x34, 0x12, 9, 9}, {0, 4, 0x12, 0x34, 9, 9}, 0},
        {SWAP_FROM_OTHER, {0, 8, 1, 2}, {0, 8, 1, 2}, SWAP_ERR_DAMAGED},
    };
    // The length counts its own two bytes: 4 covers the length word and one u16, and the two 9s
    // stay outside. From the other order the word must be converted before it is used, and towards
    // the other order it must be read first. In the last case 8 exceeds the four bytes present,
    // and even the length word keeps its old bytes.
    for (const Case& c : cases) {
        std::vector<uint8_t> d = c.in;
        SwapScope scope(c.direction);
        EXPECT_EQ(swap_fix_u16_block(d.data(), static_cast<int32_t>(d.size()), c.direction), c.rc);
        EXPECT_EQ(d, c.out);
    }
}

TEST(SwapTagged, OverrunGivesDamagedAfterConvertingEarlierRecords) {
    TkBytes big(true);
    big.u16(1).u16(4).u32(0x01020304);
    big.u16(2).u16(40).u32(5);   // claims 40 bytes, has 4
    std::vector<uint8_t> d = big.bytes();
    SwapScope scope(SWAP_FROM_OTHER);
    EXPECT_EQ(swap_fix_tagged_list(d.data(), static_cast<int32_t>(d.size()), 0, SWAP_FROM_OTHER), SWAP_ERR_DAMAGED);
    // The first record stays converted although the call failed. After SWAP_ERR_DAMAGED a list may
    // therefore be in mixed order, unlike the record that does not fit its descriptor.
    EXPECT_EQ(mem_get_u16(d.data()), 1);
    EXPECT_EQ(mem_get_u32(d.data() + 4), 0x01020304u);
}

TEST(SwapTagged, ListWithoutEndTagStopsAtItsLength) {
    TkBytes big(true);
    big.u16(7).u16(2).u16(3);
    std::vector<uint8_t> d = big.bytes();
    d.push_back(0xEE);   // beyond the given length
    SwapScope scope(SWAP_FROM_OTHER);
    // The given length of 6 covers exactly one record: tag, length and one u16. Reaching it
    // between two records is a normal end, and the extra byte is not touched.
    EXPECT_EQ(swap_fix_tagged_list(d.data(), 6, 0, SWAP_FROM_OTHER), 0);
    EXPECT_EQ(mem_get_u16(d.data()), 7);
    EXPECT_EQ(d[6], 0xEE);
}


TEST(SwapRecords, OtherOrderTwinConvertsToOurs) {
    for (const Layout& l : kLayouts) {
        TkBytes ours(false), theirs(true);
        l.build(ours);
        l.build(theirs);
        // Unequal sizes would mean that the layout itself depends on the byte order, so the test
        // stops before comparing contents.
        ASSERT_EQ(ours.size(), theirs.size()) << l.what;
        std::vector<uint8_t> data = theirs.bytes();
        EXPECT_EQ(swap_record(l.type, data.data(), static_cast<int32_t>(data.size()), SWAP_FROM_OTHER), 0) << l.what;
        EXPECT_EQ(data, ours.bytes()) << l.what;
        // Works on the result of the first conversion, so this checks that the two directions undo
        // each other.
        EXPECT_EQ(swap_record(l.type, data.data(), static_cast<int32_t>(data.size()), SWAP_TO_OTHER), 0) << l.what;
        EXPECT_EQ(data, theirs.bytes()) << l.what << " back";
        EXPECT_EQ(swap_is_enabled(), 0);
    }
}

TEST(SwapRecords, DamagedCountsAndOffsetsAreRefused) {
    struct Case {
        const char* what;
        uint16_t type;
        Build build;
        int rc;
    } cases[] = {
        {"count beyond the records", 5, [](TkBytes& b) { b.u16(1).u32(2).u32(3).u32(4).zeros(2).zeros(32); },
         SWAP_ERR_DAMAGED},
        {"page count beyond", 7, [](TkBytes& b) { b.u16(1).u32(2).u32(1).u32(4).zeros(512); }, SWAP_ERR_DAMAGED},
        {"short page record", 8, [](TkBytes& b) { b.u16(1).u16(2); }, SWAP_ERR_DAMAGED},
        {"bit pairs without head", 29, [](TkBytes& b) { b.u16(1); }, SWAP_ERR_DAMAGED},
        {"node table beyond", 36, [](TkBytes& b) { b.u16(40).u16(40); }, SWAP_ERR_DAMAGED},
        {"node record beyond", 36, [](TkBytes& b) { b.u16(6).u16(6).u16(200).zeros(10); }, SWAP_ERR_DAMAGED},
        {"node record too short", 36, [](TkBytes& b) { b.u16(6).u16(6).u16(10).zeros(4); }, SWAP_ERR_DAMAGED},
        {"attribute offset beyond", 37, [](TkBytes& b) { b.u32(12).u32(12).u32(100); }, SWAP_ERR_DAMAGED},
        {"attribute item overrun", 37, [](TkBytes& b) { b.u32(12).u32(12).u32(20).u16(5).u16(30).u32(1); },
         SWAP_ERR_DAMAGED},
        {"zero-length item without end tag", 37, [](TkBytes& b) { b.u32(12).u32(12).u32(12); }, 0},
        {"key set count beyond", 42, [](TkBytes& b) { b.u16(5).u16(1); }, SWAP_ERR_DAMAGED},
        {"sheet records beyond", 51, [](TkBytes& b) {
             // Nine records of 32 bytes would need 288 bytes from offset 34, but only the 40 bytes
             // of a bitmap header follow.
             b.u16(9).u16(0).u16(3).u16(4).u32(34).u32(34).u32(34).u32(8).u16(9).u32(10).u32(11);
             dib(b, 24, 0);
         }, SWAP_ERR_DAMAGED},
        {"counted u32 beyond", 57, [](TkBytes& b) { rec(b, 1, [](TkBytes& d) { d.u16(9).u16(0).u32(1); }); },
         SWAP_ERR_DAMAGED},
        {"bitmap of absurd size has no second header", 53, [](TkBytes& b) {
             // The pixel data worked out from this width and height goes far beyond 32 bits. The
             // result must still be 0, with the 40 bytes behind the first header not taken for a
             // second one.
             b.u32(40).u32(0x7FFFFFFF).u32(0x80000000).u16(1).u16(32).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
             b.zeros(40);
         }, 0},
        {"not convertible", 50, [](TkBytes& b) { b.u32(1); }, SWAP_ERR_NOT_CONVERTIBLE},
        {"untyped", 0xFFFF, [](TkBytes& b) { b.u32(1); }, SWAP_ERR_UNKNOWN},
        {"text styles not installed", 25, [](TkBytes& b) { b.u32(1); }, SWAP_ERR_UNKNOWN},
        {"graphics not installed", 52, [](TkBytes& b) { b.u32(1); }, SWAP_ERR_UNKNOWN},
        {"buttons not installed", 31, [](TkBytes& b) { rec(b, 1, [](TkBytes& d) { d.u16(1); }); b.u16(0); },
         SWAP_ERR_UNKNOWN},
        {"expression not installed", 37, [](TkBytes& b) {
             // The item runs from 12 to 18: tag, length and one u16. Tag 1000 belongs to the
             // expression converter, which this test has not installed.
             b.u32(12).u32(12).u32(18).u16(1000).u16(2).u16(1);
         }, SWAP_ERR_UNKNOWN},
        {"raw data left alone", 0xFFFE, [](TkBytes& b) { b.u32(1); }, 0},
        {"unknown type left alone", 45, [](TkBytes& b) { b.u32(1); }, 0},
    };
    for (const Case& c : cases) {
        TkBytes theirs(true);
        c.build(theirs);
        std::vector<uint8_t> data = theirs.bytes();
        EXPECT_EQ(swap_record(c.type, data.data(), static_cast<int32_t>(data.size()), SWAP_FROM_OTHER), c.rc)
            << c.what;
        // The switch has to be off after a refusal too, or the next conversion would start with it
        // on.
        EXPECT_EQ(swap_is_enabled(), 0) << c.what;
    }
}

int g_seen_tag = 0;
int fake_expression(uint16_t tag, uint8_t* data, int32_t length, int /*direction*/) {
    g_seen_tag = tag;
    // This primitive does nothing while the switch is off, so the expected result also shows that
    // swap_record calls the converter with swapping turned on. The length is in bytes, hence the
    // halving.
    swap_fix_u16_array(data, length / 2);
    return 0;
}

TEST(SwapRecords, InstalledConverterOfAnotherModuleIsCalled) {
    swap_set_external(SWAP_EXT_EXPRESSION, fake_expression);
    TkBytes theirs(true), ours(false);
    // Both twins come from one chain of writes. The item has tag 1234, two bytes of data and an
    // end tag, so it spans 12 to 20.
    for (TkBytes* b : {&theirs, &ours}) b->u32(12).u32(12).u32(20).u16(1234).u16(2).u16(0x0102).u16(0);
    std::vector<uint8_t> data = theirs.bytes();
    EXPECT_EQ(swap_record(37, data.data(), static_cast<int32_t>(data.size()), SWAP_FROM_OTHER), 0);
    // The converter gets the tag already in our byte order.
    EXPECT_EQ(g_seen_tag, 1234);
    EXPECT_EQ(data, ours.bytes());
    // The installed converter outlasts this test, so it is removed for tests that expect none.
    swap_set_external(SWAP_EXT_EXPRESSION, nullptr);
}

TEST(SwapRecords, FormatWords) {
    struct Case {
        uint16_t type, word;
    } cases[] = {{1, 0x4001}, {42, 0x4001}, {43, 1}, {49, 1}, {50, 0x4001}, {62, 0x4001}, {63, 1},
                 {0xFFFC, 1}, {0xFFFD, 0x4001}, {0xFFFF, 0x4001}, {0, 1}};
    // Several types sit in pairs around a change of answer: 42 and 43, 49 and 50, 62 and 63,
    // 0xFFFC and 0xFFFD.
    for (const Case& c : cases) EXPECT_EQ(swap_format_word(c.type), c.word) << c.type;
}

}  // namespace
