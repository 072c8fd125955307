// Hatch and pattern brushes: 8x8 hatch cells and whole-size patterns, both
// aligned to the brush origin, in every colour format.  'r' is the hatch or
// text colour, 'b' the background colour, '.' untouched white.
#include "formats.h"

namespace {

using namespace gdit;
using Pic = std::vector<std::string>;
using GdiBrushes = GdiTest;

const std::map<COLORREF, char> kRB = {{kWhite, '.'}, {kRed, 'r'}, {kBlue, 'b'}};

TEST_F(GdiBrushes, HatchesSitOnRowThreeAndColumnFourFromTheOrigin) {
    // Origin (2,1): the horizontal line on row 1+3, the vertical on column 2+4.
    struct Case { int hatch, mode; Pic want; };
    const Case cases[] = {
        {HS_HORIZONTAL, TRANSPARENT, {"..........", "..........", "..........", "..........", "rrrrrrrrrr",
                                      "..........", "..........", "..........", "..........", ".........."}},
        {HS_VERTICAL, TRANSPARENT, {"......r...", "......r...", "......r...", "......r...", "......r...",
                                    "......r...", "......r...", "......r...", "......r...", "......r..."}},
        {HS_CROSS, OPAQUE, {"bbbbbbrbbb", "bbbbbbrbbb", "bbbbbbrbbb", "bbbbbbrbbb", "rrrrrrrrrr",
                            "bbbbbbrbbb", "bbbbbbrbbb", "bbbbbbrbbb", "bbbbbbrbbb", "bbbbbbrbbb"}},
        // Cell x == cell y: through cell (0,0) at (2,1).
        {HS_FDIAGONAL, TRANSPARENT, {".r.......r", "..r.......", "...r......", "....r.....", ".....r....",
                                     "......r...", ".......r..", "r.......r.", ".r.......r", "..r......."}},
    };
    for (const DibFormat& f : colour_formats())
        for (const Case& c : cases) {
            Section s(f, 10, 10);
            s.fill(kWhite);
            HBRUSH h = CreateHatchBrush(c.hatch, kRed);
            SetBrushOrgEx(s.dc, 2, 1, nullptr);
            SetBkColor(s.dc, kBlue);
            SetBkMode(s.dc, c.mode);
            RECT r{0, 0, 10, 10};
            FillRect(s.dc, &r, h);
            EXPECT_EQ(s.pic(kRB), c.want) << f.name << " hatch " << c.hatch;
            DeleteObject(h);
        }
}

TEST_F(GdiBrushes, PatternsKeepTheirWholeSize) {
    // A 16x16 monochrome pattern, all 1 (background colour) but for 0 bits
    // (text colour) at (0,0) and (9,3); origin (3,2).  Over 20x20 the 0 bits
    // land at (3,2), (19,2), (3,18), (19,18) and (12,5).
    std::vector<uint8_t> rows(16 * 2, 0xFF);
    rows[0] &= 0x7F;               // (0,0)
    rows[3 * 2 + 1] &= ~0x40;      // (9,3): second byte, bit for x 9
    HBITMAP pat = CreateBitmap(16, 16, 1, 1, rows.data(), rows.size());
    HBRUSH br = CreatePatternBrush(pat);
    for (const DibFormat& f : colour_formats()) {
        Section s(f, 20, 20);
        s.fill(kWhite);
        HGDIOBJ ob = SelectObject(s.dc, br);
        SetBrushOrgEx(s.dc, 3, 2, nullptr);
        SetTextColor(s.dc, kRed);
        SetBkColor(s.dc, kBlue);   // the colours current when drawing count
        PatBlt(s.dc, 0, 0, 20, 20, PATCOPY);
        const Pic got = s.pic(kRB);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool text = (x == 3 || x == 19) && (y == 2 || y == 18);
                const bool other = x == 12 && y == 5;
                EXPECT_EQ(got[y][x], text || other ? 'r' : 'b') << f.name << " at " << x << "," << y;
            }
        SelectObject(s.dc, ob);
    }
    DeleteObject(br);
    DeleteObject(pat);
}

TEST_F(GdiBrushes, PatternBrushesThroughRop3) {
    // PATINVERT with a two-colour 16x1 pattern on an 8-bit bitmap: indices
    // of pattern and destination are XORed.
    Section src(all_formats()[2], 16, 1);
    for (int x = 0; x < 16; ++x) src.set_raw(x, 0, x < 8 ? 2u : 4u);   // red, blue
    HBRUSH br = CreatePatternBrush(src.bm);
    Section s(all_formats()[2], 18, 1);
    for (int x = 0; x < 18; ++x) s.set_raw(x, 0, 1);
    HGDIOBJ ob = SelectObject(s.dc, br);
    PatBlt(s.dc, 0, 0, 18, 1, PATINVERT);
    for (int x = 0; x < 18; ++x) EXPECT_EQ(s.raw(x, 0), ((x % 16) < 8 ? 2u : 4u) ^ 1u) << x;
    SelectObject(s.dc, ob);
    DeleteObject(br);
}

TEST_F(GdiBrushes, OneBitDibsTakeTheTwoColourRuleForEveryBrush) {
    // A colour pattern brush's pixels, a hatch's colour and a solid brush
    // follow the two-colour rule of 1 bit, the background deciding by its
    // own reference; a hatch's background pixels are the background colour
    // itself, so they take the entry nearest it.
    const std::vector<COLORREF> pattern = {RGB(200, 200, 200), RGB(50, 50, 50), kWhite, RGB(0, 0, 128)};
    const COLORREF bks[] = {kWhite, kBlack, RGB(200, 200, 200), PALETTERGB(200, 200, 200), RGB(0, 0, 120)};
    Section pat_src(all_formats()[6], 4, 1);
    for (int x = 0; x < 4; ++x) SetPixel(pat_src.dc, x, 0, pattern[static_cast<size_t>(x)]);
    HBRUSH pat = CreatePatternBrush(pat_src.bm);
    for (const std::vector<COLORREF>& table : kOneBitTables)
        for (COLORREF bk : bks)
            for (COLORREF colour : {RGB(200, 200, 200), PALETTERGB(200, 200, 200), RGB(255, 255, 0)}) {
                SCOPED_TRACE(testing::Message() << std::hex << "table " << table[0] << " bk " << bk << " colour " << colour);
                Section s(all_formats()[0], 8, 5, table);
                SetBkColor(s.dc, bk);
                HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, colour);   // the line on cell row 3
                RECT r{0, 0, 8, 4};
                FillRect(s.dc, &r, hatch);
                HGDIOBJ ob = SelectObject(s.dc, pat);
                PatBlt(s.dc, 0, 4, 8, 1, PATCOPY);
                for (int x = 0; x < 8; ++x) {
                    for (int y = 0; y < 3; ++y)
                        EXPECT_EQ(s.raw(x, y), nearest_entry(table, bk & 0xFFFFFF)) << "hatch background " << x << "," << y;
                    EXPECT_EQ(s.raw(x, 3), two_colour_rule(table, colour, bk)) << "hatch line x " << x;
                    EXPECT_EQ(s.raw(x, 4), two_colour_rule(table, pattern[static_cast<size_t>(x % 4)], bk)) << "pattern x " << x;
                }
                SelectObject(s.dc, ob);
                DeleteObject(hatch);
            }
    DeleteObject(pat);
}

}  // namespace

// The DC brush paints in the colour of the DC it paints for, as that colour
// is when drawing: selected, passed to FillRect for another DC, after a
// change, and through SaveDC/RestoreDC.
TEST_F(GdiBrushes, DcBrushTakesTheColourOfTheDcItPaintsFor) {
    HGDIOBJ dcb = GetStockObject(DC_BRUSH);
    ASSERT_NE(dcb, 0u);
    EXPECT_EQ(GetObjectType(dcb), OBJ_BRUSH);
    EXPECT_EQ(SetDCBrushColor(0, kRed), CLR_INVALID);
    EXPECT_EQ(GetDCBrushColor(0), CLR_INVALID);
    const Pic reds(4, "rrrr"), blues(4, "bbbb");
    for (const DibFormat& f : colour_formats()) {
        Section s(f, 4, 4), other(f, 4, 4);
        s.fill(kWhite);
        EXPECT_EQ(GetDCBrushColor(s.dc), kWhite) << f.name;   // white at first
        HGDIOBJ ob = SelectObject(s.dc, dcb);
        HGDIOBJ op = SelectObject(s.dc, GetStockObject(NULL_PEN));
        EXPECT_EQ(SetDCBrushColor(s.dc, kRed), kWhite) << f.name;
        Rectangle(s.dc, 0, 0, 5, 5);   // a null pen fills one pixel less
        EXPECT_EQ(s.pic(kRB), reds) << f.name << " selected";
        SetDCBrushColor(other.dc, kBlue);
        RECT all{0, 0, 4, 4};
        FillRect(s.dc, &all, static_cast<HBRUSH>(dcb));
        EXPECT_EQ(s.pic(kRB), reds) << f.name << " another DC's colour leaked";
        FillRect(other.dc, &all, static_cast<HBRUSH>(dcb));
        EXPECT_EQ(other.pic(kRB), blues) << f.name << " for another DC";
        const int saved = SaveDC(s.dc);
        SetDCBrushColor(s.dc, kBlue);
        PatBlt(s.dc, 0, 0, 4, 4, PATCOPY);
        EXPECT_EQ(s.pic(kRB), blues) << f.name << " changed while selected";
        RestoreDC(s.dc, saved);
        EXPECT_EQ(GetDCBrushColor(s.dc), kRed) << f.name << " restored";
        SelectObject(s.dc, op);
        SelectObject(s.dc, ob);
    }
    DeleteObject(dcb);   // a stock object stays
    EXPECT_EQ(GetObjectType(dcb), OBJ_BRUSH);
}
