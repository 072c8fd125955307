// Bitmap-frame movies: the prepared colour tables.  Palette indexes stored
// for the palette in use are taken as they are; without them each colour
// is matched to the palette; a device without a palette gets RGB colours.
#include "movfix.h"

#include "store/chunk.h"

namespace tables_test_t {

using namespace movfix;

// A palette of 256 entries: 0 black, 1 red, 2 dark red, 3 green, 4 blue,
// the rest white.
HPALETTE make_palette() {
    std::vector<PALETTEENTRY> e(256, PALETTEENTRY{255, 255, 255, 0});
    e[0] = PALETTEENTRY{0, 0, 0, 0};
    e[1] = PALETTEENTRY{255, 0, 0, 0};
    e[2] = PALETTEENTRY{128, 0, 0, 0};
    e[3] = PALETTEENTRY{0, 255, 0, 0};
    e[4] = PALETTEENTRY{0, 0, 255, 0};
    return gdi_create_palette(e.data(), 256);
}

// One key frame "krgb" through table 0 (black, red, green, blue).
tk::MovieSpec four_pixels() {
    tk::MovieSpec s;
    s.width = 4;
    s.height = 1;
    s.tables = {{0x000000, 0xFF0000, 0x00FF00, 0x0000FF}};
    tk::MovieFrameSpec f;
    f.flags = FM_FRAME_KEY;
    f.bits = tk::tk_movie_rows({0, 1, 2, 3}, 4, 1);
    s.frames = {f};
    return s;
}

class FrameMovieTables : public Movie {
protected:
    HPALETTE palette = 0;
    void TearDown() override {
        close_movie();
        if (palette) DeleteObject(palette);
        Movie::TearDown();
    }
    // Opens in palette mode with the palette (id 77) and draws the frame.
    std::vector<COLORREF> draw_on_palette(const tk::MovieSpec& s) {
        gdi_set_display_depth(8);
        if (!palette) palette = make_palette();
        const tk::MovieImage m = tk::tk_movie_build(s);
        open_piece(m);
        int error = -1;
        EXPECT_EQ(open_record(m.record, &error, palette, 77), 1);
        EXPECT_EQ(draw(0), 1u);
        std::vector<COLORREF> got;
        for (int x = 0; x < 4; ++x) got.push_back(GetPixel(dc, x, 0));
        return got;
    }
};

TEST_F(FrameMovieTables, StoredIndexesForThePaletteInUseAreTakenAsTheyAre) {
    tk::MovieSpec s = four_pixels();
    s.palette_id = 77;
    s.mapped = {{0, 2, 3, 4}};   // red stored as dark red, to tell the two ways apart
    const std::vector<COLORREF> got = draw_on_palette(s);
    EXPECT_EQ(fm_get_stats().nearest_searches, 0u);
    EXPECT_EQ(got, (std::vector<COLORREF>{RGB(0, 0, 0), RGB(128, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}));
}

TEST_F(FrameMovieTables, IndexesStoredForAnotherPaletteAreNotUsed) {
    tk::MovieSpec s = four_pixels();
    s.palette_id = 78;
    s.mapped = {{0, 2, 3, 4}};
    const std::vector<COLORREF> got = draw_on_palette(s);
    // Every colour of the table matched against the palette: exact red.
    EXPECT_EQ(fm_get_stats().nearest_searches, 4u);
    EXPECT_EQ(got, (std::vector<COLORREF>{RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}));
}

TEST_F(FrameMovieTables, WithoutAPaletteTheTablesHoldColours) {
    tk::MovieSpec s = four_pixels();
    s.tables = {{0x000000, 0x123456, 0xFEDCBA, 0x808080}};
    s.palette_id = 77;
    s.mapped = {{9, 9, 9, 9}};   // not for an RGB device
    open(s);
    EXPECT_EQ(draw(0), 1u);
    EXPECT_EQ(fm_get_stats().nearest_searches, 0u);
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0xFE, 0xDC, 0xBA));
    EXPECT_EQ(GetPixel(dc, 3, 0), RGB(0x80, 0x80, 0x80));
}

// Five tables are made at opening, the others when a frame first uses one.
TEST_F(FrameMovieTables, FiveTablesArePreparedAtOpening) {
    tk::MovieSpec s = four_pixels();
    s.tables.assign(7, s.tables[0]);
    s.tables[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    tk::MovieFrameSpec f = s.frames[0];
    f.table = 6;
    s.frames.push_back(f);
    open(s);
    EXPECT_EQ(fm_get_stats().tables_made, 5u);
    EXPECT_EQ(draw(0), 1u);
    EXPECT_EQ(fm_get_stats().tables_made, 5u);
    EXPECT_EQ(draw(1), 1u);
    EXPECT_EQ(fm_get_stats().tables_made, 6u);
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
    // A movie with masks makes the mask tables the same way.
    fm_reset_stats();
    const tk::MovieImage m = tk::tk_movie_build(s);
    open_piece(m, 0);
    int error = -1;
    ASSERT_EQ(open_record(m.record, &error), 1);
    EXPECT_EQ(fm_get_stats().tables_made, 10u);
}

}  // namespace tables_test_t



namespace tables_test_t {

// Opening loads the next frame's bits ahead (and its mask when masks are
// separate), so the first step finds them in memory.
TEST_F(FrameMovie, OpeningLoadsTheNextFramesChunksAhead) {
    tk::MovieSpec s = four_pixels();
    s.frames[0].mask = tk::tk_movie_rows({255, 255, 0, 0}, 4, 1);
    s.frames.push_back(s.frames[0]);
    for (const uint8_t mode : {3, 1}) {
        const tk::MovieImage m = tk::tk_movie_build(s);
        open_piece(m, mode);
        // The icon's record, attributes and header in memory first.
        nd_get_prop(kIcon, FM_PROP_DRAW_MODE);
        LongList list = chunk_get_node_list(kIcon);
        ASSERT_NE(chunk_load(list, 1), 0u);
        chunk_unlock(list, 1);
        chunk_free_list(list);
        const int32_t before = rm_get_memory_used();
        int error = -1;
        ASSERT_EQ(open_record(m.record, &error), 1);
        const int32_t ahead = static_cast<int32_t>(m.bits.size() + (mode == 1 ? m.masks.size() : 0));
        EXPECT_EQ(rm_get_memory_used() - before, ahead) << "mode " << int(mode);
    }
}

}  // namespace tables_test_t
