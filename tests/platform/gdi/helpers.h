// Small tools for the graphics tests: memory DCs on fresh bitmaps, pixel
// pictures as rows of characters, and a little-endian DIB writer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdit {

using namespace pf;

// Every test starts from an empty object table and a 32-bit display.
struct GdiTest : ::testing::Test {
    void SetUp() override {
        gdi_reset();
        gdi_set_display_depth(32);
    }
    void TearDown() override {
        gdi_reset();
        gdi_set_display_depth(32);
    }
};

// A memory DC holding a new w x h bitmap filled with `fill`.
struct MemDc {
    HDC dc = 0;
    HBITMAP bm = 0, old = 0;
    MemDc(int w, int h, COLORREF fill = RGB(255, 255, 255), bool mono = false) {
        dc = CreateCompatibleDC(0);
        bm = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateBitmap(w, h, 1, 32, nullptr);
        old = SelectObject(dc, bm);
        HBRUSH b = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ~MemDc() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
};

// The pixels of a DC as rows of characters: each colour in `legend` gets its
// letter, anything else '?'.
inline std::vector<std::string> picture(HDC dc, int w, int h, const std::map<COLORREF, char>& legend) {
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string r;
        for (int x = 0; x < w; ++x) {
            auto it = legend.find(GetPixel(dc, x, y));
            r += it == legend.end() ? '?' : it->second;
        }
        rows.push_back(r);
    }
    return rows;
}

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0),
                   kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kGrey = RGB(128, 128, 128);
inline const std::map<COLORREF, char> kLegend = {
    {kWhite, '.'}, {kBlack, '#'}, {kGrey, '+'}, {kRed, 'r'}, {kGreen, 'g'}, {kBlue, 'b'}};

// Little-endian byte building.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
    Bytes& u16(uint32_t v) { u8(v); return u8(v >> 8); }
    Bytes& u32(uint32_t v) { u16(v); return u16(v >> 16); }
    Bytes& raw(std::initializer_list<int> v) { for (int x : v) u8(static_cast<uint32_t>(x)); return *this; }
    Bytes& rgbq(COLORREF c) { return u8(GetBValue(c)).u8(GetGValue(c)).u8(GetRValue(c)).u8(0); }
    size_t size() const { return b.size(); }
    const uint8_t* data() const { return b.data(); }
};

// A 40-byte header followed by `colors` RGBQUADs.
inline Bytes dib_info(int w, int h, int bpp, uint32_t comp = BI_RGB, std::vector<COLORREF> colors = {},
                      uint32_t clr_used = 0, uint32_t size_image = 0) {
    Bytes b;
    b.u32(40).u32(static_cast<uint32_t>(w)).u32(static_cast<uint32_t>(h)).u16(1).u16(bpp).u32(comp)
        .u32(size_image).u32(0).u32(0).u32(clr_used).u32(0);
    for (COLORREF c : colors) b.rgbq(c);
    return b;
}

}  // namespace gdit
