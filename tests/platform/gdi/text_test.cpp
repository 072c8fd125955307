// Text output: alignment on the reference point, the current position,
// background modes, clipping, per-character advances, character extra,
// decorations, and how glyph masks meet the target (antialiased, ROP2,
// monochrome), with golden images of a short string in each mode.
#include <cstdlib>
#include <set>

#include "tests/common/golden.h"
#include "text_fixture.h"

namespace textt {
namespace text_t {

using Text = TextTest;

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = 0, kRed = RGB(255, 0, 0);

TEST_F(Text, AlignmentStateIsSavedWithTheDc) {
    TextDc d(4, 4, 0);
    EXPECT_EQ(GetTextAlign(d.dc), TA_LEFT | TA_TOP);
    EXPECT_EQ(SetTextAlign(d.dc, TA_CENTER | TA_BASELINE), 0u);
    EXPECT_EQ(SetTextCharacterExtra(d.dc, 3), 0);
    const int level = SaveDC(d.dc);
    SetTextAlign(d.dc, TA_RIGHT);
    SetTextCharacterExtra(d.dc, 9);
    RestoreDC(d.dc, level);
    EXPECT_EQ(GetTextAlign(d.dc), TA_CENTER | TA_BASELINE);
    EXPECT_EQ(GetTextCharacterExtra(d.dc), 3);
    EXPECT_EQ(SetTextAlign(0x4321, 0), GDI_ERROR);
    EXPECT_EQ(GetTextCharacterExtra(0x4321), static_cast<int>(0x80000000u));
    EXPECT_FALSE(TextOut(0x4321, 0, 0, "a", 1));
    EXPECT_FALSE(TextOut(d.dc, 0, 0, nullptr, 1));
    EXPECT_TRUE(TextOut(d.dc, 0, 0, nullptr, 0));
}

// The ink of "H" (which sits on the baseline and starts near the pen)
// against the reference point, for each alignment.
TEST_F(Text, ReferencePointAndAlignment) {
    TextDc d(120, 80, arial(-32));
    TEXTMETRICA tm;
    GetTextMetrics(d.dc, &tm);
    const int w = d.width("H");
    struct Case {
        UINT align;
        int ink_bottom;   // the baseline row is the first row below the ink
        int cell_left;
    };
    const int x = 60, y = 40;
    const Case cases[] = {
        {TA_LEFT | TA_BASELINE, y, x},
        {TA_LEFT | TA_TOP, y + tm.tmAscent, x},
        {TA_LEFT | TA_BOTTOM, y - tm.tmDescent, x},
        {TA_RIGHT | TA_BASELINE, y, x - w},
        {TA_CENTER | TA_BASELINE, y, x - w / 2},
    };
    SetBkMode(d.dc, TRANSPARENT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        RECT all{0, 0, d.w, d.h};
        FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextAlign(d.dc, c.align);
        ASSERT_TRUE(TextOut(d.dc, x, y, "H", 1));
        RECT ink = d.ink();
        EXPECT_EQ(ink.bottom, c.ink_bottom);
        EXPECT_GE(ink.left, c.cell_left);
        EXPECT_LE(ink.right, c.cell_left + w);
        EXPECT_GT(ink.right - ink.left, w / 2);
    }
}

TEST_F(Text, UpdateCpMovesTheCurrentPosition) {
    TextDc d(200, 40, arial(-16));
    MoveToEx(d.dc, 10, 20, nullptr);
    SetTextAlign(d.dc, TA_UPDATECP);
    SetBkMode(d.dc, TRANSPARENT);
    const int w = d.width("Hi");
    ASSERT_TRUE(TextOut(d.dc, 150, 0, "Hi", 2));   // x, y are ignored
    POINT p;
    GetCurrentPositionEx(d.dc, &p);
    EXPECT_EQ(p.x, 10 + w);
    EXPECT_EQ(p.y, 20);
    EXPECT_LT(d.ink().right, 150);
    SetTextAlign(d.dc, TA_UPDATECP | TA_RIGHT);
    TextOut(d.dc, 0, 0, "Hi", 2);
    GetCurrentPositionEx(d.dc, &p);
    EXPECT_EQ(p.x, 10);
    SetTextAlign(d.dc, TA_UPDATECP | TA_CENTER);
    TextOut(d.dc, 0, 0, "Hi", 2);
    GetCurrentPositionEx(d.dc, &p);
    EXPECT_EQ(p.x, 10);
}

TEST_F(Text, OpaqueModeFillsTheCell) {
    TextDc d(100, 40, arial(-16));
    SetBkColor(d.dc, kRed);
    TEXTMETRICA tm;
    GetTextMetrics(d.dc, &tm);
    const int w = d.width("Hi");
    ASSERT_TRUE(TextOut(d.dc, 5, 7, "Hi", 2));   // OPAQUE is the default mode
    EXPECT_EQ(d.ink(), (RECT{5, 7, 5 + w, 7 + tm.tmHeight}));
    EXPECT_EQ(GetPixel(d.dc, 5, 7), kRed);
    EXPECT_EQ(GetPixel(d.dc, 5 + w - 1, 7 + tm.tmHeight - 1), kRed);
    SetBkMode(d.dc, TRANSPARENT);
    TextOut(d.dc, 5, 27, "Hi", 2);
    EXPECT_EQ(GetPixel(d.dc, 5, 27), kWhite);
}

TEST_F(Text, ExtTextOutOpaqueRectAndClipping) {
    TextDc d(100, 40, arial(-24));
    SetBkColor(d.dc, kRed);
    SetBkMode(d.dc, TRANSPARENT);
    RECT r{10, 5, 30, 25};
    ASSERT_TRUE(ExtTextOut(d.dc, 12, 0, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWW", 4, nullptr));
    EXPECT_EQ(d.ink(), r);   // the text reaches past r but is cut there
    EXPECT_EQ(GetPixel(d.dc, 10, 5), kRed);
    // Without ETO_CLIPPED the text runs on past the opaque rectangle.
    RECT all{0, 0, d.w, d.h};
    FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ExtTextOut(d.dc, 12, 0, ETO_OPAQUE, &r, "WWWW", 4, nullptr);
    EXPECT_GT(d.ink().right, 40);
    // The DC's clip applies as well.
    FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    IntersectClipRect(d.dc, 0, 0, 20, 40);
    ExtTextOut(d.dc, 0, 0, 0, nullptr, "WWWW", 4, nullptr);
    SelectClipRgn(d.dc, 0);   // GetPixel answers only inside the clip
    EXPECT_EQ(d.ink().right, 20);
}

// Per-character advances place each character; the extra widens the run.
TEST_F(Text, AdvancesFromDxAndCharacterExtra) {
    TextDc d(200, 40, arial(-16));
    SetBkMode(d.dc, TRANSPARENT);
    const int dx[] = {40, 40, 40};
    ASSERT_TRUE(ExtTextOut(d.dc, 0, 0, 0, nullptr, "III", 3, dx));
    std::set<int> starts;   // columns where a run of ink begins
    for (int x = 0; x < d.w; ++x) {
        bool ink = false, before = false;
        for (int y = 0; y < d.h; ++y) {
            ink = ink || GetPixel(d.dc, x, y) != kWhite;
            before = before || (x > 0 && GetPixel(d.dc, x - 1, y) != kWhite);
        }
        if (ink && !before) starts.insert(x);
    }
    ASSERT_EQ(starts.size(), 3u);
    auto it = starts.begin();
    const int first = *it++;
    EXPECT_EQ(*it++ - first, 40);
    EXPECT_EQ(*it - first, 80);

    RECT all{0, 0, d.w, d.h};
    FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TextOut(d.dc, 0, 0, "II", 2);
    const int plain = d.ink().right;
    FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextCharacterExtra(d.dc, 10);
    TextOut(d.dc, 0, 0, "II", 2);
    EXPECT_EQ(d.ink().right, plain + 10);
}

TEST_F(Text, UnderlineAndStrikeOutSpanTheRun) {
    struct Case {
        bool underline, strike;
    };
    for (Case c : {Case{true, false}, Case{false, true}}) {
        TextDc d(100, 40, arial(-20, FW_NORMAL, false, c.underline, c.strike));
        SetBkMode(d.dc, TRANSPARENT);
        const int w = d.width("a a");
        TextOut(d.dc, 10, 5, "a a", 3);
        int full_rows = 0;   // rows inked across the whole run, the space too
        for (int y = 0; y < d.h; ++y) {
            bool all = true;
            for (int x = 10; x < 10 + w; ++x) all = all && GetPixel(d.dc, x, y) != kWhite;
            full_rows += all;
        }
        EXPECT_GE(full_rows, 1) << c.underline << c.strike;
    }
    TextDc plain(100, 40, arial(-20));
    SetBkMode(plain.dc, TRANSPARENT);
    TextOut(plain.dc, 10, 5, "a a", 3);
    const int gap = 10 + (plain.width("a") + plain.width("a ")) / 2;   // inside the blank
    for (int y = 0; y < plain.h; ++y) EXPECT_EQ(GetPixel(plain.dc, gap, y), kWhite) << y;
}

std::set<COLORREF> colours(const TextDc& d) {
    std::set<COLORREF> s;
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) s.insert(GetPixel(d.dc, x, y));
    return s;
}

TEST_F(Text, AntialiasedOnlyOnColourTargetsWithCopyPen) {
    TextDc aa(80, 30, arial(-20));
    SetBkMode(aa.dc, TRANSPARENT);
    TextOut(aa.dc, 2, 2, "Sox", 3);
    EXPECT_GT(colours(aa).size(), 2u);   // edge greys

    TextDc crisp(80, 30, arial(-20, FW_NORMAL, false, false, false, NONANTIALIASED_QUALITY));
    SetBkMode(crisp.dc, TRANSPARENT);
    TextOut(crisp.dc, 2, 2, "Sox", 3);
    EXPECT_EQ(colours(crisp), (std::set<COLORREF>{kWhite, kBlack}));

    TextDc mono(80, 30, arial(-20), true);
    SetBkMode(mono.dc, TRANSPARENT);
    SetTextColor(mono.dc, RGB(40, 40, 40));   // dark: black on a mono target
    TextOut(mono.dc, 2, 2, "Sox", 3);
    EXPECT_EQ(colours(mono), (std::set<COLORREF>{kWhite, kBlack}));
}

TEST_F(Text, XorTextTwiceRestoresThePixels) {
    TextDc d(80, 30, arial(-20));
    HBRUSH b = CreateHatchBrush(HS_DIAGCROSS, RGB(10, 120, 200));
    RECT all{0, 0, d.w, d.h};
    FillRect(d.dc, &all, b);
    DeleteObject(b);
    const Surface before = d.pixels();
    SetROP2(d.dc, R2_XORPEN);
    SetBkMode(d.dc, TRANSPARENT);
    SetTextColor(d.dc, RGB(255, 255, 255));
    TextOut(d.dc, 2, 2, "Sox", 3);
    EXPECT_NE(d.pixels().pixels, before.pixels);
    TextOut(d.dc, 2, 2, "Sox", 3);
    EXPECT_EQ(d.pixels().pixels, before.pixels);
}

// Golden images of "Ag&y" in each mode.  L6_UPDATE_GOLDEN=1 rewrites them.
TEST_F(Text, GoldenImages) {
    struct Case {
        const char* name;
        int bkmode, rop2;
        bool mono;
    };
    const Case cases[] = {
        {"transparent", TRANSPARENT, R2_COPYPEN, false},
        {"opaque", OPAQUE, R2_COPYPEN, false},
        {"xor", TRANSPARENT, R2_XORPEN, false},
        {"mono", OPAQUE, R2_COPYPEN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextDc d(48, 24, arial(-16, FW_NORMAL, false, true), c.mono);
        RECT half{0, 0, 24, 24};
        FillRect(d.dc, &half, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        SetTextColor(d.dc, RGB(0, 0, 160));
        SetBkColor(d.dc, RGB(255, 255, 0));
        SetBkMode(d.dc, c.bkmode);
        SetROP2(d.dc, c.rop2);
        TextOut(d.dc, 3, 3, "Ag&y", 4);
        golden::check(d.pixels(), std::string(L6_TEST_DATA) + "/text_" + c.name + ".png", L6_BIN_DIR);
        if (c.mono) {   // grey is neither black, white nor the background: black
            EXPECT_EQ(GetPixel(d.dc, 0, 0), RGB(0, 0, 0));
            EXPECT_EQ(GetPixel(d.dc, 47, 0), RGB(255, 255, 255));
        }
    }
}

}  // namespace text_t
}  // namespace textt

namespace textt {
namespace text_t {

// A double-byte character advances by the sum of its two dx entries.
TEST_F(Text, DxOfADoubleByteCharacterIsSummed) {
    auto ink_left_of_I = [](int x, const char* text, UINT len, const int* dx) {
        TextDc d(120, 30, CreateFont(-16, 0, 0, 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "MS Gothic"));
        SetBkMode(d.dc, TRANSPARENT);
        ExtTextOut(d.dc, x, 0, 0, nullptr, text, len, dx);
        RECT skip{0, 0, 30, 30};   // the double-byte glyph stays left of 30
        FillRect(d.dc, &skip, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return d.ink().left;
    };
    const int dx[] = {10, 25, 7};
    const int after_pair = ink_left_of_I(0, "\x82\xa0I", 3, dx);
    const int shifted = ink_left_of_I(35, "I", 1, nullptr);
    EXPECT_EQ(after_pair, shifted);
}

}  // namespace text_t
}  // namespace textt

namespace textt {
namespace text_t {

void unmap(HDC dc) {
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
}

// Under a scaling map mode text is set in the font at its device size: the
// same pixels as the font of the scaled height drawn at the mapped point
// (both scales alike), not the logical-size text moved, nor its image
// stretched.
TEST_F(Text, AScalingMapModeSetsTextInTheScaledFont) {
    struct Case {
        int num, den;   // device pixels per logical unit
        int height;     // of the font drawn for comparison
    };
    for (const Case& c : {Case{1, 2, -12}, Case{2, 1, -48}, Case{3, 2, -36}}) {
        SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
        TextDc mapped(240, 80, arial(-24));
        SetBkMode(mapped.dc, TRANSPARENT);
        SetMapMode(mapped.dc, MM_ANISOTROPIC);
        SetWindowOrgEx(mapped.dc, 10, 10, nullptr);
        SetWindowExtEx(mapped.dc, c.den, c.den, nullptr);
        SetViewportOrgEx(mapped.dc, 4, 6, nullptr);
        SetViewportExtEx(mapped.dc, c.num, c.num, nullptr);
        TextOut(mapped.dc, 20, 12, "Hag", 3);
        unmap(mapped.dc);   // pixels are read in device units

        TextDc direct(240, 80, arial(c.height));
        SetBkMode(direct.dc, TRANSPARENT);
        TextOut(direct.dc, 4 + 10 * c.num / c.den, 6 + 2 * c.num / c.den, "Hag", 3);
        const RECT ink = mapped.ink();
        EXPECT_FALSE(IsRectEmpty(&ink));
        const RECT want = direct.ink();
        EXPECT_TRUE(mapped.pixels().pixels == direct.pixels().pixels)
            << "ink " << ink.left << "," << ink.top << "-" << ink.right << "," << ink.bottom << " against "
            << want.left << "," << want.top << "-" << want.right << "," << want.bottom;
    }
    // The logical-size text's image stretched two to one is blockier: its
    // pixels differ from the text set at twice the size.
    TextDc small(40, 30, arial(-24));
    SetBkMode(small.dc, TRANSPARENT);
    TextOut(small.dc, 0, 0, "Hag", 3);
    TextDc stretched(80, 60, HFONT{0});
    StretchBlt(stretched.dc, 0, 0, 80, 60, small.dc, 0, 0, 40, 30, SRCCOPY);
    TextDc big(80, 60, arial(-48));
    SetBkMode(big.dc, TRANSPARENT);
    TextOut(big.dc, 0, 0, "Hag", 3);
    EXPECT_FALSE(stretched.pixels().pixels == big.pixels().pixels);
}

// A horizontal scale other than the vertical one widens the glyphs: the
// mapped text's advance follows the horizontal scale.
TEST_F(Text, AnAnisotropicMapWidensTheText) {
    TextDc plain(300, 60, arial(-24));
    const RECT one = [&] {
        SetBkMode(plain.dc, TRANSPARENT);
        TextOut(plain.dc, 0, 0, "Wide", 4);
        return plain.ink();
    }();
    TextDc wide(300, 60, arial(-24));
    SetBkMode(wide.dc, TRANSPARENT);
    SetMapMode(wide.dc, MM_ANISOTROPIC);
    SetWindowExtEx(wide.dc, 1, 1, nullptr);
    SetViewportExtEx(wide.dc, 2, 1, nullptr);
    TextOut(wide.dc, 0, 0, "Wide", 4);
    unmap(wide.dc);
    const RECT two = wide.ink();
    EXPECT_NEAR(two.right - two.left, 2 * (one.right - one.left), 4);
    EXPECT_NEAR(two.bottom - two.top, one.bottom - one.top, 1) << "the height stays";
}

}  // namespace text_t
}  // namespace textt
