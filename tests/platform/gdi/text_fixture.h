// Fixture of the font and text tests: a fresh object table, the pinned
// test font (LiberationSans-Regular.ttf of fonts-liberation 1:1.07.4-11,
// which "Arial" resolves to) checked once, and pixel helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/gdi/text.h"
#include "platform/gdi/textpriv.h"

namespace textt {

using namespace pf;

constexpr const char* kPinnedFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr std::streamoff kPinnedSize = 139512;

// The file is opened at its end, so tellg gives its size without reading any bytes; only that size
// is compared. An empty string means the font passed.
inline std::string pinned_problem() {
    std::ifstream in(kPinnedFont, std::ios::binary | std::ios::ate);
    if (!in) return std::string("the pinned test font is missing: ") + kPinnedFont;
    if (in.tellg() != kPinnedSize) return std::string(kPinnedFont) + " is not the pinned version 1:1.07.4-11";
    return {};
}

struct TextTest : ::testing::Test {
    void SetUp() override {
        gdi_reset();
        gdi_set_display_depth(32);
        std::string p = pinned_problem();
        // FAIL leaves SetUp as a fatal failure, so googletest skips the test body, yet TearDown
        // still runs and resets the table again.
        if (!p.empty()) FAIL() << p;
    }
    void TearDown() override { gdi_reset(); }
};

inline HFONT arial(int height, int weight = FW_NORMAL, bool italic = false, bool underline = false,
                   bool strike = false, BYTE quality = DEFAULT_QUALITY) {
    return CreateFont(height, 0, 0, 0, weight, italic, underline, strike, ANSI_CHARSET, 0, 0, quality,
                      VARIABLE_PITCH | FF_SWISS, "Arial");
}

// A memory DC on a new bitmap, filled white, with a font selected.
struct TextDc {
    HDC dc = 0;
    HBITMAP bm = 0, old_bm = 0;
    HFONT font = 0, old_font = 0;
    int w, h;
    // Takes ownership of f, which the destructor deletes; passing 0 leaves the DC's own font
    // selected. The bitmap must be selected before the fill, or the white would miss it.
    TextDc(int w_, int h_, HFONT f, bool mono = false) : w(w_), h(h_) {
        dc = CreateCompatibleDC(0);
        bm = CreateBitmap(w, h, 1, mono ? 1 : 32, nullptr);
        old_bm = SelectObject(dc, bm);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        font = f;
        if (f) old_font = SelectObject(dc, f);
    }
    // The old objects go back in before each deletion, since GDI does not delete a font or bitmap
    // that is still selected.
    ~TextDc() {
        if (font) {
            SelectObject(dc, old_font);
            DeleteObject(font);
        }
        SelectObject(dc, old_bm);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    // Bounding box of pixels that are not `bg`; empty when none.
    RECT ink(COLORREF bg = RGB(255, 255, 255)) const {
        // Starts inside out, so the first differing pixel sets all four edges: a lone pixel at (5,
        // 7) gives {5, 7, 6, 8}, right and bottom being exclusive.
        RECT r{w, h, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (GetPixel(dc, x, y) != bg) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        // With no differing pixel left is still w and right still 0, which becomes the all-zero
        // rectangle.
        if (r.left >= r.right) r = RECT{};
        return r;
    }
    // Reads through GetPixel, so coordinates follow the DC's mapping and clip; reset both first to
    // capture the whole bitmap.
    Surface pixels() const {
        Surface s(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) s.set(x, y, pixel_from_colorref(GetPixel(dc, x, y)));
        return s;
    }
    int width(const char* s) const {
        SIZE sz{};
        GetTextExtentPoint32(dc, s, static_cast<int>(std::strlen(s)), &sz);
        return sz.cx;
    }
};

}  // namespace textt
