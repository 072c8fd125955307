// DIB formats: header, mask and colour-table parsing, views of plain rows,
// and RLE decoding.
//
// Every read is checked against the sizes given; a damaged DIB fails.
// RLE pixels that the stream skips (end of line, delta, end of bitmap) are
// left out of the coverage, so an unstretched copy keeps what the
// destination had there.
#include "platform/gdi/dibfmt.h"

#include <cstring>

namespace pf::gdi {

namespace {

constexpr int kMaxSide = 32768;
constexpr int64_t kMaxPixels = 16ll << 20;   // 64 MB of 32-bit pixels

}  // namespace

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
    PixFmt& f = d.fmt;
    f.bpp = h.biBitCount;
    d.comp = h.biCompression;
    switch (f.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return -1;
    }
    if (d.comp == BI_RLE8 && (f.bpp != 8 || d.topdown)) return -1;
    if (d.comp == BI_RLE4 && (f.bpp != 4 || d.topdown)) return -1;
    if (d.comp == BI_BITFIELDS && f.bpp != 16 && f.bpp != 32) return -1;
    if (d.comp > BI_BITFIELDS) return -1;
    d.stride = pix_stride(d.width, f.bpp, 4);
    size_t at = h.biSize;
    if (d.comp == BI_BITFIELDS) {
        if (h.biSize >= 52) at = 40;   // masks inside a larger header
        if (size < at + 12) return -1;
        for (int i = 0; i < 3; ++i) pix_set_mask(f, i, rd32(p + at + 4 * i));
        at = std::max<size_t>(at + 12, h.biSize);
    } else if (f.bpp == 16) {
        pix_set_mask(f, 0, 0x7C00); pix_set_mask(f, 1, 0x03E0); pix_set_mask(f, 2, 0x001F);
    }
    if (f.bpp <= 8) {
        const uint32_t full = 1u << f.bpp;
        const uint32_t n = (h.biClrUsed >= 1 && h.biClrUsed <= full) ? h.biClrUsed : full;
        const size_t entry = usage == DIB_PAL_COLORS ? 2 : core ? 3 : 4;
        if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return -1;
        if (size < at + n * entry) return -1;   // the table runs past the data
        f.colors.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* q = p + at + i * entry;
            COLORREF c;
            if (usage == DIB_PAL_COLORS) {
                bool ok = false;
                c = pal_entry_colorref(pal, rd16(q), &ok);
            } else {
                c = RGB(q[2], q[1], q[0]);
            }
            f.colors[i] = pixel_from_colorref(c) & 0xFFFFFFu;
        }
        at += n * entry;
    }
    d.header_bytes = at;
    return 0;
}

bool dib_table_format(const uint8_t* p, size_t size) {
    BITMAPINFOHEADER h;
    return !p || !gdi_read_bih(p, size, &h) || h.biBitCount <= 8;
}

int dib_view(const DibInfo& d, const uint8_t* bits, size_t size, int start, int lines, Pix& out,
             int& first) {
    if (!bits || start < 0 || lines < 0) return -1;
    start = std::min(start, d.height);
    lines = std::min(lines, d.height - start);
    if (static_cast<size_t>(lines) * d.stride > size) return -1;   // short bits
    const ptrdiff_t s = static_cast<ptrdiff_t>(d.stride);
    uint8_t* b = const_cast<uint8_t*>(bits);   // a source view: never written
    if (d.topdown) {
        out = Pix{b, s, d.width, lines, &d.fmt};
        first = start;
    } else {   // scan k is image row height-1-(start+k): the last scan is the top
        out = Pix{lines ? b + s * (lines - 1) : b, -s, d.width, lines, &d.fmt};
        first = d.height - start - lines;
    }
    return 0;
}

int dib_rle(const DibInfo& d, const uint8_t* p, size_t n, std::vector<uint8_t>& idx,
            std::vector<uint8_t>& cover) {
    if (!p) return -1;
    if (d.h.biSizeImage && d.h.biSizeImage < n) n = d.h.biSizeImage;
    const bool four = d.comp == BI_RLE4;
    const size_t W = static_cast<size_t>(d.width);
    idx.assign(W * d.height, 0);
    cover.assign(W * d.height, 0);
    int x = 0, y = 0;   // y counts from the bottom row
    size_t i = 0;
    auto put = [&](uint32_t v) {   // pixels past the row end are cut
        if (x < d.width) {
            const size_t at = static_cast<size_t>(d.height - 1 - y) * W + x;
            idx[at] = static_cast<uint8_t>(v);
            cover[at] = 1;
            ++x;
        }
    };
    while (true) {
        if (i + 2 > n) return -1;
        const uint8_t a = p[i], b = p[i + 1];
        i += 2;
        if (a > 0) {   // encoded run
            if (y >= d.height) return -1;
            for (int k = 0; k < a; ++k) put(four ? ((k & 1) ? (b & 15) : (b >> 4)) : b);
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
        if (i + bytes > n || y >= d.height) return -1;
        for (int k = 0; k < b; ++k)
            put(four ? ((k & 1) ? (p[i + k / 2] & 15) : (p[i + k / 2] >> 4)) : p[i + k]);
        i += (bytes + 1) & ~static_cast<size_t>(1);   // padded to a word
    }
}

}  // namespace pf::gdi
