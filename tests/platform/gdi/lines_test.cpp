// One-pixel lines (Bresenham with the octant tie rules, clipping that keeps
// the unclipped pixels), cosmetic styles along a path and wide pens with
// round caps, in every format.  '#' is the pen, 'b' the background colour
// of the gaps, '.' untouched white.
#include "formats.h"

namespace {

using namespace gdit;
using Pic = std::vector<std::string>;
using GdiLines = GdiTest;

const std::map<COLORREF, char> kInk = {{kWhite, '.'}, {kBlack, '#'}, {kBlue, 'b'}};

TEST_F(GdiLines, EightOctantsThroughHalfWayPoints) {
    // From (4,4); every line passes exactly half-way at its 2nd and 4th
    // pixel.  Octants 1, 2, 4, 7 take the pixel toward the start there,
    // 3, 5, 6, 8 the one away from it.  The end pixel is not drawn.
    struct Case { const char* name; POINT to; Pic want; };
    const Case cases[] = {
        {"1", {8, 6}, {".........", ".........", ".........", ".........", "....##...", "......##.", ".........", ".........", "........."}},
        {"2", {6, 8}, {".........", ".........", ".........", ".........", "....#....", "....#....", ".....#...", ".....#...", "........."}},
        {"3", {2, 8}, {".........", ".........", ".........", ".........", "....#....", "...#.....", "...#.....", "..#......", "........."}},
        {"4", {0, 6}, {".........", ".........", ".........", ".........", "...##....", ".##......", ".........", ".........", "........."}},
        {"5", {0, 2}, {".........", ".........", ".#.......", "..##.....", "....#....", ".........", ".........", ".........", "........."}},
        {"6", {2, 0}, {".........", "..#......", "...#.....", "...#.....", "....#....", ".........", ".........", ".........", "........."}},
        {"7", {6, 0}, {".........", ".....#...", ".....#...", "....#....", "....#....", ".........", ".........", ".........", "........."}},
        {"8", {8, 2}, {".........", ".........", ".......#.", ".....##..", "....#....", ".........", ".........", ".........", "........."}},
    };
    for (const DibFormat& f : all_formats())
        for (const Case& c : cases) {
            Section s(f, 9, 9);
            s.fill(kWhite);
            MoveToEx(s.dc, 4, 4, nullptr);
            LineTo(s.dc, c.to.x, c.to.y);
            EXPECT_EQ(s.pic(kInk), c.want) << f.name << " octant " << c.name;
        }
}

TEST_F(GdiLines, ClippedLinesKeepTheUnclippedPixels) {
    // (0,0)-(12,5) has a half-way point at its 7th pixel; starting outside
    // the clip or the bitmap changes none of the pixels drawn.
    MemDc full(13, 6);
    MoveToEx(full.dc, 0, 0, nullptr);
    LineTo(full.dc, 12, 5);
    const Pic all = picture(full.dc, 13, 6, kInk);
    EXPECT_EQ(all, (Pic{"##...........", "..##.........", "....###......", ".......##....", ".........##..", "...........#."}));
    for (const DibFormat& f : all_formats()) {
        Section s(f, 13, 6);
        s.fill(kWhite);
        IntersectClipRect(s.dc, 4, 0, 9, 6);
        MoveToEx(s.dc, 0, 0, nullptr);
        LineTo(s.dc, 12, 5);
        SelectClipRgn(s.dc, 0);
        Pic want = all;
        for (std::string& r : want)
            for (int x = 0; x < 13; ++x)
                if (x < 4 || x >= 9) r[x] = '.';
        EXPECT_EQ(s.pic(kInk), want) << f.name;
        // The same line from outside the bitmap, shifted by the viewport.
        s.fill(kWhite);
        SetViewportOrgEx(s.dc, -6, 0, nullptr);
        MoveToEx(s.dc, 0, 0, nullptr);
        LineTo(s.dc, 12, 5);
        SetViewportOrgEx(s.dc, 0, 0, nullptr);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_EQ(s.pic(kInk)[y][x], all[y][x + 6]) << f.name << " " << x << "," << y;
    }
}

TEST_F(GdiLines, DottedPathTurnsRoundARectangleInBothModes) {
    // The path (0,0) (5,0) (5,4) (0,4) back to (0,0), pixels numbered along
    // it: dots are on for 3, off for 3, continuing round the corners.
    struct Case { int mode; Pic want; };
    const Case cases[] = {
        {OPAQUE, {"###bbb", "b....#", "b....#", "b....#", "###bbb"}},
        {TRANSPARENT, {"###...", ".....#", ".....#", ".....#", "###..."}},
    };
    for (const DibFormat& f : colour_formats())
        for (const Case& c : cases) {
            Section s(f, 6, 5);
            s.fill(kWhite);
            HPEN dot = CreatePen(PS_DOT, 1, kBlack);
            HGDIOBJ op = SelectObject(s.dc, dot);
            HGDIOBJ ob = SelectObject(s.dc, GetStockObject(NULL_BRUSH));
            SetBkColor(s.dc, kBlue);
            SetBkMode(s.dc, c.mode);
            Rectangle(s.dc, 0, 0, 6, 5);
            EXPECT_EQ(s.pic(kInk), c.want) << f.name << " mode " << c.mode;
            SelectObject(s.dc, op);
            SelectObject(s.dc, ob);
            DeleteObject(dot);
        }
}

TEST_F(GdiLines, StylesRunInTheLinesOwnPixelOrder) {
    struct Case { const char* name; int style; POINT from, to; std::string want; };
    const Case cases[] = {
        // Right to left: the pattern starts at the right end, (0,0) is the end.
        {"dot leftward", PS_DOT, {11, 0}, {0, 0}, ".bb###bbb###"},
        {"dot rightward", PS_DOT, {0, 0}, {11, 0}, "###bbb###bb."},
        {"dash", PS_DASH, {0, 0}, {30, 0}, "##################bbbbbb######"},
        {"dash-dot", PS_DASHDOT, {0, 0}, {30, 0}, "#########bbbbbb###bbbbbb######"},
        {"dash-dot-dot", PS_DASHDOTDOT, {0, 0}, {30, 0}, "#########bbb###bbb###bbb######"},
    };
    for (const Case& c : cases) {
        Section s(all_formats()[2], 30, 1);
        s.fill(kWhite);
        HPEN pen = CreatePen(c.style, 1, kBlack);
        HGDIOBJ op = SelectObject(s.dc, pen);
        SetBkColor(s.dc, kBlue);
        MoveToEx(s.dc, c.from.x, c.from.y, nullptr);
        LineTo(s.dc, c.to.x, c.to.y);
        // Each LineTo starts the pattern again.
        std::string got = s.pic(kInk)[0].substr(0, c.want.size());
        EXPECT_EQ(got, c.want) << c.name;
        SelectObject(s.dc, op);
        DeleteObject(pen);
    }
}

TEST_F(GdiLines, WidePensHaveRoundCaps) {
    // A 5-pixel disc: rows of 3, 5, 5, 5, 3; swept from (4,4) to (8,4).
    for (const DibFormat& f : all_formats()) {
        Section s(f, 13, 8);
        s.fill(kWhite);
        HPEN pen = CreatePen(PS_SOLID, 5, kBlack);
        HGDIOBJ op = SelectObject(s.dc, pen);
        MoveToEx(s.dc, 4, 4, nullptr);
        LineTo(s.dc, 8, 4);
        EXPECT_EQ(s.pic(kInk), (Pic{".............", ".............", "...#######...", "..#########..",
                                    "..#########..", "..#########..", "...#######...", "............."}))
            << f.name;
        SelectObject(s.dc, op);
        DeleteObject(pen);
    }
}

TEST_F(GdiLines, RectanglesOneToFourPixels) {
    // The outline is the path through the corners of [l, r-1] x [t, b-1],
    // each side without its last pixel; the brush fills [l+1, r-1) x
    // [t+1, b-1).  With a null pen the brush fills [l, r-1) x [t, b-1).
    const std::map<COLORREF, char> legend = {{kWhite, '.'}, {kBlack, '#'}, {kRed, '+'}};
    struct Case { int n; Pic pen, null_pen; };
    const Case cases[] = {
        {1, {"......", "......", "......", "......", "......", "......"},
            {"......", "......", "......", "......", "......", "......"}},
        {2, {"......", ".##...", ".##...", "......", "......", "......"},
            {"......", ".+....", "......", "......", "......", "......"}},
        {3, {"......", ".###..", ".#+#..", ".###..", "......", "......"},
            {"......", ".++...", ".++...", "......", "......", "......"}},
        {4, {"......", ".####.", ".#++#.", ".#++#.", ".####.", "......"},
            {"......", ".+++..", ".+++..", ".+++..", "......", "......"}},
    };
    for (const DibFormat& f : colour_formats())
        for (const Case& c : cases)
            for (bool pen : {true, false}) {
                Section s(f, 6, 6);
                s.fill(kWhite);
                HBRUSH red = CreateSolidBrush(kRed);
                HGDIOBJ ob = SelectObject(s.dc, red);
                HGDIOBJ op = SelectObject(s.dc, GetStockObject(pen ? BLACK_PEN : NULL_PEN));
                Rectangle(s.dc, 1, 1, 1 + c.n, 1 + c.n);
                EXPECT_EQ(s.pic(legend), pen ? c.pen : c.null_pen) << f.name << " " << c.n << " pen " << pen;
                SelectObject(s.dc, ob);
                SelectObject(s.dc, op);
                DeleteObject(red);
            }
}

}  // namespace
