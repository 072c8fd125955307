// Raster operations against their bitwise definitions.
#include <functional>

#include "helpers.h"

namespace {

using namespace gdit;

using Rop = GdiTest;

// The eight (pattern, source, destination) bit combinations laid out as
// pixels 0..7 of a 4x2 block: pixel i has P = bit 2, S = bit 1, D = bit 0.
// Black is 0 and white 1, so every output pixel is one bit of the index.
struct TruthTable {
    MemDc src{4, 2}, dst{4, 2};
    HBITMAP pat_bm = 0;
    HBRUSH pat = 0;
    // Builds the pattern and source once. In the pattern the term x & 3 never reaches bit 2, so
    // odd rows are white and even rows black, which gives P = 1 to pixels 4..7 in the lower row of
    // the block.
    TruthTable() {
        MemDc p(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) SetPixel(p.dc, x, y, ((y & 1) * 4 + (x & 3)) & 4 ? kWhite : kBlack);
        // The bitmap is taken out of its DC while the brush is made from it, then selected again
        // so that p is left as it was constructed.
        SelectObject(p.dc, p.old);
        pat = CreatePatternBrush(p.bm);
        SelectObject(p.dc, p.bm);
        for (int i = 0; i < 8; ++i) SetPixel(src.dc, i & 3, i >> 2, (i & 2) ? kWhite : kBlack);
        SelectObject(dst.dc, pat);
    }
    // Has to run before each blit, because the previous operation has overwritten the D bits.
    void reset_dst() {
        for (int i = 0; i < 8; ++i) SetPixel(dst.dc, i & 3, i >> 2, (i & 1) ? kWhite : kBlack);
    }
    // The body runs before the members are destroyed, so dst.dc is still usable for swapping the
    // brush out ahead of its deletion.
    ~TruthTable() {
        SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(pat);
    }
};

TEST_F(Rop, EveryTernaryOperationFollowsItsIndexByte) {
    TruthTable tt;
    for (uint32_t idx = 0; idx < 256; ++idx) {
        tt.reset_dst();
        // Only the index byte is set; the low word of the code stays zero. Index 0xCC, for
        // example, has bits 2, 3, 6 and 7 set, exactly the pixels where S is 1, so it copies the
        // source.
        ASSERT_TRUE(BitBlt(tt.dst.dc, 0, 0, 4, 2, tt.src.dc, 0, 0, idx << 16));
        for (int i = 0; i < 8; ++i) {
            COLORREF want = ((idx >> i) & 1) ? kWhite : kBlack;
            ASSERT_EQ(GetPixel(tt.dst.dc, i & 3, i >> 2), want) << "rop index " << idx << " pixel " << i;
        }
    }
}

TEST_F(Rop, NamedOperationsOnColours) {
    using F = std::function<uint32_t(uint32_t, uint32_t, uint32_t)>;
    struct Case { const char* name; DWORD rop; F f; };
    // The last three names are in reverse Polish: DPSDxax takes S xor D, ands it with P and xors
    // the result with D.
    const Case cases[] = {
        {"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
        {"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
        {"SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
        {"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
        {"SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
        {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
        {"NOTSRCERASE", NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
        {"MERGECOPY", MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
        {"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
        {"PATCOPY", PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
        {"PATPAINT", PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
        {"PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
        {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
        {"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
        {"WHITENESS", WHITENESS, [](uint32_t, uint32_t, uint32_t) { return ~0u; }},
        {"DSxn", 0x990066, [](uint32_t, uint32_t s, uint32_t d) { return ~(s ^ d); }},
        {"DPSDxax", 0xCA0749, [](uint32_t p, uint32_t s, uint32_t d) { return d ^ (p & (s ^ d)); }},
        {"DPno", 0xAF0229, [](uint32_t p, uint32_t, uint32_t d) { return ~p | d; }},
    };
    // The red bytes 0x3C, 0x55 and 0x66 already contain all eight P, S, D bit combinations, so two
    // different operations cannot give the same red.
    const COLORREF P = RGB(0x3C, 0xA5, 0x0F), S = RGB(0x55, 0xF0, 0x99), D = RGB(0x66, 0x0F, 0xC3);
    for (const Case& c : cases) {
        MemDc src(2, 2, S), dst(2, 2, D);
        HBRUSH br = CreateSolidBrush(P);
        HGDIOBJ old = SelectObject(dst.dc, br);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop)) << c.name;
        // The mask drops the high byte, which the complementing operations set to ones and a pixel
        // never carries.
        EXPECT_EQ(GetPixel(dst.dc, 1, 1), c.f(P, S, D) & 0xFFFFFF) << c.name;
        EXPECT_EQ(gdi_rop3(c.rop, P, S, D) & 0xFFFFFF, c.f(P, S, D) & 0xFFFFFF) << c.name;
        SelectObject(dst.dc, old);
        DeleteObject(br);
    }
}

TEST_F(Rop, PatBltRefusesSourceOperations) {
    MemDc d(2, 2, kRed);
    // SRCCOPY needs a source, which PatBlt has none of, so the call fails and the pixel must stay
    // red.
    EXPECT_FALSE(PatBlt(d.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(GetPixel(d.dc, 0, 0), kRed);
    EXPECT_TRUE(PatBlt(d.dc, 0, 0, 2, 2, DSTINVERT));
    EXPECT_EQ(GetPixel(d.dc, 0, 0), RGB(0, 255, 255));
}

// Binary operations of pens and brushes: code - 1 is the truth table of
// (pen, destination) with pen in bit 1 and destination in bit 0.
TEST_F(Rop, EveryBinaryOperationThroughShapes) {
    // In the red bytes 0x0F and 0x55 all four pen and destination bit pairs occur, so each of the
    // sixteen codes gives a different result.
    const COLORREF pen = RGB(0x0F, 0x33, 0xA5), dst = RGB(0x55, 0xF0, 0x3C);
    for (int r2 = R2_BLACK; r2 <= R2_WHITE; ++r2) {
        uint32_t want = 0;
        for (int bit = 0; bit < 24; ++bit) {
            int pb = (pen >> bit) & 1, db = (dst >> bit) & 1;
            // For R2_COPYPEN, code 13, the table is 12, binary 1100: bits 2 and 3 are set, so the
            // result is 1 wherever the pen bit is 1.
            want |= static_cast<uint32_t>(((r2 - 1) >> (pb * 2 + db)) & 1) << bit;
        }
        MemDc d(3, 3, dst);
        HBRUSH br = CreateSolidBrush(pen);
        HGDIOBJ ob = SelectObject(d.dc, br);
        HGDIOBJ op = SelectObject(d.dc, GetStockObject(NULL_PEN));
        EXPECT_EQ(SetROP2(d.dc, r2), R2_COPYPEN);
        // With the null pen the shape loses its right and bottom pixel, so 4 by 4 covers the whole
        // 3x3 bitmap and no outline is combined on top of the fill.
        Rectangle(d.dc, 0, 0, 4, 4);
        EXPECT_EQ(GetPixel(d.dc, 1, 1), want) << "rop2 " << r2;
        EXPECT_EQ(gdi_rop2(r2, pen, dst) & 0xFFFFFF, want) << "rop2 " << r2;
        SelectObject(d.dc, ob);
        SelectObject(d.dc, op);
        DeleteObject(br);
    }
    MemDc d(1, 1);
    // Valid codes run from 1 to 16; the values on either side return 0.
    EXPECT_EQ(SetROP2(d.dc, 0), 0);
    EXPECT_EQ(SetROP2(d.dc, 17), 0);
}

}  // namespace
