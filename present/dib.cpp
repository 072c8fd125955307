// Packed DIBs: sizes, views, decoding through the platform, conversion of
// device bitmaps and drawing.
#include "present/dib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "present/color.h"

using namespace pf;

namespace {

// Courseware images are screen-sized; a header beyond these is damaged.
// The cap keeps a few bytes of RLE from asking for a huge decode.
constexpr int kMaxSide = 32768;
// The limit is inclusive, since dib_header_usable refuses counts above it: 32768 by 128 is exactly
// 4194304 pixels and passes, 32768 by 129 does not.
constexpr int64_t kMaxPixels = 4ll << 20;

int bpp_of(const BITMAPINFOHEADER& h) { return h.biPlanes * h.biBitCount; }

// Compression 4 falls on this side too, so its size is taken from biSizeImage rather than worked
// out from rows.
bool compressed(const BITMAPINFOHEADER& h) {
    return h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS;
}

}  // namespace

// A stated count is used when it is smaller than the full table, otherwise the depth decides: an
// 8-bit header with 20 used colours gives 20, with 0, 256 or 300 it gives 256. One-bit images have
// two entries whatever biClrUsed says, and depths above 8 have no table.
int dib_num_colors(const BITMAPINFOHEADER& h) {
    const int bpp = h.biBitCount;
    const DWORD used = h.biClrUsed;
    if (bpp == 1) return 2;
    if (bpp >= 2 && bpp <= 4) return used >= 1 && used <= 15 ? static_cast<int>(used) : 16;
    if (bpp >= 5 && bpp <= 8) return used >= 1 && used <= 255 ? static_cast<int>(used) : 256;
    return 0;
}

// With BI_BITFIELDS three 4-byte channel masks stand where the table would be, hence 12 bytes.
int dib_palette_size(const BITMAPINFOHEADER& h) {
    if (h.biCompression == BI_BITFIELDS) return 12;
    return dib_num_colors(h) * 4;
}

// Rounds the row's bits up to whole 32-bit units. Ten pixels of 24 bits are 240 bits; (240 + 31)
// >> 5 is 8 units, so 32 bytes for 30 bytes of pixels.
int64_t dib_row_size(const BITMAPINFOHEADER& h) {
    return ((static_cast<int64_t>(h.biBitCount) * h.biWidth + 31) >> 5) * 4;
}

int64_t dib_image_size(const BITMAPINFOHEADER& h) {
    if (h.biSizeImage) return h.biSizeImage;
    // Widened before negating, because the lowest 32-bit height has no positive 32-bit
    // counterpart.
    const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    // Any header is measured, sane or not: a negative width counts as no
    // bytes and sizes too big for 64 bits stop at a ceiling.
    constexpr int64_t kCeiling = INT64_MAX / 4;
    const int64_t row = std::max<int64_t>(dib_row_size(h), 0);
    // The division tests for overflow before the product is formed. The ceiling is a quarter of
    // the 64-bit range, so adding half again for compressed images below still fits.
    const int64_t plain = height && row > kCeiling / height ? kCeiling : row * height;
    return compressed(h) ? plain + plain / 2 : plain;
}

// Table entries are stored blue, green, red, while a COLORREF has red in its low byte, so the
// bytes can't be copied straight across.
void dib_set_rgbquad(COLORREF c, uint8_t* dst) {
    dst[0] = GetBValue(c);
    dst[1] = GetGValue(c);
    dst[2] = GetRValue(c);
    dst[3] = 0;
}

// The stricter test for packed DIBs: the code that views them takes the table to start at byte 40,
// which holds for this header size but not for the other versions.
int dib_header_sane(const BITMAPINFOHEADER& h) {
    return h.biSize == DIB_HEADER_SIZE && dib_header_usable(h);
}

int dib_header_version(uint32_t size) {
    switch (size) {
    case 12: case DIB_HEADER_SIZE: case 52: case 56: case 108: case 124: return 1;
    default: return 0;
    }
}

int dib_header_usable(const BITMAPINFOHEADER& h) {
    if (!dib_header_version(h.biSize) || h.biPlanes != 1) return 0;
    if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight < -kMaxSide ||
        h.biHeight > kMaxSide)
        return 0;
    // Both sides are bounded by now, and the 64-bit height makes the product 64 bits wide.
    const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    if (h.biWidth * height > kMaxPixels) return 0;
    const int bpp = bpp_of(h);
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    switch (h.biCompression) {
    case BI_RGB: case DIB_COMP_OPAQUE: break;
    // Run-length data is bottom-up by definition, so a negative (top-down) height is refused for
    // both RLE forms.
    case BI_RLE8: if (bpp != 8 || h.biHeight < 0) return 0; break;
    case BI_RLE4: if (bpp != 4 || h.biHeight < 0) return 0; break;
    case BI_BITFIELDS: if (bpp != 16 && bpp != 32) return 0; break;
    default: return 0;
    }
    // The depth is tested first, so the shift runs for 1, 4 and 8 bits alone; 8 bits allow up to
    // 256 stated colours.
    return bpp > 8 || h.biClrUsed <= (1u << bpp);
}

// For 8 bits and a full table a core header gives 12 + 768 = 780 bytes, a 40-byte header 40 + 1024
// = 1064.
size_t dib_info_size(const BITMAPINFOHEADER& h) {
    if (h.biSize == 12) return 12 + 3 * static_cast<size_t>(dib_num_colors(h));
    // A 40-byte header has its masks after it; the later versions hold them.
    if (h.biSize == DIB_HEADER_SIZE) return DIB_HEADER_SIZE + static_cast<size_t>(dib_palette_size(h));
    return h.biSize + 4 * static_cast<size_t>(dib_num_colors(h));
}

// The view borrows: info and bits point into `dib`, which must stay in place and locked while the
// view is used. Test the result before using the view, since a failure can leave it partly filled.
int dib_view_packed(const uint8_t* dib, size_t size, DibView* out) {
    *out = DibView{};
    if (!dib || !gdi_read_bih(dib, size, &out->h) || !dib_header_sane(out->h)) return 11;
    const size_t info = DIB_HEADER_SIZE + static_cast<size_t>(dib_palette_size(out->h));
    // Must come before the subtraction below, which would wrap around in size_t if the table ran
    // past the data.
    if (info > size) return 11;
    out->info = dib;
    out->info_size = info;
    out->bits = dib + info;
    out->bits_size = size - info;
    return dib_bits_fit(*out) ? 0 : 11;
}

// Checks less than dib_view_packed: the header size and the table's end are tested, not the
// dimensions or whether the pixels fit. A non-null result may therefore point at the very end of
// the data.
const uint8_t* dib_bits(const uint8_t* dib, size_t size) {
    DibView v;
    if (!dib || !gdi_read_bih(dib, size, &v.h) || v.h.biSize != DIB_HEADER_SIZE) return nullptr;
    const size_t info = DIB_HEADER_SIZE + static_cast<size_t>(dib_palette_size(v.h));
    return info <= size ? dib + info : nullptr;
}

int dib_bits_fit(const DibView& v) {
    if (compressed(v.h)) return v.h.biSizeImage <= v.bits_size;
    const int64_t height = v.h.biHeight < 0 ? -static_cast<int64_t>(v.h.biHeight) : v.h.biHeight;
    return dib_row_size(v.h) * height <= static_cast<int64_t>(v.bits_size);
}

// Lets the platform convert the image into a temporary 32-bit section, then copies the pixels out.
// `out` is left untouched on failure.
bool dib_decode(const DibView& v, UINT usage, std::vector<uint32_t>* out) {
    if (v.h.biCompression == DIB_COMP_OPAQUE || !dib_header_usable(v.h)) return false;
    const int w = v.h.biWidth, h = v.h.biHeight < 0 ? -v.h.biHeight : v.h.biHeight;
    uint8_t info[DIB_HEADER_SIZE];
    BITMAPINFOHEADER s;
    s.biWidth = w;
    // A negative height makes the section top-down, so its first pixel is the top left one
    // whichever way the source is stored.
    s.biHeight = -h;
    s.biBitCount = 32;
    gdi_write_bih(s, info, sizeof info);
    void* px = nullptr;
    HBITMAP sec = CreateDIBSection(0, info, sizeof info, DIB_RGB_COLORS, &px);
    if (!sec) return false;
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, sec);
    // With DIB_PAL_COLORS the table holds indexes into the palette selected in the device context,
    // so that palette has to be selected before the conversion.
    HPALETTE pal = usage == DIB_PAL_COLORS ? color_get_palette() : 0;
    HPALETTE old_pal = pal ? SelectPalette(dc, pal, TRUE) : 0;
    // Compressed data ends at its stated size when there is one; bytes after it in the view are
    // not passed on.
    const size_t bits = std::min(v.bits_size, compressed(v.h) && v.h.biSizeImage ? size_t{v.h.biSizeImage} : v.bits_size);
    const bool ok = SetDIBits(dc, sec, 0, static_cast<UINT>(h), v.bits, bits, v.info, v.info_size, usage) > 0;
    if (ok) {
        out->resize(static_cast<size_t>(w) * h);
        const uint8_t* p = static_cast<const uint8_t*>(px);
        // Memory order is blue, green, red, unused. The fourth byte is dropped, so the result can
        // be compared directly with a 24-bit colour.
        for (size_t i = 0; i < out->size(); ++i)
            (*out)[i] = p[4 * i] | (p[4 * i + 1] << 8) | (static_cast<uint32_t>(p[4 * i + 2]) << 16);
    }
    if (pal) SelectPalette(dc, old_pal, TRUE);
    // The section has to be out of the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(sec);
    return ok;
}

// Returns a new block that the caller owns, or 0 on failure. A bits_per_pixel of 0 takes the
// bitmap's own depth.
MemHandle dib_from_bitmap(HBITMAP bm, int flags, int bits_per_pixel, HPALETTE palette) {
    BITMAP b;
    if (!GetObject(bm, sizeof b, &b) || b.bmWidth <= 0 || b.bmHeight <= 0) return 0;
    const int rows = (flags & DIB_DROP_LAST_ROW) ? b.bmHeight - 1 : b.bmHeight;
    if (rows <= 0) return 0;
    const int want = bits_per_pixel ? bits_per_pixel : b.bmPlanes * b.bmBitsPixel;
    // Rounds up to a depth written here: 2 to 4 become 4, 5 to 8 become 8, and anything above, 16
    // and 32 included, becomes 24, which needs no table.
    const int bpp = want > 8 ? 24 : want >= 5 ? 8 : want >= 2 ? 4 : 1;
    BITMAPINFOHEADER h;
    h.biWidth = b.bmWidth;
    h.biHeight = rows;
    h.biBitCount = static_cast<WORD>(bpp);
    const int64_t image = dib_row_size(h) * rows;
    const size_t info = DIB_HEADER_SIZE + static_cast<size_t>(dib_palette_size(h));
    std::vector<uint8_t> bytes(info + static_cast<size_t>(image));
    HDC screen = GetDC(0);
    HPALETTE old = SelectPalette(screen, palette ? palette : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    RealizePalette(screen);
    // GetDIBits reads the wanted size and depth from this header and fills in the colour table
    // behind it, so it must be written before the call.
    gdi_write_bih(h, bytes.data(), info);
    // The bitmap's bottom scan is scan 0: starting at 1 leaves out its last row.
    const UINT start = (flags & DIB_DROP_LAST_ROW) ? 1 : 0;
    const int got = GetDIBits(screen, bm, start, static_cast<UINT>(rows), bytes.data() + info,
                              static_cast<size_t>(image), bytes.data(), info, DIB_RGB_COLORS);
    SelectPalette(screen, old, FALSE);
    ReleaseDC(0, screen);
    if (got != rows) return 0;
    h.biHeight = rows;
    h.biSizeImage = static_cast<DWORD>(image);
    // Zero stands for the full table of the depth, which is the size reserved above.
    h.biClrUsed = 0;
    gdi_write_bih(h, bytes.data(), info);
    return mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
}

MemHandle dib_capture_selected(HDC dc) {
    HBITMAP one = CreateBitmap(1, 1, 1, 1, nullptr);
    HGDIOBJ bm = SelectObject(dc, one);
    MemHandle out = bm ? dib_from_bitmap(static_cast<HBITMAP>(bm), 0, 0, 0) : 0;
    if (bm) SelectObject(dc, bm);
    DeleteObject(one);
    return out;
}

int dib_stretch_draw(HDC dc, const DibView& v, const Rect& src, const Rect& dst, DWORD rop) {
    // The source is cut to what the image holds: with a width of 100 and a source from 80 to 120,
    // 20 columns are read. The destination keeps its size.
    const int sw = std::min<int64_t>(v.h.biWidth - int64_t{src.left}, int64_t{src.right} - src.left);
    const int64_t height = v.h.biHeight < 0 ? -int64_t{v.h.biHeight} : v.h.biHeight;
    const int sh = std::min<int64_t>(height - src.top, int64_t{src.bottom} - src.top);
    const int r = StretchDIBits(dc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, src.left,
                                src.top, sw, sh, v.bits, v.bits_size, v.info, v.info_size, DIB_RGB_COLORS, rop);
    if (r != 0 && static_cast<UINT>(r) != GDI_ERROR) return 1;
    // Zero rows still count as drawn when the destination is wholly clipped away; GDI_ERROR counts
    // as a failure.
    return r == 0 && !RectVisible(dc, &dst);
}

// The block stays locked until the drawing is done, because the view points into it.
int dib_draw_block(HDC dc, MemHandle dib, const Rect& src, const Rect& dst, DWORD rop) {
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(dib));
    if (!p) return 0;
    DibView v;
    int ok = 0;
    if (!dib_view_packed(p, static_cast<size_t>(mem_get_size(dib)), &v)) ok = dib_stretch_draw(dc, v, src, dst, rop);
    mem_unlock(dib);
    return ok;
}

void dib_map_to_palette(const DibView& v, uint8_t* out, HPALETTE palette) {
    const int n = dib_num_colors(v.h);
    // Stops where the view's table data ends; entries of `out` beyond that keep their old values.
    for (int i = 0; i < n && DIB_HEADER_SIZE + 4 * (i + 1) <= static_cast<int>(v.info_size); ++i) {
        const uint8_t* q = v.info + DIB_HEADER_SIZE + 4 * i;
        out[i] = static_cast<uint8_t>(GetNearestPaletteIndex(palette, RGB(q[2], q[1], q[0])));
    }
}

// Builds a LOGPALETTE: version 0x300, a 16-bit count (hence the limit), then entries in red,
// green, blue order. Table bytes 10, 20, 30, 0 become 30, 20, 10, 0. `table` must hold 4 * count
// bytes.
MemHandle dib_logpalette_from_table(const uint8_t* table, int count) {
    if (count < 0 || count > 0xFFFF) return 0;
    std::vector<uint8_t> b(4 + 4 * static_cast<size_t>(count));
    mem_put_u16(b.data(), 0x300);
    mem_put_u16(b.data() + 2, static_cast<uint16_t>(count));
    for (int i = 0; i < count; ++i) {
        b[4 + 4 * i] = table[4 * i + 2];
        b[5 + 4 * i] = table[4 * i + 1];
        b[6 + 4 * i] = table[4 * i];
        b[7 + 4 * i] = 0;
    }
    return mem_alloc_copy(b.data(), static_cast<int32_t>(b.size()));
}

// The block stays the caller's to free; the palette keeps its own copy of the colours.
HPALETTE dib_create_palette_from_block(MemHandle logpalette) {
    const void* p = mem_lock(logpalette);
    if (!p) return 0;
    HPALETTE pal = CreatePalette(p, static_cast<size_t>(mem_get_size(logpalette)));
    mem_unlock(logpalette);
    return pal;
}

HPALETTE dib_create_palette(const DibView& v) {
    const int n = dib_num_colors(v.h);
    // Images above 8 bits have no table and so give no palette; a table cut short by the view is
    // refused before it is read.
    if (n == 0 || DIB_HEADER_SIZE + 4 * static_cast<size_t>(n) > v.info_size) return 0;
    MemHandle block = dib_logpalette_from_table(v.info + DIB_HEADER_SIZE, n);
    HPALETTE pal = dib_create_palette_from_block(block);
    mem_free(block);
    return pal;
}
