// The DIB calls: headers as bytes, the DIB blits, SetDIBits/GetDIBits,
// CreateDIBitmap and DIB sections (see gdi.h for how a section's bits stay
// in step with drawing).
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gdi/dibfmt.h"

namespace pf::gdi {

Bitmap::Bitmap() = default;
Bitmap::~Bitmap() = default;

namespace {

constexpr int kMaxSide = 32768;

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
        t.px = b.pix();
        t.clip.clear();
        t.clip.push_back(b.bounds());
        return true;
    }
};

// A DIB's pixels as a blit source: a view of plain rows, or RLE decoded
// into 8-bit indices with the pixels the stream skipped marked uncovered.
// Blocks kept from one DIB blit for the next: a movie writes thousands of
// frames, and new blocks for each cost more than the frame's pixels.
struct DibScratch {
    std::vector<uint32_t> colors;
    std::vector<uint8_t> idx, cover;
};
DibScratch& dib_scratch() {
    thread_local DibScratch s;
    return s;
}

struct DibSource {
    DibInfo d;
    PixFmt rle_fmt;
    std::vector<uint8_t> idx, cover;
    Source src;
    int first = 0;   // image row (top-down) of the source's row 0
    // The kept blocks, when taken: only a table format (colour table, maybe
    // RLE) uses them, and most DIBs drawn (24-bit images) need no block.
    DibScratch* kept = nullptr;

    DibSource() = default;
    // Gives the kept blocks back when they were taken.
    ~DibSource() {
        if (!kept) return;
        std::vector<uint32_t>& colors =
            rle_fmt.colors.capacity() > d.fmt.colors.capacity() ? rle_fmt.colors : d.fmt.colors;
        kept->colors.swap(colors);
        kept->idx.swap(idx);
        kept->cover.swap(cover);
    }
    DibSource(const DibSource&) = delete;
    DibSource& operator=(const DibSource&) = delete;

    // Parses the header into d, first taking the kept blocks (emptied:
    // only their room is reused) for a table format.
    int read_header(const void* info, size_t size, UINT usage, HPALETTE pal) {
        const uint8_t* p = static_cast<const uint8_t*>(info);
        if (dib_table_format(p, size)) {
            kept = &dib_scratch();
            d.fmt.colors.swap(kept->colors);
            d.fmt.colors.clear();
            idx.swap(kept->idx);
            cover.swap(kept->cover);
        }
        return parse(p, size, usage, pal, d);
    }

    int load(const uint8_t* bits, size_t size, int start, int lines) {
        src.from_dib = true;
        if (!d.rle()) return dib_view(d, bits, size, start, lines, src.px, first);
        if (dib_rle(d, bits, size, idx, cover)) return -1;
        // The header's format is not read after loading: its colours move
        // rather than copy (a copy per blit costs a block).
        rle_fmt = std::move(d.fmt);
        rle_fmt.bpp = 8;
        src.px = Pix{idx.data(), d.width, d.width, d.height, &rle_fmt};
        src.cover = &cover;
        return 0;
    }
};

}  // namespace

void* dib_bits_pointer(Bitmap& b) { return b.dib ? b.bits.data() : nullptr; }

void dib_make_like(Bitmap& b, const Bitmap& model) {
    if (!model.dib) return;
    auto ds = std::make_unique<DibSection>(*model.dib);
    DibInfo& d = ds->info;
    d.width = b.w;
    d.height = b.h;
    d.h.biWidth = b.w;
    d.h.biHeight = d.topdown ? -b.h : b.h;
    d.h.biSizeImage = 0;
    d.stride = pix_stride(b.w, d.fmt.bpp, 4);
    bmp_alloc(b, b.w, b.h, model.fmt);
    b.bottom_up = model.bottom_up;
    b.dib = std::move(ds);
}
int dib_bit_count(const Bitmap& b) { return b.dib ? b.fmt.bpp : 0; }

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

// A negative extent includes its start coordinate: [x + n + 1, x + 1).
// Gives the start of the covered range and the positive length.
static void inclusive(int64_t& x, int64_t& n, bool& flip) {
    if (n >= 0) return;
    x += n + 1;
    n = -n;
    flip = !flip;
}

// One axis of StretchDIBits: a copy mirrors on a negative extent, each
// extent counted from its start inclusive.  Any other raster operation
// reads equal negative destination and source extents as the same
// rectangles with their corners swapped: [x + n, x) from [sx + n, sx),
// unmirrored.
static void stretch_axis(bool copy, int64_t& x, int64_t& n, int64_t& sx, int64_t& sn, bool& flip) {
    if (!copy && n < 0 && n == sn) {
        x += n;
        sx += sn;
        n = -n;
        sn = -sn;
        return;
    }
    inclusive(x, n, flip);
    inclusive(sx, sn, flip);
}

// Draws DIB pixels with the blit core.  (sx, sy) are DIB coordinates:
// from the bottom-left for bottom-up DIBs.  Returns the rows of the
// image (see StretchDIBits), 0 on failure.
static int dib_blit(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, int start,
                    int lines, const void* bits, size_t bits_size, const void* info, size_t info_size,
                    UINT usage, DWORD rop, bool stretch_call) {
    // The bits are read last, after the header, the DC and the axes: their
    // first lines are asked for now, so that they arrive meanwhile (a
    // repaint's images are out of the caches by the time they are drawn).
    const uint8_t* first_bits = static_cast<const uint8_t*>(bits);
    for (size_t at = 0; first_bits && at < std::min<size_t>(bits_size, 1024); at += 64)
        __builtin_prefetch(first_bits + at);
    Dc* dc = dc_get(hdc);
    if (!dc) return 0;
    DibSource ds;
    DibInfo& d = ds.d;
    if (ds.read_header(info, info_size, usage, dc->st.pal)) return 0;
    if (ds.load(static_cast<const uint8_t*>(bits), bits_size, start, lines)) return 0;
    bool flip = false;
    int64_t X = x, W = w, SX = sx, SY = sy, SW = sw, SH = sh, Y = y, H = h;
    bool flip_y = false;
    const bool copy = rop == SRCCOPY;
    if (stretch_call) {
        stretch_axis(copy, X, W, SX, SW, flip);
        stretch_axis(copy, Y, H, SY, SH, flip_y);
    }
    const bool straight = SW == W && SH == H && !flip && !flip_y;
    // StretchDIBits: a stretched or offset copy addresses a top-down image
    // as if bottom-up, and skipped RLE pixels stay transparent only for a
    // plain copy from the origin (elsewhere they are colour index 0).
    const bool plain = copy && straight && SX == 0 && SY == 0;
    const bool from_bottom = !d.topdown || (stretch_call && copy && !plain);
    const int64_t top = from_bottom ? d.height - SY - SH : SY;
    if (stretch_call && !plain) ds.src.cover = nullptr;
    Target t;
    if (!dc_begin(hdc, t)) return 0;
    // The destination as a corner and signed extents; a flip is a negative one.
    const int64_t x0 = flip ? X + W : X, y0 = flip_y ? Y + H : Y;
    POINT p0 = dc_lp_to_dp(*t.dc, POINT{clamp32(x0), clamp32(y0)});
    POINT p1 = dc_lp_to_dp(*t.dc, POINT{clamp32(x0 + (flip ? -W : W)), clamp32(y0 + (flip_y ? -H : H))});
    blt_core(t, p0.x, p0.y, p1.x - p0.x, p1.y - p0.y, &ds.src, clamp32(SX), clamp32(top - ds.first),
             clamp32(SW), clamp32(SH), rop);
    dc_end(t);
    if (!stretch_call) return 1;
    return copy ? d.height : d.h.biHeight;
}

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, size_t bits_size, const void* info, size_t info_size,
                  UINT usage, DWORD rop) {
    return dib_blit(hdc, x, y, w, h, sx, sy, sw, sh, 0, 1 << 30, bits, bits_size, info, info_size,
                    usage, rop, true);
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start,
                      UINT lines, const void* bits, size_t bits_size, const void* info,
                      size_t info_size, UINT usage) {
    if (w > static_cast<DWORD>(kMaxSide) || h > static_cast<DWORD>(kMaxSide) ||
        start > static_cast<UINT>(kMaxSide) || lines > static_cast<UINT>(kMaxSide))
        return 0;
    int r = dib_blit(hdc, x, y, static_cast<int>(w), static_cast<int>(h), sx, sy, static_cast<int>(w),
                     static_cast<int>(h), static_cast<int>(start), static_cast<int>(lines), bits,
                     bits_size, info, info_size, usage, SRCCOPY, false);
    return r ? static_cast<int>(lines) : 0;
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, size_t bits_size,
              const void* info, size_t info_size, UINT usage) {
    Bitmap* b = bmp_get(hbm);
    if (!b || start > static_cast<UINT>(kMaxSide) || lines > static_cast<UINT>(kMaxSide)) return 0;
    Dc* dc = dc_get(hdc);
    DibSource ds;
    const DibInfo& d = ds.d;
    if (ds.read_header(info, info_size, usage, dc ? dc->st.pal : pal_default())) return 0;
    if (ds.load(static_cast<const uint8_t*>(bits), bits_size, static_cast<int>(start), static_cast<int>(lines)))
        return 0;
    BitmapTarget bt;
    bt.init(hdc, *b);
    // DIB rows meet bitmap rows at the bottom for bottom-up DIBs.
    const int top = (d.topdown ? 0 : b->h - d.height) + ds.first;
    const int n = ds.src.px.h;
    if (n > 0) blt_core(bt.t, 0, top, d.width, n, &ds.src, 0, 0, d.width, n, SRCCOPY);
    return d.rle() ? d.height : static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(d.height) - std::min<UINT>(start, d.height)));
}

namespace {

// The colour table GetDIBits gives at 1, 4 or 8 bits.
std::vector<PALETTEENTRY> table_for(const Bitmap& b, int bpp, HPALETTE pal) {
    if (bpp == 1) return {PALETTEENTRY{0, 0, 0, 0}, PALETTEENTRY{255, 255, 255, 0}};
    std::vector<PALETTEENTRY> e;
    Object* o = obj_get(pal, OBJ_PAL);
    if (o && pal != pal_default() && !b.mono()) e = o->pal.e;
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
    const int W = b->w, H = b->h;
    if (h.biBitCount == 0) {   // describe the bitmap
        if (bits) return 0;
        h.biWidth = W;
        h.biHeight = H;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(b->fmt.bpp);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(pix_stride(W, h.biBitCount, 4) * H);
        h.biClrUsed = 0;
        gdi_write_bih(h, ip, info_size);
        return H;
    }
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return 0;
    PixFmt f;
    f.bpp = bpp;
    const bool topdown = h.biHeight < 0;
    const size_t stride = pix_stride(W, bpp, 4);
    size_t at = 40;
    if (h.biCompression == BI_BITFIELDS) {
        if (info_size < 52) return 0;
        for (int i = 0; i < 3; ++i) pix_set_mask(f, i, rd32(ip + 40 + 4 * i));
        at = 52;
    } else if (bpp == 16) {
        pix_set_mask(f, 0, 0x7C00); pix_set_mask(f, 1, 0x03E0); pix_set_mask(f, 2, 0x001F);
    }
    if (bpp <= 8) {
        std::vector<PALETTEENTRY> e = table_for(*b, bpp, dc->st.pal);
        const size_t entry = usage == DIB_PAL_COLORS ? 2 : 4;
        if (info_size < at + e.size() * entry) return 0;
        for (size_t i = 0; i < e.size(); ++i) {
            f.colors.push_back(pixel_from_colorref(RGB(e[i].peRed, e[i].peGreen, e[i].peBlue)) & 0xFFFFFFu);
            uint8_t* q = ip + at + i * entry;
            if (usage == DIB_PAL_COLORS) {
                wr16(q, static_cast<uint32_t>(i));
            } else {
                q[0] = e[i].peBlue; q[1] = e[i].peGreen; q[2] = e[i].peRed; q[3] = 0;
            }
        }
    }
    h.biWidth = W;
    h.biHeight = topdown ? -H : H;
    h.biPlanes = 1;
    h.biSizeImage = static_cast<DWORD>(stride * H);
    h.biClrUsed = 0;
    gdi_write_bih(h, ip, info_size);
    if (!bits) return H;
    if (start >= static_cast<UINT>(H)) return 0;
    const int n = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(H) - start));
    if (static_cast<size_t>(n) * stride > bits_size) return 0;
    // Same format: the stored values; otherwise each pixel's colour.
    const bool raw = pix_same_format(f, b->fmt);
    uint8_t* out = static_cast<uint8_t*>(bits);
    const Pix in = b->pix();
    for (int k = 0; k < n; ++k) {
        const int scan = static_cast<int>(start) + k;
        const int row = topdown ? scan : H - 1 - scan;
        uint8_t* r = out + static_cast<size_t>(k) * stride;
        std::memset(r, 0, stride);
        const Pix o{r, 0, W, 1, &f};
        for (int x = 0; x < W; ++x) {
            const uint32_t v = pix_get(in, x, row);
            pix_put(o, x, 0, raw ? v : f.indexed() ? pix_nearest(f.colors, pix_rgb(b->fmt, v))
                                                   : pix_value(f, pix_rgb(b->fmt, v)));
        }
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
    HBITMAP hb = bmp_create(1, 1, false);
    if (!hb) return 0;
    Bitmap* b = bmp_get(hb);
    bmp_alloc(*b, d.width, d.height, d.fmt);   // rows of d.stride bytes
    b->bottom_up = !d.topdown;
    b->dib = std::move(ds);
    if (bits) *bits = b->bits.data();
    return hb;
}

}  // namespace pf
