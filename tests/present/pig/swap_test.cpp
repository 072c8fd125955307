// Byte-order conversion of PIG streams: testkit writes every record in
// either order, and converting one into the other must give the twin,
// byte for byte, except for colour index maps, which are made anew for
// the piece palette.  Damaged counts and offsets stop the walk before
// anything outside the record is touched, and a piece in the other order
// draws the same picture through the store's own conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/surface.h"
#include "present/cache.h"
#include "present/color.h"
#include "present/pigutl.h"
#include "store/rm.h"
#include "store/swap.h"
#include "testkit/piece.h"
#include "testkit/pig.h"
#include "testkit/runworld.h"
#include "testkit/storedtext.h"
#include "tests/common/golden.h"
#include "tests/platform/gdi/helpers.h"
#include "tests/present/pig/image.h"

namespace {

using namespace pf;
using tk::PigBuilder;
using Bytes = std::vector<uint8_t>;

// Runs the converter as the store does: swapping on for the object.
int convert(Bytes& b, int foreign) {
    SwapScope scope(foreign ? SWAP_FROM_OTHER : SWAP_TO_OTHER);
    return pig_swap_bytes(b.data(), static_cast<int32_t>(b.size()), foreign);
}

// Offsets of every record of a stream, by walking its lengths.
struct Record {
    size_t at;
    uint16_t op;
    size_t size;
};
std::vector<Record> records_of(const Bytes& b, bool other) {
    std::vector<Record> out;
    pig_build_size_table();
    auto byte = [&](size_t at, int i, int n) { return static_cast<size_t>(b[at + (other ? n - 1 - i : i)]); };
    for (size_t at = 0; at + 2 <= b.size();) {
        const uint16_t op = static_cast<uint16_t>(byte(at, 0, 2) | byte(at, 1, 2) << 8);
        size_t n = static_cast<size_t>(pig_fixed_size(op));
        if (!n) n = byte(at + 2, 0, 4) | byte(at + 2, 1, 4) << 8 | byte(at + 2, 2, 4) << 16 | byte(at + 2, 3, 4) << 24;
        out.push_back({at, op, n});
        at += n;
    }
    return out;
}

// The bytes with the payload of every colour index map blanked.
Bytes without_index_maps(Bytes b, bool other = false) {
    for (const Record& r : records_of(b, other))
        if (r.op == PIG_OP_INDEX_MAP)
            for (size_t i = r.at + 6; i < r.at + r.size; ++i) b[i] = 0;
    return b;
}

tk::TkStoredText sample_text() {
    tk::TkStoredText t;
    t.text = "Hello";
    return t;
}

// Every record kind the conversion knows, bitmaps with and without masks.
PigBuilder every_record(bool other_text) {
    using namespace pigimage;
    const Bytes stored = tk::tk_stored_text(sample_text(), other_text);
    PigBuilder b({-5, 3, 300, 200});
    b.placement({10, 20, 315, 217});
    b.fill_on().fill_color(0x102030).line_on().pen(3, 4).line_color(0x405060).app(9, {1, 2, 3, 4});
    b.palette(kColours).index_map(0x12345678, {0, 1, 2, 3});
    b.bitmap({0, 0, 6, 6}, {10, 11, 22, 23}, image_of(8));
    b.bitmap({0, 0, 6, 6}, {30, 31, 42, 43}, image_of(24), tk::tk_dib_mask(kMask));
    b.stored_bitmap(40, {0, 0, 6, 6}, {1, 2, 13, 14}, 8, 120);
    b.stored_bitmap(41, {0, 0, 6, 6}, {1, 2, 13, 14}, 0xFFFFFFFFu, 8, tk::tk_dib_mask(kMask), {3, 4, 5, 6});
    b.rect({1, 2, 300, 4}).ellipse({-7, 8, 9, 1000}).line({20, 10}, {-3, 700});
    b.round_rect({1, 2, 3, 4}, 500, 6).pie({1, 2, 3, 4}, {5, 6}, {7, 8}).arc({9, 10, 11, 12}, {13, 14}, {15, 16});
    b.polygon({0, 0, 50, 60}, {{1, 2}, {3, 400}, {-5, 6}, {7, 8}});
    b.text({5, 6, 200, 40}, stored);
    b.picture({1, 2, 3, 4}, 1, {5, 6, 7, 8}, {9, 9, 9});
    return b;
}

// The conversion maps index maps to the piece palette, which the colour
// module makes once and keeps until the piece closes.
struct PigSwap : ::testing::Test {
    void TearDown() override { color_clear_saved_palette(); }
};

TEST_F(PigSwap, BigEndianLineReadsItsPointsCrossed) {
    // A line from (y 10, x 20) to (y 30, x 40), written by hand in the
    // other order.
    Bytes b = PigBuilder({0, 0, 50, 50}).line({0, 0}, {0, 0}).bytes(true);
    const size_t at = b.size() - 10;
    const Bytes line = {0x00, 117, 0x00, 10, 0x00, 20, 0x00, 30, 0x00, 40};
    std::copy(line.begin(), line.end(), b.begin() + static_cast<long>(at));
    ASSERT_EQ(0, convert(b, 1));
    const Bytes want = {117, 0x00, 20, 0x00, 10, 0x00, 40, 0x00, 30, 0x00};
    EXPECT_EQ(want, Bytes(b.begin() + static_cast<long>(at), b.end()));
    EXPECT_EQ(PigBuilder({0, 0, 50, 50}).line({20, 10}, {40, 30}).bytes(false), b);
}

TEST_F(PigSwap, OtherOrderTwinConvertsToNativeTwin) {
    Bytes foreign = every_record(true).bytes(true);
    const Bytes native = every_record(false).bytes(false);
    ASSERT_EQ(native.size(), foreign.size());
    ASSERT_NE(native, foreign);
    ASSERT_EQ(0, convert(foreign, 1));
    EXPECT_EQ(without_index_maps(native), without_index_maps(foreign));
}

TEST_F(PigSwap, NativeToOtherAndBackGivesTheSameBytes) {
    const Bytes native = every_record(false).bytes(false);
    Bytes b = native;
    ASSERT_EQ(0, convert(b, 0));
    const Bytes twin = without_index_maps(every_record(true).bytes(true), true), ours = without_index_maps(b, true);
    ASSERT_EQ(twin.size(), ours.size());
    for (size_t i = 0; i < twin.size(); ++i) ASSERT_EQ(twin[i], ours[i]) << "byte " << i;
    ASSERT_EQ(0, convert(b, 1));
    EXPECT_EQ(without_index_maps(native), without_index_maps(b));
}

TEST_F(PigSwap, HeaderIsLeftWhileTheStoreIsNotSwapping) {
    Bytes b = PigBuilder({1, 2, 3, 4}).rect({1, 2, 3, 4}).bytes(true);
    const Bytes header(b.begin(), b.begin() + PIG_HEADER_SIZE);
    ASSERT_EQ(0, pig_swap_bytes(b.data(), static_cast<int32_t>(b.size()), 1));
    EXPECT_EQ(header, Bytes(b.begin(), b.begin() + PIG_HEADER_SIZE));
    // The walk read the header's count and length in the other order all the same.
    EXPECT_EQ(113, b[PIG_HEADER_SIZE]);
}

TEST_F(PigSwap, BitmapWithoutMaskConvertsNoMaskHeader) {
    // Record 96 with no mask of its own, followed by 40 bytes that would
    // be a mask header if the offset at 50 were read wrongly.
    // The fields (48 bytes after the length, the offset at 50 zero), then 40 bytes.
    Bytes payload(48 + 40, 0);
    Bytes tail(40);
    for (size_t i = 0; i < tail.size(); ++i) payload[48 + i] = tail[i] = static_cast<uint8_t>(i + 1);
    Bytes b = PigBuilder({0, 0, 9, 9}).variable(96, payload).bytes(false);
    ASSERT_EQ(0, convert(b, 0));
    EXPECT_EQ(tail, Bytes(b.end() - 40, b.end()));
}

TEST_F(PigSwap, IndexMapIsMadeForThePiecePaletteUnderItsChecksum) {
    ASSERT_EQ(1, color_init());
    HPALETTE pal = 0;
    const uint32_t checksum = color_get_piece_palette(&pal);
    ASSERT_NE(0u, checksum);
    ASSERT_TRUE(pal);
    const std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    Bytes b = PigBuilder({0, 0, 9, 9}).palette(colours).index_map(0xAABBCCDD, {9, 9, 9, 9}).bytes(true);
    ASSERT_EQ(0, convert(b, 1));
    const size_t map = b.size() - 18;   // the index map: 14 bytes and its 4 indices
    EXPECT_EQ(PIG_OP_INDEX_MAP, b[map]);
    EXPECT_EQ(4u, mem_get_u32(&b[map + 6]));
    EXPECT_EQ(checksum, mem_get_u32(&b[map + 10]));
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t c = colours[i];
        EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF)), b[map + 14 + i]) << i;
    }
    DeleteObject(pal);
    color_shutdown();
}

// Counts and offsets that reach past their record: 11 from the walk, 5000
// from the store's converter, and nothing written past the record.
TEST_F(PigSwap, DamagedCountsAndOffsetsStopTheWalk) {
    using namespace pigimage;
    struct Case {
        const char* name;
        PigBuilder stream;
    };
    auto one = [](auto add) {
        PigBuilder b({0, 0, 9, 9});
        add(b);
        return b;
    };
    const Case cases[] = {
        {"polygon count", one([](PigBuilder& b) { b.polygon({0, 0, 5, 5}, {{1, 2}, {3, 4}}, 3); })},
        {"palette count", one([](PigBuilder& b) { b.palette({1, 2}, 3); })},
        {"index map count", one([](PigBuilder& b) { b.index_map(1, {1, 2}, 3); })},
        {"inline image offset", one([](PigBuilder& b) { b.variable(101, Bytes(32 + 4, 0)); })},
        {"record shorter than its fields", one([](PigBuilder& b) { b.variable(96, Bytes(20, 0)); })},
        {"stored bitmap mask offset", one([](PigBuilder& b) {
             Bytes p(48, 0);
             p[47] = 0;
             p[44] = 200;   // offset at 50 (foreign order: the low byte last)
             b.variable(96, p);
         })},
        {"picture fields", one([](PigBuilder& b) { b.variable(154, Bytes(10, 0)); })},
    };
    for (const Case& c : cases) {
        for (int foreign : {0, 1}) {
            Bytes b = c.stream.bytes(foreign == 1);
            b.resize(b.size() + 64, 0xA5);   // room past the stream, which must stay untouched
            const Bytes guard(b.end() - 64, b.end());
            const int32_t length = static_cast<int32_t>(b.size() - 64);
            SwapScope scope(foreign ? SWAP_FROM_OTHER : SWAP_TO_OTHER);
            EXPECT_EQ(PIG_ERR_DAMAGED, pig_swap_bytes(b.data(), length, foreign)) << c.name << " " << foreign;
            EXPECT_EQ(guard, Bytes(b.end() - 64, b.end())) << c.name;
            Bytes again = c.stream.bytes(foreign == 1);
            EXPECT_EQ(SWAP_ERR_DAMAGED, pig_swap_converter(0, again.data(), static_cast<int32_t>(again.size()),
                                                           foreign ? SWAP_FROM_OTHER : SWAP_TO_OTHER))
                << c.name;
        }
    }
    // A stream whose count leaves out its header, or that starts with
    // another record, cannot have its header converted: it is not walked.
    Bytes no_count = PigBuilder({0, 0, 9, 9}).claim_count(0).rect({1, 2, 3, 4}).bytes(true);
    const Bytes kept = no_count;
    EXPECT_EQ(PIG_ERR_DAMAGED, convert(no_count, 1));
    EXPECT_EQ(kept, no_count);
    Bytes no_header = PigBuilder({0, 0, 9, 9}).rect({1, 2, 3, 4}).bytes(true);
    no_header[1] = 129;
    EXPECT_EQ(PIG_ERR_DAMAGED, convert(no_header, 1));
    Bytes junk(50, 0);
    EXPECT_EQ(PIG_ERR_OPEN, pig_swap_bytes(junk.data(), 50, 1));
    EXPECT_EQ(PIG_ERR_OPEN, pig_swap(0, 0, 0, 1));
}

// Record 101 whose mask header starts inside the image's offset field (a
// mask offset of 1 to 3, counted from byte 34): the two share bytes, so
// neither order's conversion can give both back, and the record is
// damaged.  From 4 on the header lies past the fields and the record goes
// there and back unchanged.
TEST_F(PigSwap, AMaskHeaderInsideTheImageOffsetIsDamaged) {
    for (int foreign : {0, 1})
        for (uint32_t mask : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(std::to_string(foreign) + " mask " + std::to_string(mask));
            Bytes p(32 + 40 + 40);   // the fields after the length, then room for two headers
            for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
            // The offsets at record bytes 30 and 34, in the stream's order;
            // the image's header at 78, past the mask's.
            auto put = [&](size_t at, uint32_t v) {
                for (int k = 0; k < 4; ++k) p[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * (foreign ? 3 - k : k)));
            };
            put(24, mask);
            put(28, 40);
            const Bytes before = PigBuilder({0, 0, 9, 9}).variable(101, p).bytes(foreign == 1);
            Bytes b = before;
            if (mask < 4) {
                EXPECT_EQ(PIG_ERR_DAMAGED, convert(b, foreign));
                continue;
            }
            ASSERT_EQ(0, convert(b, foreign));
            ASSERT_EQ(0, convert(b, 1 - foreign));
            EXPECT_EQ(before, b);
        }
}

TEST_F(PigSwap, StoreAnswers8006UntilTheConverterIsInstalled) {
    Bytes b = PigBuilder({0, 0, 9, 9}).rect({1, 2, 3, 4}).bytes(true);
    swap_set_external(SWAP_EXT_GRAPHICS, nullptr);
    EXPECT_EQ(SWAP_ERR_UNKNOWN, swap_record(52, b.data(), static_cast<int32_t>(b.size()), SWAP_FROM_OTHER));
    ASSERT_EQ(1, pig_utl_init(nullptr));
    EXPECT_EQ(0, swap_record(52, b.data(), static_cast<int32_t>(b.size()), SWAP_FROM_OTHER));
    EXPECT_EQ(PigBuilder({0, 0, 9, 9}).rect({1, 2, 3, 4}).bytes(false), b);
    pig_utl_exit();
    EXPECT_EQ(SWAP_ERR_UNKNOWN, swap_record(52, b.data(), static_cast<int32_t>(b.size()), SWAP_TO_OTHER));
}

// A piece in either order: the graphic loads through the store, which
// converts the other order's object, and draws the same pixels.
struct PigSwapPiece : gdit::GdiTest {
    static constexpr int kSlot = 3;
    static constexpr uint32_t kGraphic = 60;

    static PigBuilder scene() {
        using namespace pigimage;
        PigBuilder b({0, 0, 48, 32});
        b.fill_on().fill_color(0xFFFFFF).line_off().rect({0, 0, 48, 32});
        b.fill_color(0xC00000).rect({2, 2, 20, 12});
        b.line_on().line_color(0x0000C0).pen(2, 2).line({2, 28}, {46, 16});
        b.fill_color(0x00A000).line_off().polygon({24, 2, 46, 14}, {{24, 2}, {46, 2}, {35, 14}});
        b.palette(kColours).bitmap({0, 0, 6, 6}, {26, 18, 38, 30}, image_of(8));
        return b;
    }

    Surface draw_piece(bool other_order) {
        tk::tk_world_up();
        EXPECT_EQ(1, pig_utl_init(nullptr));
        EXPECT_EQ(1, cache_init(CACHE_DEFAULT_ENTRIES));
        tk::IconTree tree = tk::tk_piece_tree({});
        tk::tk_pig_add_graphic(tree, kGraphic, scene());
        EXPECT_EQ(0, tk::tk_open_store_bytes(tk::tk_store_build(tk::tk_tree_image(tree, other_order)), kSlot));
        gdit::MemDc dc(48, 32);
        PigGraphicRequest q;
        q.object = (kSlot << 16) | kGraphic;
        q.dc = dc.dc;
        EXPECT_EQ(0, pig_draw_graphic(q));
        Surface s(48, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) {
                const COLORREF c = GetPixel(dc.dc, x, y);
                s.set(x, y, 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
            }
        cache_free();
        rm_close_store(kSlot);
        pig_utl_exit();
        color_clear_saved_palette();
        tk::tk_world_down();
        return s;
    }
};

TEST_F(PigSwapPiece, BothOrdersDrawOneGolden) {
    const Surface native = draw_piece(false);
    const Surface foreign = draw_piece(true);
    // Pixels from the scene's own coordinates.
    EXPECT_EQ(0xFFC00000u, native.at(10, 6));   // the red rect
    EXPECT_EQ(0xFFFFFFFFu, native.at(22, 6));   // white between the shapes
    EXPECT_EQ(0xFF00A000u, native.at(35, 5));   // inside the triangle
    EXPECT_EQ(0xFF0000E0u, native.at(32, 24));  // the bitmap's blue centre (image pixel 2..3, 2..3)
    const std::string path = std::string(L6_TEST_DATA) + "/swap_piece.png";
    golden::check(native, path, L6_BIN_DIR);
    if (!golden::update_asked()) golden::check(foreign, path, L6_BIN_DIR);
}

}  // namespace
