// Palettes, device capabilities per simulated depth, and the 8-bit palette
// display: realisation into the system palette and colour mapping.
#include "helpers.h"
#include "platform/backend/backend.h"

namespace {

using namespace gdit;

// Checks logical palettes, the capabilities reported at each display depth, and the colours that
// drawing leaves on the display. SetUp runs the base fixture first and then installs a 640x480
// headless backend, the size DeviceCapsFollowTheSimulatedDepth later reads back. Tests choose a
// depth with gdi_set_display_depth, draw or query through a display DC, and read the result with
// GetPixel, GetNearestColor or GetSystemPaletteEntries. On the 8-bit display a palette has to be
// selected and then realised before its colours show up in the system palette.
struct Pal : GdiTest {
    void SetUp() override {
        GdiTest::SetUp();
        backend_install(backend_create_headless(640, 480));
    }
};

// Writes the version, the entry count and then four bytes per entry, in the order red, green,
// blue, flags. Three entries make 4 + 3 * 4 = 16 bytes. The version is a parameter so that a case
// can ask for one that is refused.
std::vector<uint8_t> logpal(const std::vector<PALETTEENTRY>& e, uint16_t version = 0x300) {
    Bytes b;
    b.u16(version).u16(static_cast<uint32_t>(e.size()));
    for (auto& p : e) b.u8(p.peRed).u8(p.peGreen).u8(p.peBlue).u8(p.peFlags);
    return b.b;
}

TEST_F(Pal, CreatePaletteReadsTheBlockFieldByField) {
    auto ok = logpal({{1, 2, 3, 0}, {255, 0, 0, PC_RESERVED}, {0, 0, 200, 0}});
    HPALETTE p = CreatePalette(ok.data(), ok.size());
    ASSERT_NE(p, 0u);
    PALETTEENTRY e[3];
    EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 3u);
    // Five entries are requested from index 1, but only 1 and 2 exist, so the count is cut to 2.
    EXPECT_EQ(GetPaletteEntries(p, 1, 5, e), 2u);
    EXPECT_EQ(e[0], (PALETTEENTRY{255, 0, 0, PC_RESERVED}));
    WORD n = 0;
    EXPECT_EQ(GetObject(p, sizeof n, &n), 2);
    EXPECT_EQ(n, 3);
    // Entry 2 wins: its squared distance is 100 + 100 + 400 = 600, while the near-black entry 0 is
    // over 31000 away.
    EXPECT_EQ(GetNearestPaletteIndex(p, RGB(10, 10, 180)), 2u);
    PALETTEENTRY grey{90, 90, 90, 0};
    EXPECT_EQ(SetPaletteEntries(p, 0, 1, &grey), 1u);
    EXPECT_EQ(GetNearestPaletteIndex(p, RGB(100, 100, 100)), 0u);
    PALETTEENTRY anim[2] = {{7, 7, 7, 0}, {8, 8, 8, 0}};
    EXPECT_TRUE(AnimatePalette(p, 0, 2, anim));   // only the reserved entry moves
    GetPaletteEntries(p, 0, 2, e);
    EXPECT_EQ(e[0], grey);
    // The new colour arrives with flags 0, yet the entry keeps PC_RESERVED: animation replaces the
    // colour only.
    EXPECT_EQ(e[1], (PALETTEENTRY{8, 8, 8, PC_RESERVED}));
    EXPECT_TRUE(ResizePalette(p, 5));
    EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 5u);
    DeleteObject(p);

    struct Bad { const char* name; std::vector<uint8_t> b; };
    auto truncated = ok;
    // The block is now 15 bytes while its count still says 3 entries, which need 16.
    truncated.pop_back();
    const Bad bad[] = {{"short", {0, 3, 1}},
                       {"wrong version", logpal({{1, 2, 3, 0}}, 0x200)},
                       {"no entries", logpal({})},
                       {"count past the data", truncated}};
    for (const Bad& c : bad) EXPECT_EQ(CreatePalette(c.b.data(), c.b.size()), 0u) << c.name;
    EXPECT_EQ(CreatePalette(nullptr, 100), 0u);
}

TEST_F(Pal, DeviceCapsFollowTheSimulatedDepth) {
    struct Case { int depth; bool palette; int numcolors; };
    const Case cases[] = {{1, false, 2}, {4, false, 16}, {8, true, 20}, {16, false, -1}, {32, false, -1}};
    HDC dc = GetDC(0);
    ASSERT_NE(dc, 0u);
    // The DC is obtained once, before the loop, so its capabilities have to follow the current
    // depth and not the depth at the time of GetDC.
    for (const Case& c : cases) {
        ASSERT_EQ(gdi_set_display_depth(c.depth), 0);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.depth);
        EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
        EXPECT_EQ((GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0, c.palette) << c.depth;
        EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), c.palette ? 256 : 0);
        EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), c.palette ? 20 : 0);
        EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), c.numcolors);
    }
    EXPECT_EQ(gdi_set_display_depth(24), -1);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 640);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 480);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    ReleaseDC(0, dc);
}

TEST_F(Pal, RealisingOnAPaletteDisplay) {
    gdi_set_display_depth(8);
    HDC dc = GetDC(0);
    PALETTEENTRY sys[256];
    ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, sys), 256u);
    EXPECT_EQ(sys[0], (PALETTEENTRY{0, 0, 0, 0}));
    EXPECT_EQ(sys[7], (PALETTEENTRY{192, 192, 192, 0}));
    EXPECT_EQ(sys[249], (PALETTEENTRY{255, 0, 0, 0}));
    EXPECT_EQ(sys[255], (PALETTEENTRY{255, 255, 255, 0}));
    EXPECT_EQ(GetSystemPaletteUse(dc), SYSPAL_STATIC);

    PALETTEENTRY pe[3] = {{100, 50, 25, 0}, {255, 0, 0, 0}, {1, 2, 3, 0}};
    HPALETTE pal = gdi_create_palette(pe, 3);
    EXPECT_EQ(SelectPalette(dc, pal, FALSE), GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(RealizePalette(dc), 2u);   // red is a static colour already
    EXPECT_EQ(RealizePalette(dc), 0u);   // nothing changes the second time
    // Reuses the front of sys: sys[0] and sys[1] now hold system entries 10 and 11, the first
    // slots after the low static colours.
    GetSystemPaletteEntries(dc, 10, 2, sys);
    EXPECT_EQ(sys[0], pe[0]);
    EXPECT_EQ(sys[1], pe[2]);

    // Colours drawn on the display land on system palette colours.
    SetPixel(dc, 0, 0, PALETTERGB(101, 50, 25));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(100, 50, 25));
    SetPixel(dc, 1, 0, PALETTEINDEX(2));
    // The index counts in the DC's logical palette, so 2 means pe[2], although that colour sits in
    // system entry 11.
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(1, 2, 3));
    SetPixel(dc, 2, 0, RGB(250, 3, 3));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 0, 0));
    // A plain colour only finds the static colours; the realised entry is
    // reached through PALETTERGB.
    SetPixel(dc, 3, 0, RGB(101, 50, 25));
    // Dark red is 27, 50 and 25 away per channel, yet it is chosen over the realised (100, 50,
    // 25), which differs by 1 in red.
    EXPECT_EQ(GetPixel(dc, 3, 0), RGB(128, 0, 0));
    HBRUSH odd = CreateSolidBrush(RGB(90, 200, 30));
    RECT r{0, 1, 4, 2};
    FillRect(dc, &r, odd);
    PALETTEENTRY now[256];
    GetSystemPaletteEntries(dc, 0, 256, now);
    COLORREF got = GetPixel(dc, 3, 1);
    bool in_system = false;
    // Only membership in the system palette is required; which of its colours the brush produced
    // is left open.
    for (auto& e : now) in_system = in_system || RGB(e.peRed, e.peGreen, e.peBlue) == got;
    EXPECT_TRUE(in_system);
    // Unlike SetPixel with a plain colour, this query does consider realised entries, so (100, 50,
    // 25) is the answer.
    EXPECT_EQ(GetNearestColor(dc, RGB(120, 60, 30)), RGB(100, 50, 25));
    DeleteObject(odd);

    // Memory bitmaps keep exact colours; only the display is mapped.
    MemDc m(1, 1);
    SetPixel(m.dc, 0, 0, RGB(101, 50, 25));
    EXPECT_EQ(GetPixel(m.dc, 0, 0), RGB(101, 50, 25));
    EXPECT_EQ(RealizePalette(m.dc), 0u);

    // A background realisation changes nothing.
    PALETTEENTRY other{9, 9, 9, 0};
    HPALETTE p2 = gdi_create_palette(&other, 1);
    HDC dc2 = GetDC(0);
    SelectPalette(dc2, p2, TRUE);
    EXPECT_EQ(RealizePalette(dc2), 0u);
    // Takes pal out of the DC before it is deleted below.
    SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    ReleaseDC(0, dc2);
    ReleaseDC(0, dc);
    DeleteObject(pal);
    DeleteObject(p2);
}

TEST_F(Pal, StaticUseDecidesHowManyColoursFit) {
    gdi_set_display_depth(8);
    HDC dc = GetDC(0);
    std::vector<PALETTEENTRY> many;
    // Every entry is distinct and none equals a static colour, since no static colour has a blue
    // of 77. Each one therefore needs its own slot, which the count of 236 below depends on.
    for (int i = 0; i < 250; ++i)
        many.push_back(PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 77, 0});
    HPALETTE pal = gdi_create_palette(many.data(), 250);
    SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(RealizePalette(dc), 236u);   // 256 less the 20 static colours
    EXPECT_EQ(SetSystemPaletteUse(dc, SYSPAL_NOSTATIC), SYSPAL_STATIC);
    EXPECT_EQ(GetSystemPaletteUse(dc), SYSPAL_NOSTATIC);
    // The new use takes effect on the entries only when the palette is realised again. With 254
    // slots free all 250 colours fit, filling 1 to 250.
    RealizePalette(dc);
    PALETTEENTRY sys[256];
    GetSystemPaletteEntries(dc, 0, 256, sys);
    EXPECT_EQ(sys[1], many[0]);      // only black and white stay reserved
    EXPECT_EQ(sys[250], many[249]);
    EXPECT_EQ(sys[255], (PALETTEENTRY{255, 255, 255, 0}));
    EXPECT_EQ(SetSystemPaletteUse(dc, SYSPAL_STATIC), SYSPAL_NOSTATIC);
    SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    ReleaseDC(0, dc);
    DeleteObject(pal);

    gdi_set_display_depth(32);
    HDC tc = GetDC(0);
    EXPECT_EQ(GetSystemPaletteEntries(tc, 0, 256, sys), 0u);
    EXPECT_EQ(SetSystemPaletteUse(tc, SYSPAL_NOSTATIC), SYSPAL_ERROR);
    ReleaseDC(0, tc);
}

// On a true-colour display a colour is its own nearest whatever flag it
// carries, a palette index names the DC palette's entry, and a stored
// pixel value means nothing to a 32-bit target (black).
TEST_F(Pal, NearestColoursOnATrueColourDisplay) {
    gdi_set_display_depth(32);
    struct Case { const char* name; COLORREF in, out; };
    // The high byte selects how a value is read. No palette is selected here, so PALETTEINDEX(1)
    // takes the second entry of the default palette, dark red.
    const Case cases[] = {
        {"a colour", RGB(13, 14, 15), RGB(13, 14, 15)},
        {"palette-relative", PALETTERGB(13, 14, 15), RGB(13, 14, 15)},
        {"other high bits", 0x04000000u | RGB(200, 1, 2), RGB(200, 1, 2)},
        {"a palette index", PALETTEINDEX(1), RGB(128, 0, 0)},
        {"a stored pixel value", 0x10FF0003u, RGB(0, 0, 0)},
    };
    HDC window = GetDC(0);
    HDC mem = CreateCompatibleDC(window);
    HBITMAP bm = CreateCompatibleBitmap(window, 4, 4);
    HGDIOBJ old = SelectObject(mem, bm);
    for (const Case& c : cases) {
        EXPECT_EQ(GetNearestColor(window, c.in), c.out) << c.name;
        EXPECT_EQ(GetNearestColor(mem, c.in), c.out) << c.name << ", memory dc";
    }
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    ReleaseDC(0, window);
}

TEST_F(Pal, OtherDepthsMapDisplayColours) {
    struct Case { int depth; COLORREF in, out; };
    // At 16 bits the channels keep 5, 6 and 5 bits and the lost bits read back as zero: 13 becomes
    // 8, 14 becomes 12 and 15 becomes 8. At 1 bit, (200, 100, 100) lies nearer white than black.
    const Case cases[] = {
        {16, RGB(13, 14, 15), RGB(8, 12, 8)},
        {4, RGB(200, 10, 10), RGB(255, 0, 0)},
        {4, RGB(150, 10, 140), RGB(128, 0, 128)},
        {1, RGB(100, 100, 100), RGB(0, 0, 0)},
        {1, RGB(200, 100, 100), RGB(255, 255, 255)},
        {32, RGB(13, 14, 15), RGB(13, 14, 15)},
    };
    HDC dc = GetDC(0);
    for (const Case& c : cases) {
        gdi_set_display_depth(c.depth);
        SetPixel(dc, 5, 5, c.in);
        EXPECT_EQ(GetPixel(dc, 5, 5), c.out) << c.depth;
        EXPECT_EQ(GetNearestColor(dc, c.in), c.out) << c.depth;
    }
    ReleaseDC(0, dc);
}

}  // namespace
