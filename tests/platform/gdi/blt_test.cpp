// Blits: stretch modes, mirroring, mono <-> colour rules, clipping against
// the source, overlapping copies and masks.
#include "helpers.h"

namespace {

using namespace gdit;
using Pic = std::vector<std::string>;
using Blt = GdiTest;

void put_row(HDC dc, int y, const char* s) {
    for (int x = 0; s[x]; ++x) {
        for (auto& [c, ch] : kLegend)
            if (ch == s[x]) SetPixel(dc, x, y, c);
    }
}

TEST_F(Blt, StretchModesWhenShrinking) {
    struct Case { int mode; const char* want; };
    // Source pairs (white, black) and (black, white) fall onto one pixel each.
    const Case cases[] = {{BLACKONWHITE, "##"}, {WHITEONBLACK, ".."}, {COLORONCOLOR, ".#"}, {HALFTONE, ".#"}};
    for (const Case& c : cases) {
        MemDc src(4, 1), dst(2, 1, kRed);
        put_row(src.dc, 0, ".##.");
        SetStretchBltMode(dst.dc, c.mode);
        ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 1, SRCCOPY));
        EXPECT_EQ(picture(dst.dc, 2, 1, kLegend)[0], c.want) << c.mode;
    }
}

TEST_F(Blt, StretchEnlargesAndMirrors) {
    MemDc src(3, 1);
    put_row(src.dc, 0, "r#b");
    struct Case { int x, w, sx, sw; const char* want; };
    const Case cases[] = {
        {0, 6, 0, 3, "rr##bb"},
        {6, -6, 0, 3, "bb##rr"},   // negative destination width mirrors
        {0, 6, 3, -3, "bb##rr"},   // so does a negative source width
        {0, 3, 0, 3, "r#b..."},
    };
    for (const Case& c : cases) {
        MemDc dst(6, 1);
        ASSERT_TRUE(StretchBlt(dst.dc, c.x, 0, c.w, 1, src.dc, c.sx, 0, c.sw, 1, SRCCOPY));
        EXPECT_EQ(picture(dst.dc, 6, 1, kLegend)[0], c.want) << c.x << " " << c.w << " " << c.sw;
    }
}

TEST_F(Blt, MonoAndColourConversions) {
    // Mono source onto colour: 0 takes the text colour, 1 the background.
    MemDc mono(2, 1, kWhite, true);
    SetPixel(mono.dc, 0, 0, kBlack);
    MemDc col(2, 1);
    SetTextColor(col.dc, kRed);
    SetBkColor(col.dc, kBlue);
    BitBlt(col.dc, 0, 0, 2, 1, mono.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(picture(col.dc, 2, 1, kLegend)[0], "rb");

    // Colour source onto mono: the source's background colour becomes 1
    // (white), everything else 0.
    MemDc src(3, 1);
    put_row(src.dc, 0, "g.r");
    SetBkColor(src.dc, kGreen);
    MemDc m(3, 1, kBlack, true);
    BitBlt(m.dc, 0, 0, 3, 1, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(picture(m.dc, 3, 1, kLegend)[0], ".##");

    // A colour drawn on a mono bitmap that is neither black nor white takes
    // the entry opposite to the background colour's (white here): black,
    // however light it is; the background colour itself takes white.
    HBRUSH light = CreateSolidBrush(RGB(200, 200, 200));
    RECT r{0, 0, 3, 1};
    FillRect(m.dc, &r, light);
    EXPECT_EQ(picture(m.dc, 3, 1, kLegend)[0], "###");
    SetBkColor(m.dc, RGB(200, 200, 200));
    FillRect(m.dc, &r, light);
    EXPECT_EQ(picture(m.dc, 3, 1, kLegend)[0], "...");
    DeleteObject(light);
}

TEST_F(Blt, PixelsOutsideTheSourceAreLeftAlone) {
    MemDc src(2, 2, kRed), dst(4, 4);
    BitBlt(dst.dc, 0, 0, 4, 4, src.dc, -1, -1, SRCCOPY);
    EXPECT_EQ(picture(dst.dc, 4, 4, kLegend), (Pic{"....", ".rr.", ".rr.", "...."}));
}

TEST_F(Blt, OverlappingCopyWithinOneBitmap) {
    MemDc d(3, 4);
    put_row(d.dc, 0, "rgb");
    put_row(d.dc, 1, "bgr");
    BitBlt(d.dc, 0, 1, 3, 3, d.dc, 0, 0, SRCCOPY);   // scroll down by one
    EXPECT_EQ(picture(d.dc, 3, 4, kLegend), (Pic{"rgb", "rgb", "bgr", "..."}));
    MemDc e(3, 3);
    put_row(e.dc, 0, "rg.");
    put_row(e.dc, 1, "bb.");
    BitBlt(e.dc, 0, 1, 2, 2, e.dc, 0, 0, SRCCOPY);   // part of each row, overlapping downwards
    EXPECT_EQ(picture(e.dc, 3, 3, kLegend), (Pic{"rg.", "rg.", "bb."}));
    BitBlt(e.dc, 0, 0, 2, 2, e.dc, 0, 1, SRCCOPY);   // and upwards
    EXPECT_EQ(picture(e.dc, 3, 3, kLegend), (Pic{"rg.", "bb.", "bb."}));
    BitBlt(d.dc, 1, 0, 2, 4, d.dc, 0, 0, SRCINVERT);  // sideways, in place, through the generic path
    EXPECT_EQ(GetPixel(d.dc, 1, 0), kRed ^ kGreen);
    EXPECT_EQ(GetPixel(d.dc, 2, 0), kGreen ^ kBlue);
}

TEST_F(Blt, ClipAndMappingApplyToBlits) {
    MemDc src(4, 4, kRed), dst(4, 4);
    IntersectClipRect(dst.dc, 1, 1, 3, 3);
    BitBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), CLR_INVALID);   // outside the clip region
    SelectClipRgn(dst.dc, 0);
    EXPECT_EQ(picture(dst.dc, 4, 4, kLegend), (Pic{"....", ".rr.", ".rr.", "...."}));
    SetViewportOrgEx(dst.dc, 2, 0, nullptr);
    PatBlt(dst.dc, 0, 0, 1, 1, BLACKNESS);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), kBlack);   // logical (0,0) is device (2,0)
    SetViewportOrgEx(dst.dc, 0, 0, nullptr);
    EXPECT_EQ(GetPixel(dst.dc, 2, 0), kBlack);
}

// The source DC's clip limits nothing a blit reads; its mapping does.
// Each case blits twice round (the second after reselecting the source's
// bitmap) and with the fast paths on and off.
TEST_F(Blt, TheSourceClipNeverLimitsWhatIsRead) {
    struct Case { const char* name; int clip; POINT vp; Pic want; };
    const Pic whole{"rgb.", "gbr.", "brg.", "...."};
    const Case cases[] = {
        {"no clip", 0, {0, 0}, whole},
        {"one rectangle beside the read", 1, {0, 0}, whole},
        {"a hole in the read", 2, {0, 0}, whole},
        {"nothing left", 3, {0, 0}, whole},
        {"viewport moved", 1, {1, 0}, Pic{"gb..", "br..", "rg..", "...."}},
    };
    for (const BOOL fast : {TRUE, FALSE})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fast ? " fast" : " plain"));
            gdi_set_fast_paths(fast);
            MemDc src(4, 4), dst(4, 4);
            put_row(src.dc, 0, "rgb");
            put_row(src.dc, 1, "gbr");
            put_row(src.dc, 2, "brg");
            if (c.clip == 1) IntersectClipRect(src.dc, 3, 3, 4, 4);
            if (c.clip == 2) ExcludeClipRect(src.dc, 1, 1, 2, 2);
            if (c.clip == 3) IntersectClipRect(src.dc, 0, 0, 0, 0);
            SetViewportOrgEx(src.dc, c.vp.x, c.vp.y, nullptr);
            for (int round = 0; round < 2; ++round) {
                PatBlt(dst.dc, 0, 0, 4, 4, WHITENESS);
                EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 3, 3, src.dc, 0, 0, SRCCOPY));
                EXPECT_EQ(picture(dst.dc, 4, 4, kLegend), c.want) << "round " << round;
                SelectObject(src.dc, src.old);
                SelectObject(src.dc, src.bm);
            }
        }
    gdi_set_fast_paths(TRUE);
}

TEST_F(Blt, HugeRectanglesCostOnlyTheirVisiblePart) {
    MemDc src(2, 2, kRed), dst(4, 4);
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    EXPECT_TRUE(StretchBlt(dst.dc, -1000000000, -1000000000, 2000000000, 2000000000, src.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(GetPixel(dst.dc, 3, 3), kRed);
    PatBlt(dst.dc, 0, 0, 4, 4, WHITENESS);
    StretchBlt(dst.dc, 0, 0, INT32_MAX, INT32_MAX, src.dc, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, SRCCOPY);
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), kWhite);   // a source far off the bitmap gives nothing
    EXPECT_TRUE(PatBlt(dst.dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, BLACKNESS));
    EXPECT_TRUE(BitBlt(dst.dc, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, src.dc, 0, 0, SRCCOPY));
}

TEST_F(Blt, ClippedMaskBltKeepsTheMaskAligned) {
    MemDc src(4, 1, kRed), dst(4, 1, kBlue);
    HBITMAP mask = CreateBitmap(4, 1, 1, 1, nullptr);
    MemDc md(1, 1, kWhite, true);
    HGDIOBJ o = SelectObject(md.dc, mask);
    SetPixel(md.dc, 2, 0, kWhite);   // only mask pixel 2 is set
    SelectObject(md.dc, o);
    ExcludeClipRect(dst.dc, 0, 0, 1, 1);   // the blit starts clipped
    ASSERT_TRUE(MaskBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, mask, 0, 0, (0xAAu << 24) | SRCCOPY));
    SelectClipRgn(dst.dc, 0);
    EXPECT_EQ(picture(dst.dc, 4, 1, kLegend)[0], "bbrb");
    DeleteObject(mask);
}

TEST_F(Blt, MaskBltChoosesForegroundWhereTheMaskIsSet) {
    MemDc src(2, 1, kRed), dst(2, 1, kBlue);
    HBITMAP mask = CreateBitmap(2, 1, 1, 1, nullptr);
    MemDc md(1, 1, kWhite, true);
    HGDIOBJ o = SelectObject(md.dc, mask);
    SetPixel(md.dc, 1, 0, kWhite);
    SelectObject(md.dc, o);
    // Foreground SRCCOPY, background keeps the destination.
    const DWORD rop = (0xAAu << 24) | SRCCOPY;
    ASSERT_TRUE(MaskBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, mask, 0, 0, rop));
    EXPECT_EQ(picture(dst.dc, 2, 1, kLegend)[0], "br");
    DeleteObject(mask);
}

}  // namespace
