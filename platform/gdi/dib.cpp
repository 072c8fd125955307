// Device-independent bitmaps: headers, colour tables, decoding (plain,
// bit fields, RLE8, RLE4) and encoding of pixel rows, the DIB blits,
// GetDIBits/SetDIBits and DIB sections.
//
// Every read is checked against the sizes given; a damaged DIB fails the
// call.  RLE pixels that the stream skips (end of line, delta, end of
// bitmap) are left out: the destination keeps what it had there.
#include <algorithm>
#include <cstring>

#include "platform/gdi/priv.h"

namespace pf::gdi {

namespace {

constexpr int kMaxSide = 32768;
constexpr int64_t kMaxPixels = 64ll << 20;

uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void wr16(uint8_t* p, uint32_t v) { p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; }
void wr32(uint8_t* p, uint32_t v) { wr16(p, v); wr16(p + 2, v >> 16); }

}  // namespace

// A parsed DIB format: sizes, colours (as pixels), masks.
struct DibInfo {
    BITMAPINFOHEADER h;
    int width = 0, height = 0;   // height is positive
    bool topdown = false;
    int bpp = 0;
    DWORD comp = BI_RGB;
    uint32_t mask[3] = {0, 0, 0};
    int shift[3] = {0, 0, 0}, bits[3] = {0, 0, 0};
    std::vector<uint32_t> colors;
    size_t stride = 0;
    size_t header_bytes = 0;     // header + masks + table
};

struct DibSection {
    DibInfo info;
    std::vector<uint8_t> bits;
};

Bitmap::Bitmap() = default;
Bitmap::~Bitmap() = default;

namespace {

void set_mask(DibInfo& d, int i, uint32_t m) {
    d.mask[i] = m;
    d.shift[i] = 0;
    d.bits[i] = 0;
    if (!m) return;
    while (!((m >> d.shift[i]) & 1)) ++d.shift[i];
    while (d.shift[i] + d.bits[i] < 32 && ((m >> (d.shift[i] + d.bits[i])) & 1)) ++d.bits[i];
}

uint32_t channel(const DibInfo& d, int i, uint32_t v) {
    if (!d.bits[i]) return 0;
    uint32_t c = (v & d.mask[i]) >> d.shift[i];
    if (d.bits[i] >= 8) return c >> (d.bits[i] - 8);
    uint32_t out = 0;   // replicate the high bits into the low ones
    for (int got = 0; got < 8; got += d.bits[i]) out = (out << d.bits[i]) | c;
    return (out >> (((8 + d.bits[i] - 1) / d.bits[i]) * d.bits[i] - 8)) & 0xFF;
}

// Parses header, masks and colour table.  `pal` resolves DIB_PAL_COLORS.
int parse(const uint8_t* p, size_t size, UINT usage, HPALETTE pal, DibInfo& d) {
    if (!p || !gdi_read_bih(p, size, &d.h)) return -1;
    const BITMAPINFOHEADER& h = d.h;
    const bool core = h.biSize == 12;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return -1;
    if (h.biHeight == INT32_MIN) return -1;
    d.width = h.biWidth;
    d.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    d.topdown = h.biHeight < 0;
    if (d.width > kMaxSide || d.height > kMaxSide || static_cast<int64_t>(d.width) * d.height > kMaxPixels)
        return -1;
    d.bpp = h.biBitCount;
    d.comp = h.biCompression;
    switch (d.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return -1;
    }
    if (d.comp == BI_RLE8 && (d.bpp != 8 || d.topdown)) return -1;
    if (d.comp == BI_RLE4 && (d.bpp != 4 || d.topdown)) return -1;
    if (d.comp == BI_BITFIELDS && d.bpp != 16 && d.bpp != 32) return -1;
    if (d.comp > BI_BITFIELDS) return -1;
    d.stride = ((static_cast<size_t>(d.width) * d.bpp + 31) / 32) * 4;
    size_t at = h.biSize;
    if (d.comp == BI_BITFIELDS) {
        if (h.biSize >= 52) at = 40;   // masks inside a larger header
        if (size < at + 12) return -1;
        for (int i = 0; i < 3; ++i) set_mask(d, i, rd32(p + at + 4 * i));
        at = std::max<size_t>(at + 12, h.biSize);
    } else if (d.bpp == 16) {
        set_mask(d, 0, 0x7C00); set_mask(d, 1, 0x03E0); set_mask(d, 2, 0x001F);
    } else if (d.bpp == 32) {
        set_mask(d, 0, 0xFF0000); set_mask(d, 1, 0xFF00); set_mask(d, 2, 0xFF);
    }
    if (d.bpp <= 8) {
        const uint32_t full = 1u << d.bpp;
        const uint32_t n = (h.biClrUsed >= 1 && h.biClrUsed <= full) ? h.biClrUsed : full;
        const size_t entry = usage == DIB_PAL_COLORS ? 2 : core ? 3 : 4;
        if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return -1;
        if (size < at + n * entry) return -1;   // the table runs past the data
        d.colors.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* q = p + at + i * entry;
            COLORREF c;
            if (usage == DIB_PAL_COLORS) {
                bool ok = false;
                c = pal_entry_colorref(pal, rd16(q), &ok);
            } else {
                c = RGB(q[2], q[1], q[0]);
            }
            d.colors[i] = pixel_from_colorref(c);
        }
        at += n * entry;
    }
    d.header_bytes = at;
    return 0;
}

uint32_t color_at(const DibInfo& d, uint32_t i) {
    return i < d.colors.size() ? d.colors[i] : 0xFF000000u;
}

// One uncompressed row into 32-bit pixels.
void decode_row(const DibInfo& d, const uint8_t* r, uint32_t* out) {
    for (int x = 0; x < d.width; ++x) {
        switch (d.bpp) {
        case 1: out[x] = color_at(d, (r[x >> 3] >> (7 - (x & 7))) & 1); break;
        case 4: out[x] = color_at(d, (r[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
        case 8: out[x] = color_at(d, r[x]); break;
        case 24: out[x] = 0xFF000000u | r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16); break;
        default: {
            uint32_t v = d.bpp == 16 ? rd16(r + 2 * x) : rd32(r + 4 * x);
            out[x] = 0xFF000000u | (channel(d, 0, v) << 16) | (channel(d, 1, v) << 8) | channel(d, 2, v);
        }
        }
    }
}

// RLE8 / RLE4 into `s` (top-down) with coverage; -1 when the stream is
// damaged: it runs out before its end mark or places pixels off the image.
int decode_rle(const DibInfo& d, const uint8_t* p, size_t n, Surface& s, std::vector<uint8_t>& cover) {
    const bool four = d.comp == BI_RLE4;
    int x = 0, y = 0;   // y counts from the bottom row
    size_t i = 0;
    auto put = [&](uint32_t idx) {
        if (x >= d.width || y >= d.height) return false;
        int row = d.height - 1 - y;
        s.row(row)[x] = color_at(d, idx);
        cover[static_cast<size_t>(row) * d.width + x] = 1;
        ++x;
        return true;
    };
    while (true) {
        if (i + 2 > n) return -1;
        const uint8_t a = p[i], b = p[i + 1];
        i += 2;
        if (a > 0) {   // encoded run
            for (int k = 0; k < a; ++k)
                if (!put(four ? ((k & 1) ? (b & 15) : (b >> 4)) : b)) return -1;
            continue;
        }
        if (b == 0) { x = 0; ++y; continue; }   // end of line
        if (b == 1) return 0;                    // end of bitmap
        if (b == 2) {                            // delta
            if (i + 2 > n) return -1;
            x += p[i];
            y += p[i + 1];
            i += 2;
            if (x > d.width || y > d.height) return -1;
            continue;
        }
        const size_t bytes = four ? (b + 1) / 2 : b;   // absolute run
        if (i + bytes > n) return -1;
        for (int k = 0; k < b; ++k) {
            uint8_t v = four ? ((k & 1) ? (p[i + k / 2] & 15) : (p[i + k / 2] >> 4)) : p[i + k];
            if (!put(v)) return -1;
        }
        i += (bytes + 1) & ~static_cast<size_t>(1);   // padded to a word
    }
}

// Decodes scans [start, start + lines) given in `bits` into a top-down
// surface of image rows [top, bottom) (RLE images: always every row).
// `cover` marks decoded pixels; it is left empty when every pixel of the
// band was decoded.
int decode(const DibInfo& d, const uint8_t* bits, size_t size, int start, int lines, int top,
           int bottom, Surface& s, std::vector<uint8_t>& cover) {
    if (!bits) return -1;
    cover.clear();
    if (d.comp == BI_RLE8 || d.comp == BI_RLE4) {
        s.resize(d.width, d.height, 0xFF000000u);
        cover.assign(static_cast<size_t>(d.width) * d.height, 0);
        size_t n = size;
        if (d.h.biSizeImage && d.h.biSizeImage < n) n = d.h.biSizeImage;
        return decode_rle(d, bits, n, s, cover);
    }
    if (start < 0 || lines < 0 || top < 0 || bottom > d.height || top > bottom) return -1;
    lines = std::min(lines, d.height - std::min(start, d.height));
    if (static_cast<size_t>(lines) * d.stride > size) return -1;   // short bits
    s.resize(d.width, bottom - top, 0xFF000000u);
    int decoded = 0;
    std::vector<uint8_t> mark(static_cast<size_t>(bottom - top), 0);
    for (int k = 0; k < lines; ++k) {
        const int scan = start + k;
        const int row = d.topdown ? scan : d.height - 1 - scan;
        if (row < top || row >= bottom) continue;
        decode_row(d, bits + static_cast<size_t>(k) * d.stride, s.row(row - top));
        mark[row - top] = 1;
        ++decoded;
    }
    if (decoded < bottom - top) {   // some rows were not given: they are left out
        cover.assign(static_cast<size_t>(d.width) * (bottom - top), 0);
        for (int r = 0; r < bottom - top; ++r)
            if (mark[r]) std::memset(cover.data() + static_cast<size_t>(r) * d.width, 1, static_cast<size_t>(d.width));
    }
    return 0;
}

uint32_t nearest_index(const DibInfo& d, uint32_t px) {
    const uint32_t c = px & 0xFFFFFF;
    uint32_t best = 0;
    int bd = -1;
    for (uint32_t i = 0; i < d.colors.size(); ++i) {
        uint32_t e = d.colors[i] & 0xFFFFFF;
        if (e == c) return i;
        int dr = static_cast<int>((e >> 16) & 0xFF) - static_cast<int>((c >> 16) & 0xFF);
        int dg = static_cast<int>((e >> 8) & 0xFF) - static_cast<int>((c >> 8) & 0xFF);
        int db = static_cast<int>(e & 0xFF) - static_cast<int>(c & 0xFF);
        int dist = dr * dr + dg * dg + db * db;
        if (bd < 0 || dist < bd) { best = i; bd = dist; }
    }
    return best;
}

uint32_t pack_mask(const DibInfo& d, int i, uint32_t v8) {
    if (!d.bits[i]) return 0;
    uint32_t v = d.bits[i] >= 8 ? v8 << (d.bits[i] - 8) : v8 >> (8 - d.bits[i]);
    return (v << d.shift[i]) & d.mask[i];
}

// Pixels [x0, x1) of a row into the DIB row at d's format.
void encode_row(const DibInfo& d, const uint32_t* in, uint8_t* r, int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
        const uint32_t px = in[x];
        switch (d.bpp) {
        case 1: {
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            r[x >> 3] = nearest_index(d, px) ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit);
            break;
        }
        case 4: {
            uint8_t v = static_cast<uint8_t>(nearest_index(d, px));
            r[x >> 1] = (x & 1) ? ((r[x >> 1] & 0xF0) | v) : ((r[x >> 1] & 0x0F) | (v << 4));
            break;
        }
        case 8: r[x] = static_cast<uint8_t>(nearest_index(d, px)); break;
        case 24: r[3 * x] = px & 0xFF; r[3 * x + 1] = (px >> 8) & 0xFF; r[3 * x + 2] = (px >> 16) & 0xFF; break;
        default: {
            uint32_t v = pack_mask(d, 0, (px >> 16) & 0xFF) | pack_mask(d, 1, (px >> 8) & 0xFF) |
                         pack_mask(d, 2, px & 0xFF);
            if (d.bpp == 16) wr16(r + 2 * x, v);
            else wr32(r + 4 * x, v);
        }
        }
    }
}

// A drawing target over a bitmap, with the colours and modes of hdc.
struct BitmapTarget {
    Dc scratch;
    Target t;
    bool init(HDC hdc, Bitmap& b) {
        Dc* dc = dc_get(hdc);
        if (!dc) {
            scratch.st.pal = pal_default();
            dc = &scratch;
        }
        t.dc = dc;
        t.bmp = &b;
        t.s = &b.px;
        t.mono = b.mono;
        t.clip = {b.px.bounds()};
        return true;
    }
};

}  // namespace

void dib_sync_in(Bitmap& b) {
    if (!b.dib) return;
    const DibInfo& d = b.dib->info;
    for (int k = 0; k < d.height; ++k) {
        const int row = d.topdown ? k : d.height - 1 - k;
        decode_row(d, b.dib->bits.data() + static_cast<size_t>(k) * d.stride, b.px.row(row));
    }
}

void dib_sync_out(Bitmap& b, const RECT& changed) {
    if (!b.dib) return;
    const DibInfo& d = b.dib->info;
    RECT c;
    RECT bounds = b.px.bounds();
    if (!IntersectRect(&c, &changed, &bounds)) return;
    for (int row = c.top; row < c.bottom; ++row) {
        const int k = d.topdown ? row : d.height - 1 - row;
        encode_row(d, b.px.row(row), b.dib->bits.data() + static_cast<size_t>(k) * d.stride, c.left, c.right);
    }
}

void* dib_bits_pointer(Bitmap& b) { return b.dib ? b.dib->bits.data() : nullptr; }
int dib_bit_count(const Bitmap& b) { return b.dib ? b.dib->info.bpp : 0; }

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

bool gdi_read_bih(const void* data, size_t size, BITMAPINFOHEADER* out) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || !out || size < 4) return false;
    BITMAPINFOHEADER h;
    h.biSize = rd32(p);
    if (h.biSize == 12) {
        if (size < 12) return false;
        h.biWidth = rd16(p + 4);
        h.biHeight = static_cast<int16_t>(rd16(p + 6));
        h.biPlanes = rd16(p + 8);
        h.biBitCount = rd16(p + 10);
        *out = h;
        return true;
    }
    if (h.biSize < 40 || h.biSize > 1024 || size < 40) return false;
    h.biWidth = static_cast<LONG>(rd32(p + 4));
    h.biHeight = static_cast<LONG>(rd32(p + 8));
    h.biPlanes = rd16(p + 12);
    h.biBitCount = rd16(p + 14);
    h.biCompression = rd32(p + 16);
    h.biSizeImage = rd32(p + 20);
    h.biXPelsPerMeter = static_cast<LONG>(rd32(p + 24));
    h.biYPelsPerMeter = static_cast<LONG>(rd32(p + 28));
    h.biClrUsed = rd32(p + 32);
    h.biClrImportant = rd32(p + 36);
    *out = h;
    return true;
}

bool gdi_write_bih(const BITMAPINFOHEADER& h, void* data, size_t size) {
    uint8_t* p = static_cast<uint8_t*>(data);
    if (!p || size < 40) return false;
    wr32(p, 40);
    wr32(p + 4, static_cast<uint32_t>(h.biWidth));
    wr32(p + 8, static_cast<uint32_t>(h.biHeight));
    wr16(p + 12, h.biPlanes);
    wr16(p + 14, h.biBitCount);
    wr32(p + 16, h.biCompression);
    wr32(p + 20, h.biSizeImage);
    wr32(p + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
    wr32(p + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
    wr32(p + 32, h.biClrUsed);
    wr32(p + 36, h.biClrImportant);
    return true;
}

// Draws decoded DIB pixels with the blit core.  (sx, sy) are DIB
// coordinates: from the bottom-left for bottom-up DIBs.
static int dib_blit(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, int start,
                    int lines, const void* bits, size_t bits_size, const void* info, size_t info_size,
                    UINT usage, DWORD rop) {
    Dc* dc = dc_get(hdc);
    if (!dc) return 0;
    DibInfo d;
    if (parse(static_cast<const uint8_t*>(info), info_size, usage, dc->st.pal, d)) return 0;
    if (!d.topdown) sy = d.height - sy - sh;
    // Only the rows the source rectangle reaches are decoded.
    int top = 0, bottom = d.height;
    if (d.comp != BI_RLE8 && d.comp != BI_RLE4) {
        const int64_t a = std::min<int64_t>(sy, static_cast<int64_t>(sy) + sh);
        const int64_t b = std::max<int64_t>(sy, static_cast<int64_t>(sy) + sh);
        top = static_cast<int>(std::clamp<int64_t>(a, 0, d.height));
        bottom = static_cast<int>(std::clamp<int64_t>(b, top, d.height));
    }
    Surface img;
    std::vector<uint8_t> cover;
    if (decode(d, static_cast<const uint8_t*>(bits), bits_size, start, lines, top, bottom, img, cover))
        return 0;
    sy -= top;
    Target t;
    if (!dc_begin(hdc, t)) return 0;
    Source src;
    src.s = &img;
    src.cover = cover.empty() ? nullptr : &cover;
    src.from_dib = true;
    POINT p0 = dc_lp_to_dp(*t.dc, POINT{x, y}), p1 = dc_lp_to_dp(*t.dc, POINT{x + w, y + h});
    blt_core(t, p0.x, p0.y, p1.x - p0.x, p1.y - p0.y, &src, sx, sy, sw, sh, rop);
    dc_end(t);
    return std::max(1, std::abs(sh));
}

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, size_t bits_size, const void* info, size_t info_size,
                  UINT usage, DWORD rop) {
    return dib_blit(hdc, x, y, w, h, sx, sy, sw, sh, 0, 1 << 30, bits, bits_size, info, info_size,
                    usage, rop);
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start,
                      UINT lines, const void* bits, size_t bits_size, const void* info,
                      size_t info_size, UINT usage) {
    if (w > static_cast<DWORD>(kMaxSide) || h > static_cast<DWORD>(kMaxSide) ||
        start > static_cast<UINT>(kMaxSide) || lines > static_cast<UINT>(kMaxSide))
        return 0;
    int r = dib_blit(hdc, x, y, static_cast<int>(w), static_cast<int>(h), sx, sy, static_cast<int>(w),
                     static_cast<int>(h), static_cast<int>(start), static_cast<int>(lines), bits,
                     bits_size, info, info_size, usage, SRCCOPY);
    return r ? static_cast<int>(lines) : 0;
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, size_t bits_size,
              const void* info, size_t info_size, UINT usage) {
    Bitmap* b = bmp_get(hbm);
    if (!b || start > static_cast<UINT>(kMaxSide) || lines > static_cast<UINT>(kMaxSide)) return 0;
    Dc* dc = dc_get(hdc);
    DibInfo d;
    if (parse(static_cast<const uint8_t*>(info), info_size, usage, dc ? dc->st.pal : pal_default(), d))
        return 0;
    Surface img;
    std::vector<uint8_t> cover;
    if (decode(d, static_cast<const uint8_t*>(bits), bits_size, static_cast<int>(start),
               static_cast<int>(lines), 0, d.height, img, cover))
        return 0;
    dib_sync_in(*b);
    BitmapTarget bt;
    bt.init(hdc, *b);
    Source src;
    src.s = &img;
    src.cover = cover.empty() ? nullptr : &cover;
    src.from_dib = true;
    // DIB rows meet bitmap rows at the bottom for bottom-up DIBs.
    const int top = d.topdown ? 0 : b->px.height - d.height;
    blt_core(bt.t, 0, top, d.width, d.height, &src, 0, 0, d.width, d.height, SRCCOPY);
    dib_sync_out(*b, b->px.bounds());
    const bool rle = d.comp == BI_RLE8 || d.comp == BI_RLE4;
    return rle ? d.height : static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(d.height) - std::min<UINT>(start, d.height)));
}

namespace {

// The colour table GetDIBits gives at 1, 4 or 8 bits.
std::vector<PALETTEENTRY> table_for(const Bitmap& b, int bpp, HPALETTE pal) {
    if (bpp == 1) return {PALETTEENTRY{0, 0, 0, 0}, PALETTEENTRY{255, 255, 255, 0}};
    std::vector<PALETTEENTRY> e;
    Object* o = obj_get(pal, OBJ_PAL);
    if (o && pal != pal_default() && !b.mono) e = o->pal.e;
    if (e.empty()) {
        HPALETTE ht = CreateHalftonePalette(0);
        if (bpp == 4) {
            const UINT vga[16] = {0, 1, 2, 3, 4, 5, 6, 7, 248, 249, 250, 251, 252, 253, 254, 255};
            Object* h = obj_get(ht, OBJ_PAL);
            for (UINT i : vga) e.push_back(h->pal.e[i]);
        } else {
            e = obj_get(ht, OBJ_PAL)->pal.e;
        }
        DeleteObject(ht);
    }
    e.resize(static_cast<size_t>(1) << bpp);
    return e;
}

}  // namespace

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, void* bits, size_t bits_size, void* info,
              size_t info_size, UINT usage) {
    Bitmap* b = bmp_get(hbm);
    Dc* dc = dc_get(hdc);
    uint8_t* ip = static_cast<uint8_t*>(info);
    BITMAPINFOHEADER h;
    if (!b || !dc || !gdi_read_bih(ip, info_size, &h) || h.biSize == 12) return 0;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return 0;
    dib_sync_in(*b);
    const int W = b->px.width, H = b->px.height;
    if (h.biBitCount == 0) {   // describe the bitmap
        if (bits) return 0;
        h.biWidth = W;
        h.biHeight = H;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(dib_bit_count(*b) ? dib_bit_count(*b) : b->mono ? 1 : 32);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(((static_cast<size_t>(W) * h.biBitCount + 31) / 32) * 4 * H);
        h.biClrUsed = 0;
        gdi_write_bih(h, ip, info_size);
        return H;
    }
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return 0;
    DibInfo d;
    d.width = W;
    d.height = H;
    d.topdown = h.biHeight < 0;
    d.bpp = bpp;
    d.comp = h.biCompression;
    d.stride = ((static_cast<size_t>(W) * bpp + 31) / 32) * 4;
    size_t at = 40;
    if (d.comp == BI_BITFIELDS) {
        if (info_size < 52) return 0;
        for (int i = 0; i < 3; ++i) set_mask(d, i, rd32(ip + 40 + 4 * i));
        at = 52;
    } else if (bpp == 16) {
        set_mask(d, 0, 0x7C00); set_mask(d, 1, 0x03E0); set_mask(d, 2, 0x001F);
    } else if (bpp == 32) {
        set_mask(d, 0, 0xFF0000); set_mask(d, 1, 0xFF00); set_mask(d, 2, 0xFF);
    }
    if (bpp <= 8) {
        std::vector<PALETTEENTRY> e = table_for(*b, bpp, dc->st.pal);
        const size_t entry = usage == DIB_PAL_COLORS ? 2 : 4;
        if (info_size < at + e.size() * entry) return 0;
        for (size_t i = 0; i < e.size(); ++i) {
            d.colors.push_back(pixel_from_colorref(RGB(e[i].peRed, e[i].peGreen, e[i].peBlue)));
            uint8_t* q = ip + at + i * entry;
            if (usage == DIB_PAL_COLORS) {
                wr16(q, static_cast<uint32_t>(i));
            } else {
                q[0] = e[i].peBlue; q[1] = e[i].peGreen; q[2] = e[i].peRed; q[3] = 0;
            }
        }
    }
    h.biWidth = W;
    h.biHeight = d.topdown ? -H : H;
    h.biPlanes = 1;
    h.biSizeImage = static_cast<DWORD>(d.stride * H);
    h.biClrUsed = 0;
    gdi_write_bih(h, ip, info_size);
    if (!bits) return H;
    if (start >= static_cast<UINT>(H)) return 0;
    const int n = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(H) - start));
    if (static_cast<size_t>(n) * d.stride > bits_size) return 0;
    uint8_t* out = static_cast<uint8_t*>(bits);
    for (int k = 0; k < n; ++k) {
        const int scan = static_cast<int>(start) + k;
        const int row = d.topdown ? scan : H - 1 - scan;
        uint8_t* r = out + static_cast<size_t>(k) * d.stride;
        std::memset(r, 0, d.stride);
        encode_row(d, b->px.row(row), r, 0, W);
    }
    return n;
}

HBITMAP CreateDIBitmap(HDC hdc, const void* header, size_t header_size, DWORD init,
                       const void* bits, size_t bits_size, const void* info, size_t info_size,
                       UINT usage) {
    BITMAPINFOHEADER h;
    if (!gdi_read_bih(header, header_size, &h) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN)
        return 0;
    const int H = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    HBITMAP bm = hdc ? CreateCompatibleBitmap(hdc, h.biWidth, H)
                     : bmp_create(h.biWidth, H, false);
    if (!bm) return 0;
    if ((init & CBM_INIT) &&
        !SetDIBits(hdc, bm, 0, static_cast<UINT>(H), bits, bits_size, info, info_size, usage)) {
        DeleteObject(bm);
        return 0;
    }
    return bm;
}

HBITMAP CreateDIBSection(HDC hdc, const void* info, size_t info_size, UINT usage, void** bits,
                         HANDLE section, DWORD offset) {
    if (bits) *bits = nullptr;
    if (section || offset) return 0;   // file-mapping sections are not supported
    Dc* dc = dc_get(hdc);
    if (usage == DIB_PAL_COLORS && !dc) return 0;
    auto ds = std::make_unique<DibSection>();
    if (parse(static_cast<const uint8_t*>(info), info_size, usage, dc ? dc->st.pal : pal_default(),
              ds->info))
        return 0;
    DibInfo& d = ds->info;
    if (d.comp != BI_RGB && d.comp != BI_BITFIELDS) return 0;
    HBITMAP hb = bmp_create(d.width, d.height, false);
    if (!hb) return 0;
    ds->bits.assign(d.stride * d.height, 0);
    Bitmap* b = bmp_get(hb);
    b->dib = std::move(ds);
    dib_sync_in(*b);
    if (bits) *bits = b->dib->bits.data();
    return hb;
}

}  // namespace pf
