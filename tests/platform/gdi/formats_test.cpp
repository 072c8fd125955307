// Drawing in each bitmap format's own pixels: calls change only the pixels
// they draw, raster operations combine stored values, and colour references
// become stored values by the platform's matching rules.
#include <functional>

#include "formats.h"

namespace {

using namespace gdit;
using Pic = std::vector<std::string>;
using GdiFormats = GdiTest;

// The binary raster operations by their definitions.
uint32_t rop2_ref(int rop2, uint32_t p, uint32_t d) {
    switch (rop2) {
    case R2_BLACK: return 0;
    case R2_NOTMERGEPEN: return ~(p | d);
    case R2_MASKNOTPEN: return ~p & d;
    case R2_NOTCOPYPEN: return ~p;
    case R2_MASKPENNOT: return p & ~d;
    case R2_NOT: return ~d;
    case R2_XORPEN: return p ^ d;
    case R2_NOTMASKPEN: return ~(p & d);
    case R2_MASKPEN: return p & d;
    case R2_NOTXORPEN: return ~(p ^ d);
    case R2_NOP: return d;
    case R2_MERGENOTPEN: return ~p | d;
    case R2_COPYPEN: return p;
    case R2_MERGEPENNOT: return p | ~d;
    case R2_MERGEPEN: return p | d;
    default: return ~0u;
    }
}

TEST_F(GdiFormats, UntouchedPixelsKeepEveryBit) {
    // 'i' pixels are drawn in black; every '.' pixel must keep its 0xA5
    // bytes: the alpha byte of 32 bits, bit 15 of 5-5-5, any index.
    const Pic drawn = {"....ii", ".i..ii", "......", "iiii.."};
    const auto draw = [](Section& s) {
        SetPixel(s.dc, 1, 1, kBlack);
        MoveToEx(s.dc, 0, 3, nullptr);
        LineTo(s.dc, 4, 3);
        SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
        PatBlt(s.dc, 4, 0, 2, 2, PATCOPY);
        SelectObject(s.dc, GetStockObject(WHITE_BRUSH));
        EXPECT_EQ(GetPixel(s.dc, 1, 1), kBlack) << s.f.name;
    };
    // The ink is the value the set pixel took.
    expect_only_drawn(drawn, draw, [](char, const Section& s) { return s.raw(1, 1); });
}

TEST_F(GdiFormats, SameFormatCopiesKeepRawValues) {
    for (const DibFormat& f : all_formats()) {
        Section src(f, 4, 1), dst(f, 4, 1);
        src.fill_bytes(0x5A);
        src.set_raw(1, 0, value_mask(f.bpp) & 0x8001C003u);   // alpha, bit 15, 10-bit channels
        dst.fill_bytes(0x00);
        BitBlt(dst.dc, 1, 0, 2, 1, src.dc, 0, 0, SRCCOPY);
        EXPECT_EQ(dst.raw(0, 0), 0u) << f.name;
        EXPECT_EQ(dst.raw(1, 0), src.raw(0, 0)) << f.name;
        EXPECT_EQ(dst.raw(2, 0), src.raw(1, 0)) << f.name;
        EXPECT_EQ(dst.raw(3, 0), 0u) << f.name;
    }
}

TEST_F(GdiFormats, CompatibleBitmapOfASectionTakesItsFormat) {
    // The new bitmap is a section of the same depth, masks, table and row
    // order: its zero pixels read as table entry 0 (white here, black on a
    // device bitmap), and raw values survive a copy through it and back.
    for (const DibFormat& f : all_formats()) {
        Section src(f, 3, 2), back(f, 3, 2);
        src.fill_bytes(0x00);
        src.set_raw(0, 0, value_mask(f.bpp) & 0x8001C003u);
        src.set_raw(2, 1, value_mask(f.bpp) & 0x5A5A5A5Au);
        HBITMAP bm = CreateCompatibleBitmap(src.dc, 3, 2);
        BITMAP info{};
        ASSERT_EQ(GetObject(bm, sizeof info, &info), static_cast<int>(sizeof info)) << f.name;
        EXPECT_EQ(info.bmBitsPixel, f.bpp) << f.name;
        EXPECT_EQ(static_cast<size_t>(info.bmWidthBytes), src.stride) << f.name;
        ASSERT_NE(info.bmBits, nullptr) << f.name;
        HDC mid = CreateCompatibleDC(0);
        HGDIOBJ old = SelectObject(mid, bm);
        EXPECT_EQ(GetPixel(mid, 1, 1), f.bpp <= 8 ? format_table(f.bpp)[0] : kBlack) << f.name;
        BitBlt(mid, 0, 0, 3, 2, src.dc, 0, 0, SRCCOPY);
        // Top-down like its model: the first stored row is the top one.
        Section probe(f, 3, 2);
        std::memcpy(probe.bits, info.bmBits, probe.stride * 2);
        back.fill_bytes(0xFF);
        BitBlt(back.dc, 0, 0, 3, 2, mid, 0, 0, SRCCOPY);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(probe.raw(x, y), src.raw(x, y)) << f.name << " stored " << x << "," << y;
                EXPECT_EQ(back.raw(x, y), src.raw(x, y)) << f.name << " back " << x << "," << y;
            }
        SelectObject(mid, old);
        DeleteDC(mid);
        DeleteObject(bm);
    }
}

TEST_F(GdiFormats, BinaryRopsCombineStoredValues) {
    for (const DibFormat& f : all_formats()) {
        Section s(f, 2, 16);
        s.fill_bytes(0xFF);
        for (int y = 0; y < 16; ++y) s.set_raw(0, y, value_mask(f.bpp) & 0xA5A5A5A5u);
        const uint32_t d = s.raw(0, 0);
        HPEN pen = CreatePen(PS_SOLID, 1, f.bpp == 1 ? kBlack : kRed);
        HGDIOBJ old = SelectObject(s.dc, pen);
        for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop) {
            SetROP2(s.dc, rop);
            MoveToEx(s.dc, 0, rop - 1, nullptr);
            LineTo(s.dc, 1, rop - 1);
        }
        const uint32_t p = s.raw(0, R2_COPYPEN - 1);
        for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop)
            EXPECT_EQ(s.raw(0, rop - 1), rop2_ref(rop, p, d) & value_mask(f.bpp)) << f.name << " rop " << rop;
        SelectObject(s.dc, old);
        DeleteObject(pen);
    }
}

TEST_F(GdiFormats, RopsOnIndicesAndPackedWords) {
    // R2_BLACK writes index 0, which this table makes white.
    Section s8(all_formats()[2], 2, 1);
    s8.fill(kRed);
    SetROP2(s8.dc, R2_BLACK);
    MoveToEx(s8.dc, 0, 0, nullptr);
    LineTo(s8.dc, 1, 0);
    EXPECT_EQ(s8.raw(0, 0), 0u);
    EXPECT_EQ(GetPixel(s8.dc, 0, 0), kWhite);

    Section s32(all_formats()[6], 1, 1);
    s32.set_raw(0, 0, 0xCCCCCCCCu);
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));   // the value 0x000000FF
    HGDIOBJ old = SelectObject(s32.dc, blue);
    SetROP2(s32.dc, R2_NOTMERGEPEN);
    MoveToEx(s32.dc, 0, 0, nullptr);
    LineTo(s32.dc, 1, 0);
    EXPECT_EQ(s32.raw(0, 0), 0x33333300u);
    SelectObject(s32.dc, old);
    DeleteObject(blue);

    // The mask passes on a 256-colour bitmap: indices 3 (source) and 5.
    struct Case { DWORD rop; uint32_t want; };
    const Case cases[] = {{SRCCOPY, 3},       {SRCAND, 3 & 5},         {SRCPAINT, 3 | 5},
                          {SRCINVERT, 3 ^ 5}, {MERGEPAINT, 0xFC | 5},  {0x00990066, 0xFF & ~(3 ^ 5)},
                          {NOTSRCCOPY, 0xFC}, {DSTINVERT, 0xFA}};
    Section src(all_formats()[2], 1, 1), dst(all_formats()[2], 1, 1);
    src.set_raw(0, 0, 3);
    for (const Case& c : cases) {
        dst.set_raw(0, 0, 5);
        BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop);
        EXPECT_EQ(dst.raw(0, 0), c.want) << std::hex << c.rop;
    }
}

TEST_F(GdiFormats, BlacknessAndWhitenessSetEveryStoredBit) {
    // Only the clipped part of each rectangle changes; there every value
    // bit is 0 (BLACKNESS) or 1 (WHITENESS), whatever the pixel held.
    const Pic drawn = {".bbww.", ".bbww.", "...ww."};
    const auto draw = [](Section& s) {
        IntersectClipRect(s.dc, 1, 0, 5, 3);
        PatBlt(s.dc, -2, 0, 8, 2, BLACKNESS);
        PatBlt(s.dc, 3, 0, 9, 5, WHITENESS);
    };
    expect_only_drawn(drawn, draw, [](char c, const Section& s) { return c == 'b' ? 0u : value_mask(s.f.bpp); });
}

TEST_F(GdiFormats, BlacknessAndWhitenessOnDisplayBitmaps) {
    // A display-format bitmap and the screen of a 256-colour display:
    // all-zero and all-one values are black and white on both.
    for (int depth : {32, 8}) {
        SCOPED_TRACE(depth);
        gdi_set_display_depth(depth);
        HDC screen = GetDC(0);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bm = CreateCompatibleBitmap(screen, 4, 1);
        HGDIOBJ old = SelectObject(mem, bm);
        for (HDC dc : {mem, screen}) {
            for (int x = 0; x < 4; ++x) SetPixel(dc, x, 0, kRed);
            PatBlt(dc, 0, 0, 2, 1, BLACKNESS);
            PatBlt(dc, 2, 0, 1, 1, WHITENESS);
            EXPECT_EQ(picture(dc, 4, 1, kLegend), (Pic{"##.r"}));
        }
        SelectObject(mem, old);
        DeleteObject(bm);
        DeleteDC(mem);
        ReleaseDC(0, screen);
    }
}

TEST_F(GdiFormats, BitmapBitsAreStoredValuesInWordRows) {
    // Odd widths leave padding at the end of each WORD-aligned row, which
    // reads as zero bits.
    constexpr int kW = 5, kH = 3;
    for (const DibFormat& f : all_formats()) {
        Section s(f, kW, kH);
        s.fill_bytes(0xFF);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) s.set_raw(x, y, value_mask(f.bpp) & (0x9E3779B1u * (1 + x + kW * y)));
        const size_t stride = (static_cast<size_t>(kW) * f.bpp + 15) / 16 * 2;
        std::vector<uint8_t> want(stride * kH, 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t v = s.raw(x, y);
                uint8_t* r = want.data() + stride * y;
                if (f.bpp == 1) r[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));
                else if (f.bpp == 4) r[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
                else
                    for (int i = 0; i < f.bpp / 8; ++i) r[x * f.bpp / 8 + i] = static_cast<uint8_t>(v >> (8 * i));
            }
        std::vector<uint8_t> got(want.size() + 4, 0xEE);
        EXPECT_EQ(GetBitmapBits(s.bm, static_cast<LONG>(got.size()), got.data()), static_cast<LONG>(want.size()))
            << f.name;
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + want.size()), want) << f.name;
    }
}

TEST_F(GdiFormats, PaletteDisplayCombinesSystemIndices) {
    // On a 256-colour display the mask passes combine system palette
    // indices: light grey (7) XOR dark red (1) is index 6, dark cyan; an
    // XOR of the colours would give (64, 192, 192).
    gdi_set_display_depth(8);
    HDC dc = GetDC(0);
    SetPixel(dc, 0, 0, RGB(128, 0, 0));
    SetPixel(dc, 1, 0, RGB(192, 192, 192));
    BitBlt(dc, 1, 0, 1, 1, dc, 0, 0, SRCINVERT);
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 128, 128));
    SetPixel(dc, 2, 0, RGB(192, 192, 192));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(128, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    SetROP2(dc, R2_XORPEN);
    MoveToEx(dc, 2, 0, nullptr);
    LineTo(dc, 3, 0);
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 128, 128));
    SetROP2(dc, R2_COPYPEN);
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(0, dc);
}

TEST_F(GdiFormats, ColourReferenceForms) {
    PALETTEENTRY pe[3] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
    HPALETTE pal = gdi_create_palette(pe, 3);
    for (const DibFormat& f : colour_formats()) {
        Section s(f, 4, 1);
        SelectPalette(s.dc, pal, FALSE);
        // Bit 24 makes a palette index whatever the other high bits say.
        SetPixel(s.dc, 0, 0, 0x05000000u | 1);
        EXPECT_EQ(GetPixel(s.dc, 0, 0), kGreen) << f.name;
        // A DIB index: pixel value 7 on a table bitmap, 0 otherwise.
        SetPixel(s.dc, 1, 0, 0x10FF0000u | 7);
        EXPECT_EQ(s.raw(1, 0), f.bpp <= 8 ? 7u : 0u) << f.name;
        // SetPixel answers with the colour it stored.
        const COLORREF stored = SetPixel(s.dc, 2, 0, RGB(250, 5, 5));
        EXPECT_EQ(stored, GetPixel(s.dc, 2, 0)) << f.name;
        if (f.bpp <= 8) {
            EXPECT_EQ(stored, kRed) << f.name;
        }
        SelectPalette(s.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    }
    DeleteObject(pal);

    // Nearest entry, the lowest index on a tie (entries 8.. repeat a colour).
    Section s8(all_formats()[2], 1, 1);
    SetPixel(s8.dc, 0, 0, RGB(10, 20, 31));
    EXPECT_EQ(s8.raw(0, 0), 8u);
}

struct OneBitCase { COLORREF bk, colour; };
const OneBitCase kOneBitCases[] = {
    {kWhite, kBlack},
    {kWhite, kWhite},
    {kBlack, kWhite},
    {kWhite, RGB(200, 200, 200)},
    {kBlack, RGB(50, 50, 50)},
    {RGB(200, 200, 200), RGB(200, 200, 200)},
    {RGB(50, 50, 50), RGB(200, 200, 200)},
    {RGB(200, 200, 200), PALETTERGB(200, 200, 200)},   // not the background's reference
    {PALETTERGB(200, 200, 200), PALETTERGB(200, 200, 200)},
    {PALETTERGB(200, 200, 200), RGB(200, 200, 200)},
    {kBlack, PALETTERGB(0, 0, 128)},
    {RGB(0, 0, 120), RGB(250, 250, 10)},
};

TEST_F(GdiFormats, OneBitTakesExactEntriesOrTheOppositeOfTheBackground) {
    // A pen's line at x 0, a solid brush's fill at x 1, PATCOPY at x 2.
    for (const std::vector<COLORREF>& table : kOneBitTables)
        for (const OneBitCase& c : kOneBitCases) {
            Section s(all_formats()[0], 3, 1, table);
            SetBkColor(s.dc, c.bk);
            HPEN pen = CreatePen(PS_SOLID, 1, c.colour);
            HGDIOBJ op = SelectObject(s.dc, pen);
            MoveToEx(s.dc, 0, 0, nullptr);
            LineTo(s.dc, 1, 0);
            HBRUSH brush = CreateSolidBrush(c.colour);
            RECT r{1, 0, 2, 1};
            FillRect(s.dc, &r, brush);
            HGDIOBJ ob = SelectObject(s.dc, brush);
            PatBlt(s.dc, 2, 0, 1, 1, PATCOPY);
            const uint32_t want = two_colour_rule(table, c.colour, c.bk);
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(s.raw(x, 0), want) << std::hex << table[0] << " bk " << c.bk << " colour " << c.colour << " x " << x;
            SelectObject(s.dc, op);
            SelectObject(s.dc, ob);
            DeleteObject(pen);
            DeleteObject(brush);
        }
    // Light grey on white: the rule gives black where the nearest entry is white.
    Section s(all_formats()[0], 1, 1);
    HBRUSH grey = CreateSolidBrush(RGB(200, 200, 200));
    RECT r{0, 0, 1, 1};
    FillRect(s.dc, &r, grey);
    EXPECT_EQ(s.raw(0, 0), 0u);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), kBlack);
    DeleteObject(grey);
}

TEST_F(GdiFormats, SetPixelOnOneBitTakesTheNearestEntry) {
    // As image pixels do, whatever the background colour.
    for (const std::vector<COLORREF>& table : kOneBitTables)
        for (const OneBitCase& c : kOneBitCases) {
            Section s(all_formats()[0], 1, 1, table);
            SetBkColor(s.dc, c.bk);
            const COLORREF stored = SetPixel(s.dc, 0, 0, c.colour);
            const uint32_t want = nearest_entry(table, c.colour & 0xFFFFFF);
            EXPECT_EQ(s.raw(0, 0), want) << std::hex << table[0] << " bk " << c.bk << " colour " << c.colour;
            EXPECT_EQ(stored, table[want]) << std::hex << table[0] << " bk " << c.bk << " colour " << c.colour;
        }
    Section s(all_formats()[0], 1, 1);
    SetPixel(s.dc, 0, 0, RGB(200, 200, 200));
    EXPECT_EQ(s.raw(0, 0), 1u);
    EXPECT_EQ(GetPixel(s.dc, 0, 0), kWhite);
}

TEST_F(GdiFormats, ImagePixelsIntoOneBitTakeTheNearestEntry) {
    // Sources of every format, with colours near either entry and the
    // destination's background colour among them; copied, stretched, and
    // drawn from the source's own bits as a DIB.
    const std::vector<COLORREF> colours = {RGB(200, 200, 200), RGB(50, 50, 50), kWhite, RGB(20, 20, 140),
                                           RGB(240, 230, 40), kRed, kGrey, RGB(120, 130, 140)};
    for (const std::vector<COLORREF>& table : kOneBitTables)
        for (const DibFormat& f : all_formats()) {
            const int n = static_cast<int>(colours.size());
            // Table sources hold the colours as entries (1 bit: two of them).
            std::vector<COLORREF> src_table;
            if (f.bpp <= 8) {
                src_table = colours;
                src_table.resize(static_cast<size_t>(1) << f.bpp, kBlack);
            }
            Section src(f, n, 1, src_table);
            for (int x = 0; x < n; ++x) {
                if (f.bpp <= 8) src.set_raw(x, 0, static_cast<uint32_t>(x) & value_mask(f.bpp));
                else SetPixel(src.dc, x, 0, colours[static_cast<size_t>(x)]);
            }
            Section dst(all_formats()[0], n, 4, table);
            SetBkColor(dst.dc, RGB(200, 200, 200));
            BitBlt(dst.dc, 0, 0, n, 1, src.dc, 0, 0, SRCCOPY);
            StretchBlt(dst.dc, 0, 1, n, 2, src.dc, 0, 0, n, 1, SRCCOPY);
            BITMAP bm{};
            GetObject(src.bm, sizeof bm, &bm);
            Bytes info = dib_info(n, -1, f.bpp, f.comp, {}, static_cast<uint32_t>(src_table.size()));
            if (f.comp == BI_BITFIELDS) info.u32(f.masks[0]).u32(f.masks[1]).u32(f.masks[2]);
            for (COLORREF c : src_table) info.rgbq(c);
            StretchDIBits(dst.dc, 0, 3, n, 1, 0, 0, n, 1, src.bits, src.stride, info.data(), info.size(),
                          DIB_RGB_COLORS, SRCCOPY);
            for (int x = 0; x < n; ++x) {
                const uint32_t want = nearest_entry(table, GetPixel(src.dc, x, 0));
                for (int y = 0; y < 4; ++y)
                    EXPECT_EQ(dst.raw(x, y), want) << f.name << " onto " << std::hex << table[0] << " x " << x << " row " << y;
            }
        }
}

TEST_F(GdiFormats, DibIndexBeyondTheFormatStoresZero) {
    // DIBINDEX(n) stores n where the format has an index n, else 0; formats
    // without a table always store 0.  Through SetPixel, a pen and a brush.
    const WORD indices[] = {0, 1, 2, 3, 15, 16, 17, 255, 256, 257, 300, 0xFFFF};
    for (const DibFormat& f : all_formats())
        for (WORD n : indices) {
            Section s(f, 3, 1);
            s.fill_bytes(0xA5);
            SetPixel(s.dc, 0, 0, DIBINDEX(n));
            HPEN pen = CreatePen(PS_SOLID, 1, DIBINDEX(n));
            HGDIOBJ op = SelectObject(s.dc, pen);
            MoveToEx(s.dc, 1, 0, nullptr);
            LineTo(s.dc, 2, 0);
            HBRUSH brush = CreateSolidBrush(DIBINDEX(n));
            RECT r{2, 0, 3, 1};
            FillRect(s.dc, &r, brush);
            const uint32_t want = f.bpp <= 8 && n < (1u << f.bpp) ? n : 0u;
            for (int x = 0; x < 3; ++x) EXPECT_EQ(s.raw(x, 0), want) << f.name << " index " << n << " x " << x;
            SelectObject(s.dc, op);
            DeleteObject(pen);
            DeleteObject(brush);
        }
    Section s4(all_formats()[1], 1, 1);
    SetPixel(s4.dc, 0, 0, DIBINDEX(18));   // not 18 & 15 = 2, red
    EXPECT_EQ(s4.raw(0, 0), 0u);
    EXPECT_EQ(GetPixel(s4.dc, 0, 0), kWhite);
}

TEST_F(GdiFormats, TrueColourPixelsRoundToFiveBitsIntoATable) {
    // (3,3,3) is nearest black, but rounded to (4,4,4) it is nearest (7,7,7).
    const std::vector<COLORREF> table = {kWhite, kBlack, RGB(7, 7, 7)};
    Section dst(all_formats()[2], 3, 1, table);
    SetPixel(dst.dc, 0, 0, RGB(3, 3, 3));
    EXPECT_EQ(dst.raw(0, 0), 1u);
    Section src(all_formats()[5], 1, 1);
    src.set_raw(0, 0, 0x030303);
    BitBlt(dst.dc, 1, 0, 1, 1, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.raw(1, 0), 2u);
    Bytes info = dib_info(1, 1, 24);
    const uint8_t bits[4] = {3, 3, 3, 0};
    StretchDIBits(dst.dc, 2, 0, 1, 1, 0, 0, 1, 1, bits, sizeof bits, info.data(), info.size(), DIB_RGB_COLORS,
                  SRCCOPY);
    EXPECT_EQ(dst.raw(2, 0), 2u);
}

TEST_F(GdiFormats, ImagePixelsRoundToFiveBitsOnlyIntoEightBits) {
    // Direct-colour pixels into a colour table: rounded to the middle of
    // their 5-bit cell first on 8 bits, matched as they are on 4 and 1.
    // (3,3,3) and (0,0,0) are nearest entry 0, rounded to (4,4,4) entry 1.
    const std::vector<COLORREF> table = {RGB(0, 0, 1), RGB(6, 6, 6)};
    std::vector<DibFormat> sources;
    for (const DibFormat& f : all_formats())
        if (f.bpp > 8) sources.push_back(f);
    for (const DibFormat& d : all_formats())
        for (const DibFormat& f : sources) {
            if (d.bpp > 8) continue;
            Section src(f, 2, 1);
            SetPixel(src.dc, 0, 0, RGB(3, 3, 3));   // (0,0,0) on 16 bits
            SetPixel(src.dc, 1, 0, RGB(200, 100, 50));
            Section dst(d, 2, 4, table);
            BitBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, SRCCOPY);
            StretchBlt(dst.dc, 0, 1, 2, 2, src.dc, 0, 0, 2, 1, SRCCOPY);
            Bytes info = dib_info(2, -1, f.bpp, f.comp);
            if (f.comp == BI_BITFIELDS) info.u32(f.masks[0]).u32(f.masks[1]).u32(f.masks[2]);
            StretchDIBits(dst.dc, 0, 3, 2, 1, 0, 0, 2, 1, src.bits, src.stride, info.data(), info.size(),
                          DIB_RGB_COLORS, SRCCOPY);
            for (int x = 0; x < 2; ++x) {
                const COLORREF c = GetPixel(src.dc, x, 0);
                const uint32_t want = nearest_entry(table, d.bpp == 8 ? round5(c) : c);
                for (int y = 0; y < 4; ++y)
                    EXPECT_EQ(dst.raw(x, y), want) << f.name << " into " << d.name << " x " << x << " row " << y;
            }
            EXPECT_EQ(dst.raw(0, 0), d.bpp == 8 ? 1u : 0u) << f.name << " into " << d.name;
        }
}

TEST_F(GdiFormats, FloodFillOnFourBitsComparesValues) {
    // Entries 1 and 2 are both red; green is entry 4.
    const std::vector<COLORREF> table = {kWhite, kRed, kRed, kBlack, kGreen};
    const std::vector<std::vector<uint32_t>> start = {{1, 1, 2, 1, 1}, {1, 3, 3, 3, 1}, {2, 2, 1, 1, 1}};
    auto make = [&](Section& s) {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) s.set_raw(x, y, start[y][x]);
        SelectObject(s.dc, CreateSolidBrush(kGreen));
    };
    auto values = [](const Section& s) {
        std::vector<std::vector<uint32_t>> v(3, std::vector<uint32_t>(5));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) v[y][x] = s.raw(x, y);
        return v;
    };
    {
        // Red becomes value 1: the value-2 pixels stop the fill though red too.
        Section s(all_formats()[1], 5, 3, table);
        make(s);
        EXPECT_TRUE(ExtFloodFill(s.dc, 0, 0, kRed, FLOODFILLSURFACE));
        EXPECT_EQ(values(s), (std::vector<std::vector<uint32_t>>{{4, 4, 2, 1, 1}, {4, 3, 3, 3, 1}, {2, 2, 1, 1, 1}}));
        DeleteObject(SelectObject(s.dc, GetStockObject(WHITE_BRUSH)));
    }
    {
        Section s(all_formats()[1], 5, 3, table);
        make(s);
        EXPECT_TRUE(ExtFloodFill(s.dc, 4, 2, kBlack, FLOODFILLBORDER));
        EXPECT_EQ(values(s), (std::vector<std::vector<uint32_t>>{{4, 4, 4, 4, 4}, {4, 3, 3, 3, 4}, {4, 4, 4, 4, 4}}));
        EXPECT_FALSE(ExtFloodFill(s.dc, 1, 1, kBlack, FLOODFILLBORDER));   // starts on the border
        DeleteObject(SelectObject(s.dc, GetStockObject(WHITE_BRUSH)));
    }
}

}  // namespace
