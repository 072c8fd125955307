// The graphics context class: targets, bounds, depth, release and blit.
#include "plugin/vgctx.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakrt.h"
#include "present/color.h"
#include "present/scr.h"

using namespace pf;

namespace {

const VeaGuid kClass = VEA_CLSID_GRAPHICS_CONTEXT;
const VeaGuid kIid = VEA_IID_GRAPHICS_CONTEXT;
const VeaGuid kIidSetup = VEA_IID_GRAPHICS_CONTEXT_SETUP;

constexpr int32_t kMaxSide = 32767;
constexpr VeaResult kLocked = -1;
constexpr VeaResult kNoDepth = static_cast<VeaResult>(0x800407D4u);
constexpr COLORREF kWhite = 0xFFFFFF;

// The own fields after the instance header (memory only, never stored).
struct Context {
    VeaClassInstance header;
    VeaDrawTarget target;
    uint8_t owns;
    uint8_t locked;
    uint8_t memory;
    uint32_t first_bitmap;
};

Context* ctx_of(void* iface) { return reinterpret_cast<Context*>(vea_iface_owner(iface)); }

bool kind_known(uint32_t kind) {
    return kind == VEA_TARGET_WINDOW || kind == VEA_TARGET_DIB || kind == VEA_TARGET_MEMORY ||
           kind == VEA_TARGET_IMAGE;
}

// Gives the device context back: a window's to its window, any other to
// the presentation window.  The image library's contexts have no bridge
// here, so there is nothing to dispose of.
void release_target(const VeaDrawTarget& t) {
    if (t.kind == VEA_TARGET_IMAGE || !t.dc) return;
    if (t.kind == VEA_TARGET_WINDOW)
        ReleaseDC(static_cast<HWND>(t.word2), t.dc);
    else
        scr_release_dc(scr_get_window(), t.dc);
}

VeaResult take_target(Context* c, const VeaDrawTarget* t, int32_t owns, int32_t locked) {
    if (!t || !kind_known(t->kind)) return VEA_E_INVALID_ARG;
    if (t->kind == VEA_TARGET_DIB) {
        DibView v;
        if (VeaResult r = vgctx_check_dib(reinterpret_cast<const void*>(t->word2),
                                          reinterpret_cast<const void*>(t->word3), t->word4, &v))
            return r;
    }
    if (c->owns) release_target(c->target);
    c->target = *t;
    c->owns = owns ? 1 : 0;
    c->locked = locked ? 1 : 0;
    return VEA_OK;
}

VeaResult init_context(VeaClassInstance* inst) {
    Context* c = reinterpret_cast<Context*>(inst);
    c->target = VeaDrawTarget{};
    c->owns = c->locked = c->memory = 0;
    c->first_bitmap = 0;
    return VEA_OK;
}

void destroy_context(VeaClassInstance* inst) {
    Context* c = reinterpret_cast<Context*>(inst);
    if (c->owns) {
        release_target(c->target);
    } else if (c->memory && c->target.dc) {
        // The memory context made for this object: its first bitmap goes
        // back in, and the bitmap it held and the context itself go.
        HGDIOBJ held = SelectObject(c->target.dc, c->first_bitmap);
        if (held) DeleteObject(held);
        DeleteDC(c->target.dc);
    }
    init_context(inst);
}

// ---- bounds and depth ----------------------------------------------------------------

// The bitmap of a memory-context target: its own word, else the one
// selected into its device context.
HBITMAP target_bitmap(const VeaDrawTarget& t) {
    if (t.word2) return static_cast<HBITMAP>(t.word2);
    return t.dc ? static_cast<HBITMAP>(GetCurrentObject(t.dc, OBJ_BITMAP)) : 0;
}

// The drawing surface's size in device units: the viewport extent, which
// in the text mapping mode is the surface itself (the window's client
// area, the selected bitmap).
bool surface_size(const VeaDrawTarget& t, SIZE* out) {
    if (GetMapMode(t.dc) != MM_TEXT) return GetViewportExtEx(t.dc, out) != FALSE;
    if (t.kind == VEA_TARGET_WINDOW && t.word2) {
        RECT r{};
        if (!GetClientRect(static_cast<HWND>(t.word2), &r)) return false;
        *out = SIZE{r.right - r.left, r.bottom - r.top};
        return true;
    }
    BITMAP bm;
    HBITMAP b = t.kind == VEA_TARGET_MEMORY ? target_bitmap(t) : static_cast<HBITMAP>(GetCurrentObject(t.dc, OBJ_BITMAP));
    if (!b || !GetObject(b, sizeof bm, &bm)) return false;
    *out = SIZE{bm.bmWidth, bm.bmHeight};
    return true;
}

VeaResult get_bounds(IVeaGraphicsContext* self, int32_t* out) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        if (!out) return VEA_E_INVALID_ARG;
        const VeaDrawTarget& t = ctx_of(self)->target;
        if (t.kind == VEA_TARGET_IMAGE) return VEA_E_NOT_READY;   // no image library
        if (t.kind == VEA_TARGET_DIB && !t.dc) {
            BITMAPINFOHEADER h;
            gdi_read_bih(reinterpret_cast<const void*>(t.word2), DIB_HEADER_SIZE, &h);
            out[0] = out[1] = 0;
            out[2] = h.biWidth;
            out[3] = h.biHeight < 0 ? -h.biHeight : h.biHeight;   // top-down rows count too
            return VEA_OK;
        }
        POINT org{};
        SIZE size{};
        if (!GetViewportOrgEx(t.dc, &org) || !surface_size(t, &size)) return VEA_E_INVALID_ARG;
        out[0] = org.x;
        out[1] = org.y;
        out[2] = org.x + size.cx;
        out[3] = org.y + size.cy;
        return VEA_OK;
    });
}

VeaResult get_depth(IVeaGraphicsContext* self, int32_t* out) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        if (!out) return VEA_E_INVALID_ARG;
        const VeaDrawTarget& t = ctx_of(self)->target;
        switch (t.kind) {
        case VEA_TARGET_IMAGE: return VEA_E_NOT_READY;
        case VEA_TARGET_WINDOW:
            *out = GetDeviceCaps(t.dc, BITSPIXEL) * GetDeviceCaps(t.dc, PLANES);
            return VEA_OK;
        case VEA_TARGET_DIB: {
            BITMAPINFOHEADER h;
            gdi_read_bih(reinterpret_cast<const void*>(t.word2), DIB_HEADER_SIZE, &h);
            *out = h.biBitCount * h.biPlanes;
            return VEA_OK;
        }
        case VEA_TARGET_MEMORY: {
            BITMAP bm;
            const HBITMAP b = target_bitmap(t);
            if (!b || !GetObject(b, sizeof bm, &bm)) return VEA_E_INVALID_ARG;
            *out = bm.bmBitsPixel * bm.bmPlanes;
            return VEA_OK;
        }
        default: return kNoDepth;
        }
    });
}

VeaResult get_target(IVeaGraphicsContext* self, VeaDrawTarget* out) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        if (!out) return VEA_E_INVALID_ARG;
        *out = ctx_of(self)->target;
        return VEA_OK;
    });
}

VeaResult retarget(IVeaGraphicsContext* self, const VeaDrawTarget* t) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        Context* c = ctx_of(self);
        if (c->locked) return kLocked;
        return take_target(c, t, 0, 0);
    });
}

// ---- blit ----------------------------------------------------------------------------

// A rectangle of four words (top, left, bottom, right) in the platform's
// order; false when a side does not fit 32 bits.
bool windows_rect(const int32_t* r, RECT* out) {
    const int64_t w = int64_t{r[3]} - r[1], h = int64_t{r[2]} - r[0];
    if (w < INT32_MIN || w > INT32_MAX || h < INT32_MIN || h > INT32_MAX) return false;
    *out = RECT{r[1], r[0], r[3], r[2]};
    return true;
}

COLORREF record_colour(const uint8_t* c, uint8_t is_rgb, bool* ok) {
    *ok = true;
    if (is_rgb) return RGB(c[0], c[1], c[2]);
    const HPALETTE pal = color_get_palette();
    PALETTEENTRY e;
    if (!pal || GetPaletteEntries(pal, c[0], 1, &e) != 1) {
        *ok = false;
        return 0;
    }
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

void set_colours(HDC dc, const VeaBlitColours* colours) {
    if (!colours) return;
    bool ok = false;
    const COLORREF fore = record_colour(colours->fore, colours->fore_is_rgb, &ok);
    if (ok) SetTextColor(dc, fore);
    const COLORREF back = record_colour(colours->back, colours->back_is_rgb, &ok);
    if (ok) SetBkColor(dc, back);
}

struct Blit {
    HDC dc;
    RECT dst, src;
    DWORD rop;
    int32_t ink;
    const VeaBlitColours* colours;
};

// The first stored row of a source rectangle in a bottom-up bitmap of the
// height; false when it lies beyond what 32 bits hold.
bool bottom_up_start(int32_t height, const RECT& src, int* out) {
    const int64_t y = int64_t{height} - src.bottom;
    if (y < INT32_MIN || y > INT32_MAX) return false;
    *out = static_cast<int>(y);
    return true;
}

// The white areas an ink lets through, as a mask whose white pixels keep
// the destination (null when the ink masks nothing or the image has no
// such area).
VeaResult ink_mask(int32_t ink, const DibView& v, MemHandle* out) {
    *out = 0;
    int e = 0;
    if (ink == VEA_INK_TRANSPARENT || ink == VEA_INK_BACKGROUND_TRANSPARENT)
        e = dib_make_color_mask(v, out, kWhite, 0);
    else if (ink == VEA_INK_MATTE)
        e = dib_make_edge_mask(v, out, kWhite, 0);
    return e ? vea_result_from_error(e) : VEA_OK;
}

// Draws a packed DIB (a mask) over the blit's rectangles with merge paint,
// which whitens the destination where the image will be drawn opaque.
void draw_mask(const Blit& b, MemHandle mask) {
    auto* p = static_cast<const uint8_t*>(mem_lock(mask));
    DibView m;
    int start = 0;
    if (p && dib_view_packed(p, static_cast<size_t>(mem_get_size(mask)), &m) == 0 &&
        bottom_up_start(m.h.biHeight, b.src, &start)) {
        const int old = SetStretchBltMode(b.dc, BLACKONWHITE);
        StretchDIBits(b.dc, b.dst.left, b.dst.top, b.dst.right - b.dst.left, b.dst.bottom - b.dst.top, b.src.left,
                      start, b.src.right - b.src.left, b.src.bottom - b.src.top, m.bits, m.bits_size, m.info,
                      m.info_size, DIB_RGB_COLORS, MERGEPAINT);
        SetStretchBltMode(b.dc, old);
    }
    if (p) mem_unlock(mask);
}

// The ink's mask of the image, drawn; the operation the image is then drawn
// with (a plain copy when a matte ink finds no white at the edges, so that
// the image is not ANDed onto what lies below).
VeaResult mask_pass(Blit* b, const DibView& v) {
    MemHandle mask = 0;
    if (VeaResult r = ink_mask(b->ink, v, &mask)) return r;
    if (mask) {
        draw_mask(*b, mask);
        mem_free(mask);
    } else if (b->ink == VEA_INK_MATTE) {
        b->rop = SRCCOPY;
    }
    return VEA_OK;
}

bool masked_ink(int32_t ink) {
    return ink == VEA_INK_TRANSPARENT || ink == VEA_INK_MATTE || ink == VEA_INK_BACKGROUND_TRANSPARENT;
}

// A top-down bitmap as the bottom-up one of the same picture: its rows in
// the other order under a copy of its header part with the height made
// positive.  Drawing counts the source rows of a top-down bitmap from the
// top or from the bottom by raster operation and rectangle; a bottom-up
// one has one rule for every blit.
struct BottomUp {
    std::vector<uint8_t> info, bits;
};

void turn_bottom_up(const DibView& v, BottomUp* b, DibView* out) {
    const int32_t height = -v.h.biHeight;
    const size_t row = static_cast<size_t>(dib_row_size(v.h));
    b->info.assign(v.info, v.info + v.info_size);
    if (v.h.biSize == 12)
        mem_put_u16(b->info.data() + 6, static_cast<uint16_t>(height));
    else
        mem_put_u32(b->info.data() + 8, static_cast<uint32_t>(height));
    b->bits.resize(row * static_cast<size_t>(height));
    for (size_t y = 0, n = static_cast<size_t>(height); y < n; ++y)
        std::memcpy(b->bits.data() + row * (n - 1 - y), v.bits + row * y, row);
    *out = v;
    out->h.biHeight = height;
    out->info = b->info.data();
    out->bits = b->bits.data();
    out->bits_size = b->bits.size();
}

VeaResult blit_from_dib(Blit* b, const VeaDrawTarget& s) {
    DibView v;
    if (VeaResult r = vgctx_check_dib(reinterpret_cast<const void*>(s.word2), reinterpret_cast<const void*>(s.word3),
                                      s.word4, &v))
        return r;
    BottomUp turned;
    if (v.h.biHeight < 0) turn_bottom_up(v, &turned, &v);
    int start = 0;
    if (!bottom_up_start(v.h.biHeight, b->src, &start)) return VEA_E_INVALID_ARG;
    if (masked_ink(b->ink))
        if (VeaResult r = mask_pass(b, v)) return r;
    SetStretchBltMode(b->dc, v.h.biBitCount == 1 ? BLACKONWHITE : COLORONCOLOR);
    set_colours(b->dc, b->colours);
    // Rows are stored bottom-up.
    StretchDIBits(b->dc, b->dst.left, b->dst.top, b->dst.right - b->dst.left, b->dst.bottom - b->dst.top,
                  b->src.left, start, b->src.right - b->src.left, b->src.bottom - b->src.top, v.bits, v.bits_size,
                  v.info, v.info_size, DIB_RGB_COLORS, b->rop);
    return VEA_OK;
}

VeaResult blit_from_dc(Blit* b, HDC src) {
    BITMAP bm;
    const HGDIOBJ selected = GetCurrentObject(src, OBJ_BITMAP);
    const bool mono = selected && GetObject(selected, sizeof bm, &bm) && bm.bmBitsPixel * bm.bmPlanes == 1;
    if (masked_ink(b->ink)) {
        const MemHandle captured = dib_capture_selected(src);
        if (!captured) return VEA_E_OUT_OF_MEMORY;
        auto* p = static_cast<const uint8_t*>(mem_lock(captured));
        DibView v;
        VeaResult r = p && dib_view_packed(p, static_cast<size_t>(mem_get_size(captured)), &v) == 0
                          ? mask_pass(b, v)
                          : VEA_E_OUT_OF_MEMORY;
        if (p) mem_unlock(captured);
        mem_free(captured);
        if (r) return r;
    }
    SetStretchBltMode(b->dc, mono ? BLACKONWHITE : COLORONCOLOR);
    set_colours(b->dc, b->colours);
    StretchBlt(b->dc, b->dst.left, b->dst.top, b->dst.right - b->dst.left, b->dst.bottom - b->dst.top, src,
               b->src.left, b->src.top, b->src.right - b->src.left, b->src.bottom - b->src.top, b->rop);
    return VEA_OK;
}

VeaResult blit_body(Context* c, const int32_t* dest, IVeaGraphicsContext* source, const int32_t* src, int32_t ink,
                    const VeaBlitColours* colours, uint32_t clip) {
    if (!dest || !source || !src) return VEA_E_INVALID_ARG;
    if (colours && (colours->fore_is_rgb > 1 || colours->back_is_rgb > 1)) return VEA_E_INVALID_ARG;
    VeaDrawTarget s{};
    if (VeaResult r = source->vt->GetTarget(source, &s)) return r;
    if (s.kind == VEA_TARGET_IMAGE) return VEA_E_NOT_READY;   // the image library's bridge is inactive
    Blit b{c->target.dc, {}, {}, vgctx_ink_rop(ink), ink, colours};
    if (!b.rop) return VEA_E_NOT_OFFERED;
    if (!windows_rect(dest, &b.dst) || !windows_rect(src, &b.src)) return VEA_E_INVALID_ARG;
    const int saved = SaveDC(b.dc);
    if (!saved) return VEA_E_NOT_LOADED;   // no device context to draw into
    VeaResult r = VEA_OK;
    if (clip && SelectClipRgn(b.dc, static_cast<HRGN>(clip)) == ERROR) r = VEA_E_INVALID_ARG;
    if (r == VEA_OK) r = s.kind == VEA_TARGET_DIB ? blit_from_dib(&b, s) : blit_from_dc(&b, s.dc);
    RestoreDC(b.dc, saved);
    return r;
}

VeaResult blit(IVeaGraphicsContext* self, const int32_t* dest, IVeaGraphicsContext* source, const int32_t* src,
               int32_t ink, const VeaBlitColours* colours, uint32_t clip) {
    return vea_door(VEA_E_NOT_READY, [&] { return blit_body(ctx_of(self), dest, source, src, ink, colours, clip); });
}

const IVeaGraphicsContextVtbl kContext = {
    reinterpret_cast<VeaResult (*)(IVeaGraphicsContext*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(IVeaGraphicsContext*)>(vea_iface_add_ref),
    reinterpret_cast<uint32_t (*)(IVeaGraphicsContext*)>(vea_iface_release),
    get_bounds, get_depth, get_target, retarget, blit};

// ---- the setup interface ---------------------------------------------------------------

VeaResult setup_take(IVeaGraphicsContextSetup* self, const VeaDrawTarget* t, int32_t owns, int32_t locked) {
    return vea_door(VEA_E_NOT_READY, [&] { return take_target(ctx_of(self), t, owns, locked); });
}

uint32_t setup_memory(IVeaGraphicsContextSetup* self, uint32_t bitmap) {
    return vea_door(0u, [&] {
        Context* c = ctx_of(self);
        c->first_bitmap = bitmap;
        c->memory = 1;
        return bitmap;
    });
}

const IVeaGraphicsContextSetupVtbl kSetup = {
    reinterpret_cast<VeaResult (*)(IVeaGraphicsContextSetup*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(IVeaGraphicsContextSetup*)>(vea_iface_add_ref),
    reinterpret_cast<uint32_t (*)(IVeaGraphicsContextSetup*)>(vea_iface_release), setup_take, setup_memory};

void release(void* p) {
    if (p) static_cast<VeaUnknown*>(p)->vt->Release(static_cast<VeaUnknown*>(p));
}

// A new context that takes the target (not owned, locked); for a memory
// context made here, also the bitmap it first held.
VeaResult new_context(const VeaDrawTarget& t, bool memory, HBITMAP first, IVeaGraphicsContext** out) {
    *out = nullptr;
    void* ctx = nullptr;
    void* setup = nullptr;
    VeaResult r = vea_create_and_query(&kClass, &kIid, &ctx, &kIidSetup, &setup);
    if (r != VEA_OK) return r;
    auto* s = static_cast<IVeaGraphicsContextSetup*>(setup);
    r = s->vt->TakeTarget(s, &t, 0, 1);
    if (r == VEA_OK && memory) s->vt->SetMemoryContext(s, first);
    release(setup);
    if (r != VEA_OK) {
        release(ctx);
        return r;
    }
    *out = static_cast<IVeaGraphicsContext*>(ctx);
    return VEA_OK;
}

}  // namespace

void vgctx_install() {
    vea_set_class_form(&kClass, sizeof(Context), init_context, destroy_context);
    vea_set_interface_table(&kClass, &kIid, &kContext);
    vea_set_interface_table(&kClass, &kIidSetup, &kSetup);
    const VeaGuid host = VEA_CLSID_HOST_CALLBACK, masks = VEA_IID_MASK_SERVICES;
    vea_set_interface_table(&host, &masks, vgmask_table());
}

VeaResult vea_new_graphics_context(HDC dc, HWND window, IVeaGraphicsContext** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    VeaDrawTarget t{};
    t.kind = window ? VEA_TARGET_WINDOW : VEA_TARGET_MEMORY;
    t.dc = dc;
    t.word2 = window;
    return new_context(t, false, 0, out);
}

VeaResult vgctx_check_dib(const void* header, const void* bits, uint64_t bits_size, DibView* out) {
    *out = DibView{};
    if (!header || !bits) return VEA_E_INVALID_ARG;
    // The header part is as long as its size field says (the caller holds
    // it whole, as a BITMAPINFO is held), of a version drawing reads.
    const auto* info = static_cast<const uint8_t*>(header);
    const uint32_t version = mem_get_u32(info);
    BITMAPINFOHEADER h;
    if (!dib_header_version(version) || !gdi_read_bih(info, version, &h) || h.biPlanes != 1)
        return VEA_E_INVALID_ARG;
    const int64_t height = h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight;
    if (h.biWidth < 1 || h.biWidth > kMaxSide || height < 1 || height > kMaxSide) return VEA_E_INVALID_ARG;
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return VEA_E_INVALID_ARG;
    if (bpp < 32 && h.biClrUsed > (1u << bpp)) return VEA_E_INVALID_ARG;
    // Run-length rows are stored bottom-up only; compression 4 and 5 hold
    // pictures of other formats.
    const bool rle = (h.biCompression == BI_RLE8 && bpp == 8) || (h.biCompression == BI_RLE4 && bpp == 4);
    if (rle && h.biHeight < 0) return VEA_E_INVALID_ARG;
    if (!rle && h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return VEA_E_INVALID_ARG;
    // Plain rows: the image's bytes; a run-length stream: the size the
    // header gives, else all the bytes given.
    const uint64_t need = rle ? h.biSizeImage : static_cast<uint64_t>(dib_row_size(h) * height);
    if (need > bits_size) return VEA_E_INVALID_ARG;
    out->h = h;
    out->info = info;
    out->info_size = dib_info_size(h);
    out->bits = static_cast<const uint8_t*>(bits);
    out->bits_size = static_cast<size_t>(rle && !need ? std::min<uint64_t>(bits_size, SIZE_MAX) : need);
    return VEA_OK;
}

VeaResult vgctx_from_mask(MemHandle mask, IVeaGraphicsContext** out) {
    *out = nullptr;
    auto* p = static_cast<const uint8_t*>(mem_lock(mask));
    DibView v;
    if (!p || dib_view_packed(p, static_cast<size_t>(mem_get_size(mask)), &v) != 0) {
        if (p) mem_unlock(mask);
        return VEA_E_OUT_OF_MEMORY;
    }
    // The mask's pixels in a bitmap of the screen's kind.
    HBITMAP bm = 0;
    if (HDC screen = GetDC(0)) {
        bm = CreateCompatibleBitmap(screen, v.h.biWidth, v.h.biHeight);
        if (bm && !SetDIBits(screen, bm, 0, static_cast<UINT>(v.h.biHeight), v.bits, v.bits_size, v.info,
                             v.info_size, DIB_RGB_COLORS)) {
            DeleteObject(bm);
            bm = 0;
        }
        ReleaseDC(0, screen);
    }
    mem_unlock(mask);
    if (!bm) return VEA_E_OUT_OF_MEMORY;
    const HDC memory = CreateCompatibleDC(0);
    const HGDIOBJ first = memory ? SelectObject(memory, bm) : 0;
    VeaResult r = first ? VEA_OK : VEA_E_OUT_OF_MEMORY;
    if (r == VEA_OK) {
        VeaDrawTarget t{VEA_TARGET_MEMORY, memory, bm, 0, 0};
        r = new_context(t, true, static_cast<HBITMAP>(first), out);
    }
    if (r != VEA_OK) {
        if (first) SelectObject(memory, first);
        if (memory) DeleteDC(memory);
        DeleteObject(bm);
        return r ? r : VEA_E_OUT_OF_MEMORY;
    }
    return VEA_OK;
}

DWORD vgctx_ink_rop(int32_t ink) {
    switch (ink) {
    case VEA_INK_COPY: return SRCCOPY;
    case VEA_INK_TRANSPARENT:
    case VEA_INK_MATTE:
    case VEA_INK_BACKGROUND_TRANSPARENT: return SRCAND;
    case VEA_INK_ERASE: return SRCERASE;
    case VEA_INK_MERGE_PAINT: return MERGEPAINT;
    case VEA_INK_NOT_COPY: return NOTSRCCOPY;
    case VEA_INK_NOT_ERASE: return NOTSRCERASE;
    default: return 0;
    }
}
