// The DIB calls: headers as bytes, the DIB blits, SetDIBits/GetDIBits,
// CreateDIBitmap and DIB sections (see gdi.h for how a section's bits stay
// in step with drawing).
#include <algorithm>
#include <cstring>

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
    POINT p0 = dc_lp_to_dp(*t.dc, POINT{x, y});
    POINT p1 = dc_lp_to_dp(*t.dc, POINT{clamp32(int64_t{x} + w), clamp32(int64_t{y} + h)});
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
