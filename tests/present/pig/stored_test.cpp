// Stored graphics drawn by object id: the cache's variant-0 entry for a
// graphic of one bitmap, the memory budget (charged before loading, and
// prepared bitmaps costed by the screen's depth), drawing inside an area,
// missing objects, cached drawing matching plain drawing mode by mode,
// and the silhouette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/surface.h"
#include "present/cache.h"
#include "present/color.h"
#include "present/pigutl.h"
#include "store/rm.h"
#include "testkit/pig.h"
#include "tests/present/pig/image.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"
#include "tests/common/golden.h"
#include "tests/platform/gdi/helpers.h"

namespace stored_t {

using namespace pf;
using gdit::MemDc;
using tk::PigBuilder;

constexpr int kSlot = 3;
// kOneBitmap refers to kBitmapObject by number, so both must be in the store. No test stores an
// object under kMissing.
constexpr uint32_t kBitmapObject = 40, kOneBitmap = 60, kShapes = 61, kMissing = 99;
// Its inverse is 55, 35, 0, which is easy to tell from the colours the graphics use.
constexpr COLORREF kBg = RGB(200, 220, 255);

// An object id holds the store's slot in the high 16 bits and the number in the low 16: object 40
// in slot 3 is 0x30028. The number must stay below 65536.
uint32_t id(uint32_t n) { return (kSlot << 16) | n; }

using namespace pigimage;

tk::StoreObject object(uint32_t number, const std::vector<uint8_t>& bytes) {
    tk::StoreObject o;
    o.number = number;
    o.data = bytes;
    return o;
}

// A graphic of one stored bitmap (24 bits, masked) scaled to 12 x 12.
std::vector<uint8_t> one_bitmap_stream() {
    // The record holds the offsets of the mask and the image inside the stored object. They are
    // taken from an object built from the same image and mask as the one SetUp stores; change one
    // and the other must follow.
    const tk::PigStoredBitmap b = tk::tk_pig_stored_bitmap(image_of(24), tk::tk_dib_mask(kMask));
    // The 6 x 6 source lands on 2,2 to 14,14, so each source pixel covers 2 x 2 and destination x
    // maps to source (x - 2) / 2. The pixel checks below rely on this.
    return PigBuilder({0, 0, 16, 16}).stored_bitmap(kBitmapObject, {0, 0, 6, 6}, {2, 2, 14, 14}, b.mask_offset, b.image_offset).bytes();
}

std::vector<uint8_t> shapes_stream() {
    // The rect fills the whole bounds, so 20,20 shows the fill and the border pixels show the line
    // colour.
    return PigBuilder({0, 0, 40, 40}).fill_color(0xC00000).line_color(0x000080).rect({0, 0, 40, 40}).bytes();
}

// Brings up a world with one store in kSlot, the cache and the drawing utilities, and takes them
// down in the opposite order. Tests that need another stream close kSlot and open a new store
// there, which TearDown then closes.
struct StoredGraphic : gdit::GdiTest {
    void SetUp() override {
        gdit::GdiTest::SetUp();
        tk::tk_world_up();
        tk::IconTree tree = tk::tk_piece_tree({});
        tk::tk_pig_add_object(tree, kBitmapObject, tk::tk_pig_stored_bitmap(image_of(24), tk::tk_dib_mask(kMask)));
        tree.extra.push_back(object(kOneBitmap, one_bitmap_stream()));
        tree.extra.push_back(object(kShapes, shapes_stream()));
        ASSERT_EQ(0, tk::tk_open_store_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false)), kSlot));
        ASSERT_EQ(1, cache_init(CACHE_DEFAULT_ENTRIES));
        pig_utl_init(nullptr);
    }
    void TearDown() override {
        pig_utl_exit();
        cache_free();
        rm_close_store(kSlot);
        tk::tk_world_down();
        gdit::GdiTest::TearDown();
    }
    // Draws a stored graphic by its full id. The budget travels as the request's user pointer and
    // is read and reduced under PIG_GRAPHIC_BUDGET; without that flag it may stay null.
    static int draw(HDC dc, uint32_t object, uint16_t flags, int32_t* budget = nullptr) {
        PigGraphicRequest q;
        q.object = object;
        q.dc = dc;
        q.flags = flags;
        q.user = budget;
        return pig_draw_graphic(q);
    }
};

// Uses the user count to see what was loaded: -1 stands for an object that is not in memory.
TEST_F(StoredGraphic, SingleBitmapDrawnTwiceLoadsItsObjectOnce) {
    MemDc first(16, 16, kBg), second(16, 16, kBg);
    ASSERT_EQ(0, draw(first.dc, id(kOneBitmap), PIG_GRAPHIC_CACHE));
    ASSERT_EQ(1, cache_count());
    CacheEntry e;
    ASSERT_EQ(1, cache_entry_at(0, &e));
    EXPECT_EQ(0, e.variant) << "the graphic's one bitmap is its plain rendering";
    EXPECT_EQ(-1, rm_get_users(id(kBitmapObject))) << "the stored bitmap is purged once its entry exists";
    // The graphic may still be in memory from the first draw. Purging it makes the check after the
    // second draw mean something, since any load would bring the count up from -1.
    rmlru_purge_object(id(kOneBitmap));
    ASSERT_EQ(-1, rm_get_users(id(kOneBitmap)));
    ASSERT_EQ(0, draw(second.dc, id(kOneBitmap), PIG_GRAPHIC_CACHE));
    EXPECT_EQ(-1, rm_get_users(id(kOneBitmap))) << "the second draw did not load the graphic";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(GetPixel(first.dc, x, y), GetPixel(second.dc, x, y)) << x << "," << y;
    // By the scale of two, 2,2 is source pixel 0,0, 12,2 is source 5,0 in the clear half, and 6,2
    // is source 2,0.
    EXPECT_EQ(GetPixel(second.dc, 2, 2), RGB(255, 255, 255)) << "opaque white";
    EXPECT_EQ(GetPixel(second.dc, 12, 2), kBg) << "the mask's clear half keeps the background over white";
    EXPECT_EQ(GetPixel(second.dc, 6, 2), RGB(0xE0, 0, 0)) << "opaque red";
}

// Each graphic drawn takes a pair of work dcs and keeps it for the next
// one; shutting the drawing down frees the pairs, and drawing after a new
// start makes a pair again.
TEST_F(StoredGraphic, WorkDcsAreKeptBetweenGraphicsAndFreedAtShutdown) {
    MemDc dc(40, 40, kBg);
    // Counted after the test's own dc exists, so the difference is the work dcs alone.
    const int before = gdi_dc_count();
    ASSERT_EQ(0, draw(dc.dc, id(kShapes), 0));
    const int kept = gdi_dc_count();
    EXPECT_EQ(before + 2, kept) << "one pair kept";
    ASSERT_EQ(0, draw(dc.dc, id(kShapes), PIG_GRAPHIC_CACHE));
    ASSERT_EQ(0, draw(dc.dc, id(kOneBitmap), PIG_GRAPHIC_CACHE));
    EXPECT_EQ(kept, gdi_dc_count()) << "the kept pair serves the next graphics";
    pig_utl_exit();
    EXPECT_EQ(before, gdi_dc_count()) << "the pair is freed";
    // TearDown shuts the drawing down once more, so it has to be started again here even apart
    // from the draw that follows.
    pig_utl_init(nullptr);
    ASSERT_EQ(0, draw(dc.dc, id(kShapes), 0));
    EXPECT_EQ(GetPixel(dc.dc, 20, 20), RGB(0xC0, 0, 0));
    EXPECT_EQ(kept, gdi_dc_count());
}

TEST_F(StoredGraphic, BudgetBelowTheObjectGivesTwentyBeforeDrawing) {
    MemDc d(40, 40, kBg);
    const int32_t size = rm_get_object_size(id(kShapes), 1);
    ASSERT_GT(size, 0);
    // The limit is inclusive: one byte short is refused, while a budget of exactly the object's
    // size is accepted and ends at 0. This graphic has no bitmaps, so its own size is the whole
    // cost.
    int32_t budget = size - 1;
    EXPECT_EQ(PIG_ERR_BUDGET, draw(d.dc, id(kShapes), PIG_GRAPHIC_BUDGET, &budget));
    EXPECT_EQ(size - 1, budget) << "the budget is left as it was";
    EXPECT_EQ(GetPixel(d.dc, 20, 20), kBg) << "nothing drawn";
    // The size query above did not load the object either, so -1 here shows that the refusal came
    // before any load.
    EXPECT_EQ(-1, rm_get_users(id(kShapes))) << "nothing loaded";
    budget = size;
    EXPECT_EQ(0, draw(d.dc, id(kShapes), PIG_GRAPHIC_BUDGET, &budget));
    EXPECT_EQ(0, budget);
    EXPECT_EQ(GetPixel(d.dc, 20, 20), RGB(0xC0, 0, 0));
}

TEST_F(StoredGraphic, PreparedBitmapsAreCostedByTheScreensDepth) {
    // 12 x 12 destination with a mask in mode 0: w*h scaled by depth, plus
    // w*h/8 for the mask.  The stored bitmap's object is given back once
    // its entry exists.
    struct Case {
        int depth;
        int32_t per_pixel_x8;
    };
    // For 144 pixels the prepared image costs 144, 288 or 576 bytes and the mask another 18, so
    // the three depths come to 162, 306 and 594 on top of the graphic's own size.
    for (const Case c : {Case{8, 8}, Case{16, 16}, Case{32, 32}}) {
        // An entry left from the previous depth would be charged by its own bytes instead of being
        // prepared again, and the expected sum would not hold.
        cache_flush();
        rmlru_purge_all();
        gdi_set_display_depth(c.depth);
        const int32_t start = 1 << 20;
        int32_t budget = start;
        // The dc is 0: nothing is drawn, but the charge is made and the cache entry is built, as
        // the lookup below shows.
        ASSERT_EQ(0, draw(0, id(kOneBitmap), PIG_GRAPHIC_BUDGET | PIG_GRAPHIC_CACHE, &budget)) << c.depth;
        const int32_t graphic = rm_get_object_size(id(kOneBitmap), 1);
        EXPECT_EQ(start - graphic - (144 * c.per_pixel_x8) / 8 - 144 / 8, budget) << "depth " << c.depth;
        // Charging again finds the entry: its bytes are what it costs.
        CacheEntry e;
        ASSERT_EQ(1, cache_entry_at(0, &e));
        const int32_t before = budget;
        // Neither the graphic nor its bitmap is charged this time, and the entry is found even
        // without PIG_GRAPHIC_CACHE.
        ASSERT_EQ(0, draw(0, id(kOneBitmap), PIG_GRAPHIC_BUDGET, &budget));
        EXPECT_EQ(before - e.bytes, budget);
    }
}

TEST_F(StoredGraphic, BudgetBelowThePreparedBitmapGivesTwenty) {
    const int32_t graphic = rm_get_object_size(id(kOneBitmap), 1);
    // This pays for the graphic and for the stored bitmap while it is loaded. The 10 bytes left
    // are fewer than the 18 the mask needs, so the failure comes at the prepared bitmap and must
    // leave no entry behind.
    int32_t budget = graphic + rm_get_object_size(id(kBitmapObject), 1) + 10;
    EXPECT_EQ(PIG_ERR_BUDGET, draw(0, id(kOneBitmap), PIG_GRAPHIC_BUDGET | PIG_GRAPHIC_CACHE, &budget));
    EXPECT_EQ(0, cache_count());
}

TEST_F(StoredGraphic, DrawObjectAtStaysInItsArea) {
    MemDc d(60, 60, kBg);
    // The graphic placed in rect would cover 0,0 to 40,40. Only the 20 x 20 pixels of area may
    // change, with its right and bottom edges excluded.
    const Rect area{10, 10, 30, 30}, rect{0, 0, 40, 40};
    ASSERT_EQ(0, pig_draw_object_at(d.dc, id(kShapes), area, rect, nullptr));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool in = x >= 10 && x < 30 && y >= 10 && y < 30;
            if (!in) {
                ASSERT_EQ(GetPixel(d.dc, x, y), kBg) << x << "," << y;
            }
        }
    EXPECT_EQ(GetPixel(d.dc, 20, 20), RGB(0xC0, 0, 0));
}

TEST_F(StoredGraphic, MissingObjectsAndLackOfMemory) {
    MemDc d(16, 16);
    EXPECT_EQ(PIG_ERR_NO_OBJECT, draw(d.dc, id(kMissing), 0));
    // Every allocation failing: the store reports out of memory.
    mem_set_fail_hook([](int32_t, void*) { return 1; }, nullptr);
    const int r = draw(d.dc, id(kShapes), 0);
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(PIG_ERR_NO_MEMORY, r);
}

// Cached drawing, from a fresh entry and from the variant-0 entry, gives
// the pixels of plain drawing in every mode, for colour and monochrome
// images with and without masks.
TEST_F(StoredGraphic, CachedDrawingMatchesPlainDrawing) {
    // Four modes, three depths and two mask choices give 24 streams. Each is drawn plainly from a
    // block, then twice by id: the first cached draw builds the entry and the second uses it.
    for (int mode = 0; mode < 4; ++mode)
        for (int bpp : {1, 8, 24})
            for (bool mask : {false, true}) {
                PigBuilder b({0, 0, 16, 16});
                // The fill colours give the monochrome image two colours that are neither black
                // nor white, so a cached blit that took the dc's colours would differ from the
                // plain one.
                b.palette(palette16()).mode(static_cast<uint8_t>(mode)).fill_color(0x000080).fill_back(0xFFFF00);
                b.bitmap({0, 0, 6, 6}, {2, 2, 14, 14}, image_of(bpp), mask ? tk::tk_dib_mask(kMask) : std::vector<uint8_t>{});
                const std::vector<uint8_t> bytes = b.bytes();
                MemHandle block = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
                MemDc plain(16, 16, kBg), cached(16, 16, kBg), again(16, 16, kBg);
                PigDrawRequest q;
                q.dc = plain.dc;
                q.block = block;
                ASSERT_EQ(0, pig_draw(q));
                mem_free(block);
                // The stream changes with each combination but keeps its object number, so the
                // store is closed and built again in the same slot.
                rm_close_store(kSlot);
                tk::IconTree tree = tk::tk_piece_tree({});
                tree.extra.push_back(object(kOneBitmap, bytes));
                ASSERT_EQ(0, tk::tk_open_store_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false)), kSlot));
                // The entry is found by the object's id, which does not change between passes.
                // Without the flush the previous combination's bitmap would be drawn.
                cache_flush();
                // The blits of an entry colour its monochrome parts through
                // the dc's colours and must leave them as they found them.
                for (HDC dc : {cached.dc, again.dc}) {
                    // Unlikely values, different on purpose for text and background, so that a
                    // colour left behind or exchanged by a blit is noticed.
                    SetTextColor(dc, RGB(1, 2, 3));
                    SetBkColor(dc, RGB(4, 5, 6));
                }
                ASSERT_EQ(0, draw(cached.dc, id(kOneBitmap), PIG_GRAPHIC_CACHE));
                ASSERT_EQ(0, draw(again.dc, id(kOneBitmap), PIG_GRAPHIC_CACHE));
                for (HDC dc : {cached.dc, again.dc}) {
                    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3)) << "mode " << mode << " bpp " << bpp << " mask " << mask;
                    EXPECT_EQ(GetBkColor(dc), RGB(4, 5, 6)) << "mode " << mode << " bpp " << bpp << " mask " << mask;
                }
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x) {
                        // Stops at the first pixel that differs instead of reporting up to 256 of
                        // them.
                        ASSERT_EQ(GetPixel(plain.dc, x, y), GetPixel(cached.dc, x, y))
                            << "mode " << mode << " bpp " << bpp << " mask " << mask << " at " << x << "," << y;
                        ASSERT_EQ(GetPixel(plain.dc, x, y), GetPixel(again.dc, x, y))
                            << "variant 0: mode " << mode << " bpp " << bpp << " mask " << mask << " at " << x << "," << y;
                    }
            }
}

// The work dcs keep the piece palette selected from one graphic to the
// next.  A bitmap prepared for the cache after the piece palette was
// replaced (or removed) must take the new palette's colours, as the same
// bitmap drawn without the cache does.
TEST_F(StoredGraphic, APaletteReplacedBetweenGraphicsIsTheNextOnesPalette) {
    gdi_set_display_depth(8);
    PigBuilder b({0, 0, 12, 6});
    // The index map turns the four colours round: image index 0 goes to palette entry 3, index 1
    // to entry 2. It applies while the installed stamp is 0x77 on an 8-bit screen.
    b.palette(palette16()).index_map(0x77, {3, 2, 1, 0}).bitmap({0, 0, 6, 6}, {0, 0, 12, 6}, image_of(8));
    const std::vector<uint8_t> bytes = b.bytes();
    rm_close_store(kSlot);
    tk::IconTree tree = tk::tk_piece_tree({});
    tree.extra.push_back(object(kOneBitmap, bytes));
    ASSERT_EQ(0, tk::tk_open_store_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false)), kSlot));
    // Both palettes are installed with the same stamp, so a change between them cannot be noticed
    // from the stamp, only from the palette itself.
    const PALETTEENTRY first[4] = {{0, 0, 0, 0}, {10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    const PALETTEENTRY second[4] = {{0, 0, 0, 0}, {90, 10, 10, 0}, {10, 90, 10, 0}, {10, 10, 90, 0}};
    const struct {
        const char* name;
        const PALETTEENTRY* entries;
    } cases[] = {{"first palette", first}, {"replaced", second}, {"none", nullptr}, {"first again", first}};
    std::vector<COLORREF> corners;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the case without entries the palette and the stamp are both 0. The index map then
        // does not match and the stream's own colours are used.
        HPALETTE pal = c.entries ? gdi_create_palette(c.entries, 4) : 0;
        color_install(pal, c.entries ? 0x77 : 0, 0, 0);
        MemDc plain(12, 6, kBg), cached(12, 6, kBg);
        const HPALETTE old_plain = pal ? SelectPalette(plain.dc, pal, FALSE) : 0;
        const HPALETTE old_cached = pal ? SelectPalette(cached.dc, pal, FALSE) : 0;
        MemHandle block = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        PigDrawRequest q;
        q.dc = plain.dc;
        q.block = block;
        ASSERT_EQ(0, pig_draw(q));
        mem_free(block);
        // A stale entry would give old colours whatever the work dcs hold. With the cache empty,
        // the bitmap is prepared afresh and the palette selected in the work dcs decides.
        cache_flush();
        ASSERT_EQ(0, draw(cached.dc, id(kOneBitmap), PIG_GRAPHIC_CACHE));
        ASSERT_EQ(1, cache_count()) << "drawn from a prepared entry";
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) ASSERT_EQ(GetPixel(plain.dc, x, y), GetPixel(cached.dc, x, y)) << x << "," << y;
        // Source pixel 0,0 has index 0, so this one colour tells which palette the entry was
        // prepared with.
        corners.push_back(GetPixel(cached.dc, 0, 0));
        if (pal) {
            // The palette is taken out of both dcs before the next round installs another in its
            // place.
            SelectPalette(plain.dc, old_plain, FALSE);
            SelectPalette(cached.dc, old_cached, FALSE);
        }
    }
    // The third case has no fixed colour here: it is checked just by the comparison with plain
    // drawing above.
    EXPECT_EQ(corners[0], RGB(70, 80, 90)) << "white (index 0) is entry 3 of the first palette";
    EXPECT_EQ(corners[1], RGB(10, 10, 90)) << "and of the second";
    EXPECT_EQ(corners[3], corners[0]);
    color_install(0, 0, 0, 0);
}

TEST_F(StoredGraphic, VariantsCountBitmapRecordsInStreamOrder) {
    // Two bitmaps with a shape between them. With more than one bitmap the entries are numbered
    // from 1, and 0 is kept for a graphic that is a single bitmap. The rect takes no number, so
    // the second bitmap is 2 and not 3.
    PigBuilder b({0, 0, 40, 20});
    b.bitmap({0, 0, 6, 6}, {0, 0, 6, 6}, image_of(24)).fill_color(0x00FF00).rect({8, 0, 12, 4});
    b.bitmap({0, 0, 6, 6}, {20, 0, 26, 6}, image_of(24));
    rm_close_store(kSlot);
    tk::IconTree tree = tk::tk_piece_tree({});
    tree.extra.push_back(object(kShapes, b.bytes()));
    ASSERT_EQ(0, tk::tk_open_store_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false)), kSlot));
    MemDc d(40, 20, kBg);
    ASSERT_EQ(0, draw(d.dc, id(kShapes), PIG_GRAPHIC_CACHE));
    ASSERT_EQ(2, cache_count());
    CacheEntry e1, e2;
    cache_entry_at(0, &e1);
    cache_entry_at(1, &e2);
    EXPECT_EQ(1, e1.variant);
    EXPECT_EQ(2, e2.variant);
    // A fresh dc, so the pixels checked below come from the second draw, when both entries already
    // exist.
    MemDc again(40, 20, kBg);
    ASSERT_EQ(0, draw(again.dc, id(kShapes), PIG_GRAPHIC_CACHE));
    EXPECT_EQ(GetPixel(again.dc, 21, 0), RGB(255, 255, 255));
    // This bitmap is drawn unscaled from x 20, so 22 is source column 2, red in row 0 and green in
    // row 1.
    EXPECT_EQ(GetPixel(again.dc, 22, 0), RGB(0xE0, 0, 0)) << "the second bitmap from its entry";
    EXPECT_EQ(GetPixel(again.dc, 22, 1), RGB(0, 0xA0, 0));
    EXPECT_EQ(GetPixel(again.dc, 9, 1), RGB(0, 0xFF, 0)) << "the shape between them drawn";
}

// Copies a dc into a surface for the golden comparison. A COLORREF keeps red in its low byte while
// the surface wants it above green and blue, so the channels are put together again with full
// alpha: RGB(200, 220, 255) becomes 0xFFC8DCFF. The size must stay within the dc, since GetPixel
// has no colour for points outside it.
Surface surface_of(HDC dc, int w, int h) {
    Surface s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            s.set(x, y, 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    return s;
}

// Shapes fill black in XOR: what is under them is inverted, each pixel
// once, so an ellipse is one solid shape; a masked
// bitmap inverts under its opaque half only; an unmasked 8-bit one under
// every pixel but those of entry 0.
TEST_F(StoredGraphic, GoldenSilhouette) {
    // The first rect is drawn with filling off and the ellipse with filling on; both must come out
    // solid.
    PigBuilder b({0, 0, 64, 32});
    b.palette(palette16()).fill_color(0x00C000).fill_off().rect({2, 2, 20, 14}).fill_on().ellipse({22, 2, 40, 14});
    b.pen(2, 2).line({2, 20}, {40, 20}).pen(1, 1);
    b.bitmap({0, 0, 6, 6}, {44, 2, 56, 14}, image_of(24), tk::tk_dib_mask(kMask));
    b.bitmap({0, 0, 6, 6}, {44, 18, 56, 30}, image_of(8));
    const std::vector<uint8_t> bytes = b.bytes();
    MemHandle block = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    MemDc d(70, 36, kBg);
    // The graphic is moved by 2,2, so each pixel checked below is 2 more in x and y than its place
    // in the stream. For example 12,10 is 10,8, inside the first rect.
    ASSERT_EQ(0, pig_draw_silhouette(d.dc, block, kSlot, 2, 2));
    mem_free(block);
    golden::check(surface_of(d.dc, 70, 36), std::string(L6_TEST_DATA) + "/silhouette.png", L6_BIN_DIR);
    // XOR with white: 255 minus each background channel, here 55, 35, 0. A pixel inverted twice
    // would be back at the background, which is how an overlap of fill and outline would show.
    const COLORREF inverted = RGB(255 - 200, 255 - 220, 255 - 255);
    EXPECT_EQ(GetPixel(d.dc, 12, 10), inverted) << "an unfilled rect is filled in the silhouette";
    EXPECT_EQ(GetPixel(d.dc, 33, 10), inverted) << "the ellipse";
    // The ellipse is one solid silhouette: no ring between its fill and its
    // outline on the right, the bottom or the lower left.
    for (auto [x, y] : {std::pair{40, 10}, {32, 14}, {25, 11}, {27, 13}, {24, 8}, {36, 4}})
        EXPECT_EQ(GetPixel(d.dc, x, y), inverted) << "the ellipse at " << x << ", " << y;
    EXPECT_EQ(GetPixel(d.dc, 43, 10), kBg) << "just right of the ellipse";
    EXPECT_EQ(GetPixel(d.dc, 1, 1), kBg) << "outside every shape";
    // The masked bitmap starts at 46,4 once moved and is scaled by two, so 48,6 is source pixel
    // 1,1 and 56,6 is source column 5.
    EXPECT_EQ(GetPixel(d.dc, 48, 6), inverted) << "the masked bitmap's opaque half";
    EXPECT_EQ(GetPixel(d.dc, 56, 6), kBg) << "its clear half";
    EXPECT_EQ(GetPixel(d.dc, 46, 20), kBg) << "entry 0 of the unmasked bitmap";
    EXPECT_EQ(GetPixel(d.dc, 50, 20), inverted) << "its other entries";
}

// A graphic rendered into a white bitmap of its bounds, into a DIB, and
// stretched from that bitmap; metafiles do not exist here.
TEST_F(StoredGraphic, RenderedAndStretchedGraphics) {
    // The line is off so that the square's edge pixels are blue too. The square covers the left
    // half of the 20 x 10 bounds and leaves the right half undrawn.
    const std::vector<uint8_t> bytes =
        PigBuilder({0, 0, 20, 10}).line_off().fill_color(0x0000C0).rect({0, 0, 10, 10}).bytes();
    MemHandle block = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The result belongs to the caller: the bitmap goes to DeleteObject, and the DIB made further
    // down goes to mem_free.
    HBITMAP bm = pig_render_to_bitmap(block, kSlot, 0, 2, 0);
    ASSERT_NE(0u, bm);
    BITMAP info;
    ASSERT_TRUE(GetObject(bm, sizeof info, &info));
    EXPECT_EQ(20, info.bmWidth);
    EXPECT_EQ(10, info.bmHeight);
    HDC mem = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(mem, bm);
    EXPECT_EQ(GetPixel(mem, 5, 5), RGB(0, 0, 0xC0));
    EXPECT_EQ(GetPixel(mem, 15, 5), RGB(255, 255, 255)) << "white where nothing is drawn";
    // GDI does not delete a bitmap that is still selected into a dc, so the old one is put back
    // before both are deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
    const MemHandle dib = pig_render_to_dib(block, kSlot, 0, 2, 0);
    ASSERT_NE(0u, dib);
    BITMAPINFOHEADER h;
    // The DIB block begins with its BITMAPINFOHEADER. The block's size is passed along so that the
    // reader knows how many bytes it has.
    ASSERT_TRUE(gdi_read_bih(mem_lock(dib), static_cast<size_t>(mem_get_size(dib)), &h));
    mem_unlock(dib);
    EXPECT_EQ(20, h.biWidth);
    mem_free(dib);
    EXPECT_EQ(0u, pig_render_to_metafile(block, kSlot, 0, 2));
    MemDc d(40, 40, kBg);
    // The left half (the blue square) stretched over 40 x 20.
    ASSERT_EQ(0, pig_draw_stream_stretched(d.dc, block, kSlot, Rect{0, 0, 40, 20}, Rect{0, 0, 10, 10}));
    // The source is 10 x 10 on 40 x 20, so 35,15 comes from about 8,7 inside the square. Had the
    // full width of 20 been stretched, it would come from column 17 and be white.
    EXPECT_EQ(GetPixel(d.dc, 35, 15), RGB(0, 0, 0xC0));
    EXPECT_EQ(GetPixel(d.dc, 20, 30), kBg) << "below the destination";
    mem_free(block);
}

TEST_F(StoredGraphic, DrawStoredAtAnOffset) {
    MemDc d(60, 60, kBg);
    // With an offset of 5 the 40 x 40 graphic covers 5 to 44 in both directions, which leaves 3,3
    // and 50,50 outside it.
    ASSERT_EQ(0, pig_draw_stored(d.dc, 0, 0, id(kShapes), 5, 5));
    EXPECT_EQ(GetPixel(d.dc, 3, 3), kBg) << "moved by the offset";
    EXPECT_EQ(GetPixel(d.dc, 5, 20), RGB(0, 0, 0x80)) << "the outline's left edge at 5";
    EXPECT_EQ(GetPixel(d.dc, 20, 20), RGB(0xC0, 0, 0));
    EXPECT_EQ(GetPixel(d.dc, 50, 50), kBg);
    EXPECT_EQ(PIG_ERR_NO_OBJECT, pig_draw_stored(d.dc, 0, 0, id(kMissing), 0, 0));
    EXPECT_EQ(0, pig_prefetch_graphic(0)) << "no icon, no graphic: nothing to fetch";
}

TEST_F(StoredGraphic, MediaErrorsMapToDrawingResults) {
    // Plain numbers instead of names, so a change in a result's value fails here too. Codes 5000
    // and 0 give the same 4 as code 8; a media code of 0 is not turned into a result of 0.
    const struct {
        int media, result;
    } rows[] = {{8, 4}, {8008, 23}, {8009, 24}, {8011, 25}, {2, 26}, {5000, 4}, {0, 4}};
    for (auto r : rows) EXPECT_EQ(r.result, pig_map_media_error(r.media)) << r.media;
}

}  // namespace stored_t
