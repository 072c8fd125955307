// One-pixel lines (Bresenham with the octant tie rules, clipping that keeps
// the unclipped pixels), cosmetic styles along a path and wide pens with
// round caps, in every format.  '#' is the pen, 'b' the background colour
// of the gaps, '.' untouched white.
#include <algorithm>
#include <functional>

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
    // The path (5,0) (0,0) (0,4) (5,4) back to (5,0), anticlockwise from
    // the top-right corner, pixels numbered along it: dots are on for 3,
    // off for 3, continuing round the corners.
    struct Case { int mode; Pic want; };
    const Case cases[] = {
        {OPAQUE, {"bbb###", "#....b", "#....b", "#....b", "bbb###"}},
        {TRANSPARENT, {"...###", "#.....", "#.....", "#.....", "...###"}},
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

// One period of a cosmetic style, a flag a pixel: dots 3 on, 3 off;
// dashes 18, 6; dash-dot 9, 6, 3, 6; dash-dot-dot 9, 3, 3, 3, 3, 3.
std::vector<bool> style_period(int style) {
    const std::map<int, std::vector<int>> runs = {{PS_DOT, {3, 3}},
                                                  {PS_DASH, {18, 6}},
                                                  {PS_DASHDOT, {9, 6, 3, 6}},
                                                  {PS_DASHDOTDOT, {9, 3, 3, 3, 3, 3}}};
    std::vector<bool> on;
    const std::vector<int>& r = runs.at(style);
    for (size_t i = 0; i < r.size(); ++i) on.insert(on.end(), static_cast<size_t>(r[i]), i % 2 == 0);
    return on;
}

// The outline pixels of Rectangle(l, t, r, b) in the order its figure
// passes them: corners put in order, then from the top-right corner
// (r-1, t) left to (l, t), down to (l, b-1), right to (r-1, b-1) and up
// to where it began, each side without its last pixel.
std::vector<POINT> rectangle_outline(int l, int t, int r, int b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    const POINT c[5] = {{r - 1, t}, {l, t}, {l, b - 1}, {r - 1, b - 1}, {r - 1, t}};
    std::vector<POINT> out;
    for (int i = 0; i < 4; ++i) {
        POINT p = c[i];
        const POINT q = c[i + 1];
        const int dx = (q.x > p.x) - (q.x < p.x), dy = (q.y > p.y) - (q.y < p.y);
        for (; p.x != q.x || p.y != q.y; p.x += dx, p.y += dy) out.push_back(p);
    }
    return out;
}

TEST_F(GdiLines, StyledRectanglesRunAnticlockwiseFromTheTopRight) {
    // Each call starts the pattern at the top-right corner and runs it on
    // round the corners; a pixel the figure passes twice shows the later
    // pass.  '#' the pen, 'b' a gap in the background colour (OPAQUE).
    const RECT rects[] = {{0, 0, 6, 5},  {1, 1, 23, 17}, {2, 3, 3, 14}, {2, 3, 20, 4},
                          {20, 15, 3, 2}, {5, 5, 7, 7},   {0, 0, 24, 18}};
    for (int style : {PS_DOT, PS_DASH, PS_DASHDOT, PS_DASHDOTDOT})
        for (const RECT& rc : rects)
            for (int mode : {OPAQUE, TRANSPARENT}) {
                SCOPED_TRACE(testing::Message() << "style " << style << " mode " << mode << " rect " << rc.left << ","
                                                << rc.top << "," << rc.right << "," << rc.bottom);
                Pic want(18, std::string(24, '.'));
                const std::vector<bool> on = style_period(style);
                const std::vector<POINT> path = rectangle_outline(rc.left, rc.top, rc.right, rc.bottom);
                for (size_t i = 0; i < path.size(); ++i)
                    if (on[i % on.size()] || mode == OPAQUE) want[path[i].y][path[i].x] = on[i % on.size()] ? '#' : 'b';
                const auto bk_of = [](const Section& s) { return s.f.bpp == 1 ? kWhite : kBlue; };
                const auto draw = [&](Section& s) {
                    HPEN pen = CreatePen(style, 1, kBlack);
                    HGDIOBJ op = SelectObject(s.dc, pen);
                    HGDIOBJ ob = SelectObject(s.dc, GetStockObject(NULL_BRUSH));
                    SetBkColor(s.dc, bk_of(s));
                    SetBkMode(s.dc, mode);
                    Rectangle(s.dc, rc.left, rc.top, rc.right, rc.bottom);
                    SelectObject(s.dc, op);
                    SelectObject(s.dc, ob);
                    DeleteObject(pen);
                };
                expect_only_drawn(want, draw, [&](char c, const Section& s) {
                    return exact_value(s.f, c == '#' ? kBlack : bk_of(s));
                });
            }
    // The first pixel of the pattern is the top-right corner's.
    Section s(all_formats()[6], 8, 4);
    s.fill(kWhite);
    HPEN dash = CreatePen(PS_DASH, 1, kBlack);
    HGDIOBJ op = SelectObject(s.dc, dash);
    SetBkColor(s.dc, kBlue);
    Rectangle(s.dc, 0, 0, 8, 4);
    EXPECT_EQ(GetPixel(s.dc, 7, 0), kBlack);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), kBlack);
    EXPECT_EQ(GetPixel(s.dc, 7, 1), kBlue);   // pixels 18 to 20: up the right side
    EXPECT_EQ(s.raw(7, 2), 0x0000FFu);
    SelectObject(s.dc, op);
    DeleteObject(dash);
}

TEST_F(GdiLines, EmptyRectanglesDrawNothing) {
    // A rectangle with no width or no height once its corners are in
    // order paints no pixel, whatever its pen, brush and raster operation.
    const RECT rects[] = {{3, 1, 3, 5}, {1, 2, 6, 2}, {4, 4, 4, 4}, {5, 0, 5, -3}, {6, 3, 1, 3}, {-2, 5, 8, 5}};
    struct PenCase { int style, width; };
    const PenCase pens[] = {{PS_SOLID, 1}, {PS_DOT, 1}, {PS_SOLID, 3}, {PS_INSIDEFRAME, 4}, {PS_NULL, 1}};
    const Pic untouched(6, std::string(8, '.'));
    HBITMAP pat_bm = CreateBitmap(8, 8, 1, 1, nullptr);
    for (const RECT& rc : rects)
        for (const PenCase& pc : pens)
            for (int brush_kind = 0; brush_kind < 3; ++brush_kind)
                for (int rop2 : {R2_COPYPEN, R2_XORPEN, R2_NOT}) {
                    SCOPED_TRACE(testing::Message() << "rect " << rc.left << "," << rc.top << "," << rc.right << ","
                                                    << rc.bottom << " pen " << pc.style << "/" << pc.width
                                                    << " brush " << brush_kind << " rop2 " << rop2);
                    const auto draw = [&](Section& s) {
                        HPEN pen = CreatePen(pc.style, pc.width, kRed);
                        HBRUSH brush = brush_kind == 0   ? CreateSolidBrush(kGreen)
                                       : brush_kind == 1 ? CreateHatchBrush(HS_CROSS, kBlue)
                                                         : CreatePatternBrush(pat_bm);
                        HGDIOBJ op = SelectObject(s.dc, pen);
                        HGDIOBJ ob = SelectObject(s.dc, brush);
                        SetROP2(s.dc, rop2);
                        Rectangle(s.dc, rc.left, rc.top, rc.right, rc.bottom);
                        SelectObject(s.dc, op);
                        SelectObject(s.dc, ob);
                        DeleteObject(pen);
                        DeleteObject(brush);
                    };
                    expect_only_drawn(untouched, draw, [](char, const Section&) { return 0u; });
                }
    DeleteObject(pat_bm);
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

// Styled one-pixel pens on curved outlines.  The outline pixels (those of
// the shape with a side-neighbour outside it) are counted along the path
// counter-clockwise on the screen from the start angle: 0 for ellipses and
// round rectangles, the start radial for arcs, pies and chords; a pie runs
// on from the arc's end in to the centre and back out, a chord straight
// back.  Dots are 3 on, 3 off; dashes 18, 6; dash-dot-dot 9, 3, 3, 3, 3, 3.
// '+' is the brush (green), 'b' a gap in the background colour.
struct CurveCase {
    const char* name;
    int style;
    int w, h;
    std::function<void(HDC)> draw;
    Pic want;
};

const CurveCase kCurves[] = {
    // (8,3) lies at angle 0 exactly; 20 outline pixels.
    {"ellipse 9x7", PS_DOT, 9, 7, [](HDC dc) { Ellipse(dc, 0, 0, 9, 7); },
     {"..##bbb..", ".#+++++#.", "b+++++++#", "b+++++++#", "b+++++++#", ".#+++++#.", "..##bbb.."}},
    // No pixel at angle 0: (10,4) is the first above the centre (5.5, 4.5)
    // counter-clockwise; 28 pixels, so the last run is cut at one.
    {"ellipse 11x9", PS_DOT, 11, 9, [](HDC dc) { Ellipse(dc, 0, 0, 11, 9); },
     {"...b###b...", ".bb+++++bb.", ".#+++++++#.", "#+++++++++#", "#+++++++++#", "b+++++++++b",
      ".b+++++++#.", ".b#+++++##.", "...##bbb..."}},
    {"ellipse 14x12 dash-dot-dot", PS_DASHDOTDOT, 14, 12, [](HDC dc) { Ellipse(dc, 0, 0, 14, 12); },
     {"....bbb###....", "..##++++++##..", ".#++++++++++#.", ".b++++++++++#.", "b++++++++++++#",
      "b++++++++++++#", "#++++++++++++b", "#++++++++++++b", ".#++++++++++b.", ".b++++++++++#.",
      "..bb++++++##..", "....######...."}},
    // 32 pixels: 18 on from (11,3) up and round to (0,5), 6 off, 8 on.
    {"round rect dash", PS_DASH, 12, 8, [](HDC dc) { RoundRect(dc, 0, 0, 12, 8, 6, 6); },
     {".##########.", "#++++++++++#", "#++++++++++#", "#++++++++++#", "#++++++++++#", "#++++++++++#",
      "b++++++++++#", ".bbbbb#####."}},
    // The upper half of the ellipse in [0, 10) x [0, 8), from the right.
    {"arc", PS_DOT, 10, 8, [](HDC dc) { Arc(dc, 0, 0, 10, 8, 10, 4, 0, 4); },
     {"...##bb...", ".b#....b#.", "b........#", "b........#", "..........", "..........", "..........",
      ".........."}},
    // The top-right quarter: the arc (9,3) .. (5,0), in to the centre down
    // column 5, and back out along row 3.
    {"pie", PS_DOT, 10, 8, [](HDC dc) { Pie(dc, 0, 0, 10, 8, 10, 4, 5, 0); },
     {".....bb...", ".....#+b#.", ".....#+++#", ".....#bbb#", "..........", "..........", "..........",
      ".........."}},
    // The same quarter's chord: the arc (9,3) (9,2) (8,1) (7,1) (6,0), then
    // straight back by (7,1) and (8,2).
    {"chord", PS_DOT, 10, 8, [](HDC dc) { Chord(dc, 0, 0, 10, 8, 10, 4, 5, 0); },
     {"......b...", ".......b#.", "........##", ".........#", "..........", "..........", "..........",
      ".........."}},
};

void draw_styled(Section& s, const CurveCase& c, int mode) {
    s.fill(kWhite);
    HPEN pen = CreatePen(c.style, 1, kBlack);
    HBRUSH green = CreateSolidBrush(kGreen);
    HGDIOBJ op = SelectObject(s.dc, pen);
    HGDIOBJ ob = SelectObject(s.dc, green);
    SetBkColor(s.dc, kBlue);
    SetBkMode(s.dc, mode);
    c.draw(s.dc);
    SelectObject(s.dc, op);
    SelectObject(s.dc, ob);
    DeleteObject(pen);
    DeleteObject(green);
}

const std::map<COLORREF, char> kCurveInk = {{kWhite, '.'}, {kBlack, '#'}, {kGreen, '+'}, {kBlue, 'b'}};

// The picture with the gaps left alone (transparent mode).
Pic without_gaps(Pic p) {
    for (std::string& r : p)
        for (char& ch : r)
            if (ch == 'b') ch = '.';
    return p;
}

TEST_F(GdiLines, StylesRunAlongCurvedOutlinesInBothModes) {
    for (const DibFormat& f : colour_formats())
        for (const CurveCase& c : kCurves) {
            Section s(f, c.w, c.h);
            draw_styled(s, c, OPAQUE);
            EXPECT_EQ(s.pic(kCurveInk), c.want) << f.name << " " << c.name << " opaque";
            draw_styled(s, c, TRANSPARENT);
            EXPECT_EQ(s.pic(kCurveInk), without_gaps(c.want)) << f.name << " " << c.name << " transparent";
        }
}

TEST_F(GdiLines, ClippedCurvesKeepTheirPattern) {
    // Clipped to its right half, or drawn through a shifted viewport, a
    // styled shape keeps the pixels of the whole one.
    const DibFormat& f = all_formats()[2];
    for (const CurveCase& c : kCurves) {
        const int half = c.w / 2;
        Section s(f, c.w, c.h);
        s.fill(kWhite);
        IntersectClipRect(s.dc, half, 0, c.w, c.h);
        draw_styled(s, c, OPAQUE);
        SelectClipRgn(s.dc, 0);
        Pic want = c.want;
        for (std::string& r : want)
            for (int x = 0; x < half; ++x) r[x] = '.';
        EXPECT_EQ(s.pic(kCurveInk), want) << c.name << " clipped";
        Section narrow(f, c.w - half, c.h);
        narrow.fill(kWhite);
        SetViewportOrgEx(narrow.dc, -half, 0, nullptr);
        draw_styled(narrow, c, OPAQUE);
        SetViewportOrgEx(narrow.dc, 0, 0, nullptr);
        for (std::string& r : want) r.erase(0, static_cast<size_t>(half));
        EXPECT_EQ(narrow.pic(kCurveInk), want) << c.name << " through the viewport";
    }
}

TEST_F(GdiLines, WideStyledPensDrawSolidCurves) {
    // A pen wider than a pixel is geometric: its style does not apply.
    const DibFormat& f = all_formats()[2];
    for (const CurveCase& c : kCurves) {
        Section styled(f, c.w + 4, c.h + 4), solid(f, c.w + 4, c.h + 4);
        for (Section* s : {&styled, &solid}) {
            s->fill(kWhite);
            SetViewportOrgEx(s->dc, 2, 2, nullptr);
            HPEN pen = CreatePen(s == &styled ? c.style : PS_SOLID, 3, kBlack);
            HGDIOBJ op = SelectObject(s->dc, pen);
            SetBkColor(s->dc, kBlue);
            c.draw(s->dc);
            SelectObject(s->dc, op);
            DeleteObject(pen);
        }
        EXPECT_EQ(styled.pic(), solid.pic()) << c.name;
        int ink = 0;
        for (const std::string& r : styled.pic()) ink += static_cast<int>(std::count(r.begin(), r.end(), '#'));
        EXPECT_GT(ink, 0) << c.name;
    }
}

TEST_F(GdiLines, StyledCurvesBeyondTheTracedSizeDrawSolid) {
    // The pattern is counted over the whole outline, which is bounded: an
    // ellipse of 3000 x 3000 draws its outline solid.  Its left edge runs
    // down column 0 of the bitmap.
    Section s(all_formats()[2], 4, 20);
    s.fill(kWhite);
    HPEN dot = CreatePen(PS_DOT, 1, kBlack);
    HGDIOBJ op = SelectObject(s.dc, dot);
    HGDIOBJ ob = SelectObject(s.dc, GetStockObject(NULL_BRUSH));
    SetBkColor(s.dc, kBlue);
    Ellipse(s.dc, 0, -1490, 3000, 1510);
    for (const std::string& r : s.pic(kCurveInk)) EXPECT_EQ(r, "#...");
    SelectObject(s.dc, op);
    SelectObject(s.dc, ob);
    DeleteObject(dot);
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
    // A rectangle of no size draws nothing.
    const std::map<COLORREF, char> legend = {{kWhite, '.'}, {kBlack, '#'}, {kRed, '+'}};
    struct Case { int n; Pic pen, null_pen; };
    const Case cases[] = {
        {0, {"......", "......", "......", "......", "......", "......"},
            {"......", "......", "......", "......", "......", "......"}},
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
