// Shapes, lines and fills pinned pixel for pixel: '#' is the pen (black),
// '+' the brush (grey), '.' the white background.
#include <functional>

#include "helpers.h"

namespace {

using namespace gdit;
using Pic = std::vector<std::string>;

struct Shapes : GdiTest {
    // Draws on a w x h white bitmap with a black pen of `pen_width` (0: null
    // pen) and a grey brush, and returns the picture.
    template <class F>
    Pic draw(int w, int h, int pen_width, F f) {
        MemDc d(w, h);
        HPEN pen = pen_width ? CreatePen(PS_SOLID, pen_width, kBlack) : 0;
        HBRUSH br = CreateSolidBrush(kGrey);
        HGDIOBJ op = SelectObject(d.dc, pen ? pen : GetStockObject(NULL_PEN));
        HGDIOBJ ob = SelectObject(d.dc, br);
        f(d.dc);
        Pic p = picture(d.dc, w, h, kLegend);
        SelectObject(d.dc, op);
        SelectObject(d.dc, ob);
        if (pen) DeleteObject(pen);
        DeleteObject(br);
        return p;
    }
};

TEST_F(Shapes, GoldenPictures) {
    struct Case {
        const char* name;
        int w, h, pen;
        std::function<void(HDC)> f;
        Pic want;
    };
    const Case cases[] = {
        {"rectangle: outline on the edge pixels", 8, 6, 1, [](HDC dc) { Rectangle(dc, 1, 1, 6, 5); },
         {"........", ".#####..", ".#+++#..", ".#+++#..", ".#####..", "........"}},
        {"rectangle with null pen is one pixel smaller", 8, 6, 0, [](HDC dc) { Rectangle(dc, 1, 1, 6, 5); },
         {"........", ".++++...", ".++++...", ".++++...", "........", "........"}},
        {"wide pen is centred on the edge", 10, 10, 3, [](HDC dc) { Rectangle(dc, 2, 2, 8, 8); },
         {"..........", ".########.", ".########.", ".########.", ".###++###.", ".###++###.",
          ".########.", ".########.", ".########.", ".........."}},
        {"ellipse", 7, 7, 1, [](HDC dc) { Ellipse(dc, 1, 1, 6, 6); },
         {".......", "..###..", ".#+++#.", ".#+++#.", ".#+++#.", "..###..", "......."}},
        {"ellipse with null pen", 7, 7, 0, [](HDC dc) { Ellipse(dc, 0, 0, 6, 6); },
         {".+++...", "+++++..", "+++++..", "+++++..", ".+++...", ".......", "......."}},
        {"round rect corners", 10, 6, 1, [](HDC dc) { RoundRect(dc, 0, 0, 10, 6, 4, 4); },
         {".########.", "#++++++++#", "#++++++++#", "#++++++++#", "#++++++++#", ".########."}},
        {"horizontal LineTo leaves its last pixel", 6, 3, 1,
         [](HDC dc) { MoveToEx(dc, 0, 1, nullptr); LineTo(dc, 4, 1); },
         {"......", "####..", "......"}},
        // Octant 1: pixels 1 and 3 lie exactly half-way; they take the
        // row toward the start point.
        {"slanted LineTo rounds to the nearest row", 6, 4, 1,
         [](HDC dc) { MoveToEx(dc, 0, 0, nullptr); LineTo(dc, 4, 2); },
         {"##....", "..##..", "......", "......"}},
        {"steep line walks rows", 4, 6, 1,
         [](HDC dc) { MoveToEx(dc, 0, 0, nullptr); LineTo(dc, 2, 5); },
         {"#...", "#...", ".#..", ".#..", "..#.", "...."}},
        {"polyline leaves the last point", 6, 6, 1,
         [](HDC dc) { POINT p[] = {{0, 0}, {4, 0}, {4, 4}}; Polyline(dc, p, 3); },
         {"#####.", "....#.", "....#.", "....#.", "......", "......"}},
        {"polygon fill leaves right and bottom edges", 6, 6, 0,
         [](HDC dc) { POINT p[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}}; Polygon(dc, p, 4); },
         {"......", ".++++.", ".++++.", ".++++.", ".++++.", "......"}},
        {"polygon outline closes through every vertex", 6, 6, 1,
         [](HDC dc) { POINT p[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}}; Polygon(dc, p, 4); },
         {"......", ".####.", ".#++#.", ".#++#.", ".####.", "......"}},
        // A 3-pixel disc is a 3x3 square; the end cap reaches past (5, 2).
        {"wide line sweeps its disc to both ends", 7, 5, 3,
         [](HDC dc) { MoveToEx(dc, 1, 2, nullptr); LineTo(dc, 5, 2); },
         {".......", "#######", "#######", "#######", "......."}},
        {"pie of the top-right quarter", 9, 9, 0, [](HDC dc) { Pie(dc, 0, 0, 10, 10, 9, 4, 4, 0); },
         // Row 4 lies on the start radial's side of the centre line: left out.
         {"....+++..", "....++++.", "....+++++", "....+++++", ".........", ".........", ".........",
          ".........", "........."}},
    };
    for (const Case& c : cases) EXPECT_EQ(draw(c.w, c.h, c.pen, c.f), c.want) << c.name;
}

TEST_F(Shapes, ArcDrawsOnlyItsSweep) {
    Pic p = draw(9, 9, 1, [](HDC dc) { Arc(dc, 0, 0, 9, 9, 0, 4, 8, 4); });   // lower half, counter-clockwise
    Pic full = draw(9, 9, 1, [](HDC dc) { SelectObject(dc, GetStockObject(NULL_BRUSH)); Ellipse(dc, 0, 0, 9, 9); });
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            char want = y >= 5 ? full[y][x] : (y == 4 ? p[y][x] : '.');
            EXPECT_EQ(p[y][x], want) << x << "," << y;
        }
    EXPECT_EQ(p[8][4], '#');
    EXPECT_EQ(p[0][4], '.');
}

TEST_F(Shapes, ChordIsThePieLessItsTriangle) {
    Pic pie = draw(9, 9, 0, [](HDC dc) { Pie(dc, 0, 0, 10, 10, 9, 4, 4, 0); });
    Pic chord = draw(9, 9, 0, [](HDC dc) { Chord(dc, 0, 0, 10, 10, 9, 4, 4, 0); });
    int n = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            if (chord[y][x] == '+') ++n;
            EXPECT_FALSE(chord[y][x] == '+' && pie[y][x] != '+') << x << "," << y;
        }
    EXPECT_GT(n, 0);
    EXPECT_EQ(pie[3][4], '+');
    EXPECT_EQ(chord[3][4], '.');   // next to the centre: inside the pie only
    EXPECT_EQ(chord[1][6], '+');   // out at the rim: inside both
}

TEST_F(Shapes, HatchBrushesHonourTheBackgroundMode) {
    HBRUSH h = CreateHatchBrush(HS_CROSS, kRed);
    for (int mode : {OPAQUE, TRANSPARENT}) {
        MemDc d(9, 9);
        SetBkColor(d.dc, kBlue);
        SetBkMode(d.dc, mode);
        RECT r{0, 0, 9, 9};
        FillRect(d.dc, &r, h);
        EXPECT_EQ(GetPixel(d.dc, 4, 0), kRed);   // the vertical line is column 4
        EXPECT_EQ(GetPixel(d.dc, 0, 3), kRed);   // the horizontal one row 3
        EXPECT_EQ(GetPixel(d.dc, 1, 1), mode == OPAQUE ? kBlue : kWhite);
    }
    DeleteObject(h);
    EXPECT_EQ(CreateHatchBrush(9, kRed), 0u);
}

TEST_F(Shapes, PolyFillModes) {
    // Two squares of the same direction: ALTERNATE leaves the inner one
    // empty, WINDING fills it.
    POINT pts[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {2, 2}, {4, 2}, {4, 4}, {2, 4}};
    int counts[] = {4, 4};
    for (int mode : {ALTERNATE, WINDING}) {
        Pic p = draw(6, 6, 0, [&](HDC dc) {
            SetPolyFillMode(dc, mode);
            PolyPolygon(dc, pts, counts, 2);
        });
        EXPECT_EQ(p[3][3], mode == WINDING ? '+' : '.') << mode;
        EXPECT_EQ(p[0][0], '+');
        EXPECT_EQ(p[5][5], '+');
    }
}

TEST_F(Shapes, XorPenInvertsEachPixelOnce) {
    MemDc d(8, 8, kBlack);
    SelectObject(d.dc, GetStockObject(WHITE_PEN));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    SetROP2(d.dc, R2_XORPEN);
    Ellipse(d.dc, 0, 0, 8, 8);
    EXPECT_EQ(GetPixel(d.dc, 4, 4), kWhite);   // filled once
    EXPECT_EQ(GetPixel(d.dc, 0, 4), kWhite);   // outline once
    EXPECT_EQ(GetPixel(d.dc, 0, 0), kBlack);
    Ellipse(d.dc, 0, 0, 8, 8);                 // drawn again, everything comes back
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(GetPixel(d.dc, x, y), kBlack);
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
}

TEST_F(Shapes, RectFillsFramesAndInversion) {
    MemDc d(6, 4);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT r{1, 1, 5, 4};
    FrameRect(d.dc, &r, red);
    EXPECT_EQ(picture(d.dc, 6, 4, kLegend), (Pic{"......", ".rrrr.", ".r..r.", ".rrrr."}));
    RECT all{0, 0, 6, 4};
    FillRect(d.dc, &all, static_cast<HBRUSH>(COLOR_WINDOWTEXT + 1));   // system colour + 1
    EXPECT_EQ(GetPixel(d.dc, 0, 0), GetSysColor(COLOR_WINDOWTEXT));
    RECT inv{0, 0, 2, 1};
    InvertRect(d.dc, &inv);
    EXPECT_EQ(GetPixel(d.dc, 1, 0), kWhite & ~GetSysColor(COLOR_WINDOWTEXT));
    DeleteObject(red);
}

TEST_F(Shapes, PixelsAndFloodFills) {
    MemDc d(7, 5);
    HBRUSH red = CreateSolidBrush(kRed);
    SelectObject(d.dc, GetStockObject(NULL_BRUSH));
    Rectangle(d.dc, 0, 0, 5, 5);
    SelectObject(d.dc, red);
    EXPECT_TRUE(FloodFill(d.dc, 2, 2, kBlack));   // bounded by the black border
    EXPECT_EQ(picture(d.dc, 7, 5, kLegend), (Pic{"#####..", "#rrr#..", "#rrr#..", "#rrr#..", "#####.."}));
    EXPECT_FALSE(FloodFill(d.dc, 0, 0, kBlack));  // the start is on the border
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(ExtFloodFill(d.dc, 1, 1, kRed, FLOODFILLSURFACE));
    EXPECT_EQ(GetPixel(d.dc, 3, 3), kWhite);
    EXPECT_EQ(GetPixel(d.dc, 0, 3), kBlack);
    EXPECT_EQ(SetPixel(d.dc, 6, 4, kBlue), kBlue);
    EXPECT_EQ(GetPixel(d.dc, 6, 4), kBlue);
    EXPECT_EQ(GetPixel(d.dc, 7, 4), CLR_INVALID);
    EXPECT_EQ(SetPixel(d.dc, -1, 0, kBlue), CLR_INVALID);
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
}

TEST_F(Shapes, PatternBrushIsAlignedToDeviceOriginPlusBrushOrigin) {
    // A 2x2-checker mono pattern: 0 bits take the text colour, 1 bits the
    // background colour.
    uint8_t rows[16];
    for (int y = 0; y < 8; ++y) {
        rows[2 * y] = (y & 1) ? 0x55 : 0xAA;
        rows[2 * y + 1] = 0;
    }
    HBITMAP pb = CreateBitmap(8, 8, 1, 1, rows, sizeof rows);
    HBRUSH br = CreatePatternBrush(pb);
    DeleteObject(pb);   // the brush keeps its own copy
    for (POINT org : {POINT{0, 0}, POINT{1, 0}, POINT{3, 2}}) {
        MemDc d(6, 4);
        SetTextColor(d.dc, kRed);
        SetBkColor(d.dc, kBlue);
        SetBrushOrgEx(d.dc, org.x, org.y, nullptr);
        SetWindowOrgEx(d.dc, 5, 5, nullptr);   // the logical origin does not move the pattern
        RECT r{5, 5, 11, 9};
        FillRect(d.dc, &r, br);
        SetWindowOrgEx(d.dc, 0, 0, nullptr);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                int px = (x - org.x) & 7, py = (y - org.y) & 7;
                bool one = (((py & 1) ? 0x55 : 0xAA) >> (7 - px)) & 1;
                ASSERT_EQ(GetPixel(d.dc, x, y), one ? kBlue : kRed) << org.x << " " << x << "," << y;
            }
    }
    DeleteObject(br);
}

TEST_F(Shapes, AbsurdSizesStayBounded) {
    MemDc d(8, 8);
    RECT huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    HBRUSH red = CreateSolidBrush(kRed);
    EXPECT_EQ(FillRect(d.dc, &huge, red), 1);
    EXPECT_EQ(GetPixel(d.dc, 7, 7), kRed);
    FrameRect(d.dc, &huge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetPixel(d.dc, 0, 0), kRed);   // the frame lies far outside
    HPEN wide = CreatePen(PS_SOLID, INT32_MAX, kBlue);
    SelectObject(d.dc, wide);
    EXPECT_TRUE(Rectangle(d.dc, 2, 2, 6, 6));
    EXPECT_EQ(GetPixel(d.dc, 4, 4), kBlue);
    EXPECT_TRUE(Ellipse(d.dc, INT32_MIN, 0, INT32_MAX, 8));
    MoveToEx(d.dc, INT32_MIN, INT32_MIN, nullptr);
    EXPECT_TRUE(LineTo(d.dc, INT32_MAX, INT32_MAX));
    SetWindowOrgEx(d.dc, INT32_MIN, INT32_MAX, nullptr);
    EXPECT_TRUE(Rectangle(d.dc, INT32_MAX, INT32_MIN, 0, 0));
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    DeleteObject(wide);
    DeleteObject(red);
}

TEST_F(Shapes, WidePenLinesAndOutlines) {
    Pic diag = draw(8, 8, 2, [](HDC dc) { MoveToEx(dc, 1, 1, nullptr); LineTo(dc, 6, 6); });
    // A 2-pixel disc (a 2x2 square reaching up and left) swept over
    // (1,1)..(5,5) and capped at (6,6): every row a run of 3 (2 at the ends).
    EXPECT_EQ(diag, (Pic{"##......", "###.....", ".###....", "..###...", "...###..", "....###.", ".....##.",
                         "........"}));
    // An even pen reaches one pixel out on the left and top, none on the
    // right and bottom: the shape spans x 0..7, two pen pixels on each side.
    Pic ring = draw(9, 9, 2, [](HDC dc) { Ellipse(dc, 1, 1, 8, 8); });
    EXPECT_EQ(ring[4], "##++++##.");
}

TEST_F(Shapes, HugeShapesOnlyCostTheirVisiblePart) {
    MemDc d(4, 4);
    SelectObject(d.dc, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(Ellipse(d.dc, -100000000, -100000000, 100000000, 100000000));
    EXPECT_EQ(GetPixel(d.dc, 2, 2), kBlack);
    MoveToEx(d.dc, -2000000000, 1, nullptr);
    EXPECT_TRUE(LineTo(d.dc, 2000000000, 1));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
}

}  // namespace

namespace {

using namespace gdit;

// The closed shapes by their definition: a pixel belongs to an ellipse or
// a rounded rectangle when its centre lies inside (doubled coordinates keep
// everything integral); the outline is the part within pen-width
// 4-neighbour steps of a pixel outside, the fill the rest.  A wide pen
// grows the shape by half its width each way (the odd pixel to the left
// and top) and the corners with it; a null pen shrinks it by one pixel on
// the right and bottom.  A rectangle's one-pixel outline runs through the
// corners of [l, r-1] x [t, b-1], its fill is what lies inside.
enum class ShapeKind { Ellipse, RoundRect, Rectangle };

struct ShapeRule {
    int64_t l, t, r, b, ew, eh;
    ShapeKind kind;

    static bool in_ellipse(int64_t x, int64_t y, int64_t l, int64_t t, int64_t r, int64_t b) {
        const int64_t A = r - l, B = b - t, X = 2 * x + 1 - (l + r), Y = 2 * y + 1 - (t + b);
        return A > 0 && B > 0 && X * X * B * B + Y * Y * A * A <= A * A * B * B;
    }
    bool inside(int64_t x, int64_t y) const {
        if (x < l || x >= r || y < t || y >= b) return false;
        if (kind == ShapeKind::Ellipse) return in_ellipse(x, y, l, t, r, b);
        if (kind == ShapeKind::Rectangle) return true;
        const int64_t cw = std::min(ew, r - l), ch = std::min(eh, b - t);
        if (cw <= 1 || ch <= 1) return true;
        const int64_t X = 2 * x + 1, Y = 2 * y + 1;
        const bool west = X < 2 * l + cw, east = X > 2 * r - cw, north = Y < 2 * t + ch, south = Y > 2 * b - ch;
        if (!(west || east) || !(north || south)) return true;
        const int64_t cl = west ? l : r - cw, ct = north ? t : b - ch;
        return in_ellipse(x, y, cl, ct, cl + cw, ct + ch);
    }
};

TEST_F(Shapes, ClosedShapesFollowTheirDefinitionThroughAnyClip) {
    constexpr int W = 40, H = 32, G0 = -16, GN = 80;   // the rule's grid reaches well past the shapes
    uint32_t seed = 12345;
    auto rnd = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int n = 0; n < 900; ++n) {
        const ShapeKind kind = static_cast<ShapeKind>(n % 3);
        const bool rectangle = kind == ShapeKind::Rectangle;   // drawn with one-pixel pens, 2 pixels or more
        const int l = rnd(-8, 36), t = rnd(-8, 28), r = l + rnd(rectangle ? 2 : 0, 30), b = t + rnd(rectangle ? 2 : 0, 24);
        const int pen = rectangle ? rnd(0, 1) : rnd(0, 4), ew = rnd(0, 24), eh = rnd(0, 20);
        RECT clip{rnd(-4, 30), rnd(-4, 24), 0, 0};
        clip.right = clip.left + rnd(1, 40);
        clip.bottom = clip.top + rnd(1, 32);
        RECT hole{rnd(0, 30), rnd(0, 24), 0, 0};
        hole.right = hole.left + rnd(0, 12);
        hole.bottom = hole.top + rnd(0, 12);
        const int clip_kind = n % 3;   // none, a rectangle, a rectangle with a hole
        Pic got = draw(W, H, pen, [&](HDC dc) {
            if (clip_kind) IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
            if (clip_kind == 2) ExcludeClipRect(dc, hole.left, hole.top, hole.right, hole.bottom);
            if (kind == ShapeKind::Ellipse) Ellipse(dc, l, t, r, b);
            else if (kind == ShapeKind::RoundRect) RoundRect(dc, l, t, r, b, ew, eh);
            else Rectangle(dc, l, t, r, b);
            SelectClipRgn(dc, 0);   // the picture reads every pixel
        });
        ShapeRule s{l, t, r, b, ew, eh, kind};
        if (!pen) {
            s.r -= 1;
            s.b -= 1;
        } else if (pen > 1) {
            s = ShapeRule{l - pen / 2, t - pen / 2, r + (pen - 1) / 2, b + (pen - 1) / 2, ew + pen - 1, eh + pen - 1, kind};
        }
        // City-block distance to the nearest pixel outside, in two passes.
        const int N = GN - G0;
        std::vector<int> d(static_cast<size_t>(N) * N);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) d[static_cast<size_t>(y) * N + x] = s.inside(x + G0, y + G0) ? N * 2 : 0;
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                int& v = d[static_cast<size_t>(y) * N + x];
                if (y) v = std::min(v, d[static_cast<size_t>(y - 1) * N + x] + 1);
                if (x) v = std::min(v, d[static_cast<size_t>(y) * N + x - 1] + 1);
            }
        for (int y = N - 1; y >= 0; --y)
            for (int x = N - 1; x >= 0; --x) {
                int& v = d[static_cast<size_t>(y) * N + x];
                if (y < N - 1) v = std::min(v, d[static_cast<size_t>(y + 1) * N + x] + 1);
                if (x < N - 1) v = std::min(v, d[static_cast<size_t>(y) * N + x + 1] + 1);
            }
        Pic want(H, std::string(W, '.'));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const POINT p{x, y};
                if (clip_kind && !PtInRect(&clip, p)) continue;
                if (clip_kind == 2 && PtInRect(&hole, p)) continue;
                const int v = d[static_cast<size_t>(y - G0) * N + (x - G0)];
                if (v) want[y][x] = pen && v <= pen ? '#' : '+';
            }
        ASSERT_EQ(got, want) << n << " kind " << static_cast<int>(kind) << " at " << l << "," << t << "," << r << ","
                             << b << " corners " << ew << "x" << eh << " pen " << pen << " clip " << clip_kind;
    }
}

}  // namespace
