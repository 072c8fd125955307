// Objects, device context state, saved states, clipping, mapping modes and
// regions.
#include "helpers.h"

namespace {

using namespace gdit;
using Pic = std::vector<std::string>;
using Objects = GdiTest;
using DcState = GdiTest;
using Regions = GdiTest;

TEST_F(Objects, StockObjectsAndTypes) {
    struct Case { int index; DWORD type; };
    const Case cases[] = {{WHITE_BRUSH, OBJ_BRUSH}, {LTGRAY_BRUSH, OBJ_BRUSH}, {GRAY_BRUSH, OBJ_BRUSH},
                          {DKGRAY_BRUSH, OBJ_BRUSH}, {BLACK_BRUSH, OBJ_BRUSH}, {NULL_BRUSH, OBJ_BRUSH},
                          {WHITE_PEN, OBJ_PEN}, {BLACK_PEN, OBJ_PEN}, {NULL_PEN, OBJ_PEN},
                          {DEFAULT_PALETTE, OBJ_PAL}};
    for (const Case& c : cases) {
        HGDIOBJ h = GetStockObject(c.index);
        ASSERT_NE(h, 0u) << c.index;
        EXPECT_EQ(GetObjectType(h), c.type) << c.index;
        EXPECT_TRUE(DeleteObject(h));            // ignored
        EXPECT_EQ(GetObjectType(h), c.type);     // still there
    }
    EXPECT_EQ(GetStockObject(SYSTEM_FONT), 0u);  // fonts come from the font engine
    EXPECT_EQ(GetStockObject(99), 0u);
    LOGBRUSH lb;
    ASSERT_EQ(GetObject(GetStockObject(LTGRAY_BRUSH), sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbColor, RGB(192, 192, 192));
    WORD n = 0;
    GetObject(GetStockObject(DEFAULT_PALETTE), sizeof n, &n);
    EXPECT_EQ(n, 20);
}

TEST_F(Objects, NewMemoryDcHoldsOneMonoPixel) {
    HDC dc = CreateCompatibleDC(0);
    EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
    BITMAP bm;
    ASSERT_EQ(GetObject(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // A bitmap compatible with that DC is monochrome too, as on the platform.
    HBITMAP b = CreateCompatibleBitmap(dc, 4, 4);
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HBITMAP c = CreateBitmap(5, 3, 1, 32, nullptr);
    GetObject(c, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmWidthBytes, 20);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), GetStockObject(DEFAULT_PALETTE));
    DeleteObject(b);
    DeleteObject(c);
    DeleteDC(dc);
    EXPECT_EQ(GetObjectType(dc), 0u);
}

TEST_F(Objects, SelectionAndDeletion) {
    MemDc a(2, 2), b(2, 2);
    HBITMAP bm = CreateBitmap(2, 2, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(a.dc, bm);
    EXPECT_EQ(old, a.bm);
    EXPECT_EQ(SelectObject(b.dc, bm), 0u);   // one DC at a time
    SelectObject(a.dc, old);
    EXPECT_NE(SelectObject(b.dc, bm), 0u);   // free again
    SelectObject(b.dc, b.bm);

    HPEN pen = CreatePen(PS_SOLID, 2, kRed);
    HGDIOBJ op = SelectObject(a.dc, pen);
    EXPECT_EQ(op, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(pen));              // deferred while selected
    EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
    EXPECT_EQ(SelectObject(a.dc, op), pen);
    EXPECT_EQ(GetObjectType(pen), 0u);           // freed on deselection
    EXPECT_FALSE(DeleteObject(pen));
    LOGPEN lp;
    HPEN p2 = CreatePen(PS_DOT, 3, kBlue);
    ASSERT_GT(GetObject(p2, sizeof lp, &lp), 0);
    EXPECT_EQ(lp.lopnStyle, PS_DOT);
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnColor, kBlue);
    DeleteObject(p2);
    DeleteObject(bm);
    EXPECT_EQ(CreateBitmap(0x7FFFFFFF, 0x7FFFFFFF, 1, 32, nullptr), 0u);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), 0u);
    uint8_t few[2] = {};
    EXPECT_EQ(CreateBitmap(16, 2, 1, 1, few, sizeof few), 0u);   // bits too short
}

TEST_F(Objects, ForeignFontObjectsShareTheTable) {
    static int destroyed = 0;
    destroyed = 0;
    int payload = 7;
    auto destroy = [](void* p) { destroyed += *static_cast<int*>(p); };
    EXPECT_EQ(gdi_add_object(OBJ_PEN, &payload, destroy), 0u);   // only fonts
    HGDIOBJ f = gdi_add_object(OBJ_FONT, &payload, destroy);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(GetObjectType(f), OBJ_FONT);
    EXPECT_EQ(gdi_object_payload(f, OBJ_FONT), &payload);
    EXPECT_EQ(gdi_object_payload(f, OBJ_PEN), nullptr);
    MemDc d(1, 1);
    EXPECT_EQ(SelectObject(d.dc, f), 0u);   // no default font yet
    EXPECT_EQ(GetCurrentObject(d.dc, OBJ_FONT), f);
    EXPECT_TRUE(DeleteObject(f));
    EXPECT_EQ(destroyed, 0);                // still selected
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    HGDIOBJ sys = gdi_add_object(OBJ_FONT, &payload, destroy);
    EXPECT_FALSE(gdi_set_stock_object(BLACK_PEN, sys));
    ASSERT_TRUE(gdi_set_stock_object(SYSTEM_FONT, sys));
    EXPECT_EQ(GetStockObject(SYSTEM_FONT), sys);
    EXPECT_EQ(SelectObject(d.dc, sys), f);
    EXPECT_EQ(destroyed, 7);                // freed once let go
    HDC fresh = CreateCompatibleDC(0);
    EXPECT_EQ(GetCurrentObject(fresh, OBJ_FONT), sys);
    DeleteDC(fresh);
    EXPECT_TRUE(DeleteObject(sys));         // stock: kept
    EXPECT_EQ(GetObjectType(sys), OBJ_FONT);
    SelectObject(d.dc, d.old);
}

TEST_F(Objects, BitmapBitsRoundTrip) {
    HBITMAP m = CreateBitmap(9, 2, 1, 1, nullptr);
    const uint8_t in[4] = {0x80, 0x80, 0x41, 0x00};   // WORD-aligned rows
    EXPECT_EQ(SetBitmapBits(m, sizeof in, in), 4);
    uint8_t out[4] = {};
    EXPECT_EQ(GetBitmapBits(m, sizeof out, out), 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(in, in + 4));
    EXPECT_EQ(GetBitmapBits(m, 3, out), 3);   // never more than asked for
    MemDc d(1, 1);
    HGDIOBJ o = SelectObject(d.dc, m);
    EXPECT_EQ(GetPixel(d.dc, 8, 0), kWhite);
    EXPECT_EQ(GetPixel(d.dc, 1, 1), kWhite);
    EXPECT_EQ(GetPixel(d.dc, 0, 1), kBlack);
    SelectObject(d.dc, o);
    HBITMAP c = CreateBitmap(2, 1, 1, 32, nullptr);
    const uint8_t px[8] = {0, 0, 255, 0, 255, 0, 0, 0};   // B, G, R, x: red, blue
    EXPECT_EQ(SetBitmapBits(c, 7, px), 0);   // not even one row
    EXPECT_EQ(SetBitmapBits(c, 8, px), 8);
    o = SelectObject(d.dc, c);
    EXPECT_EQ(GetPixel(d.dc, 0, 0), kRed);
    EXPECT_EQ(GetPixel(d.dc, 1, 0), kBlue);
    SelectObject(d.dc, o);
    DeleteObject(m);
    DeleteObject(c);
}

TEST_F(Objects, BitmapsHeldOnlyBySavedStatesAreReleasedWithThem) {
    HBITMAP a = CreateBitmap(1, 1, 1, 32, nullptr), b = CreateBitmap(1, 1, 1, 32, nullptr),
            c = CreateBitmap(1, 1, 1, 32, nullptr);
    HDC one = CreateCompatibleDC(0), two = CreateCompatibleDC(0);
    HGDIOBJ orig = SelectObject(one, a);
    SaveDC(one);
    SelectObject(one, b);
    EXPECT_EQ(SelectObject(two, a), 0u);   // a saved state still holds it
    SaveDC(one);
    SelectObject(one, c);
    EXPECT_TRUE(RestoreDC(one, 1));         // back to a; b's state is gone
    HGDIOBJ prev = SelectObject(two, b);
    EXPECT_NE(prev, 0u);
    SelectObject(two, prev);
    EXPECT_NE(SelectObject(two, c), 0u);
    SelectObject(two, prev);
    SaveDC(one);
    SelectObject(one, orig);
    DeleteDC(one);                          // a was only in a saved state
    EXPECT_NE(SelectObject(two, a), 0u);
    SelectObject(two, prev);
    DeleteDC(two);
    for (HBITMAP h : {a, b, c}) EXPECT_TRUE(DeleteObject(h));
    for (HBITMAP h : {a, b, c}) EXPECT_EQ(GetObjectType(h), 0u);
}

// A bitmap deleted while selected goes when another takes its place, and
// the DC then draws into the new one, never the freed one.
TEST_F(Objects, BitmapDeletedWhileSelectedGoesWhenReplaced) {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP a = CreateBitmap(2, 2, 1, 32, nullptr), b = CreateBitmap(2, 2, 1, 32, nullptr);
    HGDIOBJ orig = SelectObject(dc, a);
    SetPixel(dc, 0, 0, kRed);
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_EQ(GetObjectType(a), OBJ_BITMAP);   // deferred while selected
    EXPECT_EQ(SelectObject(dc, b), a);
    EXPECT_EQ(GetObjectType(a), 0u);
    SetPixel(dc, 1, 1, kBlue);
    EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
    EXPECT_EQ(GetPixel(dc, 1, 1), kBlue);
    EXPECT_EQ(SelectObject(dc, orig), b);
    EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);     // the DC's own 1x1 bitmap again
    HDC other = CreateCompatibleDC(0);
    EXPECT_NE(SelectObject(other, b), 0u);     // b is free for another DC
    DeleteDC(other);
    EXPECT_TRUE(DeleteObject(b));
    DeleteDC(dc);
}

TEST_F(DcState, SettersReturnPreviousValues) {
    MemDc d(1, 1);
    EXPECT_EQ(SetTextColor(d.dc, kRed), kBlack);
    EXPECT_EQ(SetBkColor(d.dc, kBlue), kWhite);
    EXPECT_EQ(SetBkMode(d.dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(d.dc, 3), 0);
    EXPECT_EQ(SetStretchBltMode(d.dc, COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(SetPolyFillMode(d.dc, WINDING), ALTERNATE);
    EXPECT_EQ(SetMapMode(d.dc, MM_ANISOTROPIC), MM_TEXT);
    EXPECT_EQ(SetMapMode(d.dc, 2), 0);
    POINT p;
    MoveToEx(d.dc, 3, 4, nullptr);
    GetCurrentPositionEx(d.dc, &p);
    EXPECT_EQ(p, (POINT{3, 4}));
    EXPECT_EQ(SetTextColor(0x12345, kRed), CLR_INVALID);
}

TEST_F(DcState, MappingModes) {
    MemDc d(10, 10);
    SetMapMode(d.dc, MM_ANISOTROPIC);
    SetWindowExtEx(d.dc, 100, 100, nullptr);
    SetViewportExtEx(d.dc, 10, 20, nullptr);
    SetWindowOrgEx(d.dc, 50, 0, nullptr);
    SetViewportOrgEx(d.dc, 1, 1, nullptr);
    POINT pts[] = {{50, 0}, {100, 40}};
    LPtoDP(d.dc, pts, 2);
    EXPECT_EQ(pts[0], (POINT{1, 1}));
    EXPECT_EQ(pts[1], (POINT{6, 9}));
    DPtoLP(d.dc, pts, 2);
    EXPECT_EQ(pts[1], (POINT{100, 40}));
    RECT r{50, 0, 80, 20};   // device (1,1)-(4,5)
    FillRect(d.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetMapMode(d.dc, MM_TEXT);   // extents back to 1:1; origins stay
    SetWindowOrgEx(d.dc, 0, 0, nullptr);
    SetViewportOrgEx(d.dc, 0, 0, nullptr);
    EXPECT_EQ(picture(d.dc, 6, 6, kLegend),
              (Pic{"......", ".###..", ".###..", ".###..", ".###..", "......"}));
    SIZE e;
    EXPECT_TRUE(SetWindowExtEx(d.dc, 7, 7, &e));   // ignored in MM_TEXT
    GetWindowExtEx(d.dc, &e);
    EXPECT_EQ(e, (SIZE{1, 1}));
}

// Objects whose handles share a lookup slot, looked up in turn between
// selections of one bitmap: each selection still sees that bitmap's own
// record (which DC holds it) and draws into its pixels.
TEST_F(DcState, SelectionsSeeTheirBitmapAfterItsLookupSlotIsTaken) {
    HDC a = CreateCompatibleDC(0), b = CreateCompatibleDC(0);
    HBITMAP bm = CreateBitmap(2, 1, 1, 32, nullptr);
    for (const int kind : {OBJ_PEN, OBJ_BRUSH, OBJ_BITMAP}) {
        SCOPED_TRACE(kind);
        std::vector<HGDIOBJ> made;
        HGDIOBJ other = 0;
        while (!other || (other - bm) % 1024 != 0) {   // the next handle sharing bm's slot
            other = kind == OBJ_PEN ? static_cast<HGDIOBJ>(CreatePen(PS_SOLID, 1, kRed))
                    : kind == OBJ_BRUSH ? static_cast<HGDIOBJ>(CreateSolidBrush(kRed))
                                        : static_cast<HGDIOBJ>(CreateBitmap(1, 1, 1, 32, nullptr));
            made.push_back(other);
        }
        HGDIOBJ old_a = SelectObject(a, bm);
        ASSERT_NE(old_a, 0u);
        EXPECT_EQ(GetObjectType(other), static_cast<DWORD>(kind));   // takes the slot
        EXPECT_EQ(SelectObject(b, bm), 0u);   // held by a
        SelectObject(a, old_a);
        EXPECT_EQ(GetObjectType(other), static_cast<DWORD>(kind));
        HGDIOBJ old_b = SelectObject(b, bm);
        EXPECT_NE(old_b, 0u);
        PatBlt(b, 0, 0, 2, 1, BLACKNESS);
        EXPECT_EQ(GetPixel(b, 1, 0), kBlack);
        PatBlt(b, 0, 0, 2, 1, WHITENESS);
        SelectObject(b, old_b);
        for (HGDIOBJ h : made) EXPECT_TRUE(DeleteObject(h));
    }
    DeleteObject(bm);
    DeleteDC(a);
    DeleteDC(b);
}

TEST_F(DcState, SaveAndRestoreLevels) {
    MemDc d(6, 1);
    HBRUSH red = CreateSolidBrush(kRed);
    EXPECT_EQ(SaveDC(d.dc), 1);
    SelectObject(d.dc, red);
    SetTextColor(d.dc, kBlue);
    IntersectClipRect(d.dc, 0, 0, 2, 1);
    EXPECT_EQ(SaveDC(d.dc), 2);
    ExcludeClipRect(d.dc, 0, 0, 1, 1);
    SetWindowOrgEx(d.dc, 1, 0, nullptr);
    EXPECT_EQ(SaveDC(d.dc), 3);
    EXPECT_TRUE(RestoreDC(d.dc, -1));   // back to level 2's state
    POINT org;
    GetWindowOrgEx(d.dc, &org);
    EXPECT_EQ(org.x, 1);
    EXPECT_TRUE(RestoreDC(d.dc, 2));
    GetWindowOrgEx(d.dc, &org);
    EXPECT_EQ(org.x, 0);
    RECT all{0, 0, 6, 1};
    PatBlt(d.dc, 0, 0, 6, 1, PATCOPY);   // brush red, clip x = 0..1
    EXPECT_FALSE(RestoreDC(d.dc, 2));    // level 2 is gone
    EXPECT_FALSE(RestoreDC(d.dc, 0));
    EXPECT_TRUE(RestoreDC(d.dc, 1));
    EXPECT_EQ(GetTextColor(d.dc), kBlack);
    EXPECT_EQ(GetCurrentObject(d.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(picture(d.dc, 6, 1, kLegend)[0], "rr....");
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_EQ(GetObjectType(red), 0u);   // no saved state holds it any more
    (void)all;
}

// Clips of one to many rectangles (each hole splits its band in two):
// every rectangle of the clip is drawn through, before and after a clip
// of many is replaced by one of few.
TEST_F(DcState, DrawingThroughClipsOfManyRectangles) {
    MemDc d(3, 10);
    for (const int holes : {0, 1, 2, 4, 5, 1}) {
        SCOPED_TRACE(holes);
        SelectClipRgn(d.dc, 0);
        PatBlt(d.dc, 0, 0, 3, 10, WHITENESS);
        Pic want(10, "###");
        for (int i = 0; i < holes; ++i) {
            ExcludeClipRect(d.dc, 1, 2 * i, 2, 2 * i + 1);
            want[2 * i][1] = '.';
        }
        PatBlt(d.dc, 0, 0, 3, 10, BLACKNESS);
        SelectClipRgn(d.dc, 0);
        EXPECT_EQ(picture(d.dc, 3, 10, kLegend), want);
    }
}

TEST_F(DcState, ClipQueries) {
    MemDc d(10, 10);
    RECT box;
    EXPECT_EQ(GetClipBox(d.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{0, 0, 10, 10}));
    HRGN r = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(GetClipRgn(d.dc, r), 0);
    EXPECT_EQ(IntersectClipRect(d.dc, 2, 2, 8, 8), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(d.dc, 4, 4, 6, 6), COMPLEXREGION);
    EXPECT_TRUE(PtVisible(d.dc, 3, 3));
    EXPECT_FALSE(PtVisible(d.dc, 5, 5));
    RECT in{4, 4, 6, 6}, part{0, 0, 3, 3};
    EXPECT_FALSE(RectVisible(d.dc, &in));
    EXPECT_TRUE(RectVisible(d.dc, &part));
    EXPECT_EQ(GetClipRgn(d.dc, r), 1);
    EXPECT_TRUE(PtInRegion(r, 2, 7));
    EXPECT_FALSE(PtInRegion(r, 5, 4));
    OffsetClipRgn(d.dc, 1, 1);
    GetClipBox(d.dc, &box);
    EXPECT_EQ(box, (RECT{3, 3, 9, 9}));
    SetWindowOrgEx(d.dc, 3, 3, nullptr);   // the clip stays in device space
    GetClipBox(d.dc, &box);
    EXPECT_EQ(box, (RECT{6, 6, 12, 12}));
    DeleteObject(r);
}

TEST_F(Regions, CombineTable) {
    using Rects = std::vector<RECT>;
    struct Case { int mode; int kind; Rects want; };
    // a = (0,0)-(4,4), b = (2,2)-(6,6)
    const Case cases[] = {
        {RGN_AND, SIMPLEREGION, {{2, 2, 4, 4}}},
        {RGN_OR, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
        {RGN_DIFF, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 2, 4}}},
        {RGN_XOR, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 2, 4}, {4, 2, 6, 4}, {2, 4, 6, 6}}},
        {RGN_COPY, SIMPLEREGION, {{0, 0, 4, 4}}},
    };
    HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6), d = CreateRectRgn(0, 0, 0, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind) << c.mode;
        EXPECT_EQ(gdi_region_rects(d), c.want) << c.mode;
    }
    EXPECT_EQ(CombineRgn(d, a, b, 9), ERROR);
    // Equal areas built differently compare equal.
    HRGN u1 = CreateRectRgn(0, 0, 2, 4), u2 = CreateRectRgn(2, 0, 4, 4);
    CombineRgn(u1, u1, u2, RGN_OR);
    EXPECT_TRUE(EqualRgn(u1, a));
    EXPECT_EQ(OffsetRgn(u1, 10, 1), SIMPLEREGION);
    RECT box;
    EXPECT_EQ(GetRgnBox(u1, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{10, 1, 14, 5}));
    RECT probe{13, 4, 20, 20}, miss{14, 0, 20, 20};
    EXPECT_TRUE(RectInRegion(u1, &probe));
    EXPECT_FALSE(RectInRegion(u1, &miss));
    SetRectRgn(u1, 5, 5, 5, 9);
    EXPECT_EQ(GetRgnBox(u1, &box), NULLREGION);
    for (HRGN h : {a, b, d, u1, u2}) DeleteObject(h);
}

TEST_F(Regions, FillRgnUsesLogicalCoordinates) {
    MemDc d(4, 2);
    HRGN r = CreateRectRgn(1, 0, 3, 1);
    CombineRgn(r, r, CreateRectRgn(0, 1, 1, 2), RGN_OR);
    HBRUSH red = CreateSolidBrush(kRed);
    FillRgn(d.dc, r, red);
    EXPECT_EQ(picture(d.dc, 4, 2, kLegend), (Pic{".rr.", "r..."}));
    DeleteObject(red);
    DeleteObject(r);
}

// Any region as the clip, alone or cut by a paint's update area, limits
// drawing to exactly its pixels, each drawn once: an inversion through it
// turns every pixel of the region black and leaves the rest white.
TEST_F(Regions, ClipsOfAnyShapeLimitDrawingToTheirPixelsOnce) {
    constexpr int W = 40, H = 32;
    uint32_t seed = 99;
    auto rnd = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    const int modes[] = {RGN_OR, RGN_XOR, RGN_DIFF, RGN_AND};
    for (int n = 0; n < 300; ++n) {
        HRGN rgn = CreateRectRgn(rnd(-5, 30), rnd(-5, 25), rnd(0, 45), rnd(0, 37));
        for (int k = 0; k < 4; ++k) {
            HRGN r = CreateRectRgn(rnd(-5, 30), rnd(-5, 25), rnd(0, 45), rnd(0, 37));
            CombineRgn(rgn, rgn, r, modes[rnd(0, k ? 3 : 1)]);
            DeleteObject(r);
        }
        MemDc d(W, H);
        SelectClipRgn(d.dc, rgn);
        RECT all{-10, -10, W + 10, H + 10};
        InvertRect(d.dc, &all);
        SelectClipRgn(d.dc, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(GetPixel(d.dc, x, y), PtInRegion(rgn, x, y) ? kBlack : kWhite) << n << " at " << x << "," << y;
        DeleteObject(rgn);
    }
}

}  // namespace

// A clip rectangle selected without a region clips as the same rectangle
// selected as a region: the same area (device coordinates, whatever the
// origin) and the same answer.
TEST_F(DcState, ClipRectSelectsAsItsRegionWould) {
    struct Case { RECT r; POINT org; };
    const Case cases[] = {
        {{2, 3, 7, 8}, {0, 0}}, {{7, 8, 2, 3}, {0, 0}},   // given either way round
        {{-5, -5, 4, 20}, {3, 2}}, {{4, 4, 4, 9}, {0, 0}},  // partly outside; empty
    };
    for (const Case& c : cases) {
        MemDc a(10, 10), b(10, 10);
        SetWindowOrgEx(a.dc, c.org.x, c.org.y, nullptr);
        SetWindowOrgEx(b.dc, c.org.x, c.org.y, nullptr);
        HRGN rgn = CreateRectRgnIndirect(&c.r);
        const int want = SelectClipRgn(a.dc, rgn);
        DeleteObject(rgn);
        EXPECT_EQ(gdi_select_clip_rect(b.dc, c.r), want);
        RECT all{c.org.x, c.org.y, c.org.x + 10, c.org.y + 10};
        FillRect(a.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        FillRect(b.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EXPECT_EQ(picture(b.dc, 10, 10, kLegend), picture(a.dc, 10, 10, kLegend))
            << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
        RECT ba, bb;
        EXPECT_EQ(GetClipBox(b.dc, &bb), GetClipBox(a.dc, &ba));
        EXPECT_EQ(bb, ba);
    }
    EXPECT_EQ(gdi_select_clip_rect(0, RECT{0, 0, 1, 1}), ERROR);
}
