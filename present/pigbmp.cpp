// Bitmap records of PIG streams: where their parts lie, and drawing them
// with the raster operation of the walk's mode, a mask pass before the
// image where the mode asks for one, and the blit retried through the
// memory-release callback.
//
// Every offset, header and bit count is checked against the record or the
// object that holds it before anything is drawn: a damaged bitmap is 11,
// never taken for a lack of memory (which would purge caches).
#include <algorithm>
#include <cstring>

#include "present/dib.h"
#include "present/pigdraw.h"
#include "store/rm.h"

using namespace pf;

namespace {

PigMemoryFn g_release = nullptr;

constexpr int32_t kFreshPalette = DIB_HEADER_SIZE + 4 * PIG_PALETTE_ENTRIES;
constexpr uint32_t kNoMask = 0xFFFFFFFFu;
constexpr DWORD kRopNotXor = 0x00990066;
constexpr int kStretchMask = 2, kStretchMono = 1, kStretchColor = 3;

// The part that starts `start` bytes into `size` bytes, with at least a
// DIB header; false when it does not fit.
bool part_at(const uint8_t* base, size_t size, uint64_t start, const uint8_t** p, size_t* avail) {
    if (start + DIB_HEADER_SIZE > size) return false;
    *p = base + start;
    *avail = size - static_cast<size_t>(start);
    return true;
}

// The image's header and bits, with the walk's palette block as its table.
int image_view(const PigBitmap& b, const uint8_t* info, size_t info_size, DibView* v) {
    if (!gdi_read_bih(b.image, b.image_avail, &v->h) || !dib_header_sane(v->h)) return PIG_ERR_DAMAGED;
    v->info = info;
    v->info_size = info_size;
    v->bits = b.image + DIB_HEADER_SIZE;
    v->bits_size = b.image_avail - DIB_HEADER_SIZE;
    return dib_bits_fit(*v) ? 0 : PIG_ERR_DAMAGED;
}

int mask_view(const PigBitmap& b, DibView* v) {
    if (dib_view_packed(b.mask, b.mask_avail, v) || v->h.biBitCount != 1) return PIG_ERR_DAMAGED;
    return 0;
}

int height_of(const BITMAPINFOHEADER& h) { return h.biHeight < 0 ? -h.biHeight : h.biHeight; }

// At integral scales the source shrinks to the pixels that cover the
// visible part, so that only visible rows are decoded.  The destination
// follows those whole source pixels (so every pixel lands where the whole
// image would put it) and the drawing is clipped to the visible part;
// true when that clip is needed.
bool crop(PigBitmap* b, Rect vis) {
    const int64_t sw = int64_t{b->src.right} - b->src.left, sh = int64_t{b->src.bottom} - b->src.top;
    const int64_t dw = int64_t{b->dst.right} - b->dst.left, dh = int64_t{b->dst.bottom} - b->dst.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
    if (std::max(sh, dh) % std::min(sh, dh) || std::max(sw, dw) % std::min(sw, dw)) return false;
    if (!IntersectRect(&vis, &vis, &b->dst)) return false;
    auto floor_div = [](int64_t a, int64_t d) { return a / d; };   // a >= 0 here
    auto ceil_div = [](int64_t a, int64_t d) { return (a + d - 1) / d; };
    const int64_t l = floor_div((int64_t{vis.left} - b->dst.left) * sw, dw);
    const int64_t t = floor_div((int64_t{vis.top} - b->dst.top) * sh, dh);
    const int64_t r = ceil_div((int64_t{vis.right} - b->dst.left) * sw, dw);
    const int64_t bt = ceil_div((int64_t{vis.bottom} - b->dst.top) * sh, dh);
    const Rect dst = b->dst;
    b->dst = Rect{static_cast<int32_t>(dst.left + l * dw / sw), static_cast<int32_t>(dst.top + t * dh / sh),
                  static_cast<int32_t>(dst.left + r * dw / sw), static_cast<int32_t>(dst.top + bt * dh / sh)};
    b->src = Rect{static_cast<int32_t>(b->src.left + l), static_cast<int32_t>(b->src.top + t),
                  static_cast<int32_t>(b->src.left + r), static_cast<int32_t>(b->src.top + bt)};
    return !EqualRect(&b->dst, &vis);
}

bool is_white(const uint8_t* quad) { return quad[0] == 0xFF && quad[1] == 0xFF && quad[2] == 0xFF; }

int blit(HDC dc, const PigBitmap& b, const DibView& v, uint8_t* info, size_t info_size, DWORD rop, UINT usage) {
    const Rect& s = b.src;
    const Rect& d = b.dst;
    return pig_stretch_dib(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, s.left,
                           height_of(v.h) - s.bottom, s.right - s.left, s.bottom - s.top, v.bits,
                           v.bits_size, info, info_size, rop, usage);
}

struct Passes {
    bool mask = false, self_mask = false, image = true;
    DWORD rop = SRCCOPY;
};

Passes choose(int mode, bool mono, bool has_mask, const uint8_t* table) {
    Passes p;
    switch (mode) {
    case 1:
        if (mono) {
            if (is_white(table) || is_white(table + 4)) p.self_mask = true, p.rop = SRCAND;
            break;
        }
        [[fallthrough]];
    case 0:
        p.mask = has_mask;
        p.rop = has_mask ? SRCAND : SRCCOPY;
        break;
    case 2: p.rop = kRopNotXor; break;
    case 3:
        if (mono) p.self_mask = true, p.image = false;
        else p.rop = MERGEPAINT;
        break;
    default: break;
    }
    return p;
}

// The passes over a visible, cropped bitmap; `pal` is the locked palette
// block with the image's header copied in.
int draw_passes(PigStream* s, const PigBitmap& b, const DibView& img, uint8_t* pal, size_t pal_size) {
    const PigDrawState& d = *static_cast<PigDrawState*>(s->reader);
    const PigAttributes& a = *s->attrs;
    const bool mono = dib_num_colors(img.h) == 2;
    const uint8_t* table = pal + DIB_HEADER_SIZE;
    const Passes p = choose(a.draw.mode, mono, b.mask != nullptr, table);
    const int old_mode = GetStretchBltMode(d.dc);
    int r = 0;
    if (p.mask) {
        DibView m;
        mask_view(b, &m);
        DibTwoColours two(m.info, RGB(0, 0, 0), RGB(255, 255, 255));
        SetStretchBltMode(d.dc, kStretchMask);
        r = blit(d.dc, b, m, two.info, sizeof two.info, SRCPAINT, DIB_RGB_COLORS);
    }
    if (!r && p.self_mask) {
        const bool white0 = is_white(table);
        DibTwoColours two(pal, white0 ? RGB(0, 0, 0) : RGB(255, 255, 255), white0 ? RGB(255, 255, 255) : RGB(0, 0, 0));
        SetStretchBltMode(d.dc, kStretchMask);
        r = blit(d.dc, b, img, two.info, sizeof two.info, SRCPAINT, DIB_RGB_COLORS);
    }
    if (!r && p.image && mono) {
        DibTwoColours two(pal, a.draw.fill_back, a.draw.fill_color);
        SetStretchBltMode(d.dc, kStretchMono);
        r = blit(d.dc, b, img, two.info, sizeof two.info, p.rop, DIB_RGB_COLORS);
    } else if (!r && p.image) {
        SetStretchBltMode(d.dc, kStretchColor);
        r = blit(d.dc, b, img, pal, pal_size, p.rop, a.palette_indices ? DIB_PAL_COLORS : DIB_RGB_COLORS);
    }
    SetStretchBltMode(d.dc, old_mode);
    return r;
}

}  // namespace

void pig_set_memory_callback(PigMemoryFn callback) { g_release = callback; }

int pig_release_memory() { return g_release ? g_release() : 0; }

int pig_stretch_dib(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const uint8_t* bits,
                    size_t bits_size, uint8_t* info, size_t info_size, DWORD rop, UINT usage) {
    BITMAPINFOHEADER hd;
    if (!gdi_read_bih(info, info_size, &hd)) return PIG_ERR_DAMAGED;
    sw = static_cast<int>(std::min<int64_t>(sw, int64_t{hd.biWidth} - sx));
    sh = static_cast<int>(std::min<int64_t>(sh, int64_t{height_of(hd)} - sy));
    if (hd.biBitCount == 4 && hd.biClrUsed == 0) mem_put_u32(info + 32, 16);
    if (sw <= 0 || sh <= 0 || w == 0 || h == 0) return 0;   // nothing of the image to draw
    const RECT dst{x, y, x + w, y + h};
    for (;;) {
        const int r = StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, bits, bits_size, info, info_size, usage, rop);
        if (r != 0 && static_cast<UINT>(r) != GDI_ERROR) return 0;
        if (!pig_release_memory()) return PIG_ERR_NO_MEMORY;
        if (!RectVisible(dc, &dst)) return 0;
    }
}

int pig_record_bitmap(const PigStream* s, PigBitmap* out) {
    *out = PigBitmap{};
    const uint8_t* r = s->record;
    const size_t n = s->record_size;
    if (pig_u16(s, 0) == PIG_OP_STORED_BITMAP) {
        if (!pig_field_ok(s, 54, 0)) return PIG_ERR_DAMAGED;
        out->src = pig_rect(s, 14);
        out->dst = pig_rect(s, 22);
        return 0;
    }
    if (!pig_field_ok(s, 38, 0)) return PIG_ERR_DAMAGED;
    out->src = pig_rect(s, 10);
    out->dst = pig_rect(s, 18);
    if (!part_at(r, n, 38 + uint64_t{pig_u32(s, 34)}, &out->image, &out->image_avail)) return PIG_ERR_DAMAGED;
    const uint32_t mask = pig_u32(s, 30);
    if (mask && !part_at(r, n, 34 + uint64_t{mask}, &out->mask, &out->mask_avail)) return PIG_ERR_DAMAGED;
    return 0;
}

int pig_stored_bitmap(const PigStream* s, const uint8_t* object, size_t size, PigBitmap* out) {
    if (!part_at(object, size, pig_u32(s, 46), &out->image, &out->image_avail)) return PIG_ERR_DAMAGED;
    const uint32_t mask = pig_u32(s, 42);
    out->mask = nullptr;
    if (mask != kNoMask && !part_at(object, size, mask, &out->mask, &out->mask_avail)) return PIG_ERR_DAMAGED;
    return 0;
}

int pig_record_mask(const PigStream* s, PigBitmap* out, Rect* covers) {
    out->mask = nullptr;
    const uint32_t off = pig_u32(s, 50);
    *covers = pig_rect(s, 30);
    if (!off) return 0;
    return part_at(s->record, s->record_size, 54 + uint64_t{off}, &out->mask, &out->mask_avail) ? 0 : PIG_ERR_DAMAGED;
}

bool pig_load_stored(const PigStream* s, PigObject* out) {
    out->id = (s->caller_value << 16) | pig_u16(s, 10);
    out->block = rm_load_object(out->id);
    if (!out->block) return false;
    out->data = static_cast<const uint8_t*>(mem_lock(out->block));
    if (!out->data) {
        rm_unlock_object(out->id, 0);
        return false;
    }
    out->size = static_cast<size_t>(std::max(mem_get_size(out->block), 0));
    return true;
}

void pig_release_stored(const PigObject& o) {
    mem_unlock(o.block);
    rm_unlock_object(o.id, 0);
}

namespace {

// Draws with `pal` (pal_size bytes) as the image's header and table.
int draw_with_table(PigStream* s, const PigBitmap& given, uint8_t* pal, size_t pal_size) {
    const PigAttributes* a = s->attrs;
    const PigDrawState& d = *static_cast<PigDrawState*>(s->reader);
    DibView img, m;
    if (given.mask && mask_view(given, &m)) return PIG_ERR_DAMAGED;
    Rect vis;
    if (!d.visible(&given.dst, d.user, &vis)) return 0;
    PigBitmap b = given;
    const bool clip = crop(&b, vis);
    int r = image_view(b, pal, pal_size, &img);
    if (r) return r;
    std::memcpy(pal, b.image, DIB_HEADER_SIZE);
    if (!a->has_table && img.h.biBitCount != 24) return PIG_ERR_NO_MEMORY;
    // Compression 4 has no decoder here: nothing is drawn, the walk goes on.
    if (img.h.biCompression == DIB_COMP_OPAQUE) return 0;
    const int saved = clip ? SaveDC(d.dc) : 0;
    if (clip) IntersectClipRect(d.dc, vis.left, vis.top, vis.right, vis.bottom);
    r = draw_passes(s, b, img, pal, pal_size);
    if (clip) RestoreDC(d.dc, saved);
    return r;
}

bool is_24_bit(const PigBitmap& b) {
    BITMAPINFOHEADER h;
    return gdi_read_bih(b.image, b.image_avail, &h) && h.biBitCount == 24;
}

}  // namespace

int pig_draw_bitmap(PigStream* s, const PigBitmap& given) {
    PigAttributes* a = s->attrs;
    // The common bitmap of a graphic without a palette record: a block made
    // and freed for every such graphic would cost more than the drawing set-up.
    if (!a->palette && is_24_bit(given)) {
        a->fresh_table = 1;
        uint8_t fresh[kFreshPalette] = {};
        return draw_with_table(s, given, fresh, sizeof fresh);
    }
    if (!a->palette) a->palette = mem_alloc(kFreshPalette, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!a->palette) return PIG_ERR_NO_MEMORY;
    uint8_t* pal = static_cast<uint8_t*>(mem_lock(a->palette));
    const int r = draw_with_table(s, given, pal, static_cast<size_t>(mem_get_size(a->palette)));
    mem_unlock(a->palette);
    return r;
}
