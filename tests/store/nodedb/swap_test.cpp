// Byte-order conversion: bit-field mirroring, descriptors, stored values,
// tagged lists, and every record layout checked against twins written
// field by field in both byte orders.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "shell/mem.h"
#include "store/swap.h"
#include "testkit/tkbytes.h"

namespace {

using Build = std::function<void(TkBytes&)>;

// A tagged record {tag, length, data padded to even}.
void rec(TkBytes& out, uint16_t tag, const Build& data) {
    TkBytes d(out.other_order());
    data(d);
    out.u16(tag).u16(static_cast<uint32_t>(d.size())).append(d).pad_even();
}

// A value of the scripting language in its stored 16-byte form.
// The payload starts at byte 2 (the storage byte of a text).
void value(TkBytes& out, uint8_t type, const Build& payload) {
    TkBytes d(out.other_order());
    d.u8(0).u8(type);
    payload(d);
    d.zeros(16 - d.size());
    out.append(d);
}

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
    for (const Case& c : cases) {
        std::vector<uint8_t> data = c.stored;
        {
            SwapScope scope(SWAP_FROM_OTHER);
            uint8_t* end = swap_fix_record(data.data(), c.desc.data(), data.data() + data.size());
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
    swap_set_enabled(0);
    swap_fix_u32(d);
    swap_fix_u16_array(d, 2);
    EXPECT_EQ(d[0], 1);
    {
        SwapScope scope(SWAP_FROM_OTHER);
        EXPECT_EQ(swap_is_enabled(), 1);
        swap_fix_u32(d);
    }
    EXPECT_EQ(swap_is_enabled(), 0);
    EXPECT_EQ(d[0], 4);
    EXPECT_EQ(swap_reverse_u32(0x11223344), 0x44332211u);
    EXPECT_EQ(swap_reverse_u16(0x1122), 0x2211);
}

TEST(SwapBits, RecordThatDoesNotFitIsLeftAlone) {
    const uint8_t desc[] = {4, 4, 0};
    uint8_t d[6] = {1, 2, 3, 4, 5, 6};
    SwapScope scope(SWAP_FROM_OTHER);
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
    EXPECT_EQ(mem_get_u16(d.data()), 1);
    EXPECT_EQ(mem_get_u32(d.data() + 4), 0x01020304u);
}

TEST(SwapTagged, ListWithoutEndTagStopsAtItsLength) {
    TkBytes big(true);
    big.u16(7).u16(2).u16(3);
    std::vector<uint8_t> d = big.bytes();
    d.push_back(0xEE);   // beyond the given length
    SwapScope scope(SWAP_FROM_OTHER);
    EXPECT_EQ(swap_fix_tagged_list(d.data(), 6, 0, SWAP_FROM_OTHER), 0);
    EXPECT_EQ(mem_get_u16(d.data()), 7);
    EXPECT_EQ(d[6], 0xEE);
}

// Every layout: an image written in the other order converts to the image
// written in ours, and back.
struct Layout {
    const char* what;
    uint16_t type;
    Build build;
};

void header_object(TkBytes& b) {
    for (int i = 0; i < 606; ++i) b.u16(static_cast<uint32_t>(i * 97 + 3));
}

void node_chunk(TkBytes& b) {
    // Three indexes: 0 empty, 1 a response icon with a part, 2 a plain icon.
    b.u16(8).u16(8).u16(20).u16(32);
    b.bits(32, {{20, 0x12345}, {1, 1}, {1, 0}, {2, 2}, {4, 0}, {4, 1}}).u16(0).u16(2).u16(0).u8(0xAB).u8(0xCD);
    b.bits(32, {{20, 77}, {1, 0}, {1, 1}, {2, 0}, {4, 3}, {4, 12}}).u16(1).u16(0).u16(0).u8(1).u8(2);
}

void attr_group(TkBytes& b) {
    rec(b, 5, [](TkBytes& d) { d.u32((20 << 16) | 10); });   // a point: x in the low half
    rec(b, 13, [](TkBytes& d) { d.u32((2 << 16) | 1).u32((4 << 16) | 3); });
    rec(b, 28, [](TkBytes& d) {
        d.u16(1).u32(2).u16(3).u32(4).u32(5).u16(6).u16(7).u16(8).u16(9).u16(10).u16(11).u16(12).u32(13).u16(14);
    });
    rec(b, 35, [](TkBytes& d) { d.u16(2).u16(0).u32(0x10001).u32(44); });
    rec(b, 53, [](TkBytes& d) { d.u16(1).u32(2).u32(3); });
    rec(b, 84, [](TkBytes& d) { d.u32(1).u32(2).u16(3); });
    rec(b, 86, [](TkBytes& d) { rec(d, 3, [](TkBytes& e) { e.u8('x'); }); d.u16(0); });
    rec(b, 87, [](TkBytes& d) {
        rec(d, 1, [](TkBytes& e) { value(e, 2, [](TkBytes& f) { f.real(2.5); }); });
        d.u16(0);
    });
    rec(b, 99, [](TkBytes& d) { d.u8(1).u8(2).u8(3); });
    b.u16(0);
}

void attr_chunk(TkBytes& b) {
    TkBytes g(b.other_order());
    attr_group(g);
    uint32_t first = 12, second = first + static_cast<uint32_t>(g.size());
    b.u32(first).u32(first).u32(second).append(g);   // item 0 empty, item 1 the group
}

void dib(TkBytes& b, int bits, uint32_t used) {
    b.u32(40).u32(3).u32(2).u16(1).u16(static_cast<uint32_t>(bits)).u32(0).u32(0).u32(0).u32(0).u32(used).u32(0);
}

const Layout kLayouts[] = {
    {"file header", 1, header_object},
    {"title pool", 2, [](TkBytes& b) { b.u32(0).u32(14).text("Intro").pad_even(); }},
    {"state table", 3, [](TkBytes& b) {
         for (uint32_t i = 0; i < 3; ++i) b.u32(i + 1).bits(32, {{1, i & 1}, {1, 1}, {4, 9}, {26, 1000 + i}});
     }},
    {"flag table", 4, [](TkBytes& b) {
         for (uint32_t i = 0; i < 4; ++i) b.bits(32, {{1, i & 1}, {7, 0}, {24, 300 * i}});
     }},
    {"counted list", 5, [](TkBytes& b) {
         b.u16(1).u32(2).u32(2).u32(4).zeros(2);
         for (uint32_t i = 0; i < 2; ++i) b.u16(i).u16(2).u16(3).u16(4).u16(5).u16(6).u32(7 + i);
     }},
    {"pages", 7, [](TkBytes& b) {
         b.u16(1).u32(2).u32(1).u32(4).zeros(512 - 14);
         b.u16(1).u16(2).u16(3).u16(4).u32(5).u32(6).u16(7).zeros(512 - 18);
     }},
    {"page record", 8, [](TkBytes& b) { b.u16(1).u16(2).u16(3).u16(4).u32(5).u32(6).u16(7); }},
    {"mode 5 list", 10, [](TkBytes& b) { rec(b, 4, [](TkBytes& d) { d.u8(1).u8(2).u8(3); }); b.u16(0); }},
    {"mode 11 values", 12, [](TkBytes& b) {
         rec(b, 1, [](TkBytes& d) { value(d, 1, [](TkBytes& f) { f.u32(0xDEADBEEF); }); });
         rec(b, 2, [](TkBytes& d) { value(d, 0, [](TkBytes& f) { f.u8(2).u8(0).u32(77).u16(5).u16(6); }); });
         rec(b, 3, [](TkBytes& d) { value(d, 6, [](TkBytes& f) { f.u32((4 << 16) | 3); }); });
         b.u16(0);
     }},
    {"mode 15 list", 18, [](TkBytes& b) {
         rec(b, 1, [](TkBytes& d) { d.u16(1).u16(2).u16(3); });
         rec(b, 2, [](TkBytes& d) {
             d.zeros(4).u32(1).u32(2).u32(3).u32(4).u16(5).u32(6).zeros(32).u8(7).u8(8).u16(9).u16(10).u32(11)
                 .u16(12).u32(13).zeros(96 - 74);
         });
         rec(b, 4, [](TkBytes& d) { d.u16(1).u16(2).u16(3).u16(4); });
         rec(b, 9, [](TkBytes& d) { d.u16(1).u16(2).u16(3).u16(4); });
         b.u16(0);
     }},
    {"mode 0 list", 19, [](TkBytes& b) { rec(b, 9, [](TkBytes& d) { d.u32(1).u32(0x80000000); }); b.u16(0); }},
    {"mode 2 list", 21, [](TkBytes& b) { rec(b, 9, [](TkBytes& d) { d.u16(1).u16(2).u16(3).u32(4); }); b.u16(0); }},
    {"mode 4 list", 23, [](TkBytes& b) {
         rec(b, 1, [](TkBytes& d) {
             d.zeros(4).u16(1).u32(2).u32(3).u32(4).zeros(8).u16(5).u16(6).u16(7).u32(8).u32(9).zeros(8).u16(10)
                 .u16(11).u32(12).zeros(32).u16(13).u16(14).u16(15).u16(16);
         });
         rec(b, 3, [](TkBytes& d) { d.u16(0x1234); });
         rec(b, 13, [](TkBytes& d) { d.u32(1).u32(2); });
         b.u16(0);
     }},
    {"mode 12 list", 24, [](TkBytes& b) {
         rec(b, 1, [](TkBytes& d) { d.u16(1).u32(2).u16(3).u16(4).u16(5).u8(6).u8(7); });
         b.u16(0);
     }},
    {"u16 array", 28, [](TkBytes& b) { b.u16(1).u16(0xFFFF).u16(0x8000); }},
    {"bit-field pairs", 29, [](TkBytes& b) {
         b.u32(0x01020304);
         b.bits(16, {{9, 300}, {1, 1}, {1, 0}, {1, 1}, {1, 0}, {2, 3}, {1, 1}});
         b.bits(16, {{8, 200}, {1, 0}, {1, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 1}, {2, 2}});
     }},
    {"stored values", 30, [](TkBytes& b) {
         value(b, 2, [](TkBytes& f) { f.real(-1.25); });
         value(b, 7, [](TkBytes& f) { f.u32(0x11223344); });
     }},
    {"u16 pairs", 32, [](TkBytes& b) { b.u16(1).u16(2).u16(3).u16(4); }},
    {"mode 9 list", 35, [](TkBytes& b) { rec(b, 2, [](TkBytes& d) { d.u8(1).u8(2); }); b.u16(0); }},
    {"node chunk", 36, node_chunk},
    {"attribute chunk", 37, attr_chunk},
    {"first-u16 items", 38, [](TkBytes& b) { b.u32(12).u32(12).u32(16).u16(0x0102).u8(3).u8(4); }},
    {"offsets only", 39, [](TkBytes& b) { b.u32(8).u32(10).u8(1).u8(2); }},
    {"key set", 41, [](TkBytes& b) { b.u16(3).u16(7).u16(9).u16(300); }},
    {"sheet", 51, [](TkBytes& b) {
         b.u16(1).u16(1).u16(3).u16(4).u32(34).u32(66).u32(98).u32(8).u16(9).u32(10).u32(11);
         for (int i = 0; i < 2; ++i) b.u16(1).u32(2).u32(3).u16(4).u16(5).u32(6).u32(7).u16(8).u32(9).u32(10);
         dib(b, 24, 0);
     }},
    {"bitmap with mask", 53, [](TkBytes& b) {
         dib(b, 1, 2);
         b.zeros(8 + 8);   // two colours, two rows of four bytes
         dib(b, 1, 0);
     }},
    {"record 54", 54, [](TkBytes& b) {
         b.u16(1).u32(2).u32(3).u16(4).u32(5).u32(6).zeros(2).u16(7).zeros(4).real(9.5).u16(10).u32(11)
             .u16(12).u16(13).u16(14);
     }},
    {"counted u32 list", 57, [](TkBytes& b) {
         rec(b, 3, [](TkBytes& d) { d.u16(2).u8(1).u8(2).u32(5).u32(6); });
         rec(b, 9, [](TkBytes& d) { d.u8(2).u8(3); });
         b.u16(0);
     }},
};

TEST(SwapRecords, OtherOrderTwinConvertsToOurs) {
    for (const Layout& l : kLayouts) {
        TkBytes ours(false), theirs(true);
        l.build(ours);
        l.build(theirs);
        ASSERT_EQ(ours.size(), theirs.size()) << l.what;
        std::vector<uint8_t> data = theirs.bytes();
        EXPECT_EQ(swap_record(l.type, data.data(), static_cast<int32_t>(data.size()), SWAP_FROM_OTHER), 0) << l.what;
        EXPECT_EQ(data, ours.bytes()) << l.what;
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
             b.u16(9).u16(0).u16(3).u16(4).u32(34).u32(34).u32(34).u32(8).u16(9).u32(10).u32(11);
             dib(b, 24, 0);
         }, SWAP_ERR_DAMAGED},
        {"counted u32 beyond", 57, [](TkBytes& b) { rec(b, 1, [](TkBytes& d) { d.u16(9).u16(0).u32(1); }); },
         SWAP_ERR_DAMAGED},
        {"not convertible", 50, [](TkBytes& b) { b.u32(1); }, SWAP_ERR_NOT_CONVERTIBLE},
        {"untyped", 0xFFFF, [](TkBytes& b) { b.u32(1); }, SWAP_ERR_UNKNOWN},
        {"text styles not installed", 25, [](TkBytes& b) { b.u32(1); }, SWAP_ERR_UNKNOWN},
        {"graphics not installed", 52, [](TkBytes& b) { b.u32(1); }, SWAP_ERR_UNKNOWN},
        {"buttons not installed", 31, [](TkBytes& b) { rec(b, 1, [](TkBytes& d) { d.u16(1); }); b.u16(0); },
         SWAP_ERR_UNKNOWN},
        {"expression not installed", 37, [](TkBytes& b) {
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
        EXPECT_EQ(swap_is_enabled(), 0) << c.what;
    }
}

int g_seen_tag = 0;
int fake_expression(uint16_t tag, uint8_t* data, int32_t length, int /*direction*/) {
    g_seen_tag = tag;
    swap_fix_u16_array(data, length / 2);
    return 0;
}

TEST(SwapRecords, InstalledConverterOfAnotherModuleIsCalled) {
    swap_set_external(SWAP_EXT_EXPRESSION, fake_expression);
    TkBytes theirs(true), ours(false);
    for (TkBytes* b : {&theirs, &ours}) b->u32(12).u32(12).u32(20).u16(1234).u16(2).u16(0x0102).u16(0);
    std::vector<uint8_t> data = theirs.bytes();
    EXPECT_EQ(swap_record(37, data.data(), static_cast<int32_t>(data.size()), SWAP_FROM_OTHER), 0);
    EXPECT_EQ(g_seen_tag, 1234);
    EXPECT_EQ(data, ours.bytes());
    swap_set_external(SWAP_EXT_EXPRESSION, nullptr);
}

TEST(SwapRecords, FormatWords) {
    struct Case {
        uint16_t type, word;
    } cases[] = {{1, 0x4001}, {42, 0x4001}, {43, 1}, {49, 1}, {50, 0x4001}, {62, 0x4001}, {63, 1},
                 {0xFFFC, 1}, {0xFFFD, 0x4001}, {0xFFFF, 0x4001}, {0, 1}};
    for (const Case& c : cases) EXPECT_EQ(swap_format_word(c.type), c.word) << c.type;
}

}  // namespace
