// DIB formats: header, mask and colour-table parsing, and pixel rows in
// every depth and compression, decoded and encoded.
//
// Every read is checked against the sizes given; a damaged DIB fails.
// RLE pixels that the stream skips (end of line, delta, end of bitmap) are
// left out of the coverage, so the destination keeps what it had there.
#include "platform/gdi/dibfmt.h"

#include <cstring>

namespace pf::gdi {

namespace {

constexpr int kMaxSide = 32768;
constexpr int64_t kMaxPixels = 16ll << 20;   // 64 MB of 32-bit pixels

uint32_t channel(const DibInfo& d, int i, uint32_t v) {
    if (!d.bits[i]) return 0;
    uint32_t c = (v & d.mask[i]) >> d.shift[i];
    if (d.bits[i] >= 8) return c >> (d.bits[i] - 8);
    uint32_t out = 0;   // replicate the high bits into the low ones
    for (int got = 0; got < 8; got += d.bits[i]) out = (out << d.bits[i]) | c;
    return (out >> (((8 + d.bits[i] - 1) / d.bits[i]) * d.bits[i] - 8)) & 0xFF;
}

uint32_t color_at(const DibInfo& d, uint32_t i) {
    return i < d.colors.size() ? d.colors[i] : 0xFF000000u;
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

}  // namespace

void set_mask(DibInfo& d, int i, uint32_t m) {
    d.mask[i] = m;
    d.shift[i] = 0;
    d.bits[i] = 0;
    if (!m) return;
    while (!((m >> d.shift[i]) & 1)) ++d.shift[i];
    while (d.shift[i] + d.bits[i] < 32 && ((m >> (d.shift[i] + d.bits[i])) & 1)) ++d.bits[i];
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

}  // namespace pf::gdi
