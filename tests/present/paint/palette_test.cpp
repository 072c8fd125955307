// Palettes: the built-in palettes as listed, merging with the system's
// static colours on the simulated 8-bit display, the checksum, the state
// record, and the piece's background and key colours.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "present/color.h"
#include "shell/util.h"
#include "tests/present/paint/paintfix.h"

namespace {

using namespace pf;

// Checks palette handling by building small palette blocks in memory, passing them to the colour
// functions and reading the result back as entries. A block is a two-byte version, a two-byte
// count with the low byte first, then four bytes per entry: red, green, blue, flags. The helpers
// convert between such blocks and vectors, so the tests can compare colours by index or count
// them. The fixture starts each test on a 32-bit display, so tests that need merging switch to 8
// bits before anything else. Blocks belong to the test, which frees them once the entries are
// copied out.
std::vector<PALETTEENTRY> entries_of(MemHandle block) {
    std::vector<PALETTEENTRY> e;
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    // A block that cannot be locked reads as an empty list, so the size checks in the tests fail
    // before any entry is indexed.
    if (!p) return e;
    const int n = mem_get_u16(p + 2);
    for (int i = 0; i < n; ++i) e.push_back(PALETTEENTRY{p[4 + 4 * i], p[5 + 4 * i], p[6 + 4 * i], p[7 + 4 * i]});
    mem_unlock(block);
    return e;
}

// Inverse of entries_of. The count is split low byte first: 256 entries give 0x00, 0x01. The
// caller frees the returned block.
MemHandle block_of(const std::vector<PALETTEENTRY>& e) {
    std::vector<uint8_t> b = {0x00, 0x03, static_cast<uint8_t>(e.size()), static_cast<uint8_t>(e.size() >> 8)};
    for (const PALETTEENTRY& p : e) b.insert(b.end(), {p.peRed, p.peGreen, p.peBlue, p.peFlags});
    return mem_alloc_copy(b.data(), static_cast<int32_t>(b.size()));
}

// Flags are left out on purpose: merging sets them on the entries it places, so a whole-entry
// comparison would miss colours that were kept.
bool same_rgb(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

int count_of(const std::vector<PALETTEENTRY>& in, const PALETTEENTRY& p) {
    int n = 0;
    for (const PALETTEENTRY& q : in) n += same_rgb(p, q);
    return n;
}

// The system's static colours of the 8-bit display: the first ten and the
// last ten entries of its palette.
std::vector<PALETTEENTRY> system_statics() {
    // Needs the 8-bit depth to be set first. The result is packed: s[0..9] are system entries 0 to
    // 9, and s[10..19] are entries 246 to 255.
    HDC dc = GetDC(0);
    std::vector<PALETTEENTRY> e(256);
    GetSystemPaletteEntries(dc, 0, 256, e.data());
    ReleaseDC(0, dc);
    std::vector<PALETTEENTRY> s(e.begin(), e.begin() + 10);
    s.insert(s.end(), e.end() - 10, e.end());
    return s;
}

struct PaletteTest : paintfix::PaintWorld {};

TEST_F(PaletteTest, BuiltInPalettesAreAsListed) {
    uint32_t size = 0;
    const uint8_t* bytes = res_load(0, COLOR_PAL_256, COLOR_RES_PALETTE, &size);
    ASSERT_NE(bytes, nullptr);
    MemHandle b = color_block_from_riff(bytes, size);
    std::vector<PALETTEENTRY> e = entries_of(b);
    mem_free(b);
    ASSERT_EQ(e.size(), 256u);
    const int steps[6] = {0xFF, 0xCC, 0x99, 0x66, 0x33, 0x00};
    // The first 215 entries run through a 6 x 6 x 6 colour cube with blue changing fastest. Entry
    // 37, for example, has steps 1, 0 and 1, which is CC, FF, CC. The cube's 216th colour, black,
    // is not at 215 but at 255.
    for (int i = 0; i < 215; ++i)
        EXPECT_TRUE(same_rgb(e[i], PALETTEENTRY{static_cast<BYTE>(steps[i / 36]), static_cast<BYTE>(steps[i / 6 % 6]),
                                                static_cast<BYTE>(steps[i % 6]), 0}))
            << i;
    // Ramp values between the cube's steps, so no ramp entry repeats a cube colour. Ten each of
    // red, green, blue and grey fill 215 to 254.
    const int ramp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
    for (int i = 0; i < 10; ++i) {
        const BYTE v = static_cast<BYTE>(ramp[i]);
        EXPECT_TRUE(same_rgb(e[215 + i], PALETTEENTRY{v, 0, 0, 0}));
        EXPECT_TRUE(same_rgb(e[225 + i], PALETTEENTRY{0, v, 0, 0}));
        EXPECT_TRUE(same_rgb(e[235 + i], PALETTEENTRY{0, 0, v, 0}));
        EXPECT_TRUE(same_rgb(e[245 + i], PALETTEENTRY{v, v, v, 0}));
    }
    EXPECT_TRUE(same_rgb(e[255], PALETTEENTRY{0, 0, 0, 0}));
    for (const PALETTEENTRY& p : e) EXPECT_EQ(p.peFlags, 0);

    bytes = res_load(0, COLOR_PAL_16, COLOR_RES_PALETTE, &size);
    ASSERT_NE(bytes, nullptr);
    b = color_block_from_riff(bytes, size);
    e = entries_of(b);
    mem_free(b);
    const PALETTEENTRY sixteen[16] = {{255, 255, 255, 0}, {0, 255, 255, 0}, {255, 0, 255, 0}, {0, 0, 255, 0},
                                      {255, 255, 0, 0},   {0, 255, 0, 0},   {255, 0, 0, 0},   {192, 192, 192, 0},
                                      {128, 128, 128, 0}, {0, 128, 128, 0}, {128, 0, 128, 0}, {0, 0, 128, 0},
                                      {128, 128, 0, 0},   {0, 128, 0, 0},   {128, 0, 0, 0},   {0, 0, 0, 0}};
    ASSERT_EQ(e.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(e[i], sixteen[i]) << i;
}

TEST_F(PaletteTest, TwentyStaticsAndTwoHundredFiftyOthersKeep236) {
    use_depth(8);
    const std::vector<PALETTEENTRY> statics = system_statics();
    ASSERT_EQ(color_static_count(), 20);
    // 236 colours far from every static colour, and 14 one step from one.
    std::vector<PALETTEENTRY> far, near;
    // Red takes 12 values from 40 to 128 and green 20 values from 44 to 196, so all 236 colours
    // differ and no byte overflows.
    for (int i = 0; far.size() < 236; ++i) {
        PALETTEENTRY p{static_cast<BYTE>(40 + (i % 12) * 8), static_cast<BYTE>(44 + (i / 12) * 8), 100, 0};
        far.push_back(p);
    }
    for (int i = 0; i < 14; ++i) {
        PALETTEENTRY p = statics[static_cast<size_t>(i)];
        // Flipping the lowest bit of blue gives a colour that is distinct from its static one yet
        // as close as possible, so it should be dropped first.
        p.peBlue = static_cast<BYTE>(p.peBlue ^ 1);
        near.push_back(p);
    }
    // The input holds 20 + 14 + 236 = 270 colours. The statics take 20 of the 256 slots, leaving
    // 236 for the other 250, so 14 must go.
    std::vector<PALETTEENTRY> in = statics;
    in.insert(in.end(), near.begin(), near.end());
    in.insert(in.end(), far.begin(), far.end());
    MemHandle b = block_of(in);
    ASSERT_EQ(color_merge_system(b, 1, 2), 1);
    std::vector<PALETTEENTRY> out = entries_of(b);
    mem_free(b);
    ASSERT_EQ(out.size(), 256u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(same_rgb(out[i], statics[i])) << i;
        EXPECT_TRUE(same_rgb(out[246 + i], statics[10 + i])) << i;
        EXPECT_EQ(out[i].peFlags, 0);
    }
    std::vector<PALETTEENTRY> middle(out.begin() + 10, out.begin() + 246);
    for (const PALETTEENTRY& p : far) EXPECT_EQ(count_of(middle, p), 1);
    for (const PALETTEENTRY& p : near) EXPECT_EQ(count_of(middle, p), 0);
    // PC_NOCOLLAPSE makes Windows give an entry its own system palette slot instead of matching it
    // to an existing colour.
    for (const PALETTEENTRY& p : middle) EXPECT_EQ(p.peFlags, PC_NOCOLLAPSE);
}

TEST_F(PaletteTest, DuplicatesCollapseBeforeCounting) {
    use_depth(8);
    std::vector<PALETTEENTRY> in;
    // The same five colours come three times with flags 0, 1 and 2, so collapsing has to ignore
    // the flags. Of 15 entries, five remain at 10 to 14, and the rest of the middle is black.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 5; ++i) in.push_back(PALETTEENTRY{static_cast<BYTE>(50 + i), 60, 70, static_cast<BYTE>(round)});
    MemHandle b = block_of(in);
    ASSERT_EQ(color_merge_system(b, 1, 2), 1);
    std::vector<PALETTEENTRY> out = entries_of(b);
    mem_free(b);
    ASSERT_EQ(out.size(), 256u);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(same_rgb(out[10 + i], in[i])) << i;
    for (int i = 15; i < 246; ++i) EXPECT_TRUE(same_rgb(out[i], PALETTEENTRY{0, 0, 0, 0})) << i;
}

TEST_F(PaletteTest, FullPaletteReservesOnlyBlackAndWhite) {
    use_depth(8);
    std::vector<PALETTEENTRY> in;
    for (int i = 0; i < 256; ++i) in.push_back(PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 77, 0});
    MemHandle b = block_of(in);
    // Static mode 0 reserves only slots 0 and 255, where mode 1 in the tests above reserves
    // twenty.
    ASSERT_EQ(color_merge_system(b, 0, 2), 1);
    std::vector<PALETTEENTRY> out = entries_of(b);
    mem_free(b);
    ASSERT_EQ(out.size(), 256u);
    EXPECT_TRUE(same_rgb(out[0], PALETTEENTRY{0, 0, 0, 0}));
    EXPECT_TRUE(same_rgb(out[255], PALETTEENTRY{255, 255, 255, 0}));
    // 254 of the 256 stay; the two dropped lie nearest black and white.
    std::vector<PALETTEENTRY> middle(out.begin() + 1, out.begin() + 255);
    int kept = 0;
    // The inputs are all different, so each of the 254 middle slots can match at most one. A total
    // of 254 means that every slot holds an input colour.
    for (const PALETTEENTRY& p : in) kept += count_of(middle, p);
    EXPECT_EQ(kept, 254);
}

TEST_F(PaletteTest, FullPaletteOptionSwitchesToNoStaticWhileActive) {
    use_depth(8);
    paintfix::PieceLook look;
    look.full_palette = true;
    open_piece_with(look);
    ASSERT_EQ(color_use_piece_palette(), 1);
    EXPECT_EQ(color_get_static_mode(), 0);
    HDC dc = GetDC(0);
    // Installing the palette must not touch the system-wide setting; it changes only between
    // activation and deactivation.
    EXPECT_EQ(GetSystemPaletteUse(dc), SYSPAL_STATIC);
    color_on_activate();
    EXPECT_EQ(GetSystemPaletteUse(dc), SYSPAL_NOSTATIC);
    color_on_deactivate();
    EXPECT_EQ(GetSystemPaletteUse(dc), SYSPAL_STATIC);
    ReleaseDC(0, dc);
}

TEST_F(PaletteTest, ChecksumRotatesRightThenXors) {
    const uint8_t logpal[12] = {0x00, 0x03, 0x02, 0x00, 0x10, 0x20, 0x30, 0x00, 0xFF, 0x01, 0x02, 0x04};
    // The sum starts at 0 and, for each byte, header included, rotates right by 8 bits and xors
    // the byte in. Every fourth byte therefore meets in one place: 02^30^02 = 30, 03^20^01 = 22,
    // 00^10^FF = EF and 00^00^04 = 04.
    EXPECT_EQ(color_palette_checksum(logpal, 12), 0x3022EF04u);
    // Only the counted entries are summed.
    const uint8_t longer[16] = {0x00, 0x03, 0x02, 0x00, 0x10, 0x20, 0x30, 0x00, 0xFF, 0x01, 0x02, 0x04, 9, 9, 9, 9};
    EXPECT_EQ(color_palette_checksum(longer, 16), 0x3022EF04u);
}

TEST_F(PaletteTest, TrueColourMergeChangesNothing) {
    use_depth(32);
    std::vector<PALETTEENTRY> in = {{1, 2, 3, 0}, {1, 2, 3, 0}, {0, 0, 0, 0}};
    MemHandle b = block_of(in);
    EXPECT_EQ(color_merge_system(b, 1, 2), 1);
    // The repeated colour survives and the block stays at three entries: neither collapsing nor
    // filling up to 256 takes place.
    EXPECT_EQ(entries_of(b), in);
    mem_free(b);
    // The palette is still built and selected.
    EXPECT_EQ(color_use_piece_palette(), 1);
    EXPECT_NE(color_get_palette(), 0u);
}

TEST_F(PaletteTest, StateRecordRoundTripsAndBadCountsFallBack) {
    use_depth(8);
    std::vector<PALETTEENTRY> in = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    MemHandle b = block_of(in);
    ASSERT_EQ(color_build_and_install(b, 0), 1);
    mem_free(b);
    int32_t size = 0;
    MemHandle rec = color_save_state(&size);
    ASSERT_NE(rec, 0u);
    EXPECT_EQ(size, COLOR_STATE_HEADER + 4 * 256);
    const auto* locked = static_cast<uint8_t*>(mem_lock(rec));
    // Copied out before unlocking and freeing, because the test edits these bytes later.
    std::vector<uint8_t> bytes(locked, locked + size);
    mem_unlock(rec);
    mem_free(rec);
    EXPECT_EQ(mem_get_u32(bytes.data() + 2), 0u);
    const uint32_t id = color_get_palette_id();

    // Puts a different palette in place first, so the checks below cannot pass on what was left
    // from the install.
    ASSERT_EQ(color_use_piece_palette(), 1);
    ASSERT_EQ(color_restore_state(bytes.data(), size), 1);
    EXPECT_EQ(color_get_static_mode(), 0);
    EXPECT_EQ(color_get_palette_id(), id);
    // Index 1, not 0, because mode 0 keeps slot 0 for black and the first given colour follows it.
    EXPECT_EQ(pal_entry_color(color_get_palette(), 1), RGB(10, 20, 30));

    // A count beyond the record restores the piece default, with statics.
    mem_put_u16(bytes.data() + 8, 300);
    ASSERT_EQ(color_restore_state(bytes.data(), size), 1);
    EXPECT_EQ(color_get_static_mode(), 1);
    EXPECT_NE(color_get_palette_id(), id);
    // No entries: the piece default with the saved static mode.
    const uint8_t none[10] = {0, 0, 0, 0, 0, 0, 0x00, 0x03, 0, 0};
    // Ten bytes are a bare header whose count, at byte 8, is zero. Unlike the oversized count
    // above, this is a valid record, so mode 0 is kept.
    ASSERT_EQ(color_restore_state(none, 10), 1);
    EXPECT_EQ(color_get_static_mode(), 0);
    int32_t default_size = 0;
    MemHandle again = color_save_state(&default_size);
    // The piece default is saved without entries, so the record is only the header.
    EXPECT_EQ(default_size, COLOR_STATE_HEADER);
    mem_free(again);
}

TEST_F(PaletteTest, PieceColours) {
    // With no piece open, the defaults are a white background and the key 0xFF00FF.
    EXPECT_EQ(color_get_background(), 0xFFFFFFu);
    EXPECT_EQ(color_get_key_color(), 0xFF00FFu);
    paintfix::PieceLook look;
    look.background = 0x00336699;
    open_piece_with(look);
    EXPECT_EQ(color_get_background(), 0x336699u);
    EXPECT_EQ(color_get_key_color(), 0xFF00FFu);
    close_piece();
    look.key = 0x00010203;
    look.window_color = true;
    open_piece_with(look);
    // The look still carries the background 0x336699, so this shows that the window colour option
    // takes precedence over it.
    EXPECT_EQ(color_get_background(), GetSysColor(COLOR_WINDOW) & 0xFFFFFF);
    EXPECT_EQ(color_get_key_color(), 0x010203u);
}

TEST_F(PaletteTest, DamagedStoredPaletteUsesTheBuiltIn) {
    use_depth(8);
    paintfix::PieceLook look;
    // The count 0x40 claims 64 entries, which need 4 + 64 * 4 = 260 bytes, but only 8 are stored.
    look.stored_palette = {0x00, 0x03, 0x40, 0x00, 1, 2, 3, 0};
    open_piece_with(look);
    MemHandle b = color_default_block();
    ASSERT_NE(b, 0u);
    std::vector<PALETTEENTRY> e = entries_of(b);
    mem_free(b);
    ASSERT_EQ(e.size(), 256u);
    EXPECT_TRUE(same_rgb(e[0], PALETTEENTRY{255, 255, 255, 0}));
    close_piece();
    // One entry needs 4 + 4 = 8 bytes, exactly what is stored, so the piece's own palette is used,
    // and at its own size.
    look.stored_palette = {0x00, 0x03, 0x01, 0x00, 1, 2, 3, 0};
    open_piece_with(look);
    b = color_default_block();
    e = entries_of(b);
    mem_free(b);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(same_rgb(e[0], PALETTEENTRY{1, 2, 3, 0}));
}

}  // namespace
