// The fast paths of common drawing (solid copy-mode spans under one clip
// rectangle, plain stretches a row at a time) against the general path:
// every case is drawn twice on the same patterned bitmap, once each way,
// and the pixels must match; a probe pixel pins what the case draws.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "helpers.h"
#include "platform/gdi/pix.h"
#include "platform/gdi/wide.h"

namespace {

using namespace gdit;

constexpr int kW = 24, kH = 18;

// A background no shape colour equals, different at every pixel.
COLORREF back_at(int x, int y) { return RGB(40 + 8 * x, 30 + 10 * y, (x * 7 + y * 13) & 0xFF); }

struct Drawn {
    std::vector<uint8_t> bits;
    COLORREF probe = 0;
};

// Draws with a black pen of `pen` (0: null, negative: dashed one pixel)
// and a grey brush (or none), under an optional clip, then reads the
// pixels back.
Drawn draw(bool fast, bool mono, int pen, bool brush, const RECT* clip, POINT org, int rop2,
           const std::function<void(HDC)>& f, POINT probe) {
    gdi_set_fast_paths(fast ? TRUE : FALSE);
    MemDc d(kW, kH, kWhite, mono);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) SetPixel(d.dc, x, y, mono ? ((x + y) % 3 ? kWhite : kBlack) : back_at(x, y));
    HPEN hp = pen == 0 ? 0 : CreatePen(pen < 0 ? PS_DASH : PS_SOLID, pen < 0 ? 1 : pen, kBlack);
    HBRUSH hb = brush ? CreateSolidBrush(kGrey) : 0;
    SelectObject(d.dc, hp ? hp : GetStockObject(NULL_PEN));
    SelectObject(d.dc, hb ? hb : GetStockObject(NULL_BRUSH));
    SetROP2(d.dc, rop2);
    if (clip) IntersectClipRect(d.dc, clip->left, clip->top, clip->right, clip->bottom);
    SetWindowOrgEx(d.dc, org.x, org.y, nullptr);
    f(d.dc);
    SetWindowOrgEx(d.dc, 0, 0, nullptr);
    SelectClipRgn(d.dc, 0);   // the probe reads outside the clip too
    Drawn out;
    out.probe = GetPixel(d.dc, probe.x, probe.y);
    out.bits.resize(static_cast<size_t>(mono ? (kW + 15) / 16 * 2 : kW * 4) * kH);
    GetBitmapBits(d.bm, static_cast<LONG>(out.bits.size()), out.bits.data());
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    if (hp) DeleteObject(hp);
    if (hb) DeleteObject(hb);
    gdi_set_fast_paths(TRUE);
    return out;
}

struct FastPaths : GdiTest {};

TEST_F(FastPaths, ShapesMatchTheGeneralPath) {
    constexpr COLORREF kBack = CLR_INVALID;   // the probe keeps its background
    const RECT part{5, 4, 15, 11}, outside{30, 30, 40, 40};
    struct Case {
        const char* name;
        int pen;
        bool brush;
        const RECT* clip;
        POINT org;
        int rop2;
        std::function<void(HDC)> f;
        POINT probe;
        COLORREF want;
    };
    auto rect = [](int l, int t, int r, int b) { return [=](HDC dc) { Rectangle(dc, l, t, r, b); }; };
    auto ellipse = [](int l, int t, int r, int b) { return [=](HDC dc) { Ellipse(dc, l, t, r, b); }; };
    const Case cases[] = {
        {"rectangle", 1, true, nullptr, {}, R2_COPYPEN, rect(2, 3, 13, 10), {2, 5}, kBlack},
        {"rectangle fill", 1, true, nullptr, {}, R2_COPYPEN, rect(2, 3, 13, 10), {5, 5}, kGrey},
        {"rectangle, null pen", 0, true, nullptr, {}, R2_COPYPEN, rect(2, 3, 13, 10), {12, 5}, kBack},
        {"rectangle, null brush", 1, false, nullptr, {}, R2_COPYPEN, rect(2, 3, 13, 10), {12, 9}, kBlack},
        {"rectangle, odd width", 1, true, nullptr, {}, R2_COPYPEN, rect(1, 1, 8, 4), {7, 2}, kBlack},
        {"rectangle 1x1 draws nothing", 1, true, nullptr, {}, R2_COPYPEN, rect(4, 4, 5, 5), {4, 4}, kBack},
        {"rectangle one pixel wide", 1, true, nullptr, {}, R2_COPYPEN, rect(4, 2, 5, 9), {4, 8}, kBlack},
        {"rectangle one pixel high", 1, true, nullptr, {}, R2_COPYPEN, rect(2, 4, 11, 5), {10, 4}, kBlack},
        {"rectangle 2x2", 1, true, nullptr, {}, R2_COPYPEN, rect(6, 6, 8, 8), {7, 7}, kBlack},
        {"rectangle of no width draws nothing", 1, true, nullptr, {}, R2_COPYPEN, rect(6, 2, 6, 9), {6, 5}, kBack},
        {"rectangle of no width, beside it", 1, true, nullptr, {}, R2_COPYPEN, rect(6, 2, 6, 9), {5, 5}, kBack},
        {"rectangle of no height draws nothing", 1, true, nullptr, {}, R2_COPYPEN, rect(3, 6, 12, 6), {7, 6}, kBack},
        {"rectangle of no height, above it", 1, true, nullptr, {}, R2_COPYPEN, rect(3, 6, 12, 6), {7, 5}, kBack},
        {"rectangle, reversed corners", 1, true, nullptr, {}, R2_COPYPEN, rect(13, 10, 2, 3), {12, 9}, kBlack},
        {"rectangle, negative corner", 1, true, nullptr, {}, R2_COPYPEN, rect(-5, -3, 6, 5), {5, 0}, kBlack},
        {"rectangle past the bitmap", 1, true, nullptr, {}, R2_COPYPEN, rect(18, 12, 40, 30), {18, 17}, kBlack},
        {"rectangle, clipped", 1, true, &part, {}, R2_COPYPEN, rect(2, 3, 13, 10), {12, 9}, kBlack},
        {"rectangle, outline outside the clip", 1, true, &part, {}, R2_COPYPEN, rect(1, 1, 20, 16), {5, 4}, kGrey},
        {"rectangle, clip off the bitmap", 1, true, &outside, {}, R2_COPYPEN, rect(2, 3, 13, 10), {2, 3}, kBack},
        {"rectangle, moved origin", 1, true, nullptr, {-3, 2}, R2_COPYPEN, rect(2, 3, 13, 10), {5, 1}, kBlack},
        {"rectangle, wide pen", 3, true, nullptr, {}, R2_COPYPEN, rect(3, 3, 14, 12), {2, 6}, kBlack},
        // The dashes start at the top-right corner and run leftwards:
        // 18 on, so the top-left corner, the 21st pixel, is in a gap.
        {"rectangle, dashed pen", -1, true, nullptr, {}, R2_COPYPEN, rect(1, 1, 22, 16), {21, 1}, kBlack},
        {"rectangle, dashed pen gap", -1, true, nullptr, {}, R2_COPYPEN, rect(1, 1, 22, 16), {1, 1}, kWhite},
        {"rectangle, xor", 1, true, nullptr, {}, R2_XORPEN, rect(2, 3, 13, 10), {2, 3}, back_at(2, 3)},
        {"ellipse", 1, true, nullptr, {}, R2_COPYPEN, ellipse(2, 2, 17, 13), {9, 2}, kBlack},
        {"ellipse fill", 1, true, nullptr, {}, R2_COPYPEN, ellipse(2, 2, 17, 13), {9, 7}, kGrey},
        {"ellipse, null pen", 0, true, nullptr, {}, R2_COPYPEN, ellipse(2, 2, 17, 13), {9, 2}, kGrey},
        {"ellipse, null brush", 1, false, nullptr, {}, R2_COPYPEN, ellipse(2, 2, 17, 13), {9, 7}, kBack},
        {"ellipse, odd sizes", 1, true, nullptr, {}, R2_COPYPEN, ellipse(1, 2, 8, 11), {1, 6}, kBlack},
        {"ellipse 1x1", 1, true, nullptr, {}, R2_COPYPEN, ellipse(4, 4, 5, 5), {4, 4}, kBlack},
        {"ellipse 2x2", 1, true, nullptr, {}, R2_COPYPEN, ellipse(4, 4, 6, 6), {5, 5}, kBlack},
        {"ellipse one pixel wide", 1, true, nullptr, {}, R2_COPYPEN, ellipse(4, 2, 5, 12), {4, 6}, kBlack},
        {"ellipse of no width", 1, true, nullptr, {}, R2_COPYPEN, ellipse(4, 2, 4, 12), {4, 6}, kBack},
        {"ellipse, negative corner", 1, true, nullptr, {}, R2_COPYPEN, ellipse(-6, -4, 9, 7), {2, 0}, kGrey},
        {"ellipse past the bitmap", 1, true, nullptr, {}, R2_COPYPEN, ellipse(14, 9, 34, 29), {23, 17}, kGrey},
        {"ellipse, clipped", 1, true, &part, {}, R2_COPYPEN, ellipse(2, 2, 17, 13), {3, 7}, kBack},
        {"ellipse, clipped inside", 1, true, &part, {}, R2_COPYPEN, ellipse(2, 2, 17, 13), {5, 4}, kGrey},
        {"ellipse, clip off the bitmap", 1, true, &outside, {}, R2_COPYPEN, ellipse(2, 2, 17, 13), {9, 7}, kBack},
        {"ellipse, moved origin", 1, true, nullptr, {4, -2}, R2_COPYPEN, ellipse(6, 0, 21, 11), {5, 9}, kGrey},
        {"ellipse, wide pen", 3, true, nullptr, {}, R2_COPYPEN, ellipse(2, 2, 20, 15), {11, 3}, kBlack},
        {"ellipse, xor", 1, true, nullptr, {}, R2_XORPEN, ellipse(2, 2, 17, 13), {0, 0}, back_at(0, 0)},
        // Too tall to keep whole: its rows are made for the part in view.
        {"ellipse taller than the kept rows, clipped", 1, true, &part, {}, R2_COPYPEN, ellipse(2, -2995, 17, 3005),
         {5, 4}, kGrey},
        {"ellipse taller than the kept rows, its outline", 1, true, nullptr, {}, R2_COPYPEN,
         ellipse(2, -2995, 17, 3005), {2, 5}, kBlack},
        // Far taller than its part in view: its rows are made for that part.
        {"tall ellipse seen through a few rows", 3, true, &part, {}, R2_COPYPEN, ellipse(2, -150, 17, 160), {6, 6},
         kGrey},
        {"tall ellipse seen through a few rows, its outline", 3, true, &part, {}, R2_COPYPEN,
         ellipse(3, -150, 16, 160), {14, 6}, kBlack},
        {"rounded rectangle", 1, true, nullptr, {}, R2_COPYPEN,
         [](HDC dc) { RoundRect(dc, 1, 1, 20, 15, 6, 6); }, {1, 8}, kBlack},
        {"rounded rectangle, clipped", 0, true, &part, {}, R2_COPYPEN,
         [](HDC dc) { RoundRect(dc, 1, 1, 20, 15, 6, 6); }, {10, 8}, kGrey},
        // Shapes of one size share their rows: the second of each pair
        // must land at its own place, cut by its own view.
        {"ellipses of one size at two places", 1, true, nullptr, {}, R2_COPYPEN,
         [](HDC dc) { Ellipse(dc, 1, 1, 9, 7); Ellipse(dc, 12, 8, 20, 14); }, {16, 11}, kGrey},
        {"ellipses of one size, one clipped", 1, true, &part, {}, R2_COPYPEN,
         [](HDC dc) { Ellipse(dc, 6, 5, 14, 11); Ellipse(dc, 1, 1, 9, 7); Ellipse(dc, 3, 9, 11, 15); }, {7, 12}, kBack},
        {"ellipses of one size, moved origin", 1, true, nullptr, {2, -3}, R2_COPYPEN,
         [](HDC dc) { Ellipse(dc, 4, 0, 12, 6); Ellipse(dc, 10, 8, 18, 14); }, {12, 14}, kGrey},
        {"rounded rectangles of one size", 2, true, nullptr, {}, R2_COPYPEN,
         [](HDC dc) { RoundRect(dc, 1, 1, 11, 9, 5, 5); RoundRect(dc, 12, 8, 22, 16, 5, 5); }, {17, 12}, kGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn fast = draw(true, false, c.pen, c.brush, c.clip, c.org, c.rop2, c.f, c.probe);
        const Drawn general = draw(false, false, c.pen, c.brush, c.clip, c.org, c.rop2, c.f, c.probe);
        EXPECT_EQ(fast.bits, general.bits);
        EXPECT_EQ(fast.probe, c.want == kBack ? back_at(c.probe.x, c.probe.y) : c.want);
    }
}

// A pen and brush given by value draw what the same ones selected draw,
// whatever the DC holds; where only the general path could draw the
// shape (another ROP2, a bitmap of another format, a clip of two
// rectangles, a wide pen on a rectangle) nothing is drawn and the caller
// is told so.
TEST_F(FastPaths, GivenToolsDrawAsSelectedOnes) {
    const RECT part{5, 4, 15, 11};
    struct Case {
        const char* name;
        bool ellipse;
        int pen;      // 0: none
        bool brush;
        const RECT* clip;
        POINT org;
        int rop2;
        bool mono;
        bool two_clips;
        BOOL drawn;
    };
    const Case cases[] = {
        {"rectangle", false, 1, true, nullptr, {}, R2_COPYPEN, false, false, TRUE},
        {"rectangle, no outline", false, 0, true, nullptr, {}, R2_COPYPEN, false, false, TRUE},
        {"rectangle, no fill", false, 1, false, nullptr, {}, R2_COPYPEN, false, false, TRUE},
        {"rectangle, clipped, moved origin", false, 1, true, &part, {-3, 2}, R2_COPYPEN, false, false, TRUE},
        {"rectangle, wide pen", false, 3, true, nullptr, {}, R2_COPYPEN, false, false, FALSE},
        {"rectangle, xor", false, 1, true, nullptr, {}, R2_XORPEN, false, false, FALSE},
        {"rectangle, monochrome bitmap", false, 1, true, nullptr, {}, R2_COPYPEN, true, false, FALSE},
        {"rectangle, two clip rectangles", false, 1, true, nullptr, {}, R2_COPYPEN, false, true, FALSE},
        {"ellipse", true, 1, true, nullptr, {}, R2_COPYPEN, false, false, TRUE},
        {"ellipse, no outline", true, 0, true, nullptr, {}, R2_COPYPEN, false, false, TRUE},
        {"ellipse, no fill", true, 1, false, nullptr, {}, R2_COPYPEN, false, false, TRUE},
        {"ellipse, wide pen", true, 3, true, nullptr, {}, R2_COPYPEN, false, false, TRUE},
        {"ellipse, clipped, moved origin", true, 1, true, &part, {4, -2}, R2_COPYPEN, false, false, TRUE},
        {"ellipse, xor", true, 1, true, nullptr, {}, R2_XORPEN, false, false, FALSE},
        {"ellipse, monochrome bitmap", true, 1, true, nullptr, {}, R2_COPYPEN, true, false, FALSE},
        {"ellipse, two clip rectangles", true, 1, true, nullptr, {}, R2_COPYPEN, false, true, FALSE},
    };
    const RECT shape{2, 3, 17, 13};
    const auto clip_two = [](HDC dc) {
        HRGN a = CreateRectRgn(0, 0, 8, 8), b = CreateRectRgn(10, 6, 20, 16);
        CombineRgn(a, a, b, RGN_OR);
        ExtSelectClipRgn(dc, a, RGN_AND);
        DeleteObject(a);
        DeleteObject(b);
    };
    const auto select_drawn = [&](const Case& c) {
        return [&, c](HDC dc) {
            if (c.two_clips) clip_two(dc);
            if (c.ellipse) Ellipse(dc, shape.left, shape.top, shape.right, shape.bottom);
            else Rectangle(dc, shape.left, shape.top, shape.right, shape.bottom);
        };
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BOOL drawn = -1;
        const auto given = [&](HDC dc) {
            if (c.two_clips) clip_two(dc);
            // Other tools are selected: the given ones are drawn with.
            HPEN dashed = CreatePen(PS_DASH, 1, kRed);
            HBRUSH blue = CreateSolidBrush(kBlue);
            SelectObject(dc, dashed);
            SelectObject(dc, blue);
            GdiSolidShape s;
            s.pen_width = c.pen;
            s.pen = kBlack;
            s.fill = c.brush;
            s.brush = kGrey;
            drawn = c.ellipse ? gdi_solid_ellipse(dc, s, shape.left, shape.top, shape.right, shape.bottom)
                              : gdi_solid_rectangle(dc, s, shape.left, shape.top, shape.right, shape.bottom);
            SelectObject(dc, GetStockObject(NULL_PEN));
            SelectObject(dc, GetStockObject(NULL_BRUSH));
            DeleteObject(dashed);
            DeleteObject(blue);
        };
        const Drawn by_value = draw(true, c.mono, 0, false, c.clip, c.org, c.rop2, given, {9, 7});
        const Drawn selected = draw(true, c.mono, c.pen, c.brush, c.clip, c.org, c.rop2, select_drawn(c), {9, 7});
        const Drawn untouched = draw(true, c.mono, 0, false, c.clip, c.org, c.rop2, [](HDC) {}, {9, 7});
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(by_value.bits, drawn ? selected.bits : untouched.bits);
        EXPECT_NE(selected.bits, untouched.bits);   // every case draws something
    }
}

// Ellipses and rectangles of every size up to 64 x 64 with a null, a
// one-pixel and a three-pixel pen, at odd places, whole, cut by a clip on
// each side and hanging over the bitmap's edges: each drawn both ways must
// give the same pixels.  One size is drawn at all its places in a row, as
// a repaint draws its shapes.
TEST_F(FastPaths, ShapesOfEverySizeMatchTheGeneralPath) {
    constexpr int kSide = 80, kFar = 1000;
    MemDc d(kSide, kSide);
    const RECT all{0, 0, kSide, kSide};
    HBRUSH grey = CreateSolidBrush(kGrey), white = CreateSolidBrush(kWhite);
    const HPEN pens[] = {static_cast<HPEN>(GetStockObject(NULL_PEN)), CreatePen(PS_SOLID, 1, kBlack),
                         CreatePen(PS_SOLID, 3, kBlack)};
    SelectObject(d.dc, grey);
    std::vector<uint8_t> blank(static_cast<size_t>(kSide) * kSide * 4), fast(blank.size()), general(blank.size());
    GetBitmapBits(d.bm, static_cast<LONG>(blank.size()), blank.data());
    using Shape = BOOL (*)(HDC, int, int, int, int);
    const auto draw_into = [&](std::vector<uint8_t>& out, bool fast_paths, Shape f, const RECT& shape, const RECT* clip) {
        gdi_set_fast_paths(fast_paths ? TRUE : FALSE);
        SelectClipRgn(d.dc, 0);
        SetWindowOrgEx(d.dc, 0, 0, nullptr);
        FillRect(d.dc, &all, white);
        SetWindowOrgEx(d.dc, -3, -1, nullptr);   // logical (0, 0) at device (3, 1)
        if (clip) IntersectClipRect(d.dc, clip->left, clip->top, clip->right, clip->bottom);
        f(d.dc, shape.left, shape.top, shape.right, shape.bottom);
        GetBitmapBits(d.bm, static_cast<LONG>(out.size()), out.data());
        gdi_set_fast_paths(TRUE);
    };
    for (Shape f : {Shape{Ellipse}, Shape{Rectangle}})
    for (int w = 0; w <= 64; ++w)
        for (int h = 0; h <= 64; ++h)
            for (HPEN pen : pens) {
                SelectObject(d.dc, pen);
                const int l = 7, t = 5;
                struct Place {
                    const char* name;
                    POINT at;
                    RECT clip;
                    bool clipped;
                };
                const Place places[] = {
                    {"whole", {l, t}, {}, false},
                    {"cut on the left", {l, t}, {l + w / 3, -kFar, kFar, kFar}, true},
                    {"cut at the top", {l, t}, {-kFar, t + h / 3, kFar, kFar}, true},
                    {"cut on the right", {l, t}, {-kFar, -kFar, l + 2 * w / 3, kFar}, true},
                    {"cut at the bottom", {l, t}, {-kFar, -kFar, kFar, t + 2 * h / 3}, true},
                    {"cut on every side", {l, t}, {l + w / 4, t + h / 4, l + 3 * w / 4 + 1, t + 3 * h / 4 + 1}, true},
                    {"over the top-left corner", {-w / 2 - 4, -h / 2 - 2}, {}, false},
                    {"over the bottom-right corner", {kSide - w / 2 - 3, kSide - h / 2}, {}, false},
                };
                for (const Place& p : places) {
                    const RECT shape{p.at.x, p.at.y, p.at.x + w, p.at.y + h};
                    draw_into(fast, true, f, shape, p.clipped ? &p.clip : nullptr);
                    draw_into(general, false, f, shape, p.clipped ? &p.clip : nullptr);
                    ASSERT_EQ(fast, general) << (f == Shape{Ellipse} ? "ellipse " : "rectangle ") << w << "x" << h << " pen " << (pen == pens[0] ? 0 : pen == pens[1] ? 1 : 3)
                                             << ", " << p.name;
                    // Every shape with an inside draws something.
                    if (!p.clipped && p.at.x == l && w >= 2 && h >= 2) {
                        ASSERT_NE(fast, blank) << w << "x" << h;
                    }
                }
            }
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    for (HPEN pen : pens) DeleteObject(pen);
    DeleteObject(grey);
    DeleteObject(white);
}

// A w x h image (4 x 3 unless given) whose pixels all differ, as a 24-,
// 32- or 8-bit DIB, rows bottom-up unless `topdown`.
struct Image {
    Bytes info;
    std::vector<uint8_t> bits;
    static COLORREF at(int x, int y) {
        return RGB((50 * x + 10) & 0xFF, (70 * y + 20 + 3 * x) & 0xFF, (200 - 15 * (x + 4 * y)) & 0xFF);
    }
    explicit Image(int bpp, int w = 4, int h = 3, bool topdown = false) {
        info = dib_info(w, topdown ? -h : h, bpp);
        auto row = [&](int k) { return topdown ? k : h - 1 - k; };
        if (bpp == 24 || bpp == 32) {
            for (int k = 0; k < h; ++k) {
                const int y = row(k);
                size_t bytes = 0;
                for (int x = 0; x < w; ++x) {
                    const COLORREF c = at(x, y);
                    for (int v : {GetBValue(c), GetGValue(c), GetRValue(c)}) bits.push_back(static_cast<uint8_t>(v));
                    if (bpp == 32) bits.push_back(0x5A);   // a fourth byte that means nothing
                    bytes += bpp / 8;
                }
                for (; bytes % 4; ++bytes) bits.push_back(0xC3);   // row padding
            }
            return;
        }
        std::vector<COLORREF> table;   // 8 bits: one entry per pixel
        for (int i = 0; i < w * h; ++i) table.push_back(at(i % w, i / w));
        info = dib_info(w, topdown ? -h : h, 8, BI_RGB, table, static_cast<uint32_t>(w * h));
        for (int k = 0; k < h; ++k) {
            for (int x = 0; x < w; ++x) bits.push_back(static_cast<uint8_t>(w * row(k) + x));
            for (int x = w; x % 4; ++x) bits.push_back(0);
        }
    }
};

TEST_F(FastPaths, StretchesMatchTheGeneralPath) {
    const RECT part{3, 2, 9, 7};
    struct Case {
        const char* name;
        int bpp;
        bool mono;
        int mode;
        const RECT* clip;
        int x, y, w, h, sx, sy, sw, sh;
        POINT probe;
        COLORREF want;   // CLR_INVALID: not pinned (a monochrome target)
        // A second stretch of the same size right after the first: moved
        // by `again`, its source moved by `again_sx` columns, mirrored.
        POINT again{};
        int again_sx = 0;
        bool again_flip = false;
    };
    const Case cases[] = {
        {"24 bits, doubled", 24, false, COLORONCOLOR, nullptr, 2, 1, 8, 6, 0, 0, 4, 3, {3, 2}, Image::at(0, 0)},
        {"24 bits, one to one", 24, false, COLORONCOLOR, nullptr, 5, 5, 4, 3, 0, 0, 4, 3, {8, 7}, Image::at(3, 2)},
        {"24 bits, odd factor", 24, false, COLORONCOLOR, nullptr, 0, 0, 11, 7, 0, 0, 4, 3, {10, 6}, Image::at(3, 2)},
        {"24 bits, part of the source", 24, false, COLORONCOLOR, nullptr, 1, 1, 6, 4, 1, 1, 3, 2, {1, 1}, Image::at(1, 0)},
        {"24 bits, source past its edge", 24, false, COLORONCOLOR, nullptr, 1, 1, 12, 6, 2, 0, 4, 3, {11, 5}, CLR_INVALID},
        {"24 bits, mirrored", 24, false, COLORONCOLOR, nullptr, 9, 1, -8, 6, 0, 0, 4, 3, {8, 1}, Image::at(0, 0)},
        {"24 bits, negative destination", 24, false, COLORONCOLOR, nullptr, -4, -2, 12, 9, 0, 0, 4, 3, {0, 0}, Image::at(1, 0)},
        {"24 bits, clipped", 24, false, COLORONCOLOR, &part, 0, 0, 16, 12, 0, 0, 4, 3, {3, 2}, Image::at(0, 0)},
        {"24 bits, shrunk without combining", 24, false, COLORONCOLOR, nullptr, 0, 0, 2, 2, 0, 0, 4, 3, {1, 1}, CLR_INVALID},
        {"24 bits, shrunk and combined", 24, false, BLACKONWHITE, nullptr, 0, 0, 2, 2, 0, 0, 4, 3, {1, 1}, CLR_INVALID},
        {"32 bits, doubled", 32, false, COLORONCOLOR, nullptr, 2, 1, 8, 6, 0, 0, 4, 3, {9, 6}, Image::at(3, 2)},
        {"32 bits, tripled and clipped", 32, false, COLORONCOLOR, &part, 0, 0, 12, 9, 0, 0, 4, 3, {8, 6}, Image::at(2, 2)},
        {"24 bits, rows repeated unevenly", 24, false, COLORONCOLOR, nullptr, 1, 1, 9, 7, 0, 0, 4, 3, {9, 7}, Image::at(3, 2)},
        {"8 bits, doubled", 8, false, COLORONCOLOR, nullptr, 2, 1, 8, 6, 0, 0, 4, 3, {9, 6}, Image::at(3, 2)},
        {"8 bits, clipped", 8, false, COLORONCOLOR, &part, 0, 0, 16, 12, 0, 0, 4, 3, {8, 6}, Image::at(2, 1)},
        {"24 bits into one bit", 24, true, COLORONCOLOR, nullptr, 2, 1, 8, 6, 0, 0, 4, 3, {3, 2}, CLR_INVALID},
        {"8 bits into one bit, clipped", 8, true, COLORONCOLOR, &part, 0, 0, 16, 12, 0, 0, 4, 3, {3, 2}, CLR_INVALID},
        // Stretches of one size one after another share their axes: each
        // must still read its own source columns, flip and clip.
        {"24 bits, doubled twice", 24, false, COLORONCOLOR, nullptr, 2, 1, 8, 6, 0, 0, 4, 3, {21, 14}, Image::at(3, 2),
         {12, 8}},
        {"24 bits, one size from another column", 24, false, COLORONCOLOR, nullptr, 1, 1, 6, 4, 0, 1, 3, 2, {11, 9},
         Image::at(1, 0), {10, 8}, 1},
        {"24 bits, one size mirrored", 24, false, COLORONCOLOR, nullptr, 2, 1, 8, 6, 0, 0, 4, 3, {21, 9}, Image::at(0, 0),
         {12, 8}, 0, true},
        {"24 bits, one size clipped another way", 24, false, COLORONCOLOR, &part, 2, 1, 8, 6, 0, 0, 4, 3, {8, 6},
         Image::at(1, 1), {4, 3}},
        {"8 bits, doubled twice", 8, false, COLORONCOLOR, nullptr, 2, 1, 8, 6, 0, 0, 4, 3, {14, 9}, Image::at(0, 0),
         {12, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image img(c.bpp);
        auto f = [&](HDC dc) {
            SetStretchBltMode(dc, c.mode);
            StretchDIBits(dc, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh, img.bits.data(), img.bits.size(),
                          img.info.data(), img.info.size(), DIB_RGB_COLORS, SRCCOPY);
            if (c.again.x == 0 && c.again.y == 0) return;
            const int w = c.again_flip ? -c.w : c.w, x = c.x + c.again.x + (c.again_flip ? c.w : 0);
            StretchDIBits(dc, x, c.y + c.again.y, w, c.h, c.sx + c.again_sx, c.sy, c.sw, c.sh, img.bits.data(),
                          img.bits.size(), img.info.data(), img.info.size(), DIB_RGB_COLORS, SRCCOPY);
        };
        const Drawn fast = draw(true, c.mono, 0, false, c.clip, {}, R2_COPYPEN, f, c.probe);
        const Drawn general = draw(false, c.mono, 0, false, c.clip, {}, R2_COPYPEN, f, c.probe);
        EXPECT_EQ(fast.bits, general.bits);
        if (c.want != CLR_INVALID) {
            EXPECT_EQ(fast.probe, c.want);
        }
    }
}

// Images wide enough for the row kernels' blocks, enlarged by whole and
// other factors, copied, shrunk, from the top-down and bottom-up row
// orders, under clips that cut rows and columns and past the bitmap's
// edges; each drawn after another of one size, as icons are.
TEST_F(FastPaths, WideStretchesMatchTheGeneralPath) {
    const RECT cut_rows{0, 3, kW, 11}, cut_columns{5, 0, 19, kH}, one_pixel{7, 7, 8, 8};
    struct Case {
        const char* name;
        int bpp, iw, ih;
        bool topdown;
        const RECT* clip;
        int x, y, w, h, sx, sy, sw, sh;
    };
    const Case cases[] = {
        {"16 wide, doubled", 24, 16, 8, false, nullptr, 1, 1, 32, 16, 0, 0, 16, 8},
        {"16 wide, doubled, top-down", 24, 16, 8, true, nullptr, 1, 1, 32, 16, 0, 0, 16, 8},
        {"16 wide, one to one", 24, 16, 8, false, nullptr, 3, 2, 16, 8, 0, 0, 16, 8},
        {"16 wide, tripled", 24, 16, 6, false, nullptr, 0, 0, 48, 18, 0, 0, 16, 6},
        {"16 wide, shrunk", 24, 16, 8, false, nullptr, 2, 2, 8, 4, 0, 0, 16, 8},
        {"13 wide, doubled", 24, 13, 5, false, nullptr, 0, 1, 26, 10, 0, 0, 13, 5},
        {"13 wide, doubled from an odd column", 24, 13, 5, false, nullptr, 2, 1, 18, 8, 4, 1, 9, 4},
        {"13 wide, uneven factor", 24, 13, 5, false, nullptr, 0, 0, 23, 11, 0, 0, 13, 5},
        {"5 wide, doubled", 24, 5, 4, false, nullptr, 3, 3, 10, 8, 0, 0, 5, 4},
        {"21 wide, doubled into the right edge", 24, 21, 4, false, nullptr, -7, 2, 42, 8, 0, 0, 21, 4},
        {"16 wide, doubled, rows cut by the clip", 24, 16, 8, false, &cut_rows, 1, 0, 32, 16, 0, 0, 16, 8},
        {"16 wide, doubled, columns cut by the clip", 24, 16, 8, false, &cut_columns, 0, 1, 32, 16, 0, 0, 16, 8},
        {"16 wide, doubled, one pixel through the clip", 24, 16, 8, false, &one_pixel, 0, 0, 32, 16, 0, 0, 16, 8},
        {"16 wide, doubled, mirrored", 24, 16, 8, false, nullptr, 33, 1, -32, 16, 0, 0, 16, 8},
        {"16 wide, doubled, upside down", 24, 16, 8, false, nullptr, 1, 17, 32, -16, 0, 0, 16, 8},
        {"16 wide, doubled, top-down, upside down", 24, 16, 8, true, nullptr, 1, 17, 32, -16, 0, 0, 16, 8},
        {"32 bits, 16 wide, doubled", 32, 16, 8, false, nullptr, 1, 1, 32, 16, 0, 0, 16, 8},
        {"32 bits, 9 wide, tripled", 32, 9, 5, true, nullptr, 0, 2, 27, 15, 0, 0, 9, 5},
        {"8 bits, 16 wide, doubled", 8, 16, 8, false, nullptr, 1, 1, 32, 16, 0, 0, 16, 8},
        {"16 bits, 16 wide, doubled", 16, 16, 8, false, nullptr, 1, 1, 32, 16, 0, 0, 16, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 16 bits: the 32-bit image's rows would not fit; a 16-bit one of
        // the same size, each pixel its own value.
        Image img(c.bpp == 16 ? 24 : c.bpp, c.iw, c.ih, c.topdown);
        if (c.bpp == 16) {
            img.info = dib_info(c.iw, c.topdown ? -c.ih : c.ih, 16);
            img.bits.assign(static_cast<size_t>((2 * c.iw + 3) / 4 * 4) * c.ih, 0);
            for (size_t i = 0; i < img.bits.size(); ++i) img.bits[i] = static_cast<uint8_t>(i * 29 + 7);
        }
        auto f = [&](HDC dc) {
            SetStretchBltMode(dc, COLORONCOLOR);
            for (int k = 0; k < 2; ++k)   // the second at another place, its axes kept
                StretchDIBits(dc, c.x + 2 * k, c.y + k, c.w, c.h, c.sx, c.sy, c.sw, c.sh, img.bits.data(),
                              img.bits.size(), img.info.data(), img.info.size(), DIB_RGB_COLORS, SRCCOPY);
        };
        const Drawn fast = draw(true, false, 0, false, c.clip, {}, R2_COPYPEN, f, {0, 0});
        const Drawn general = draw(false, false, 0, false, c.clip, {}, R2_COPYPEN, f, {0, 0});
        EXPECT_EQ(fast.bits, general.bits);
    }
}

// A monochrome bitmap straight onto colour pixels (a mask's pass): each
// bit becomes the text colour (0) or the background colour (1), copied or
// combined with the pixel.  Sources partly outside the bitmap, stretches
// and monochrome targets take the general path both times.
TEST_F(FastPaths, MonochromeSourcesMatchTheGeneralPath) {
    constexpr int kMw = 13, kMh = 7;
    const COLORREF text = RGB(200, 10, 0), back = RGB(0, 20, 230);
    auto white_at = [](int x, int y) { return (3 * x + y) % 4 == 0 || x == 12; };
    const RECT part{3, 2, 9, 7};
    struct Case {
        const char* name;
        DWORD rop;
        bool mono;
        const RECT* clip;
        POINT org;
        int x, y, w, h, sx, sy;
        POINT probe;
    };
    const Case cases[] = {
        {"copy", SRCCOPY, false, nullptr, {}, 2, 1, 13, 7, 0, 0, {6, 3}},
        {"or", SRCPAINT, false, nullptr, {}, 2, 1, 13, 7, 0, 0, {5, 1}},
        {"and", SRCAND, false, nullptr, {}, 2, 1, 13, 7, 0, 0, {3, 2}},
        {"xor", SRCINVERT, false, nullptr, {}, 2, 1, 13, 7, 0, 0, {14, 7}},
        {"or from an odd bit", SRCPAINT, false, nullptr, {}, 4, 5, 9, 5, 3, 2, {7, 6}},
        {"and, part of a row", SRCAND, false, nullptr, {}, 0, 0, 5, 1, 7, 6, {4, 0}},
        {"or, clipped", SRCPAINT, false, &part, {}, 0, 0, 13, 7, 0, 0, {4, 3}},
        {"copy, moved origin", SRCCOPY, false, nullptr, {-3, 2}, 2, 1, 13, 7, 0, 0, {8, 1}},
        {"or past the bitmap", SRCPAINT, false, nullptr, {}, 16, 14, 13, 7, 0, 0, {20, 16}},
        {"or, source past its edge", SRCPAINT, false, nullptr, {}, 2, 1, 13, 7, 4, 3, {3, 2}},
        {"or, negative source", SRCPAINT, false, nullptr, {}, 2, 1, 13, 7, -2, 0, {6, 3}},
        {"or into one bit", SRCPAINT, true, nullptr, {}, 2, 1, 13, 7, 0, 0, {6, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = [&](HDC dc) {
            MemDc m(kMw, kMh, kWhite, true);
            for (int y = 0; y < kMh; ++y)
                for (int x = 0; x < kMw; ++x) SetPixel(m.dc, x, y, white_at(x, y) ? kWhite : kBlack);
            SetTextColor(dc, text);
            SetBkColor(dc, back);
            BitBlt(dc, c.x, c.y, c.w, c.h, m.dc, c.sx, c.sy, c.rop);
        };
        const Drawn fast = draw(true, c.mono, 0, false, c.clip, c.org, R2_COPYPEN, f, c.probe);
        const Drawn general = draw(false, c.mono, 0, false, c.clip, c.org, R2_COPYPEN, f, c.probe);
        EXPECT_EQ(fast.bits, general.bits);
        if (c.mono) continue;
        // The probe: its source bit's colour through the operation, or the
        // background where the source has no pixel.
        const int dx = c.probe.x + c.org.x - c.x, dy = c.probe.y + c.org.y - c.y;
        const int bx = c.sx + dx, by = c.sy + dy;
        const COLORREF was = back_at(c.probe.x, c.probe.y);
        COLORREF want = was;
        if (bx >= 0 && by >= 0 && bx < kMw && by < kMh && dx >= 0 && dy >= 0 && dx < c.w && dy < c.h) {
            const COLORREF v = white_at(bx, by) ? back : text;
            want = c.rop == SRCCOPY ? v : c.rop == SRCPAINT ? (v | was) : c.rop == SRCAND ? (v & was) : (v ^ was);
        }
        EXPECT_EQ(fast.probe, want) << "probe " << c.probe.x << "," << c.probe.y;
    }
}

// The byte copies behind blits against memmove, over lengths around each
// piece size and past the megabyte where whole frames change method:
// apart, overlapping either way, and with fill bits set on the way.  Guard
// bytes on both sides must keep their values.
TEST(PixCopies, MatchMemmoveAtEveryLength) {
    const size_t lengths[] = {0, 1, 3, 4, 15, 16, 17, 31, 32, 33, 64, 100, 128, 1000, size_t{1} << 20, (size_t{1} << 20) + 37};
    constexpr size_t kGuard = 40;
    for (const size_t n : lengths) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> src(n + 2 * kGuard), dst(n + 2 * kGuard);
        for (size_t i = 0; i < src.size(); ++i) {
            src[i] = static_cast<uint8_t>(i * 7 + 1);
            dst[i] = static_cast<uint8_t>(i * 13 + 5);
        }
        std::vector<uint8_t> want = dst;
        std::memcpy(want.data() + kGuard, src.data() + kGuard, n);
        std::vector<uint8_t> got = dst;
        gdi::pix_copy_bytes(got.data() + kGuard, src.data() + kGuard, n);
        EXPECT_EQ(got, want) << "in line";
        got = dst;
        gdi::pix_move_bytes(got.data() + kGuard, src.data() + kGuard, n);
        EXPECT_EQ(got, want) << "apart";
        for (const int shift : {-5, 5}) {   // one buffer, the block moved left or right
            std::vector<uint8_t> one = src, expect = src;
            std::memmove(expect.data() + kGuard + shift, expect.data() + kGuard, n);
            gdi::pix_move_bytes(one.data() + kGuard + shift, one.data() + kGuard, n);
            EXPECT_EQ(one, expect) << "overlapping by " << shift;
        }
        want = dst;
        for (size_t i = 0; i < n; ++i) want[kGuard + i] = static_cast<uint8_t>(src[kGuard + i] | (i % 4 == 3 ? 0xFF : 0));
        got = dst;
        gdi::pix_copy_filled(got.data() + kGuard, src.data() + kGuard, n, 0xFF000000u);
        EXPECT_EQ(got, want) << "filled";
    }
}

// Gathered words against pixel-by-pixel reads: 24- and 32-bit rows held
// in buffers that end with the row (no padding after the last pixel), the
// columns in any order, repeated and including the last one; each value
// masked and filled.
TEST(PixGather, WordsMatchPixelReads) {
    constexpr int kCols = 5;
    struct Case {
        const char* name;
        int bpp;
        std::vector<int> xs;
        uint32_t keep, fill;
    };
    const Case cases[] = {
        {"24 bits, each column once", 24, {0, 1, 2, 3, 4}, 0xFFFFFFu, 0xFF000000u},
        {"24 bits, doubled", 24, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, 0xFFFFFFu, 0xFF000000u},
        {"24 bits, last column alone", 24, {4}, 0xFFFFFFu, 0},
        {"24 bits, nothing filled", 24, {0, 2, 3}, 0xFFFFFFFFu, 0},
        {"24 bits, backwards", 24, {4, 3, 3, 2, 0}, 0xFFFFFFu, 0xFF000000u},
        {"24 bits, kept bits narrowed", 24, {4, 1, 1, 0}, 0x00FF00FFu, 0x00000100u},
        {"32 bits, doubled with the last", 32, {3, 3, 4, 4}, 0xFFFFFFFFu, 0},
        {"32 bits, colour bits only", 32, {0, 4, 2}, 0xFFFFFFu, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdi::PixFmt f;
        f.bpp = c.bpp;
        const size_t row = static_cast<size_t>(kCols * c.bpp / 8);
        // On the heap and exactly two rows long, so that a read past the
        // second row's last pixel leaves the block.
        std::vector<uint8_t> bits(2 * row);
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(0x11 * (i % 15) + 3);
        const gdi::Pix p{bits.data(), static_cast<ptrdiff_t>(row), kCols, 2, &f};
        const int n = static_cast<int>(c.xs.size());
        std::vector<uint8_t> got(4 * c.xs.size() + 8, 0xEE), want = got;
        for (int k = 0; k < n; ++k) {
            const uint32_t v = (gdi::pix_get(p, c.xs[k], 1) & c.keep) | c.fill;
            for (int b = 0; b < 4; ++b) want[4 * k + b] = static_cast<uint8_t>(v >> (8 * b));
        }
        gdi::pix_gather_words(p, 1, c.xs.data(), n, c.keep, c.fill, got.data());
        EXPECT_EQ(got, want);
    }
}

// A DC keeps what its drawing calls resolve between calls; each change
// of its bitmap or clip must be seen by the next call.  A sequence of
// changes, each followed by a fill of the whole DC in a colour of its
// own, leaves the same pixels in every bitmap after each step as with
// nothing kept.
TEST_F(FastPaths, DrawingFollowsEveryChangeOfTheDc) {
    struct Step {
        const char* name;
        std::function<void(HDC, HBITMAP, HBITMAP, HBITMAP)> change;   // dc, first, second, DIB section
    };
    auto clip_to = [](HDC dc, int l, int t, int r, int b) {
        HRGN g = CreateRectRgn(l, t, r, b);
        SelectClipRgn(dc, g);
        DeleteObject(g);
    };
    const Step steps[] = {
        {"nothing changed", [](HDC, HBITMAP, HBITMAP, HBITMAP) {}},
        {"another bitmap", [](HDC dc, HBITMAP, HBITMAP b, HBITMAP) { SelectObject(dc, b); }},
        {"the first again", [](HDC dc, HBITMAP a, HBITMAP, HBITMAP) { SelectObject(dc, a); }},
        {"a clip region", [&](HDC dc, HBITMAP, HBITMAP, HBITMAP) { clip_to(dc, 2, 3, 12, 9); }},
        {"the clip moved", [](HDC dc, HBITMAP, HBITMAP, HBITMAP) { OffsetClipRgn(dc, 5, 4); }},
        {"the clip cut", [](HDC dc, HBITMAP, HBITMAP, HBITMAP) { IntersectClipRect(dc, 0, 0, 10, 10); }},
        {"a clip rectangle", [](HDC dc, HBITMAP, HBITMAP, HBITMAP) { gdi_select_clip_rect(dc, RECT{1, 1, 6, 17}); }},
        {"a second rectangle", [](HDC dc, HBITMAP, HBITMAP, HBITMAP) {
             HRGN g = CreateRectRgn(15, 2, 20, 6);
             ExtSelectClipRgn(dc, g, RGN_OR);
             DeleteObject(g);
         }},
        {"a region through SelectObject", [](HDC dc, HBITMAP, HBITMAP, HBITMAP) {
             HRGN g = CreateRectRgn(4, 10, 22, 16);
             SelectObject(dc, g);
             DeleteObject(g);
         }},
        {"a hole in the clip", [](HDC dc, HBITMAP, HBITMAP, HBITMAP) { ExcludeClipRect(dc, 8, 11, 12, 13); }},
        {"no clip", [](HDC dc, HBITMAP, HBITMAP, HBITMAP) { SelectClipRgn(dc, 0); }},
        {"a clip saved over", [&](HDC dc, HBITMAP, HBITMAP, HBITMAP) {
             SaveDC(dc);
             clip_to(dc, 3, 3, 7, 7);
         }},
        {"the state before it restored", [](HDC dc, HBITMAP, HBITMAP, HBITMAP) { RestoreDC(dc, -1); }},
        {"another bitmap saved over", [](HDC dc, HBITMAP, HBITMAP b, HBITMAP) {
             SaveDC(dc);
             SelectObject(dc, b);
         }},
        {"the bitmap before it restored", [](HDC dc, HBITMAP, HBITMAP, HBITMAP) { RestoreDC(dc, -1); }},
        {"a bottom-up DIB section", [](HDC dc, HBITMAP, HBITMAP, HBITMAP s) { SelectObject(dc, s); }},
        {"its clip", [&](HDC dc, HBITMAP, HBITMAP, HBITMAP) { clip_to(dc, 0, 0, 5, 5); }},
        {"the first with that clip", [](HDC dc, HBITMAP a, HBITMAP, HBITMAP) { SelectObject(dc, a); }},
    };
    auto run = [&](bool fast) {
        gdi_set_fast_paths(fast ? TRUE : FALSE);
        const Bytes info = dib_info(kW, kH, 32);
        void* bits = nullptr;
        HBITMAP a = CreateBitmap(kW, kH, 1, 32, nullptr), b = CreateBitmap(kW, kH, 1, 32, nullptr);
        HBITMAP sec = CreateDIBSection(0, info.data(), info.size(), DIB_RGB_COLORS, &bits);
        HDC dc = CreateCompatibleDC(0);
        HGDIOBJ old = SelectObject(dc, a);
        std::vector<std::vector<uint8_t>> out;   // every bitmap's pixels after each step
        int k = 0;
        for (const Step& st : steps) {
            st.change(dc, a, b, sec);
            HBRUSH br = CreateSolidBrush(RGB(10 * k, 255 - 9 * k, 40 + 5 * k));
            HGDIOBJ was = SelectObject(dc, br);
            PatBlt(dc, -3, -3, kW + 6, kH + 6, PATCOPY);
            SelectObject(dc, was);
            DeleteObject(br);
            ++k;
            std::vector<uint8_t> now;
            for (HBITMAP h : {a, b, sec}) {
                std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
                GetBitmapBits(h, static_cast<LONG>(px.size()), px.data());
                now.insert(now.end(), px.begin(), px.end());
            }
            out.push_back(now);
        }
        SelectObject(dc, old);
        for (HBITMAP h : {a, b, sec}) DeleteObject(h);
        DeleteDC(dc);
        gdi_set_fast_paths(TRUE);
        return out;
    };
    const std::vector<std::vector<uint8_t>> fast = run(true), general = run(false);
    ASSERT_EQ(fast.size(), general.size());
    for (size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(fast[i], general[i]) << "after " << steps[i].name;
}

// Spread rows against pixel-by-pixel reads: each column of a 24- or
// 32-bit row written f times, n words in all, into one or more rows.  The
// rows are long enough for whole blocks of pixels or too short for one,
// read from any column, up to the last one (a buffer that ends with the
// row), across more columns than one block of words holds; the words
// around the written ones keep their values.
// `n` bytes that end where a page no process may read begins: a read past
// their end faults even where the sanitizers do not look (vector loads
// under a mask).
class PageEnd {
public:
    explicit PageEnd(size_t n) : n_(n) {
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_ = (n + page - 1) / page * page + page;
        void* m = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return;
        base_ = static_cast<uint8_t*>(m);
        if (mprotect(base_ + size_ - page, page, PROT_NONE) != 0) {
            munmap(base_, size_);
            base_ = nullptr;
        }
    }
    ~PageEnd() {
        if (base_) munmap(base_, size_);
    }
    PageEnd(const PageEnd&) = delete;
    PageEnd& operator=(const PageEnd&) = delete;
    uint8_t* data() const { return base_ ? base_ + size_ - sysconf(_SC_PAGESIZE) - n_ : nullptr; }
    size_t size() const { return n_; }

private:
    uint8_t* base_ = nullptr;
    size_t n_ = 0, size_ = 0;
};

void spread_words_match_pixel_reads(bool wide) {
    struct Case {
        const char* name;
        int bpp, w, x, f, n, rows;
        uint32_t keep, fill;
    };
    const Case cases[] = {
        {"24 bits, 16 wide, doubled", 24, 16, 0, 2, 32, 2, 0xFFFFFFu, 0xFF000000u},
        {"24 bits, 16 wide, copied", 24, 16, 0, 1, 16, 1, 0xFFFFFFu, 0xFF000000u},
        {"24 bits, doubled from column 3 to the end", 24, 13, 3, 2, 20, 1, 0xFFFFFFu, 0xFF000000u},
        {"24 bits, tripled, the last column once", 24, 13, 1, 3, 34, 3, 0xFFFFFFu, 0},
        {"24 bits, a row shorter than a block", 24, 5, 0, 2, 10, 2, 0xFFFFFFu, 0xFF000000u},
        {"24 bits, 21 wide, the last column once", 24, 21, 0, 2, 41, 1, 0xFFFFFFu, 0xFF000000u},
        {"24 bits, short of the last column", 24, 21, 2, 2, 22, 1, 0xFFFFFFu, 0xFF000000u},
        {"24 bits, kept bits narrowed", 24, 16, 4, 2, 18, 1, 0x00FF00FFu, 0x00000100u},
        {"24 bits, more columns than a block, copied", 24, 100, 0, 1, 100, 1, 0xFFFFFFu, 0xFF000000u},
        {"24 bits, more columns than a block, doubled", 24, 100, 10, 2, 170, 2, 0xFFFFFFu, 0xFF000000u},
        {"24 bits, quadrupled", 24, 9, 0, 4, 36, 1, 0xFFFFFFu, 0},
        {"32 bits, doubled", 32, 9, 0, 2, 18, 2, 0xFFFFFFFFu, 0},
        {"32 bits, 40 wide, doubled from column 3, the last column once", 32, 40, 3, 2, 73, 2, 0xFFFFFFu, 0xFF000000u},
        {"24 bits, 33 wide, doubled to the end", 24, 33, 0, 2, 66, 3, 0xFFFFFFu, 0xFF000000u},
        {"32 bits, colour bits only, tripled", 32, 9, 4, 3, 14, 1, 0xFFFFFFu, 0xFF000000u},
        {"one word", 24, 16, 15, 2, 1, 1, 0xFFFFFFu, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdi::PixFmt f;
        f.bpp = c.bpp;
        const size_t row = static_cast<size_t>(c.w * c.bpp / 8);
        // Exactly two rows that end where readable memory ends, so that a
        // read past the second row's last pixel faults.
        PageEnd bits(2 * row);
        ASSERT_NE(bits.data(), nullptr);
        for (size_t i = 0; i < bits.size(); ++i) bits.data()[i] = static_cast<uint8_t>(0x13 * (i % 17) + 5);
        const gdi::Pix p{bits.data(), static_cast<ptrdiff_t>(row), c.w, 2, &f};
        // Rows of n words with two guard words either side.
        const ptrdiff_t stride = 4 * (c.n + 4);
        std::vector<uint8_t> got(static_cast<size_t>(stride) * (c.rows + 1), 0xEE), want = got;
        for (int j = 0; j < c.rows; ++j)
            for (int k = 0; k < c.n; ++k) {
                const uint32_t v = (gdi::pix_get(p, c.x + k / c.f, 1) & c.keep) | c.fill;
                for (int b = 0; b < 4; ++b) want[j * stride + 4 * (k + 2) + b] = static_cast<uint8_t>(v >> (8 * b));
            }
        gdi::wide_use(wide);
        gdi::pix_spread_words(p, 1, c.x, c.f, c.n, c.keep, c.fill, got.data() + 8, stride, c.rows);
        gdi::wide_use(true);
        EXPECT_EQ(got, want);
    }
}

TEST(PixSpread, WordsMatchPixelReads) { spread_words_match_pixel_reads(false); }

// Blocks enlarged both ways: source rows y, y + 1, ... each into fy rows
// in turn, the last source row into what is left (fewer when the rows do
// not divide), from images stored top-down and bottom-up whose last byte
// is the last readable one.
void spread_blocks_match_pixel_reads(bool wide) {
    struct Case {
        const char* name;
        int bpp, w, h, y, fy, x, f, n, rows;
        bool bottom_up;
    };
    const Case cases[] = {
        {"24 bits, doubled both ways", 24, 16, 16, 0, 2, 0, 2, 32, 32, false},
        {"24 bits, doubled both ways, bottom-up", 24, 16, 16, 0, 2, 0, 2, 32, 32, true},
        {"24 bits, rows tripled, the last row once", 24, 5, 4, 1, 3, 0, 2, 10, 7, false},
        {"24 bits, rows copied, columns doubled", 24, 7, 3, 0, 1, 1, 2, 12, 3, true},
        {"24 bits, from a middle row, the last rows", 24, 21, 5, 2, 2, 0, 2, 41, 6, false},
        {"24 bits, columns tripled", 24, 9, 3, 0, 2, 0, 3, 27, 6, false},
        {"32 bits, doubled both ways", 32, 9, 4, 0, 2, 0, 2, 18, 8, true},
        {"32 bits, copied, rows quadrupled", 32, 20, 2, 0, 4, 3, 1, 17, 8, false},
        {"one row of a block", 24, 16, 2, 1, 2, 0, 2, 32, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdi::PixFmt f;
        f.bpp = c.bpp;
        const size_t row = static_cast<size_t>(c.w * c.bpp / 8);
        PageEnd bits(row * c.h);
        ASSERT_NE(bits.data(), nullptr);
        for (size_t i = 0; i < bits.size(); ++i) bits.data()[i] = static_cast<uint8_t>(0x29 * (i % 23) + 3);
        const ptrdiff_t rs = static_cast<ptrdiff_t>(row);
        const gdi::Pix p = c.bottom_up ? gdi::Pix{bits.data() + rs * (c.h - 1), -rs, c.w, c.h, &f}
                                       : gdi::Pix{bits.data(), rs, c.w, c.h, &f};
        const uint32_t keep = 0xFFFFFFu, fill = 0xFF000000u;
        // Rows of n words with two guard words either side, and a guard row.
        const ptrdiff_t stride = 4 * (c.n + 4);
        std::vector<uint8_t> got(static_cast<size_t>(stride) * (c.rows + 1), 0xEE), want = got;
        for (int j = 0; j < c.rows; ++j)
            for (int k = 0; k < c.n; ++k) {
                const uint32_t v = (gdi::pix_get(p, c.x + k / c.f, c.y + j / c.fy) & keep) | fill;
                for (int b = 0; b < 4; ++b) want[j * stride + 4 * (k + 2) + b] = static_cast<uint8_t>(v >> (8 * b));
            }
        gdi::wide_use(wide);
        gdi::pix_spread_block(p, c.y, c.fy, c.x, c.f, c.n, keep, fill, got.data() + 8, stride, c.rows);
        gdi::wide_use(true);
        EXPECT_EQ(got, want);
    }
}

TEST(PixSpread, BlocksMatchPixelReads) { spread_blocks_match_pixel_reads(false); }

TEST(PixSpread, WideBlocksMatchPixelReads) {
    ASSERT_TRUE(gdi::wide_can_run()) << "this processor has no AVX-512: the wide form cannot be checked here";
    spread_blocks_match_pixel_reads(true);
}

// The same through the wide vector form, where the processor has it.
TEST(PixSpread, WideWordsMatchPixelReads) {
    ASSERT_TRUE(gdi::wide_can_run()) << "this processor has no AVX-512: the wide form cannot be checked here";
    spread_words_match_pixel_reads(true);
}

// The filled copy at every alignment of its destination and source, with
// lengths around its block sizes, apart and in place: each 32-bit pixel
// gets the fill bits, and the bytes around keep their values.
TEST(PixCopies, FilledCopiesAtEveryAlignment) {
    constexpr size_t kGuard = 40;
    for (const size_t n : {size_t{64}, size_t{68}, size_t{124}, size_t{2560}, size_t{2564}})
        for (const size_t dst_at : {0, 4, 8, 12, 16})
            for (const size_t src_at : {0, 1, 4, 10})
                for (const bool in_place : {false, true}) {
                    if (in_place && src_at != dst_at) continue;
                    SCOPED_TRACE(testing::Message() << n << " bytes to +" << dst_at << " from +" << src_at
                                                    << (in_place ? " in place" : ""));
                    std::vector<uint8_t> src(n + 2 * kGuard + 16), dst(src.size());
                    for (size_t i = 0; i < src.size(); ++i) {
                        src[i] = static_cast<uint8_t>(i * 7 + 1);
                        dst[i] = static_cast<uint8_t>(i * 13 + 5);
                    }
                    std::vector<uint8_t>& out = in_place ? src : dst;
                    std::vector<uint8_t> want = out;
                    for (size_t i = 0; i < n; ++i)
                        want[kGuard + dst_at + i] = static_cast<uint8_t>(src[kGuard + src_at + i] | (i % 4 == 3 ? 0xFF : 0));
                    gdi::pix_copy_filled(out.data() + kGuard + dst_at, src.data() + kGuard + src_at, n, 0xFF000000u);
                    EXPECT_EQ(out, want);
                }
}

// A whole 640x480 frame between two bitmaps (more than a megabyte: the
// string copy) and a small bitmap's rows into the middle of it (the copy
// in line) leave exactly the source's pixels, and nothing around them.
TEST_F(FastPaths, FrameAndRowBlitsCopyTheSourcePixels) {
    constexpr int w = 640, h = 480;
    MemDc a(w, h, kWhite), b(w, h, kBlack), small(5, 3, kWhite);
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 3) SetPixel(a.dc, x, y, back_at(x % kW, y % kH));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) SetPixel(small.dc, x, y, RGB(10 * x, 20 * y, 99));
    ASSERT_TRUE(BitBlt(b.dc, 0, 0, w, h, a.dc, 0, 0, SRCCOPY));
    std::vector<uint8_t> bits_a(static_cast<size_t>(w) * h * 4), bits_b(bits_a.size());
    GetBitmapBits(a.bm, static_cast<LONG>(bits_a.size()), bits_a.data());
    GetBitmapBits(b.bm, static_cast<LONG>(bits_b.size()), bits_b.data());
    EXPECT_EQ(bits_a, bits_b);
    ASSERT_TRUE(BitBlt(b.dc, 100, 200, 5, 3, small.dc, 0, 0, SRCCOPY));
    for (int y = 199; y <= 203; ++y)
        for (int x = 99; x <= 105; ++x) {
            const bool inside = x >= 100 && x < 105 && y >= 200 && y < 203;
            EXPECT_EQ(GetPixel(b.dc, x, y), inside ? RGB(10 * (x - 100), 20 * (y - 200), 99) : GetPixel(a.dc, x, y))
                << x << "," << y;
        }
}

}  // namespace

// The colours solid shapes paint, resolved in line for the common target
// (an RGB or PALETTERGB colour on plain 32-bit pixels off a palette
// display), against the general rule: every kind of colour reference on
// every kind of target, on a true-colour and a palette display, through
// the DC brush, a solid brush and the pen of rectangles and ellipses.
TEST_F(FastPaths, ShapeColoursMatchTheGeneralPath) {
    struct Target {
        const char* name;
        int bpp;        // 0: a 32-bit device bitmap, 1: a monochrome one
        DWORD comp;
        std::vector<uint32_t> masks;
    };
    const Target targets[] = {
        {"32-bit device bitmap", 0, BI_RGB, {}},
        {"monochrome device bitmap", 1, BI_RGB, {}},
        {"32-bit DIB", 32, BI_RGB, {}},
        {"32-bit DIB, red and blue swapped", 32, BI_BITFIELDS, {0xFFu, 0xFF00u, 0xFF0000u}},
        {"24-bit DIB", 24, BI_RGB, {}},
        {"16-bit DIB", 16, BI_RGB, {}},
        {"8-bit DIB", 8, BI_RGB, {}},
    };
    const COLORREF colours[] = {RGB(10, 200, 30),  PALETTERGB(200, 10, 90), PALETTEINDEX(5), DIBINDEX(1),
                                0x04112233u,       0x03445566u,             RGB(255, 255, 255)};
    const auto draw_all = [](const Target& tg, COLORREF c, bool fast) {
        gdi_set_fast_paths(fast ? TRUE : FALSE);
        HDC dc = CreateCompatibleDC(0);
        HBITMAP bm = 0;
        if (tg.bpp <= 1) {
            bm = CreateBitmap(kW, kH, 1, tg.bpp == 1 ? 1 : 32, nullptr);
        } else {
            std::vector<COLORREF> table;
            for (int i = 0; tg.bpp == 8 && i < 256; ++i) table.push_back(RGB(i, 255 - i, (i * 37) & 0xFF));
            Bytes info = dib_info(kW, kH, tg.bpp, tg.comp, table);
            for (uint32_t m : tg.masks) info.u32(m);
            void* bits = nullptr;
            bm = CreateDIBSection(0, info.data(), info.size(), DIB_RGB_COLORS, &bits);
        }
        EXPECT_NE(bm, 0u);
        HGDIOBJ old_bm = SelectObject(dc, bm);
        PatBlt(dc, 0, 0, kW, kH, WHITENESS);
        std::vector<uint8_t> before(static_cast<size_t>(kW) * kH * 4 + 64);
        GetBitmapBits(bm, static_cast<LONG>(before.size()), before.data());
        HPEN pen = CreatePen(PS_SOLID, 1, c);
        HBRUSH brush = CreateSolidBrush(c ^ 0x00808080u);
        HGDIOBJ old_pen = SelectObject(dc, pen);
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(DC_BRUSH));
        SetDCBrushColor(dc, c ^ 0x00404040u);
        Rectangle(dc, 1, 1, 11, 8);
        Ellipse(dc, 12, 1, 23, 9);
        SelectObject(dc, brush);
        Rectangle(dc, 1, 9, 11, 17);
        Ellipse(dc, 12, 9, 23, 17);
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        std::vector<uint8_t> after(before.size());
        GetBitmapBits(bm, static_cast<LONG>(after.size()), after.data());
        EXPECT_NE(after, before) << "the shapes drew nothing";
        SelectObject(dc, old_bm);
        DeleteObject(pen);
        DeleteObject(brush);
        DeleteObject(bm);
        DeleteDC(dc);
        gdi_set_fast_paths(TRUE);
        return after;
    };
    for (int depth : {32, 8}) {
        ASSERT_EQ(gdi_set_display_depth(depth), 0);
        for (const Target& tg : targets)
            for (COLORREF c : colours) {
                SCOPED_TRACE(::testing::Message() << tg.name << ", display depth " << depth << ", colour 0x"
                                                  << std::hex << c);
                EXPECT_EQ(draw_all(tg, c, true), draw_all(tg, c, false));
            }
    }
    gdi_set_display_depth(32);
}
