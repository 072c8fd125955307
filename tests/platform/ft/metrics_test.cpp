// Metrics, widths and extents of the pinned font (recorded values).
#include <gtest/gtest.h>

#include <string>

#include "pinned.h"
#include "platform/gdi/ft/codepage.h"

using namespace pf;

namespace {

class Metrics : public ftt::PinnedFont {};

// One requested height, weight and slant, followed by the size in pixels per em and the text
// metrics it must give.
struct MetricCase {
    int height;
    int weight;
    bool italic;
    int ppem, tm_height, ascent, descent, internal, external, ave, max;
};

}  // namespace

TEST_F(Metrics, TextMetricsAtSizesAndWeights) {
    // A height of -16 gives 16 pixels per em and a cell of 14 + 3 = 17, hence an internal leading
    // of 1. A height of 16 fixes the cell instead: 13 + 3 = 16, which leaves 14 for the em and 2
    // for the leading.
    const MetricCase cases[] = {
        // Negative: the em height; positive: the cell height; 0: the default cell of 16.
        {-8, 400, false, 8, 9, 7, 2, 1, 0, 4, 9},
        {-11, 400, false, 11, 12, 10, 2, 1, 0, 5, 12},
        {-13, 400, false, 13, 15, 12, 3, 2, 0, 6, 14},
        {-16, 400, false, 16, 17, 14, 3, 1, 1, 7, 18},
        {-24, 400, false, 24, 27, 22, 5, 3, 1, 11, 26},
        {-48, 400, false, 48, 53, 43, 10, 5, 2, 21, 53},
        {13, 400, false, 12, 13, 11, 2, 1, 0, 5, 13},
        {16, 400, false, 14, 16, 13, 3, 2, 0, 6, 15},
        {20, 400, false, 18, 20, 16, 4, 2, 1, 8, 20},
        {0, 400, false, 14, 16, 13, 3, 2, 0, 6, 15},
        // Synthetic bold widens the widest character by its extra pixel.
        {-16, 700, false, 16, 17, 14, 3, 1, 1, 7, 19},
        {16, 900, false, 14, 16, 13, 3, 2, 0, 6, 16},
        {-16, 400, true, 16, 17, 14, 3, 1, 1, 7, 18},
    };
    for (const MetricCase& c : cases) {
        FontId id = acquire(ftt::make_lf(c.height, "Arial", c.weight, c.italic));
        TEXTMETRICA tm;
        ASSERT_EQ(ft_get_text_metrics(id, &tm), 0);
        std::string at = "height " + std::to_string(c.height) + " weight " + std::to_string(c.weight);
        EXPECT_EQ(ft_font_ppem(id), c.ppem) << at;
        EXPECT_EQ(tm.tmHeight, c.tm_height) << at;
        EXPECT_EQ(tm.tmAscent, c.ascent) << at;
        EXPECT_EQ(tm.tmDescent, c.descent) << at;
        EXPECT_EQ(tm.tmInternalLeading, c.internal) << at;
        EXPECT_EQ(tm.tmExternalLeading, c.external) << at;
        EXPECT_EQ(tm.tmAveCharWidth, c.ave) << at;
        EXPECT_EQ(tm.tmMaxCharWidth, c.max) << at;
        EXPECT_EQ(tm.tmWeight, c.weight) << at;
        EXPECT_EQ(tm.tmItalic != 0, c.italic) << at;
        // TMPF_FIXED_PITCH works the other way round from its name: in Windows text metrics the
        // set bit means a variable pitch.
        EXPECT_EQ(tm.tmPitchAndFamily, FF_SWISS | TMPF_TRUETYPE | TMPF_VECTOR | TMPF_FIXED_PITCH) << at;
        EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET) << at;
        EXPECT_EQ(tm.tmOverhang, 0) << at;
        // Height 0 falls under neither rule, as it stands for the default cell; its row in the
        // table checks it.
        if (c.height > 0) {
            EXPECT_EQ(tm.tmHeight, c.height) << "a positive height is the cell height";
        }
        if (c.height < 0) {
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height) << "a negative height is the em";
        }
    }
}

TEST_F(Metrics, OutlineMetricsAndDecorations) {
    FontId id = acquire(ftt::make_lf(-16));
    OUTLINETEXTMETRICA o;
    ASSERT_EQ(ft_get_outline_metrics(id, &o), 0);
    EXPECT_EQ(o.otmEMSquare, 2048u);
    EXPECT_EQ(o.otmTextMetrics.tmHeight, 17);
    // Descents are negative in the outline metrics, while tmDescent is a positive 3. The otmMac
    // pair agrees with the text metrics, 14 and 3, and otmAscent is smaller.
    EXPECT_EQ(o.otmAscent, 12);
    EXPECT_EQ(o.otmDescent, -3);
    EXPECT_EQ(o.otmMacAscent, 14);
    EXPECT_EQ(o.otmMacDescent, -3);
    // The box is given as left, top, right, bottom with y growing upwards, so its top of 15 is
    // greater than its bottom of -5.
    EXPECT_EQ(o.otmrcFontBox, (RECT{-3, 15, 17, -5}));
    EXPECT_EQ(o.otmsUnderscorePosition, -1);
    EXPECT_EQ(o.otmsUnderscoreSize, 1);
    EXPECT_EQ(o.otmsStrikeoutPosition, 4);
    EXPECT_EQ(o.otmsStrikeoutSize, 1);
    EXPECT_EQ(o.otmSize, 268u);
    FtDecorations d;
    ASSERT_EQ(ft_get_decorations(id, &d), 0);
    // Decorations count rows downwards from the baseline and the outline metrics count upwards, so
    // the signs flip: -1 becomes 1 for the underline, and 4 becomes -4 for the strikeout.
    EXPECT_EQ(d.underline_top, 1);
    EXPECT_EQ(d.underline_size, 1);
    EXPECT_EQ(d.strikeout_top, -4);
    EXPECT_EQ(d.strikeout_size, 1);
}

TEST_F(Metrics, CharacterWidthsAndRanges) {
    FontId id = acquire(ftt::make_lf(-16));
    int32_t w[5] = {};
    // The range includes both ends, so 'A' to 'E' fills all five entries.
    ASSERT_EQ(ft_get_char_widths(id, 'A', 'E', w), 0);
    const int32_t want[5] = {11, 11, 12, 12, 11};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w[i], want[i]) << char('A' + i);
    int32_t one = 0;
    ASSERT_EQ(ft_get_char_widths(id, ' ', ' ', &one), 0);
    EXPECT_EQ(one, 4);
    EXPECT_EQ(ft_get_char_widths(id, 'E', 'A', w), int(ERROR_INVALID_PARAMETER));
    // Character codes end at 0xFFFF. w has room for only five widths, so the refusal must come
    // before any are stored past that.
    EXPECT_EQ(ft_get_char_widths(id, 0, 0x10000, w), int(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(ft_get_char_widths(id, 'A', 'A', nullptr), int(ERROR_INVALID_PARAMETER));

    ABC abc[2];
    ASSERT_EQ(ft_get_char_abc(id, 'l', 'm', abc), 0);
    EXPECT_EQ(abc[0].abcA, 1);
    EXPECT_EQ(abc[0].abcB, 2u);
    // For 'l' the ink starts 1 pixel in and is 2 wide, so with an advance of 4 there is 1 left for
    // C. abcB is unsigned; the cast keeps the sum signed, as A and C may be negative.
    EXPECT_EQ(abc[0].abcA + int(abc[0].abcB) + abc[0].abcC, ft_char_width(id, 'l')) << "A + B + C is the advance";
    EXPECT_EQ(abc[1].abcA + int(abc[1].abcB) + abc[1].abcC, ft_char_width(id, 'm'));
}

TEST_F(Metrics, ExtentsAreSumsOfTheSameAdvances) {
    FontId id = acquire(ftt::make_lf(-16));
    struct Case { const char* text; int extra; int cx; };
    // The extra is added after every character, the last one too: twelve characters at 2 give 88 +
    // 24 = 112, and at -1 they give 76. An empty text stays 0 whatever the extra.
    const Case cases[] = {
        {"Hello, World", 0, 88},
        {"Hello, World", 2, 88 + 12 * 2},
        {"Hello, World", -1, 88 - 12},
        {"", 5, 0},
        {"iiiiiiiiii", 0, 40},
        {"WWWWW", 0, 75},
    };
    for (const Case& c : cases) {
        SIZE s;
        int len = static_cast<int>(std::strlen(c.text));
        ASSERT_EQ(ft_text_extent(id, c.text, len, c.extra, &s), 0);
        EXPECT_EQ(s.cx, c.cx) << c.text << " extra " << c.extra;
        // The height is that of the line and not of the ink, so even the empty text reports 17.
        EXPECT_EQ(s.cy, 17);
        int sum = 0;
        // The cast keeps bytes above 127 from turning into negative codes where char is signed.
        for (int i = 0; i < len; ++i) sum += ft_char_width(id, static_cast<unsigned char>(c.text[i])) + c.extra;
        EXPECT_EQ(s.cx, sum) << "widths add up for " << c.text;
    }
    SIZE s;
    EXPECT_EQ(ft_text_extent(id, nullptr, 3, 0, &s), int(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(ft_text_extent(id, "abc", -1, 0, &s), int(ERROR_INVALID_PARAMETER));
    // Id 0 names no font, and it is reported as a bad handle rather than as a bad parameter.
    EXPECT_EQ(ft_text_extent(0, "abc", 3, 0, &s), int(ERROR_INVALID_HANDLE));
}

TEST_F(Metrics, CodePage1252CharactersUseTheirOwnGlyphs) {
    FontId id = acquire(ftt::make_lf(-16));
    const int notdef = ft_char_width(id, 0x01);   // a control: the missing-glyph box
    struct Case { UINT byte; int width; };
    const Case cases[] = {{0x80, 9}, {0x93, 5}, {0x94, 5}, {0x97, 16}, {0x85, 16}, {0xE9, 9}};
    for (const Case& c : cases) {
        EXPECT_EQ(ft_char_width(id, c.byte), c.width) << std::hex << c.byte;
        // Two glyphs may share a width by chance, so the masks are compared as well to rule out
        // the missing-glyph box.
        EXPECT_NE(ft_glyph(id, c.byte)->coverage, ft_glyph(id, 0x01)->coverage) << std::hex << c.byte;
    }
    EXPECT_EQ(notdef, 6);
    SIZE s;
    // Six bytes are six characters here: two curly quotes around "Hi", a space and the euro sign,
    // 39 pixels together.
    ASSERT_EQ(ft_text_extent(id, "\x93Hi\x94 \x80", 6, 0, &s), 0);
    EXPECT_EQ(s.cx, 5 + 12 + 4 + 5 + 4 + 9);
}

TEST_F(Metrics, ShiftJisTextCountsDoubleByteCharactersOnce) {
    LOGFONTA lf = ftt::make_lf(-16);
    lf.lfCharSet = SHIFTJIS_CHARSET;
    FontId id = acquire(lf);
    ASSERT_EQ(ft_font_codepage(id), 932u);
    TEXTMETRICA tm;
    ASSERT_EQ(ft_get_text_metrics(id, &tm), 0);
    EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
    // The pinned face has no kana: each character is one missing-glyph box.
    const int box = ft_char_width(id, 0x82A0);
    EXPECT_EQ(box, 6);
    struct Case { std::string text; int chars; int cx_extra3; };
    // The extra of 3 counts once per character and not per byte, so two kana in four bytes take 2
    // * (6 + 3) = 18. The trail byte 0x40 is '@' on its own and must not be counted separately.
    // The literal before "B" is split because B is a hex digit and would otherwise join the
    // escape.
    const Case cases[] = {
        {"\x82\xA0\x82\xA2", 2, 2 * box + 2 * 3},
        {"A\x82\xA0" "B", 3, 11 + box + 11 + 3 * 3},
        {"\x81\x40", 1, box + 3},
        {"AB\x82", 3, 11 + 11 + box + 3 * 3},     // a lead byte cut off at the end is one character
    };
    for (const Case& c : cases) {
        int len = static_cast<int>(c.text.size());
        EXPECT_EQ(ft_char_count(id, c.text.data(), len), c.chars) << c.text;
        SIZE s;
        ASSERT_EQ(ft_text_extent(id, c.text.data(), len, 3, &s), 0);
        EXPECT_EQ(s.cx, c.cx_extra3) << c.text;
    }
    // The same bytes in a 1252 font are single characters.
    FontId west = acquire(ftt::make_lf(-16));
    EXPECT_EQ(ft_char_count(west, "\x82\xA0\x82\xA2", 4), 4);
}

TEST_F(Metrics, WidthScalesTheAverageCharacter) {
    struct Case { int width; int ave; };
    // 0 asks for the natural width, which is an average of 7 at this size, so asking for 7 gives
    // the same result.
    const Case cases[] = {{0, 7}, {7, 7}, {14, 14}, {4, 4}};
    for (const Case& c : cases) {
        LOGFONTA lf = ftt::make_lf(-16);
        lf.lfWidth = c.width;
        FontId id = acquire(lf);
        TEXTMETRICA tm;
        ASSERT_EQ(ft_get_text_metrics(id, &tm), 0);
        EXPECT_EQ(tm.tmAveCharWidth, c.ave) << c.width;
        EXPECT_EQ(tm.tmHeight, 17) << "the width leaves the height alone";
    }
    LOGFONTA narrow = ftt::make_lf(-16), wide = ftt::make_lf(-16);
    narrow.lfWidth = 4;
    wide.lfWidth = 14;
    SIZE a, b;
    ASSERT_EQ(ft_text_extent(acquire(narrow), "Hello", 5, 0, &a), 0);
    ASSERT_EQ(ft_text_extent(acquire(wide), "Hello", 5, 0, &b), 0);
    // 4 lies below the natural average of 7 and 14 is twice it. The narrow text therefore has to
    // stay under 38, and the wide one has to pass 2 * 38 - 6 = 70, which leaves some slack around
    // an exact doubling.
    EXPECT_LT(a.cx, 38);
    EXPECT_GT(b.cx, 2 * 38 - 6);
}

TEST_F(Metrics, HugeAndOddHeightsStayBounded) {
    // INT32_MIN has no positive counterpart in 32 bits, so code that simply negates a negative
    // height would overflow on it. The values -1 and 1 test the lower end, where the size must not
    // drop to 0.
    for (int h : {-16384, -30000, 30000, INT32_MIN, INT32_MAX, -1, 1}) {
        FontId id = acquire(ftt::make_lf(h));
        TEXTMETRICA tm;
        ASSERT_EQ(ft_get_text_metrics(id, &tm), 0);
        EXPECT_GE(ft_font_ppem(id), 1) << h;
        EXPECT_LE(ft_font_ppem(id), FT_MAX_PPEM) << h;
        EXPECT_GT(tm.tmHeight, 0) << h;
        SIZE s;
        EXPECT_EQ(ft_text_extent(id, "Wg", 2, 0, &s), 0) << h;
    }
}

TEST_F(Metrics, CharacterSetOfTheFont) {
    struct Case { const char* face; BYTE asked; UINT acp; BYTE charset; UINT codepage; };
    // Among these rows the system code page matters only for Arial with DEFAULT_CHARSET: 1252
    // gives ANSI and 932 gives Shift-JIS. An explicit set wins over the system, and the face
    // Symbol wins even over a request for ANSI.
    const Case cases[] = {
        {"Arial", ANSI_CHARSET, 1252, ANSI_CHARSET, 1252},
        {"Arial", DEFAULT_CHARSET, 1252, ANSI_CHARSET, 1252},
        {"Arial", DEFAULT_CHARSET, 932, SHIFTJIS_CHARSET, 932},     // a multi-byte system
        {"Arial", SHIFTJIS_CHARSET, 1252, SHIFTJIS_CHARSET, 932},
        {"Arial", SYMBOL_CHARSET, 1252, SYMBOL_CHARSET, CP_SYMBOL},
        {"Arial", OEM_CHARSET, 1252, OEM_CHARSET, 437},
        {"MS Gothic", DEFAULT_CHARSET, 1252, SHIFTJIS_CHARSET, 932},  // the alias's own set
        {"Terminal", DEFAULT_CHARSET, 1252, OEM_CHARSET, 437},
        {"Symbol", ANSI_CHARSET, 1252, SYMBOL_CHARSET, CP_SYMBOL},    // symbol faces keep theirs
    };
    for (const Case& c : cases) {
        ASSERT_EQ(cp_set_acp(c.acp), 0);
        LOGFONTA lf = ftt::make_lf(-16, c.face);
        lf.lfCharSet = c.asked;
        // Goes through the lookup by face name, since acquire would name the pinned file itself
        // and skip the aliases.
        FontId id = acquire_resolved(lf);
        // The code page is put back before the checks, so they show what the font took on when it
        // was acquired and the next case starts from 1252.
        ASSERT_EQ(cp_set_acp(1252), 0);
        TEXTMETRICA tm;
        ASSERT_EQ(ft_get_text_metrics(id, &tm), 0);
        EXPECT_EQ(tm.tmCharSet, c.charset) << c.face << " asked " << int(c.asked) << " system " << c.acp;
        EXPECT_EQ(ft_font_codepage(id), c.codepage) << c.face << " asked " << int(c.asked);
    }
}

TEST_F(Metrics, SymbolTextOnATextFaceTakesTheBytes) {
    // Without a symbol character map, byte b is looked up as itself.
    LOGFONTA lf = ftt::make_lf(-16);
    lf.lfCharSet = SYMBOL_CHARSET;
    FontId sym = acquire(lf);
    FontId text = acquire(ftt::make_lf(-16));
    // 0xE9 is the same character as a plain code and in code page 1252, so both fonts should reach
    // the same glyph for it, as they do for the ASCII letters.
    for (UINT b : {UINT('A'), UINT('W'), UINT('i'), UINT(0xE9)})
        EXPECT_EQ(ft_glyph(sym, b)->coverage, ft_glyph(text, b)->coverage) << b;
}
