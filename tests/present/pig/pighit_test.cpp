// Hit testing PIG streams: filled and hollow shapes, the effective pen,
// bitmaps by mode (4-6 always, 7 and up never), mask and image pixels with
// every compression alike, the chain of record 96, embedded records with
// and without text, and pies and arcs, which never hit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "present/pigdraw.h"
#include "store/rm.h"
#include "testkit/pig.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"
#include "tests/platform/gdi/helpers.h"

namespace {

using namespace pf;
using tk::PigBuilder;

struct PigHit : gdit::GdiTest {
    std::vector<MemHandle> blocks;
    void TearDown() override {
        for (MemHandle b : blocks) mem_free(b);
        gdit::GdiTest::TearDown();
    }
    // The answer for a probe of one point (a closed 1 x 1 rect).
    int hit(const std::vector<uint8_t>& bytes, int x, int y, int skip_text = 0, int ox = 0, int oy = 0,
            uint32_t slot = 0) {
        return probe(bytes, Rect{x, y, x, y}, skip_text, ox, oy, slot);
    }
    // Segments are hit within the probe's size: a 5 x 5 square.
    int near(const std::vector<uint8_t>& bytes, int x, int y) { return probe(bytes, Rect{x - 2, y - 2, x + 2, y + 2}); }
    int probe(const std::vector<uint8_t>& bytes, Rect r, int skip_text = 0, int ox = 0, int oy = 0, uint32_t slot = 0) {
        blocks.push_back(mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size())));
        return pig_hit_test(blocks.back(), slot, ox, oy, r, skip_text);
    }
};

constexpr tk::PigRect kB{0, 0, 100, 100};

TEST_F(PigHit, ShapesFillAndPen) {
    const auto hollow = PigBuilder(kB).fill_off().rect({10, 10, 40, 40}).bytes();
    EXPECT_EQ(0, hit(hollow, 25, 25)) << "the middle of a hollow rect";
    EXPECT_EQ(PIG_HIT, hit(hollow, 10, 25)) << "its border band";
    EXPECT_EQ(PIG_HIT, hit(PigBuilder(kB).rect({10, 10, 40, 40}).bytes(), 25, 25));
    EXPECT_EQ(PIG_HIT, hit(PigBuilder(kB).fill_off().round_rect({10, 10, 40, 40}, 4, 4).bytes(), 10, 25));
    const auto ellipse = PigBuilder(kB).ellipse({10, 10, 40, 40}).bytes();
    EXPECT_EQ(PIG_HIT, hit(ellipse, 25, 25));
    EXPECT_EQ(0, hit(ellipse, 11, 11)) << "outside the curve, inside its rect";

    // The pen off: only the geometric segment; a wide pen moves the ends
    // by half its width and covers a band.
    const auto thin = PigBuilder(kB).line_off().line({10, 10}, {40, 10}).bytes();
    EXPECT_EQ(PIG_HIT, near(thin, 20, 10));
    EXPECT_EQ(0, near(thin, 20, 15));
    // Pen 5: the line moves to y 13 and its band is 2 wider on each side of
    // the probe's reach (4): it reaches y 18 + 2, where the line at 10 would not.
    const auto wide = PigBuilder(kB).pen(5, 5).line({10, 10}, {40, 10}).bytes();
    EXPECT_EQ(PIG_HIT, near(wide, 20, 18));
    EXPECT_EQ(0, near(wide, 20, 21));
    EXPECT_EQ(0, near(thin, 20, 18));
    // Line on again brings back the pen set while it was off.
    EXPECT_EQ(PIG_HIT, near(PigBuilder(kB).line_off().pen(5, 5).line_on().line({10, 10}, {40, 10}).bytes(), 20, 18));

    const auto tri = PigBuilder(kB).polygon({10, 10, 40, 40}, {{10, 10}, {40, 10}, {10, 40}}).bytes();
    EXPECT_EQ(PIG_HIT, hit(tri, 15, 15));
    EXPECT_EQ(0, hit(tri, 35, 35));
    EXPECT_EQ(PIG_ERR_DAMAGED, hit(PigBuilder(kB).polygon({0, 0, 9, 9}, {{1, 1}}, 4).bytes(), 1, 1));
}

TEST_F(PigHit, PiesArcsAndEmbeddedRecords) {
    EXPECT_EQ(0, hit(PigBuilder(kB).pie({10, 10, 40, 40}, {40, 25}, {25, 10}).bytes(), 30, 20));
    EXPECT_EQ(0, hit(PigBuilder(kB).arc({10, 10, 40, 40}, {40, 25}, {25, 10}).bytes(), 40, 25));
    const auto text = PigBuilder(kB).text({10, 10, 40, 40}, {0, 0}).bytes();
    EXPECT_EQ(PIG_HIT, hit(text, 20, 20));
    EXPECT_EQ(0, hit(text, 20, 20, 1)) << "text skipped";
    EXPECT_EQ(PIG_HIT, hit(PigBuilder(kB).ole({10, 10, 40, 40}, {0}).bytes(), 20, 20, 1));
    EXPECT_EQ(PIG_HIT, hit(PigBuilder(kB).picture({10, 10, 40, 40}, 0, {}, {0}).bytes(), 20, 20, 1));
    EXPECT_EQ(PIG_ERR_OPEN, pig_hit_test(0, 0, 0, 0, Rect{}, 0));
}

// 4 x 4, white with a red 2 x 2 block at the top left (palette: white 0, red 1).
const std::vector<uint32_t> kIdx = {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<std::string> kTopRow = {"####", "....", "....", "...."};

std::vector<uint8_t> image(int bpp) {
    std::vector<uint32_t> px;
    for (uint32_t i : kIdx) px.push_back(bpp == 24 ? (i ? 0xE00000 : 0xFFFFFF) : i);
    return tk::tk_dib_image(4, 4, bpp, px);
}

// Record 101 at (10,10)-(18,18), a 2x scale, in a mode.
std::vector<uint8_t> bitmap_stream(int mode, const std::vector<uint8_t>& img, const std::vector<uint8_t>& mask = {},
                                   bool palette = true) {
    PigBuilder b(kB);
    if (palette) b.palette({0xFFFFFF, 0xE00000});
    return b.mode(static_cast<uint8_t>(mode)).bitmap({0, 0, 4, 4}, {10, 10, 18, 18}, img, mask).bytes();
}

TEST_F(PigHit, BitmapModes) {
    // (11, 11) is over red, (16, 16) over white.
    for (int mode : {4, 5, 6}) EXPECT_EQ(PIG_HIT, hit(bitmap_stream(mode, image(8)), 16, 16)) << mode;
    for (int mode : {7, 127, 128, 255}) EXPECT_EQ(0, hit(bitmap_stream(mode, image(8)), 11, 11)) << mode;
    EXPECT_EQ(0, hit(bitmap_stream(4, image(8)), 30, 30)) << "outside the destination";
    // Mode 0 tests the mask only: none, so a hit anywhere inside.
    EXPECT_EQ(PIG_HIT, hit(bitmap_stream(0, image(8)), 16, 16));
    // With a mask: its clear pixels miss, even over red.
    const auto masked = bitmap_stream(0, image(8), tk::tk_dib_mask(kTopRow));
    EXPECT_EQ(PIG_HIT, hit(masked, 16, 10));
    EXPECT_EQ(0, hit(masked, 16, 16));
    EXPECT_EQ(0, hit(masked, 11, 13)) << "red, but the mask is clear there";
    // Modes 2 and 3 test the image: white misses.
    for (int mode : {2, 3}) {
        EXPECT_EQ(PIG_HIT, hit(bitmap_stream(mode, image(8)), 11, 11)) << mode;
        EXPECT_EQ(0, hit(bitmap_stream(mode, image(8)), 16, 16)) << mode;
    }
    // An indexed image without a palette cannot be tested: a hit.
    EXPECT_EQ(PIG_HIT, hit(bitmap_stream(2, image(8), {}, false), 16, 16));
    EXPECT_EQ(0, hit(bitmap_stream(2, image(24), {}, false), 16, 16)) << "24 bits need none";
    // Mode 1: the mask, then the image; a monochrome image skips its mask.
    EXPECT_EQ(0, hit(bitmap_stream(1, image(8), tk::tk_dib_mask(kTopRow)), 16, 16));
    EXPECT_EQ(PIG_HIT, hit(bitmap_stream(1, image(1), tk::tk_dib_mask(kTopRow)), 11, 13))
        << "mono: the mask is skipped, and the image's 1 bits (red in the palette) hit";
    EXPECT_EQ(0, hit(bitmap_stream(1, image(1), tk::tk_dib_mask(kTopRow)), 16, 16));
    // The offset moves the bitmap's rects.
    EXPECT_EQ(PIG_HIT, hit(bitmap_stream(2, image(8)), 111, 11, 0, 100, 0));
    EXPECT_EQ(0, hit(bitmap_stream(2, image(8)), 11, 11, 0, 100, 0));
}

// RLE8 / RLE4 of kIdx: one encoded run per pixel, rows bottom-up.
std::vector<uint8_t> rle(int bpp) {
    std::vector<uint8_t> bits;
    for (int y = 3; y >= 0; --y) {
        for (int x = 0; x < 4; ++x) {
            const uint8_t v = static_cast<uint8_t>(kIdx[static_cast<size_t>(y) * 4 + x]);
            bits.push_back(1);
            bits.push_back(bpp == 4 ? static_cast<uint8_t>(v << 4) : v);
        }
        bits.push_back(0);
        bits.push_back(0);
    }
    bits.back() = 1;   // the last end of line becomes the end of the bitmap
    std::vector<uint8_t> d = tk::tk_dib_header(4, 4, bpp, bpp == 8 ? 1 : 2, static_cast<uint32_t>(bits.size()), 0);
    d.insert(d.end(), bits.begin(), bits.end());
    return d;
}

std::vector<uint8_t> bitfields16() {
    // Palette-free: white 0xFFFF in 5-6-5, red 0xF800.
    std::vector<uint8_t> d = tk::tk_dib_header(4, 4, 16, 3, 0, 0);
    std::vector<uint8_t> px = tk::tk_dib_image(4, 4, 16, [] {
        std::vector<uint32_t> v;
        for (uint32_t i : kIdx) v.push_back(i ? 0xF800 : 0xFFFF);
        return v;
    }());
    // The image record's table comes from the palette block: masks there.
    d.insert(d.end(), px.begin() + 40, px.end());
    return d;
}

TEST_F(PigHit, EveryCompressionHitsAlike) {
    // The palette's first three entries double as 5-6-5 masks for the
    // bit-field image (0xF800, 0x07E0, 0x001F read as quads).
    auto stream = [](const std::vector<uint8_t>& img, const std::vector<uint32_t>& palette) {
        return PigBuilder(kB).palette(palette).mode(2).bitmap({0, 0, 4, 4}, {10, 10, 18, 18}, img).bytes();
    };
    const std::vector<uint32_t> two = {0xFFFFFF, 0xE00000};
    for (const auto& img : {image(8), rle(8), rle(4)}) {
        EXPECT_EQ(PIG_HIT, hit(stream(img, two), 11, 11));
        EXPECT_EQ(0, hit(stream(img, two), 16, 16));
    }
    const std::vector<uint32_t> masks = {0x00F800, 0x0007E0, 0x00001F};
    EXPECT_EQ(PIG_HIT, hit(stream(bitfields16(), masks), 11, 11));
    EXPECT_EQ(0, hit(stream(bitfields16(), masks), 16, 16));
    // Compression 4 is not decoded: every pixel counts as opaque.
    std::vector<uint8_t> c4 = tk::tk_dib_header(4, 4, 8, 4, 3, 0);
    c4.insert(c4.end(), {1, 2, 3});
    EXPECT_EQ(PIG_HIT, hit(stream(c4, two), 16, 16));
    // Other compressions are damaged.
    std::vector<uint8_t> c5 = tk::tk_dib_header(4, 4, 8, 5, 3, 0);
    c5.insert(c5.end(), {1, 2, 3});
    EXPECT_EQ(PIG_ERR_DAMAGED, hit(stream(c5, two), 16, 16));
}

TEST_F(PigHit, StoredBitmapChain) {
    tk::tk_world_up();
    tk::IconTree tree = tk::tk_piece_tree({});
    const tk::PigStoredBitmap obj = tk::tk_pig_stored_bitmap(image(8), tk::tk_dib_mask({"####", "####", "####", "####"}));
    tk::tk_pig_add_object(tree, 40, obj);
    ASSERT_EQ(0, tk::tk_open_store_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false)), 3));
    auto stream = [&](int mode, const std::vector<uint8_t>& own) {
        return PigBuilder(kB).palette({0xFFFFFF, 0xE00000}).mode(static_cast<uint8_t>(mode))
            .stored_bitmap(40, {0, 0, 4, 4}, {10, 10, 18, 18}, obj.mask_offset, obj.image_offset, own, {0, 0, 4, 4})
            .bytes();
    };
    // Mode 0: the record's own mask decides before the object's.
    EXPECT_EQ(0, hit(stream(0, tk::tk_dib_mask(kTopRow)), 16, 16, 0, 0, 0, 3));
    EXPECT_EQ(PIG_HIT, hit(stream(0, {}), 16, 16, 0, 0, 0, 3)) << "the object's mask is opaque";
    // Mode 2: the record's mask, then the stored image.
    EXPECT_EQ(0, hit(stream(2, {}), 16, 16, 0, 0, 0, 3));
    EXPECT_EQ(PIG_HIT, hit(stream(2, {}), 11, 11, 0, 0, 0, 3));
    EXPECT_EQ(rm_get_users(rm_make_id(3, 40)), 0);
    rm_close_store(3);
    tk::tk_world_down();
}

}  // namespace
