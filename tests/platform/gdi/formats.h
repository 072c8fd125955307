// DIB sections of every format the graphics layer draws into, for tests
// that state one rule over all formats: a table of formats, a memory DC on a
// top-down section of one, and raw access to its stored pixel values with
// the DIB row packing written out here independently of the layer.
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "helpers.h"

namespace gdit {

struct DibFormat {
    const char* name;
    int bpp;
    uint32_t comp = BI_RGB;
    uint32_t masks[3] = {0, 0, 0};
};

// Colour tables: entry 0 is white, so index 0 and the colour black differ.
inline std::vector<COLORREF> format_table(int bpp) {
    std::vector<COLORREF> t = {kWhite, kBlack, kRed, kGreen, kBlue, kGrey, RGB(255, 255, 0), RGB(0, 255, 255)};
    if (bpp == 1) return {kBlack, kWhite};
    t.resize(static_cast<size_t>(1) << bpp, RGB(10, 20, 30));
    return t;
}

inline const std::vector<DibFormat>& all_formats() {
    static const std::vector<DibFormat> f = {
        {"1", 1},
        {"4", 4},
        {"8", 8},
        {"16 5-5-5", 16},
        {"16 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
        {"24", 24},
        {"32", 32},
        {"32 10-10-10", 32, BI_BITFIELDS, {0x3FF00000, 0x000FFC00, 0x000003FF}},
    };
    return f;
}

// Formats that hold red, green, blue, black, white and grey exactly.
inline std::vector<DibFormat> colour_formats() {
    std::vector<DibFormat> v;
    for (const DibFormat& f : all_formats())
        if (f.bpp != 1) v.push_back(f);
    return v;
}

// A memory DC on a w x h top-down DIB section of format f.
struct Section {
    DibFormat f;
    int w, h;
    size_t stride;
    HDC dc = 0;
    HBITMAP bm = 0, old = 0;
    uint8_t* bits = nullptr;
    Section(const DibFormat& fmt, int width, int height, std::vector<COLORREF> table = {})
        : f(fmt), w(width), h(height) {
        stride = ((static_cast<size_t>(w) * f.bpp + 31) / 32) * 4;
        if (table.empty() && f.bpp <= 8) table = format_table(f.bpp);
        Bytes info = dib_info(w, -h, f.bpp, f.comp, {}, static_cast<uint32_t>(table.size()));
        if (f.comp == BI_BITFIELDS) info.u32(f.masks[0]).u32(f.masks[1]).u32(f.masks[2]);
        for (COLORREF c : table) info.rgbq(c);
        void* p = nullptr;
        bm = CreateDIBSection(0, info.data(), info.size(), DIB_RGB_COLORS, &p);
        bits = static_cast<uint8_t*>(p);
        dc = CreateCompatibleDC(0);
        old = SelectObject(dc, bm);
    }
    ~Section() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    uint32_t raw(int x, int y) const {
        const uint8_t* r = bits + stride * y;
        switch (f.bpp) {
        case 1: return (r[x / 8] >> (7 - x % 8)) & 1;
        case 4: return (r[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        case 8: return r[x];
        case 16: return r[2 * x] | (r[2 * x + 1] << 8);
        case 24: return r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16);
        default: return r[4 * x] | (r[4 * x + 1] << 8) | (r[4 * x + 2] << 16) | (static_cast<uint32_t>(r[4 * x + 3]) << 24);
        }
    }
    void set_raw(int x, int y, uint32_t v) {
        uint8_t* r = bits + stride * y;
        switch (f.bpp) {
        case 1: r[x / 8] = static_cast<uint8_t>((r[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8))); break;
        case 4: r[x / 2] = static_cast<uint8_t>(x % 2 ? (r[x / 2] & 0xF0) | (v & 15) : (r[x / 2] & 0x0F) | ((v & 15) << 4)); break;
        default:
            for (int i = 0; i < f.bpp / 8; ++i) r[x * f.bpp / 8 + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    // Every byte of the pixels set to b.
    void fill_bytes(uint8_t b) { std::memset(bits, b, stride * h); }
    void fill(COLORREF c) {
        HBRUSH br = CreateSolidBrush(c);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, br);
        DeleteObject(br);
    }
    std::vector<std::string> pic(const std::map<COLORREF, char>& legend = kLegend) const {
        return picture(dc, w, h, legend);
    }
};

// The entry nearest a colour: least squared distance over the three
// channels, the lowest index on a tie.
inline uint32_t nearest_entry(const std::vector<COLORREF>& table, COLORREF c) {
    uint32_t best = 0;
    int best_d = -1;
    for (uint32_t i = 0; i < table.size(); ++i) {
        const int dr = GetRValue(table[i]) - GetRValue(c), dg = GetGValue(table[i]) - GetGValue(c),
                  db = GetBValue(table[i]) - GetBValue(c);
        const int d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

// Each channel moved to the middle of its 8-wide cell.
inline COLORREF round5(COLORREF c) {
    return RGB((GetRValue(c) & ~7) + 4, (GetGValue(c) & ~7) + 4, (GetBValue(c) & ~7) + 4);
}

// The stored value of a colour that every format holds (channels 0 or
// 255, and in the format's table): its index, or its channels packed.
inline uint32_t exact_value(const DibFormat& f, COLORREF c) {
    if (f.bpp <= 8) {
        const std::vector<COLORREF> t = format_table(f.bpp);
        for (uint32_t i = 0; i < t.size(); ++i)
            if (t[i] == c) return i;
        ADD_FAILURE() << "no entry for " << std::hex << c;
        return 0;
    }
    uint32_t m[3] = {f.masks[0], f.masks[1], f.masks[2]};
    if (f.comp != BI_BITFIELDS) {
        const uint32_t m16[3] = {0x7C00, 0x03E0, 0x001F}, m32[3] = {0xFF0000, 0xFF00, 0xFF};
        for (int i = 0; i < 3; ++i) m[i] = f.bpp == 16 ? m16[i] : m32[i];
    }
    // An 8-bit channel into a field: its top bits, or shifted up into a
    // wider one.
    const int ch[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) {
        int shift = 0, bits = 0;
        while (m[i] && !((m[i] >> shift) & 1)) ++shift;
        while (shift + bits < 32 && ((m[i] >> (shift + bits)) & 1)) ++bits;
        const uint32_t field = bits >= 8 ? static_cast<uint32_t>(ch[i]) << (bits - 8) : static_cast<uint32_t>(ch[i]) >> (8 - bits);
        v |= field << shift;
    }
    return v;
}

// The two colour tables of 1-bit DIBs the colour rules are tried on.
inline const std::vector<std::vector<COLORREF>> kOneBitTables = {{kBlack, kWhite}, {RGB(0, 0, 128), RGB(255, 255, 0)}};

// Pens, brushes and solid fills on 1 bit: a colour that is an entry takes
// it; the background colour (its reference exactly as the DC's, flag byte
// included) takes the entry nearest it; any other colour the opposite one.
inline uint32_t two_colour_rule(const std::vector<COLORREF>& table, COLORREF c, COLORREF bk) {
    const COLORREF rgb = c & 0xFFFFFF;   // RGB and PALETTERGB alike on a true-colour display
    for (uint32_t i = 0; i < 2; ++i)
        if (table[i] == rgb) return i;
    const uint32_t bk_entry = nearest_entry(table, bk & 0xFFFFFF);
    return c == bk ? bk_entry : 1 - bk_entry;
}

inline uint32_t value_mask(int bpp) { return bpp >= 32 ? ~0u : (1u << bpp) - 1; }

// On a section of every format, its bytes all 0xA5, `draw` runs; then each
// pixel the picture marks with a letter holds `value` of that letter, and
// every '.' pixel keeps the value it held before.
inline void expect_only_drawn(const std::vector<std::string>& drawn, const std::function<void(Section&)>& draw,
                              const std::function<uint32_t(char, const Section&)>& value) {
    const int w = static_cast<int>(drawn[0].size()), h = static_cast<int>(drawn.size());
    for (const DibFormat& f : all_formats()) {
        Section s(f, w, h);
        s.fill_bytes(0xA5);
        std::vector<uint32_t> before;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) before.push_back(s.raw(x, y));
        draw(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const char c = drawn[y][x];
                const uint32_t want = c == '.' ? before[y * w + x] : value(c, s);
                EXPECT_EQ(s.raw(x, y), want) << f.name << " at " << x << "," << y;
            }
    }
}

}  // namespace gdit
