// Font objects in the object table and the metrics, extents, widths,
// enumeration and face resolution of the font selected in a DC.
#include <string>
#include <vector>

#include "text_fixture.h"

namespace textt {
namespace {

using Fonts = TextTest;

TEST_F(Fonts, LogfontComesBackThroughGetObject) {
    // A negative height asks for a character height of 13 and not a cell height. The three 1s are
    // italic, underline and strikeout, which the test later sums to 3.
    HFONT f = CreateFont(-13, 5, 0, 0, FW_BOLD, 1, 1, 1, SHIFTJIS_CHARSET, 3, 2, ANTIALIASED_QUALITY,
                         FIXED_PITCH | FF_MODERN, "A face name that is longer than thirty-one bytes");
    ASSERT_NE(f, 0u);
    EXPECT_EQ(GetObjectType(f), OBJ_FONT);
    // With a null buffer the call answers the size needed; a buffer even one byte short gets 0.
    EXPECT_EQ(GetObject(f, 0, nullptr), static_cast<int>(sizeof(LOGFONTA)));
    LOGFONTA lf;
    EXPECT_EQ(GetObject(f, sizeof lf - 1, &lf), 0);   // short buffer
    ASSERT_EQ(GetObject(f, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_EQ(lf.lfWidth, 5);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic + lf.lfUnderline + lf.lfStrikeOut, 3);
    EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(lf.lfOutPrecision, 3);
    EXPECT_EQ(lf.lfClipPrecision, 2);
    EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY);
    EXPECT_EQ(lf.lfPitchAndFamily, FIXED_PITCH | FF_MODERN);
    // The face field holds 32 bytes with its terminator, so a longer name comes back cut to its
    // first 31 characters.
    EXPECT_EQ(std::string(lf.lfFaceName), std::string("A face name that is longer than thirty-one bytes").substr(0, 31));
    EXPECT_TRUE(DeleteObject(f));
    EXPECT_EQ(GetObjectType(f), 0u);
    EXPECT_EQ(CreateFontIndirect(nullptr), 0u);
}

// Deleting a font that a DC still holds succeeds at once, but the object must keep working for
// that DC. Selecting another font is what completes the deletion, so the type query turns to 0
// only after the old font is back.
TEST_F(Fonts, DeletedWhileSelectedLivesUntilDeselected) {
    HFONT f = arial(-20);
    TextDc d(10, 10, 0);
    HGDIOBJ old = SelectObject(d.dc, f);
    EXPECT_EQ(old, GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(DeleteObject(f));
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetrics(d.dc, &tm));
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);   // still the deleted font
    SelectObject(d.dc, old);
    EXPECT_EQ(GetObjectType(f), 0u);
}

TEST_F(Fonts, StockFonts) {
    struct Case {
        int index;
        const char* face;
        LONG weight;
        BYTE charset;
    };
    const Case cases[] = {
        {SYSTEM_FONT, "System", FW_BOLD, ANSI_CHARSET},
        {ANSI_VAR_FONT, "MS Sans Serif", FW_NORMAL, ANSI_CHARSET},
        {DEFAULT_GUI_FONT, "MS Shell Dlg", FW_NORMAL, DEFAULT_CHARSET},
        {ANSI_FIXED_FONT, "Courier", FW_NORMAL, ANSI_CHARSET},
        {OEM_FIXED_FONT, "Terminal", FW_NORMAL, OEM_CHARSET},
    };
    DeleteObject(arial(-10));   // the first font call makes the stock fonts
    TextDc d(10, 10, 0);   // a new DC holds the system font
    EXPECT_EQ(GetCurrentObject(d.dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        HGDIOBJ h = GetStockObject(c.index);
        ASSERT_EQ(GetObjectType(h), OBJ_FONT);
        LOGFONTA lf;
        ASSERT_EQ(GetObject(h, sizeof lf, &lf), static_cast<int>(sizeof lf));
        EXPECT_STREQ(lf.lfFaceName, c.face);
        EXPECT_EQ(lf.lfWeight, c.weight);
        EXPECT_EQ(lf.lfCharSet, c.charset);
        EXPECT_TRUE(DeleteObject(h));   // stock: kept
        EXPECT_EQ(GetObjectType(h), OBJ_FONT);
        // Selecting the font after the refused delete shows that it is still usable, not just that
        // its handle still has a type.
        SelectObject(d.dc, h);
        TEXTMETRICA tm;
        EXPECT_TRUE(GetTextMetrics(d.dc, &tm));
        EXPECT_GT(tm.tmHeight, 0);
    }
}

// Metrics of the pinned font at several sizes and weights, through a DC.
TEST_F(Fonts, TextMetricsOfThePinnedFont) {
    struct Case {
        int height, weight;
        bool italic;
        LONG tmHeight, ascent, descent, internal, external, ave, max;
    };
    // In each row tmHeight is ascent plus descent. A negative height fixes the height without
    // internal leading: -16 gives 14 + 3 = 17, and 17 - 1 = 16. A positive height fixes the whole
    // cell: 20 gives 16 + 4 = 20, leaving 18 once the leading of 2 is taken off.
    const Case cases[] = {
        {-11, FW_NORMAL, false, 12, 10, 2, 1, 0, 5, 12},
        {-16, FW_NORMAL, false, 17, 14, 3, 1, 1, 7, 18},
        {-16, FW_BOLD, false, 17, 14, 3, 1, 1, 8, 18},
        {-16, FW_NORMAL, true, 17, 14, 3, 1, 1, 7, 18},
        {20, FW_NORMAL, false, 20, 16, 4, 2, 1, 8, 20},
        {-48, FW_HEAVY, false, 53, 43, 10, 5, 2, 23, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.weight << " " << c.italic);
        TextDc d(4, 4, arial(c.height, c.weight, c.italic));
        TEXTMETRICA tm;
        ASSERT_TRUE(GetTextMetrics(d.dc, &tm));
        EXPECT_EQ(tm.tmHeight, c.tmHeight);
        EXPECT_EQ(tm.tmAscent, c.ascent);
        EXPECT_EQ(tm.tmDescent, c.descent);
        EXPECT_EQ(tm.tmInternalLeading, c.internal);
        EXPECT_EQ(tm.tmExternalLeading, c.external);
        EXPECT_EQ(tm.tmAveCharWidth, c.ave);
        EXPECT_EQ(tm.tmMaxCharWidth, c.max);
        EXPECT_EQ(tm.tmWeight, c.weight);
        EXPECT_EQ(tm.tmItalic != 0, c.italic);
        // TMPF_FIXED_PITCH is set for a variable-pitch font, contrary to its name, so this expects
        // a proportional TrueType face.
        EXPECT_EQ(tm.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_FIXED_PITCH), TMPF_TRUETYPE | TMPF_FIXED_PITCH);
        EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_SWISS);
        EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
        if (c.height < 0) EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height);
        else EXPECT_EQ(tm.tmHeight, c.height);
    }
}

TEST_F(Fonts, OutlineMetrics) {
    TextDc d(4, 4, arial(-32));
    const UINT need = GetOutlineTextMetrics(d.dc, 0, nullptr);
    // Only a loose lower bound on the size query; the exact size is not pinned here.
    EXPECT_GT(need, sizeof(OUTLINETEXTMETRICA) / 2);
    OUTLINETEXTMETRICA otm;
    EXPECT_EQ(GetOutlineTextMetrics(d.dc, sizeof otm - 1, &otm), 0u);
    ASSERT_NE(GetOutlineTextMetrics(d.dc, sizeof otm, &otm), 0u);
    TEXTMETRICA tm;
    GetTextMetrics(d.dc, &tm);
    EXPECT_EQ(otm.otmTextMetrics.tmHeight, tm.tmHeight);
    EXPECT_EQ(otm.otmEMSquare, 2048u);
    // The font box and the Mac values measure upwards from the baseline, so what lies below it is
    // negative, whereas tmDescent in the table above is a positive distance.
    EXPECT_GT(otm.otmrcFontBox.top, 0);
    EXPECT_LT(otm.otmrcFontBox.bottom, 0);
    EXPECT_GT(otm.otmMacAscent, 0);
    EXPECT_LT(otm.otmMacDescent, 0);
}

TEST_F(Fonts, ExtentsWithAndWithoutCharacterExtra) {
    TextDc d(4, 4, arial(-16));
    struct Case {
        const char* text;
        int extra;
    };
    // The extra is added after each character, the last included. "Hello" is 38 wide without it,
    // so an extra of 2 gives 38 + 10 = 48 and -1 gives 33. An empty string stays 0 wide even with
    // an extra of 3, yet still reports the full text height.
    const Case cases[] = {{"", 0}, {"", 3}, {"Hello", 0}, {"Hello", 2}, {"Hello", -1}, {"W i", 7}};
    int32_t widths[256];
    // Both ends of the range count, so 0 to 255 fills all 256 entries. The widths are read before
    // any extra is set, so the sums below add it themselves.
    ASSERT_TRUE(GetCharWidth32(d.dc, 0, 255, widths));
    TEXTMETRICA tm;
    GetTextMetrics(d.dc, &tm);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" extra " << c.extra);
        SetTextCharacterExtra(d.dc, c.extra);
        SIZE sz;
        const int n = static_cast<int>(std::strlen(c.text));
        ASSERT_TRUE(GetTextExtentPoint32(d.dc, c.text, n, &sz));
        int want = 0;
        // The cast keeps a byte above 127 from becoming a negative index where char is signed.
        for (int i = 0; i < n; ++i) want += widths[static_cast<uint8_t>(c.text[i])] + c.extra;
        EXPECT_EQ(sz.cx, want);
        EXPECT_EQ(sz.cy, tm.tmHeight);
    }
    // The last case leaves an extra of 7 in the DC, which would add 35 to the recorded width
    // below.
    SetTextCharacterExtra(d.dc, 0);
    SIZE sz;
    ASSERT_TRUE(GetTextExtentPoint32(d.dc, "Hello", 5, &sz));
    EXPECT_EQ(sz.cx, 38);   // recorded for the pinned font
    EXPECT_EQ(widths['H'], 12);
    EXPECT_EQ(widths['l'], 4);
}

TEST_F(Fonts, ExtentExPointCountsWhatFits) {
    TextDc d(4, 4, arial(-16));
    SetTextCharacterExtra(d.dc, 1);
    int fit = -1, dx[5] = {};
    SIZE sz;
    // Measured after the extra is set, because the running widths in dx include it too.
    const int w_he = d.width("He");
    ASSERT_TRUE(GetTextExtentExPoint(d.dc, "Hello", 5, w_he, &fit, dx, &sz));
    EXPECT_EQ(fit, 2);
    EXPECT_EQ(dx[1], w_he);
    // The running widths continue past the characters that fit: the last entry equals the whole
    // string's width although only two characters fitted.
    EXPECT_EQ(dx[4], sz.cx);
    // One unit less than "He" needs leaves room for "H" alone. The dx array is optional.
    ASSERT_TRUE(GetTextExtentExPoint(d.dc, "Hello", 5, w_he - 1, &fit, nullptr, &sz));
    EXPECT_EQ(fit, 1);
    EXPECT_FALSE(GetTextExtentExPoint(d.dc, nullptr, 3, 10, &fit, nullptr, &sz));
}

// A double-byte character is one character: it gets the extra once.
TEST_F(Fonts, DoubleByteCharactersTakeTheExtraOnce) {
    TextDc d(4, 4, CreateFont(-16, 0, 0, 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "MS Gothic"));
    // The literal is split because a hex escape takes every hex digit that follows, so an
    // adjoining "a" would become part of it. The result is three bytes but two characters.
    const char two[] = "\x82\xa0" "a";
    SIZE plain, wide;
    ASSERT_TRUE(GetTextExtentPoint32(d.dc, two, 3, &plain));
    SetTextCharacterExtra(d.dc, 5);
    ASSERT_TRUE(GetTextExtentPoint32(d.dc, two, 3, &wide));
    // Two characters at 5 each give 10; counting bytes would give 15.
    EXPECT_EQ(wide.cx - plain.cx, 10);
}

TEST_F(Fonts, ErrorsOnUnknownDcs) {
    TEXTMETRICA tm;
    SIZE sz;
    int32_t w;
    EXPECT_FALSE(GetTextMetrics(0x1234, &tm));
    EXPECT_FALSE(GetTextExtentPoint32(0x1234, "a", 1, &sz));
    EXPECT_FALSE(GetCharWidth(0x1234, 'a', 'a', &w));
    // From here the DC is valid, so the failures come from the arguments: a negative count, then a
    // range whose first character lies after its last.
    TextDc d(4, 4, 0);
    EXPECT_FALSE(GetTextExtentPoint32(d.dc, "a", -1, &sz));
    EXPECT_FALSE(GetCharWidth(d.dc, 'b', 'a', &w));
    EXPECT_EQ(GetOutlineTextMetrics(0x1234, 0, nullptr), 0u);
}

// The platform's face names resolve to metric-compatible installed faces,
// and the DC reports the name that was asked for.
TEST_F(Fonts, AliasResolution) {
    struct Case {
        const char* face;
        const char* family;
    };
    const Case cases[] = {
        {"Arial", "Liberation Sans"},          {"arial", "Liberation Sans"},
        {"Helv", "Liberation Sans"},           {"MS Sans Serif", "Liberation Sans"},
        {"System", "Liberation Sans"},         {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},    {"Tahoma", "DejaVu Sans"},
        {"Georgia", "DejaVu Serif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        TextDc d(4, 4, CreateFont(-12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.face));
        char face[LF_FACESIZE];
        EXPECT_EQ(GetTextFace(d.dc, sizeof face, face), static_cast<int>(std::strlen(c.face)));
        EXPECT_STRCASEEQ(face, c.face);
        // The name reported by the DC and the face actually loaded are checked separately: asking
        // for "Helv" reports "Helv" but loads Liberation Sans.
        EXPECT_EQ(ft_font_family(gdi::font_of_dc(d.dc)), c.family);
    }
    TextDc d(4, 4, arial(-12));
    char small[3];
    // The two return values count differently. A filled buffer answers the characters copied
    // without the terminator, here 2 in 3 bytes, while a null buffer answers the size needed with
    // it, 5 + 1 = 6 for "Arial".
    EXPECT_EQ(GetTextFace(d.dc, sizeof small, small), 2);
    EXPECT_STREQ(small, "Ar");
    EXPECT_EQ(GetTextFace(d.dc, 0, nullptr), 6);
    EXPECT_EQ(ft_font_path(gdi::font_of_dc(d.dc)), kPinnedFont);
}

// What the enumeration callback records, reached through its LPARAM. The vectors grow in step, so
// one index describes one reported font. The default limit is high enough that a search for one
// face runs to its end.
struct Seen {
    std::vector<std::string> faces;
    std::vector<BYTE> charsets, pitch;
    std::vector<LONG> heights;
    int stop_after = 1000;
};

int CollectFace(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM lp) {
    auto* s = reinterpret_cast<Seen*>(lp);
    s->faces.push_back(lf->lfFaceName);
    s->charsets.push_back(lf->lfCharSet);
    s->pitch.push_back(lf->lfPitchAndFamily);
    s->heights.push_back(tm->tmHeight);
    // EXPECT is needed here because a fatal ASSERT returns no value and cannot be used in a
    // function returning int.
    EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    // Returning 0 ends the enumeration. With stop_after 1 the first call already makes the size 1,
    // and 1 < 1 is false.
    return static_cast<int>(s->faces.size()) < s->stop_after ? 1 : 0;
}

TEST_F(Fonts, EnumerationAnswersFaceCharsetAndPitch) {
    Seen arial_seen;
    // The result is the callback's last return value, so 1 means it was not stopped.
    EXPECT_EQ(EnumFonts(0, "Arial", CollectFace, reinterpret_cast<LPARAM>(&arial_seen)), 1);
    ASSERT_EQ(arial_seen.faces.size(), 1u);
    EXPECT_EQ(arial_seen.faces[0], "Arial");
    EXPECT_EQ(arial_seen.charsets[0], ANSI_CHARSET);
    EXPECT_EQ(arial_seen.pitch[0], VARIABLE_PITCH | FF_SWISS);
    EXPECT_GT(arial_seen.heights[0], 0);

    Seen none;
    // With no match the callback never runs and the result is still 1, so only the empty list
    // tells that nothing was found.
    EXPECT_EQ(EnumFontFamilies(0, "No Such Face Anywhere", CollectFace, reinterpret_cast<LPARAM>(&none)), 1);
    EXPECT_TRUE(none.faces.empty());

    Seen first;
    first.stop_after = 1;
    // A null face name asks for all families; the callback's 0 must both stop the walk after one
    // and become the result.
    EXPECT_EQ(EnumFontFamilies(0, nullptr, CollectFace, reinterpret_cast<LPARAM>(&first)), 0);
    EXPECT_EQ(first.faces.size(), 1u);
    // The LPARAM is 0 here, so the callback would write through a null pointer if it ran; the DC
    // has to be rejected before any font is reported.
    EXPECT_EQ(EnumFonts(0x1234, "Arial", CollectFace, 0), 0);   // unknown DC
}

}  // namespace
}  // namespace textt
