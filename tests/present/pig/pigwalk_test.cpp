// The PIG walk: framing by the size table, the limit, handler results,
// damaged streams (every check of the header and the records), in-place
// byte-order conversion, the shared attribute handlers with records 84 and
// 86, the scan API and the writer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "present/color.h"
#include "present/pig.h"
#include "testkit/pig.h"
#include "tests/platform/gdi/helpers.h"

namespace {

using namespace pf;
using tk::PigBuilder;

// Opcodes in the order the handler met them. A handler receives nothing but the stream, so results
// leave it through this global. It grows across walks within one test and is emptied in SetUp or
// by hand.
std::vector<int> g_seen;
// Opcode at which record_opcode fails. A 16-bit read gives 0 to 65535, so -1 matches no record and
// lets the walk run on.
int g_stop_at = -1;

// Reads the opcode from the record's bytes instead of the slot it was called through, so a record
// whose bytes are in the other order shows up with its reversed value.
int record_opcode(PigStream* s) {
    const int op = mem_get_u16(s->record);
    g_seen.push_back(op);
    return op == g_stop_at ? PIG_ERR_NO_MEMORY : 0;
}

struct PigWalk : gdit::GdiTest {
    MemHandle block = 0;
    PigTable all;
    void SetUp() override {
        gdit::GdiTest::SetUp();
        g_seen.clear();
        g_stop_at = -1;
        // With a handler in each slot, an opcode missing from g_seen was not dispatched at all.
        for (PigHandler& h : all.slot) h = record_opcode;
    }
    void TearDown() override {
        if (block) mem_free(block);
        gdit::GdiTest::TearDown();
    }
    // Frees the block of the previous load, so a handle from an earlier call is dead after the
    // next one. TearDown frees the last block.
    MemHandle load(const std::vector<uint8_t>& bytes) {
        if (block) mem_free(block);
        block = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        return block;
    }
    // Opens and walks with the recording table.
    int walk(const std::vector<uint8_t>& bytes) {
        PigStream s;
        const int open = pig_open(load(bytes), 0, &s);
        // Adding 100 tells the two stages apart: damage (11) found by pig_open comes back as 111,
        // and found by pig_run as plain 11.
        if (open) return 100 + open;
        const int r = pig_run(&s, &all, PIG_LIMIT);
        // Closing does not free the block, which stays with the fixture; the conversion test locks
        // it again after this call.
        pig_close(&s, nullptr);
        return r;
    }
};

constexpr tk::PigRect kBounds{0, 0, 40, 30};

TEST_F(PigWalk, HeaderOnlyStreamVisitsTheHeader) {
    EXPECT_EQ(0, walk(PigBuilder(kBounds).bytes()));
    EXPECT_EQ(g_seen, (std::vector<int>{0}));
}

TEST_F(PigWalk, LimitSizeTableAndSkips) {
    // 159 is variable and has a slot; 160 is above the limit and skipped by
    // its length; fixed opcodes without a meaning are skipped by their size.
    PigBuilder b(kBounds);
    // The closing rect is the proof of the framing. If any earlier record, handled or skipped,
    // were measured wrongly, the next opcode would be read from the wrong offset and 113 would not
    // come last.
    b.variable(159, {1, 2, 3}).variable(160, {9}).fixed(3, {0, 0, 0, 0}).fixed(129, std::vector<uint8_t>(12, 0))
        .variable(200, {}).rect({1, 1, 2, 2});
    EXPECT_EQ(0, walk(b.bytes()));
    EXPECT_EQ(g_seen, (std::vector<int>{0, 159, 3, 129, 113}));
}

TEST_F(PigWalk, HandlerErrorStopsTheWalk) {
    // 113 is the rect, so the ellipse after it must not be seen, and the handler's code must come
    // back unchanged.
    g_stop_at = 113;
    PigBuilder b(kBounds);
    b.fill_on().rect({1, 1, 2, 2}).ellipse({1, 1, 2, 2});
    EXPECT_EQ(PIG_ERR_NO_MEMORY, walk(b.bytes()));
    EXPECT_EQ(g_seen, (std::vector<int>{0, 1, 113}));
}

TEST_F(PigWalk, CountsAndDamage) {
    // A count past the records: the records present are handled, then 11.
    EXPECT_EQ(PIG_ERR_DAMAGED, walk(PigBuilder(kBounds).fill_on().claim_count(5).bytes()));
    EXPECT_EQ(g_seen, (std::vector<int>{0, 1}));
    g_seen.clear();
    // The header counts as a record: with a count of 0 the walk succeeds without visiting even
    // opcode 0. 0xFFFFFFFF read as a signed number is -1 and ends the same way.
    EXPECT_EQ(0, walk(PigBuilder(kBounds).fill_on().claim_count(0).bytes()));
    EXPECT_EQ(0, walk(PigBuilder(kBounds).fill_on().claim_count(0xFFFFFFFFu).bytes())) << "negative";
    EXPECT_TRUE(g_seen.empty());

    const std::vector<uint8_t> good = PigBuilder(kBounds).rect({1, 1, 2, 2}).bytes();
    // Results of 111 are refused on opening, results of 11 during the walk. A claimed length of 48
    // leaves 6 bytes after the 42-byte header, too few for the rect. In the wrap case the record
    // starts at 42, and 42 + 0xFFFFFFF0 is 26 in 32 bits, which a check on the plain sum would
    // accept as inside the block.
    struct Case {
        std::vector<uint8_t> bytes;
        int result;
        const char* what;
    } cases[] = {
        {std::vector<uint8_t>(good.begin(), good.begin() + 41), 111, "a header under 42 bytes"},
        {[&] { auto v = good; v[3] = 'X'; return v; }(), 111, "no PIG"},
        {PigBuilder(kBounds).rect({1, 1, 2, 2}).claim_length(48).bytes(), 11, "the header's length cuts the rect"},
        {std::vector<uint8_t>(good.begin(), good.end() - 1), 11, "the block cuts it, whatever the header says"},
        {PigBuilder(kBounds).variable(141, {}, 5).bytes(), 11, "a variable record under 6 bytes"},
        {PigBuilder(kBounds).variable(141, {}, 0).bytes(), 11, "length 0 would never move"},
        {PigBuilder(kBounds).variable(7, {1, 0}, 0xFFFFFFF0u).bytes(), 11, "offset + length wraps 32 bits"},
        {PigBuilder(kBounds).variable(200, {}, 0xFFFFFFFFu).bytes(), 11, "above the limit too"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, walk(c.bytes)) << c.what;
    PigStream s;
    EXPECT_EQ(PIG_ERR_NO_BLOCK, pig_open(0, 0, &s));
}

TEST_F(PigWalk, ConversionReversesOpcodesAndLengthsInPlace) {
    const std::vector<uint8_t> native = PigBuilder(kBounds).fill_on().palette({0x112233}).rect({1, 2, 3, 4}).bytes();
    PigStream s;
    ASSERT_EQ(0, pig_open(load(native), 0, &s));
    // The last argument differs between the two passes: 0 here, where the stream is in native
    // order, and 1 below, where it has been reversed.
    ASSERT_EQ(0, pig_run_ex(&s, &all, PIG_LIMIT, 1, 0));
    pig_close(&s, nullptr);
    EXPECT_EQ(g_seen, (std::vector<int>{0, 1, 86, 113})) << "a native stream is read before converting";
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(block));
    // Opcode 1 is stored as the bytes 1, 0 and must now be 0, 1. The palette record follows at 44
    // with its opcode, 86 or 0x56, and its 32-bit length at 46.
    EXPECT_EQ(p[42], 0);
    EXPECT_EQ(p[43], 1) << "fill on, reversed";
    EXPECT_EQ(mem_get_u16(p + 44), 0x5600);
    EXPECT_EQ(mem_get_u32(p + 46), 0x0E000000u) << "the palette's length 14, reversed";
    mem_unlock(block);
    // Back again: now the stream is foreign and is read after converting.
    g_seen.clear();
    // Opens the same block again without load, since the second pass needs the bytes the first one
    // left.
    ASSERT_EQ(0, pig_open(block, 0, &s));
    ASSERT_EQ(0, pig_run_ex(&s, &all, PIG_LIMIT, 1, 1));
    pig_close(&s, nullptr);
    // The handlers ran in the slots of 0, 1, 86 and 113, before their
    // records were converted back.
    EXPECT_EQ(g_seen, (std::vector<int>{0, 0x100, 0x5600, 0x7100}));
    p = static_cast<const uint8_t*>(mem_lock(block));
    // Two conversions must restore every byte, header and record data included.
    EXPECT_EQ(0, std::memcmp(p, native.data(), native.size()));
    mem_unlock(block);
}

// Walks a block with the base handlers and keeps the attributes they leave. The palette block
// belongs to attrs and is freed by the destructor, so it outlives the stream it came from.
struct AttrWalk {
    PigAttributes attrs;
    int result = 0;
    // The first 64 bytes of the palette block: its 40-byte header and six 4-byte entries. It stays
    // zero when the stream made no palette.
    uint8_t table[64] = {};
    AttrWalk(MemHandle block) {
        PigTable t;
        pig_base_table(&t);
        pig_init_attrs(&attrs);
        PigStream s;
        EXPECT_EQ(0, pig_open(block, 0, &s));
        // The handlers reach the drawing state through the stream, so this has to be set before
        // pig_run.
        s.attrs = &attrs;
        result = pig_run(&s, &t, PIG_LIMIT);
        pig_close(&s, nullptr);
        if (attrs.palette) {
            std::memcpy(table, mem_lock(attrs.palette), sizeof table);
            mem_unlock(attrs.palette);
        }
    }
    ~AttrWalk() { pig_free_attrs(&attrs); }
};

TEST_F(PigWalk, AttributeHandlers) {
    PigAttributes start;
    pig_init_attrs(&start);
    EXPECT_EQ(start.draw.mode, 0);
    EXPECT_EQ(start.draw.flag, 1);
    EXPECT_EQ(start.draw.fill_on, 1);
    EXPECT_EQ(start.draw.fill_back, RGB(255, 255, 255));
    EXPECT_EQ(start.draw.pen_width, 1);
    EXPECT_EQ(start.palette, 0u);

    const uint8_t pat[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PigBuilder b(kBounds);
    // Each colour has three different bytes, so exchanged channels would show. The values also
    // differ from the defaults checked above, so a handler that did nothing would fail.
    b.fill_off().fill_color(0x102030).fill_back(0x405060).fill_pattern(pat).line_off().pen(3, 4)
        .line_color(0x708090).line_back(0xA0B0C0).line_pattern(pat).byte2(true).arrows(3).mode(5).flags(9);
    AttrWalk w(load(b.bytes()));
    const DrawAttributes& d = w.attrs.draw;
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(d.fill_on, 0);
    EXPECT_EQ(d.fill_color, RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(d.fill_back, RGB(0x40, 0x50, 0x60));
    EXPECT_EQ(d.fill_pattern[7], 8);
    EXPECT_EQ(d.line_on, 0);
    EXPECT_EQ(d.pen_width, 3);
    EXPECT_EQ(d.pen_height, 4);
    EXPECT_EQ(d.line_color, RGB(0x70, 0x80, 0x90));
    EXPECT_EQ(d.line_back, RGB(0xA0, 0xB0, 0xC0));
    EXPECT_EQ(d.line_pattern[0], 1);
    EXPECT_EQ(d.reserved, 1);
    EXPECT_EQ(d.arrows, 3);
    EXPECT_EQ(d.mode, 5);
    EXPECT_EQ(d.flag, 9);
    // Each attribute is set before it is cleared, so the zeros come from the second record and not
    // from the starting state.
    AttrWalk off(load(PigBuilder(kBounds).byte2(true).byte2(false).arrows(2).no_arrows().bytes()));
    EXPECT_EQ(off.attrs.draw.reserved, 0);
    EXPECT_EQ(off.attrs.draw.arrows, 0);
}

TEST_F(PigWalk, PaletteRecordGrowsItsBlock) {
    AttrWalk two(load(PigBuilder(kBounds).palette({0x0000FF, 0xFF8040}).bytes()));
    ASSERT_TRUE(two.attrs.palette);
    // Two colours still get room for 256, giving 1064 bytes: a 40-byte bitmap header and 4 bytes
    // per entry.
    EXPECT_EQ(mem_get_size(two.attrs.palette), 40 + 4 * 256);
    EXPECT_EQ(mem_get_u32(two.table + 32), 2u) << "colours used";
    EXPECT_EQ(two.table[14], 8) << "8 bits per pixel";
    // Entries are stored blue first with a zero fourth byte, so 0xFF8040 becomes 40 80 FF 00.
    const uint8_t quads[] = {0xFF, 0, 0, 0, 0x40, 0x80, 0xFF, 0};
    EXPECT_EQ(0, std::memcmp(two.table + 40, quads, 8));

    // 300 colours after 2: the block grows and takes all of them.
    std::vector<uint32_t> many(300);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint32_t>(i);
    AttrWalk grown(load(PigBuilder(kBounds).palette({1, 2}).palette(many).bytes()));
    EXPECT_EQ(grown.result, 0);
    EXPECT_EQ(mem_get_size(grown.attrs.palette), 40 + 4 * 300);
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(grown.attrs.palette));
    // The last colour is 299, or 0x12B: its low byte 43 is the blue and the 1 above it the green.
    EXPECT_EQ(p[40 + 4 * 299], 299 % 256);
    EXPECT_EQ(p[40 + 4 * 299 + 1], 1);
    mem_unlock(grown.attrs.palette);

    AttrWalk liar(load(PigBuilder(kBounds).palette({1, 2}, 3).bytes()));
    EXPECT_EQ(liar.result, PIG_ERR_DAMAGED) << "3 colours claimed, 2 present";
}

TEST_F(PigWalk, IndexMapNeedsAnEightBitScreenAndTheStamp) {
    gdi_set_display_depth(8);
    // The entries are all zero because the checks depend on the stamp, not on the installed
    // colours.
    color_install(gdi_create_palette(std::vector<PALETTEENTRY>(4).data(), 4), 0x5A5A, 0, 0);
    auto stream = [](uint32_t stamp, int64_t claim = -1) {
        return PigBuilder(kBounds).palette({0x111111, 0x222222}).index_map(stamp, {7, 9}, claim).bytes();
    };
    AttrWalk other(load(stream(0x1234)));
    EXPECT_EQ(other.attrs.palette_indices, 0) << "a stamp mismatch changes nothing";
    EXPECT_EQ(other.table[40], 0x11);
    AttrWalk zero(load(stream(0)));
    EXPECT_EQ(zero.attrs.palette_indices, 0);
    AttrWalk match(load(stream(0x5A5A)));
    EXPECT_EQ(match.attrs.palette_indices, 1);
    // On a match the colour entries are overwritten by 16-bit indices packed two bytes apart,
    // hence 40 and 42 instead of 40 and 44.
    EXPECT_EQ(mem_get_u16(match.table + 40), 7);
    EXPECT_EQ(mem_get_u16(match.table + 42), 9);
    AttrWalk liar(load(stream(0x5A5A, 3)));
    EXPECT_EQ(liar.result, PIG_ERR_DAMAGED) << "3 indices claimed, 2 present";
    AttrWalk no_palette(load(PigBuilder(kBounds).index_map(0x5A5A, {7}).bytes()));
    EXPECT_EQ(no_palette.attrs.palette, 0u);
    gdi_set_display_depth(32);
    AttrWalk deep(load(stream(0x5A5A)));
    EXPECT_EQ(deep.attrs.palette_indices, 0) << "only on an 8-bit screen";
    color_install(0, 0, 0, 0);
}

// Starts at a value fill_on does not take here, so a scan that skipped the rect would show.
int g_scan_fill = -1;
int scan_rect(PigStream* s) {
    g_scan_fill = s->attrs->draw.fill_on;
    return 0;
}

TEST_F(PigWalk, ScanBoundsAndWriter) {
    PigBuilder b(kBounds);
    b.placement({100, 200, 140, 230}).fill_off().rect({1, 1, 2, 2});
    PigScan scan;
    ASSERT_EQ(0, pig_scan_open(&scan, load(b.bytes()), 3));
    pig_base_table(&scan.table);
    // Replaced after the base table is filled in, so this handler is the one that stays. The base
    // handlers still run for the other records, which is how fill_on is already 0 at the rect.
    scan.table.slot[PIG_OP_RECT] = scan_rect;
    EXPECT_EQ(0, pig_scan_run(&scan));
    EXPECT_EQ(g_scan_fill, 0);
    EXPECT_EQ(scan.s.bounds.left, 0) << "opened with the bounds at 26";
    EXPECT_EQ(pig_scan_close(&scan), block);
    Rect placed;
    ASSERT_TRUE(pig_get_bounds(block, 3, &placed));
    EXPECT_EQ(placed.left, 100) << "placed by the rect at 34";
    EXPECT_EQ(placed.bottom, 230);

    PigStream w;
    // The word 0xABCD goes to bytes 22 to 25. The builder's stream has its own value there, so the
    // comparison below leaves out those four bytes and checks the other 40 of the 44.
    ASSERT_EQ(0, pig_begin_write(&w, 0xABCD, Rect{-5, -6, 7, 8}));
    const uint8_t fill_off[] = {2, 0};
    ASSERT_EQ(0, pig_write_record(&w, fill_off, sizeof fill_off));
    // For a written stream, closing hands over the finished block, which the caller must free.
    MemHandle written = pig_close(&w, nullptr);
    ASSERT_TRUE(written);
    const std::vector<uint8_t> want = PigBuilder({-5, -6, 7, 8}).fill_off().bytes();
    ASSERT_EQ(mem_get_size(written), static_cast<int32_t>(want.size()));
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(written));
    EXPECT_EQ(mem_get_u32(p + 22), 0xABCDu) << "the writer word";
    EXPECT_EQ(0, std::memcmp(p, want.data(), 22));
    EXPECT_EQ(0, std::memcmp(p + 26, want.data() + 26, want.size() - 26));
    mem_unlock(written);
    mem_free(written);
}

}  // namespace
