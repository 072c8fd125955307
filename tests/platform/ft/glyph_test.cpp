// Glyph masks and drawing text into coverage buffers (recorded values of
// the pinned font at 16 pixels).
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "pinned.h"

using namespace pf;

namespace {

class Glyphs : public ftt::PinnedFont {};

// accumulate adds in the type of its start value, so 0L makes the sum a long.
long coverage_sum(const std::vector<uint8_t>& v) { return std::accumulate(v.begin(), v.end(), 0L); }

// Rows are mono_pitch bytes apart and the leftmost pixel is the highest bit. For x = 10 that is
// byte 1 of the row, shifted right by 7 - 2 = 5.
bool mono_bit(const FtGlyph& g, int x, int y) {
    return (g.mono[static_cast<size_t>(y) * g.mono_pitch + x / 8] >> (7 - x % 8)) & 1;
}

// The expected mask of one character: left is the offset from the pen to the first column, top the
// number of rows from the first row down to the baseline. 'g' has top 9 and height 12, so three
// rows hang below the baseline. sum adds up the coverage bytes.
struct GlyphCase {
    UINT code;
    int advance, width, height, left, top;
    long sum;
};

}  // namespace

TEST_F(Glyphs, MasksOfRegularGlyphs) {
    FontId id = acquire(ftt::make_lf(-16));
    // The codes are bytes of code page 1252, so 0x80 is the euro sign and 0x97 the em dash. The
    // dash is one solid row, 16 * 255 = 4080. A space has an empty mask but still advances the pen
    // by 4.
    const GlyphCase cases[] = {
        {'A', 11, 11, 11, 0, 11, 9569},
        {'g', 9, 8, 12, 0, 9, 10614},
        {'l', 4, 2, 12, 1, 12, 4320},
        {'.', 4, 2, 2, 1, 2, 776},
        {0x80, 9, 9, 11, 0, 11, 8451},
        {0x97, 16, 16, 1, 0, 5, 4080},
        {' ', 4, 0, 0, 0, 0, 0},
    };
    for (const GlyphCase& c : cases) {
        const FtGlyph* g = ft_glyph(id, c.code);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->advance, c.advance) << c.code;
        EXPECT_EQ(g->advance, ft_char_width(id, c.code)) << "drawing and measuring agree for " << c.code;
        EXPECT_EQ(g->width, c.width) << c.code;
        EXPECT_EQ(g->height, c.height) << c.code;
        EXPECT_EQ(g->left, c.left) << c.code;
        EXPECT_EQ(g->top, c.top) << c.code;
        EXPECT_EQ(coverage_sum(g->coverage), c.sum) << c.code;
    }
}

TEST_F(Glyphs, MonoMasksAreTheCoverageAtHalf) {
    FontId id = acquire(ftt::make_lf(-16));
    for (UINT code : {UINT('A'), UINT('g'), UINT('@'), UINT(0x80)}) {
        const FtGlyph* g = ft_glyph(id, code);
        // The pitch is the width rounded up to whole bytes: 11 pixels take (11 + 7) / 8 = 2 bytes.
        ASSERT_EQ(g->mono_pitch, (g->width + 7) / 8);
        ASSERT_EQ(g->mono.size(), static_cast<size_t>(g->mono_pitch) * g->height);
        int set = 0;
        for (int y = 0; y < g->height; ++y)
            for (int x = 0; x < g->width; ++x) {
                bool on = g->coverage[static_cast<size_t>(y) * g->width + x] >= 128;
                EXPECT_EQ(mono_bit(*g, x, y), on) << "glyph " << code << " at " << x << "," << y;
                set += on;
            }
        // Without this, a glyph that is blank in both masks would pass the comparison above.
        EXPECT_GT(set, 0) << code;
        // Padding bits of each row stay clear.
        for (int y = 0; y < g->height; ++y)
            for (int x = g->width; x < g->mono_pitch * 8; ++x) EXPECT_FALSE(mono_bit(*g, x, y));
    }
}

TEST_F(Glyphs, SyntheticBoldAndItalic) {
    FontId regular = acquire(ftt::make_lf(-16));
    FontId bold = acquire(ftt::make_lf(-16, "Arial", FW_BOLD));
    FontId italic = acquire(ftt::make_lf(-16, "Arial", FW_NORMAL, true));
    for (UINT code : {UINT('E'), UINT('l'), UINT('H')}) {
        const FtGlyph* r = ft_glyph(regular, code);
        const FtGlyph* b = ft_glyph(bold, code);
        const FtGlyph* i = ft_glyph(italic, code);
        EXPECT_EQ(b->advance, r->advance + 1) << code;
        // Bold has to add more than a quarter to the ink, so a wider advance alone does not pass.
        EXPECT_GT(coverage_sum(b->coverage), coverage_sum(r->coverage) * 5 / 4) << code;
        EXPECT_EQ(b->left, r->left) << "bold grows to the right: " << code;
        EXPECT_EQ(i->advance, r->advance) << code;
        EXPECT_GT(i->width, r->width) << "the slant widens the mask: " << code;
        EXPECT_EQ(i->height, r->height) << code;
    }
    // An upright 'l' is one column pair from top to bottom; slanted its top
    // row lies right of its bottom row.
    const FtGlyph* l = ft_glyph(italic, 'l');
    // Finds the first column of a row with at least half coverage, or -1 if the row has none. The
    // same threshold of 128 decides the mono masks, so faint edge pixels do not count as ink.
    auto first_ink = [&](int row) {
        for (int x = 0; x < l->width; ++x)
            if (l->coverage[static_cast<size_t>(row) * l->width + x] >= 128) return x;
        return -1;
    };
    EXPECT_GT(first_ink(0), first_ink(l->height - 1));
}

TEST_F(Glyphs, DrawingPlacesGlyphsOnTheBaseline) {
    FontId id = acquire(ftt::make_lf(-16));
    std::vector<uint8_t> buf(40 * 20, 0);
    // The fields are the memory, the width, the height and the pitch, which is the distance in
    // bytes from one row to the next.
    FtCoverage t{buf.data(), 40, 20, 40};
    int adv = ft_text_draw(id, "Hi", 2, 0, t, 3, 15);
    EXPECT_EQ(adv, 12 + 4);
    const FtGlyph* h = ft_glyph(id, 'H');
    const FtGlyph* i = ft_glyph(id, 'i');
    // The sums match only if neither glyph is clipped and neither overwrites ink of the other.
    EXPECT_EQ(coverage_sum(buf), coverage_sum(h->coverage) + coverage_sum(i->coverage));
    // 'H' lands at (3 + left, 15 - top).
    for (int y = 0; y < h->height; ++y)
        for (int x = 0; x < h->width; ++x)
            ASSERT_EQ(buf[static_cast<size_t>(15 - h->top + y) * 40 + 3 + h->left + x],
                      h->coverage[static_cast<size_t>(y) * h->width + x]);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(buf[16 * 40 + x], 0) << "nothing below the baseline of 'Hi'";
}

TEST_F(Glyphs, DrawingClipsToTheBuffer) {
    FontId id = acquire(ftt::make_lf(-16));
    struct Case { int x, y; };
    // With the baseline at 15 the ten-row window cuts the text at the bottom, and the pen at -5
    // also cuts it on the left; a baseline of 5 cuts off the top. The other positions put all ink
    // outside, the last two far away on both axes.
    const Case cases[] = {{-5, 15}, {30, 15}, {3, 5}, {3, 40}, {-100, -100}, {1000000, 1000000}};
    // The reference drawing: the text is 28 wide, so with the pen at (20, 20) it fits into 64 by
    // 32 unclipped.
    std::vector<uint8_t> full(64 * 32, 0);
    FtCoverage whole{full.data(), 64, 32, 64};
    ft_text_draw(id, "Wig", 3, 0, whole, 20, 20);
    for (const Case& c : cases) {
        // A 10x10 window with a wider pitch: nothing is written outside it.
        std::vector<uint8_t> buf(16 * 10, 0);
        // The window is 10 wide with a pitch of 16, so columns 10 to 15 of each row lie in memory
        // but outside the drawing area.
        FtCoverage t{buf.data(), 10, 10, 16};
        // The advance does not depend on what is visible, so even a wholly clipped text returns
        // 28.
        EXPECT_EQ(ft_text_draw(id, "Wig", 3, 0, t, c.x, c.y), 15 + 4 + 9);
        for (int y = 0; y < 10; ++y)
            for (int x = 10; x < 16; ++x) EXPECT_EQ(buf[static_cast<size_t>(y) * 16 + x], 0);
        // What is visible is the same ink as in the full drawing.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                // Moves a window pixel to the same spot in the reference by swapping the pens:
                // with the pen at (3, 5), pixel (4, 2) becomes (21, 17).
                int fx = x - c.x + 20, fy = y - c.y + 20;
                // A spot beyond the reference buffer has no ink there, so the window must be 0
                // too.
                uint8_t want = fx >= 0 && fx < 64 && fy >= 0 && fy < 32 ? full[static_cast<size_t>(fy) * 64 + fx] : 0;
                ASSERT_EQ(buf[static_cast<size_t>(y) * 16 + x], want) << c.x << "," << c.y;
            }
    }
    FtCoverage bad{nullptr, 10, 10, 10};
    EXPECT_EQ(ft_text_draw(id, "W", 1, 0, bad, 0, 10), 0) << "a buffer without memory is refused";
}

TEST_F(Glyphs, UnderlineAndStrikeOutBars) {
    LOGFONTA lf = ftt::make_lf(-16);
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    FontId id = acquire(lf);
    FtDecorations d;
    ASSERT_EQ(ft_get_decorations(id, &d), 0);
    std::vector<uint8_t> buf(40 * 24, 0);
    FtCoverage t{buf.data(), 40, 24, 40};
    // Each space advances by its 4 pixels plus 1 extra, which makes 10.
    int adv = ft_text_draw(id, "  ", 2, 1, t, 5, 16);   // spaces: only the bars have ink
    EXPECT_EQ(adv, 10);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            // The tops count downwards from the baseline at row 16. With the values recorded in
            // the metrics test for this size, 1 and -4 at one pixel each, the bars are rows 17 and
            // 12.
            bool ul = y >= 16 + d.underline_top && y < 16 + d.underline_top + d.underline_size;
            bool so = y >= 16 + d.strikeout_top && y < 16 + d.strikeout_top + d.strikeout_size;
            // The bars start at the pen and cover the whole advance, extra spacing included:
            // columns 5 to 14.
            bool in = x >= 5 && x < 5 + adv && (ul || so);
            ASSERT_EQ(buf[static_cast<size_t>(y) * 40 + x], in ? 255 : 0) << x << "," << y;
        }
}

TEST_F(Glyphs, TextMaskHoldsAllInk) {
    // Italic letters can lean out past their advance, so a mask sized from the extent alone might
    // lose ink.
    FontId id = acquire(ftt::make_lf(-16, "Arial", FW_NORMAL, true));
    const std::string text = "fjord Wig";
    FtTextMask m;
    ASSERT_EQ(ft_text_mask(id, text.data(), int(text.size()), 0, &m), 0);
    SIZE s;
    ASSERT_EQ(ft_text_extent(id, text.data(), int(text.size()), 0, &s), 0);
    EXPECT_EQ(m.advance, s.cx);
    EXPECT_GE(m.height, 17);
    // origin_x is the pen's column inside the mask; the part to its right must have room for the
    // whole advance.
    EXPECT_GE(m.width - m.origin_x, s.cx);
    long glyph_ink = 0;
    std::vector<uint8_t> big(200 * 60, 0);
    FtCoverage t{big.data(), 200, 60, 200};
    // The pen at (50, 30) leaves space on all sides for overhanging ink, so this drawing gives the
    // full sum to compare with.
    ft_text_draw(id, text.data(), int(text.size()), 0, t, 50, 30);
    glyph_ink = coverage_sum(big);
    EXPECT_EQ(coverage_sum(m.coverage), glyph_ink) << "no ink is cut off";
    FtTextMask mono;
    ASSERT_EQ(ft_text_mask(id, text.data(), int(text.size()), 0, &mono, true), 0);
    for (size_t k = 0; k < mono.coverage.size(); ++k) {
        ASSERT_TRUE(mono.coverage[k] == 0 || mono.coverage[k] == 255);
        // Both masks are walked with one index, so they need the same size and origin for the
        // pixels to match.
        ASSERT_EQ(mono.coverage[k] == 255, m.coverage[k] >= 128) << k;
    }
}
