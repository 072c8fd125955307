// The provider's pictures of the common file formats (PNG, JPEG, GIF,
// TIFF, TGA, PCX): an asset holding the picture decoded into a packed DIB,
// and the mask of its transparent pixels when it has any; its actor draws
// the DIB as the BMP actor draws a BMP file's.  Transparent pixels read as
// white, so the inks that let white through (the transparent inks) let
// them through too; the matte ink, which lets through only the white that
// reaches the edges, has the picture's own mask added to its own.
#include <cstring>

#include "playback/mobj.h"
#include "playback/mpclass.h"
#include "playback/mpslots.h"
#include "playback/mview.h"
#include "platform/backend/imgdec.h"
#include "plugin/veahost.h"
#include "plugin/veakrt.h"
#include "plugin/veaval.h"
#include "plugin/vgctx.h"

namespace {

using pf::ImageKind;

const VeaGuid kIidPicture = MPROV_IID_PICTURE_ASSET;

struct Asset {
    MpAsset base;            // the packed DIB; base.size is the file's byte count
    MemHandle mask;          // a packed one-bit DIB, white where transparent; 0 when opaque
    int32_t width, height;
    int format;
    bool white_edge;         // some pixel of the edges is white
};

struct Kind {
    int code;
    ImageKind kind;
    const char* name;   // the asset's "format" property
};
const Kind kKinds[] = {{MPROV_FORMAT_PNG, ImageKind::Png, "PNG"},   {MPROV_FORMAT_JPEG, ImageKind::Jpeg, "JPEG"},
                       {MPROV_FORMAT_GIF, ImageKind::Gif, "GIF"},   {MPROV_FORMAT_TIFF, ImageKind::Tiff, "TIFF"},
                       {MPROV_FORMAT_TGA, ImageKind::Tga, "TGA"},   {MPROV_FORMAT_PCX, ImageKind::Pcx, "PCX"}};

const Kind* kind_of(int code) {
    for (const Kind& k : kKinds)
        if (k.code == code) return &k;
    return nullptr;
}

// ---- the asset -------------------------------------------------------------------------

void asset_destroy(VeaClassInstance* i) {
    auto* a = reinterpret_cast<Asset*>(i);
    if (a->mask) mem_free(a->mask);
    a->mask = 0;
    mpslot_asset_destroy(&a->base);
}

VeaResult a_get_property(IVeaAsset* self, uint32_t symbol, VeaValue* out) {
    const Asset* a = mpslot_owner<Asset>(self);
    return mpslot_picture_property(symbol, a->base.size, kind_of(a->format) ? kind_of(a->format)->name : "", out);
}

VeaResult a_new_actor(IVeaAsset* self, IVeaActor** out) {
    if (!out) return VEA_E_INVALID_ARG;
    void* p = nullptr;
    const VeaResult r = mpslot_new_actor(self, MPROV_CLSID_PICTURE_ACTOR, MPROV_IID_PICTURE_ACTOR, &p);
    *out = static_cast<IVeaActor*>(p);
    return r;
}

const IVeaAssetVtbl kAsset =
    mpslot_asset_table(a_get_property, mpslot_asset_no_set, mpslot_picture_bounds<Asset>, a_new_actor);

// ---- the actor ---------------------------------------------------------------------------

void actor_destroy(VeaClassInstance* i) { mpslot_actor_destroy(reinterpret_cast<MpActor*>(i)); }

Asset* picture_of(void* self) { return mpslot_asset_of<Asset>(mpslot_owner<MpActor>(self)); }

// A context over a packed DIB, lent to one blit.
VeaResult dib_context(const uint8_t* dib, uint32_t size, IVeaGraphicsContext** out) {
    pf::BITMAPINFOHEADER h;
    if (!pf::gdi_read_bih(dib, size, &h)) return VEA_E_INVALID_ARG;
    const uint32_t bits = DIB_HEADER_SIZE + 4u * (h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? 1u << h.biBitCount : 0));
    if (bits > size) return VEA_E_INVALID_ARG;
    const VeaGuid cls = VEA_CLSID_GRAPHICS_CONTEXT, setup_iid = VEA_IID_GRAPHICS_CONTEXT_SETUP,
                  iid = VEA_IID_GRAPHICS_CONTEXT;
    void* setup = nullptr;
    void* ctx = nullptr;
    VeaResult r = vea_create_and_query(&cls, &setup_iid, &setup, &iid, &ctx);
    if (r != VEA_OK) return r;
    auto* s = static_cast<IVeaGraphicsContextSetup*>(setup);
    const VeaDrawTarget t{VEA_TARGET_DIB, 0, reinterpret_cast<uintptr_t>(dib), reinterpret_cast<uintptr_t>(dib + bits),
                          size - bits};
    r = s->vt->TakeTarget(s, &t, 0, 0);
    s->vt->Release(s);
    if (r != VEA_OK) {
        static_cast<IVeaGraphicsContext*>(ctx)->vt->Release(static_cast<IVeaGraphicsContext*>(ctx));
        return r;
    }
    *out = static_cast<IVeaGraphicsContext*>(ctx);
    return VEA_OK;
}

// Blits the packed DIB in the block with the ink.
VeaResult blit_block(MemHandle block, const VeaSpriteInfo* info, IVeaGraphicsContext* context, int32_t ink) {
    const auto* dib = static_cast<const uint8_t*>(mem_lock(block));
    IVeaGraphicsContext* source = nullptr;
    VeaResult r = dib ? dib_context(dib, static_cast<uint32_t>(mem_get_size(block)), &source) : VEA_E_OUT_OF_MEMORY;
    if (r == VEA_OK) {
        VeaBlitColours colours{{info->fore[0], info->fore[1], info->fore[2]}, 1,
                               {info->back[0], info->back[1], info->back[2]}, 1};
        r = context->vt->Blit(context, info->rect, source, mpview_source_rect(info), ink, &colours, 0);
        source->vt->Release(source);
    }
    if (dib) mem_unlock(block);
    return r;
}

// The matte ink's mask of the picture (its white reaching the edges)
// joined with the picture's transparent pixels: a new packed one-bit DIB,
// white where the destination stays.
MemHandle matte_mask(const Asset* p) {
    const auto* dib = static_cast<const uint8_t*>(mem_lock(p->base.file));
    DibView v;
    MemHandle edge = 0;
    const bool viewed = dib && dib_view_packed(dib, static_cast<size_t>(mem_get_size(p->base.file)), &v) == 0;
    const int e = viewed ? dib_make_edge_mask(v, &edge, pf::RGB(255, 255, 255), 0) : 1;
    if (dib) mem_unlock(p->base.file);
    if (e) return 0;
    const int32_t n = mem_get_size(p->mask);
    if (!edge) {
        edge = mem_alloc_copy(mem_lock(p->mask), n);
        mem_unlock(p->mask);
        return edge;
    }
    if (mem_get_size(edge) != n) {
        mem_free(edge);
        return 0;
    }
    // Both masks have bit 0 where the destination stays: keep either's.
    auto* out = static_cast<uint8_t*>(mem_lock(edge));
    const auto* own = static_cast<const uint8_t*>(mem_lock(p->mask));
    for (int32_t i = DIB_HEADER_SIZE + 8; i < n; ++i) out[i] &= own[i];
    mem_unlock(p->mask);
    mem_unlock(edge);
    return edge;
}

VeaResult t_draw(IVeaActor* self, const VeaSpriteInfo* info, IVeaGraphicsContext* context) {
    Asset* p = picture_of(self);
    if (!info || !context || !p || !p->base.file) return VEA_E_INVALID_ARG;
    // The matte ink lets through only white reaching the edges: with none
    // there and nothing transparent, it copies the picture as it stands
    // (so a photograph is not searched for white on every drawing).
    if (info->ink == VEA_INK_MATTE && !p->mask && !p->white_edge)
        return blit_block(p->base.file, info, context, VEA_INK_COPY);
    if (info->ink != VEA_INK_MATTE || !p->mask) return blit_block(p->base.file, info, context, info->ink);
    // The joined mask whitens what the picture covers; the picture is then
    // ANDed on, its transparent (white) pixels leaving what lies below.
    const MemHandle mask = matte_mask(p);
    if (!mask) return VEA_E_OUT_OF_MEMORY;
    VeaResult r = blit_block(mask, info, context, VEA_INK_MERGE_PAINT);
    mem_free(mask);
    if (r == VEA_OK) r = blit_block(p->base.file, info, context, VEA_INK_TRANSPARENT);
    return r;
}

const IVeaActorVtbl kActor = mpslot_actor_table(mpslot_actor_no_set, mpslot_rect_hit, t_draw);

const MprovIface kAssetIfaces[] = {{VEA_IID_ASSET, 21, &kAsset}, {MPROV_IID_PICTURE_ASSET, 21, &kAsset}};
const MprovIface kActorIfaces[] = {{MPROV_IID_PICTURE_ACTOR, 13, &kActor}};
const MprovClass kAssetClass = {MPROV_CLSID_PICTURE_ASSET, mprov_size(sizeof(Asset) - sizeof(VeaClassInstance)),
                                mpslot_init, asset_destroy, kAssetIfaces, 2};
const MprovClass kActorClass = {MPROV_CLSID_PICTURE_ACTOR, mprov_size(sizeof(MpActor) - sizeof(VeaClassInstance)),
                                mpslot_init, actor_destroy, kActorIfaces, 1};

// ---- decoding ----------------------------------------------------------------------------

// The block of a packed DIB that the decoder writes its rows into: its
// header and colour table are written after the decoding.
struct DibPlace {
    MemHandle block = 0;
    uint8_t* base = nullptr;
    size_t header = 0;
};

uint8_t* place_rows(void* context, size_t size, int, int colors) {
    auto* p = static_cast<DibPlace*>(context);
    p->header = DIB_HEADER_SIZE + 4u * static_cast<size_t>(colors);
    if (p->block || size > 0x7FFFFFF0u - p->header) return nullptr;
    p->block = mem_alloc(static_cast<int32_t>(p->header + size), 0);
    p->base = p->block ? static_cast<uint8_t*>(mem_lock(p->block)) : nullptr;
    return p->base ? p->base + p->header : nullptr;
}

// The header and colour table before the rows.
void finish_dib(const pf::DecodedImage& d, const DibPlace& p) {
    pf::BITMAPINFOHEADER h;
    h.biWidth = d.width;
    h.biHeight = d.height;
    h.biBitCount = static_cast<pf::WORD>(d.bits);
    h.biSizeImage = static_cast<pf::DWORD>(d.rows_size);
    h.biClrUsed = static_cast<pf::DWORD>(d.colors);
    pf::gdi_write_bih(h, p.base, DIB_HEADER_SIZE);
    if (!d.table.empty()) std::memcpy(p.base + DIB_HEADER_SIZE, d.table.data(), d.table.size());
}

// Whether a pixel of the picture's outermost rows or columns is white.
bool white_at_edges(const pf::DecodedImage& d) {
    auto white = [&](int32_t x, int32_t y) {
        const uint8_t* row = d.rows + static_cast<size_t>(y) * pf::imgdec_stride(d.width, d.bits);
        const uint8_t* c = d.bits == 8 ? &d.table[size_t{row[x]} * 4] : row + static_cast<size_t>(x) * 3;
        return c[0] == 0xFF && c[1] == 0xFF && c[2] == 0xFF;
    };
    for (int32_t x = 0; x < d.width; ++x)
        if (white(x, 0) || white(x, d.height - 1)) return true;
    for (int32_t y = 0; y < d.height; ++y)
        if (white(0, y) || white(d.width - 1, y)) return true;
    return false;
}

// The transparency mask as a packed one-bit DIB: white (index 0) where
// transparent, black where opaque.
MemHandle packed_mask(const pf::DecodedImage& d) {
    pf::BITMAPINFOHEADER h;
    h.biWidth = d.width;
    h.biHeight = d.height;
    h.biBitCount = 1;
    h.biSizeImage = static_cast<pf::DWORD>(d.mask.size());
    std::vector<uint8_t> b(DIB_HEADER_SIZE + 8);
    pf::gdi_write_bih(h, b.data(), b.size());
    dib_set_rgbquad(pf::RGB(255, 255, 255), b.data() + DIB_HEADER_SIZE);
    dib_set_rgbquad(pf::RGB(0, 0, 0), b.data() + DIB_HEADER_SIZE + 4);
    b.insert(b.end(), d.mask.begin(), d.mask.end());
    return mem_alloc_copy(b.data(), static_cast<int32_t>(b.size()));
}

VeaResult result_of(int e) {
    switch (e) {
    case pf::IMGDEC_OK: return VEA_OK;
    case pf::IMGDEC_ERR_NO_MEMORY: return VEA_E_OUT_OF_MEMORY;
    case pf::IMGDEC_ERR_TOO_LARGE: return VEA_E_SIZE;
    case pf::IMGDEC_ERR_NO_LIBRARY: return VEA_E_LOAD_FAILED;
    default: return VEA_E_DAMAGED;
    }
}

}  // namespace

const MprovClass* mppic_asset_class() { return &kAssetClass; }
const MprovClass* mppic_actor_class() { return &kActorClass; }

int mppic_format_for_ext(const char* ext) {
    for (const MprovNamedFormat& f : MPROV_PICTURES)
        if (mobj_ext_in_list(ext, f.exts)) return f.code;
    return 0;
}

bool mppic_is_format(int code) { return kind_of(code) != nullptr; }

VeaResult mppic_new_asset(VeaUnknown** out) {
    const VeaGuid cls = MPROV_CLSID_PICTURE_ASSET, iid = VEA_IID_ASSET;
    void* p = nullptr;
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    if (!vea_get_callback()) return VEA_E_NO_CLASS;
    const VeaResult r = veak_create_instance(vea_get_callback(), &cls, &iid, &p);
    vea_door_rethrow();
    if (r == VEA_OK) *out = static_cast<VeaUnknown*>(p);
    return r;
}

VeaResult mppic_take_file(VeaUnknown* asset, int format, MemHandle block) {
    const Kind* k = kind_of(format);
    if (!asset || !block || !k) {
        if (block) mem_free(block);
        return VEA_E_INVALID_ARG;
    }
    const uint32_t size = static_cast<uint32_t>(mem_get_size(block));
    pf::DecodedImage d;
    DibPlace place;
    const pf::ImgdecRows rows{place_rows, &place};
    const auto* bytes = static_cast<const uint8_t*>(mem_lock(block));
    // The kind is the bytes' own; a TGA, which has no signature, is read
    // only as what the name says.
    const ImageKind kind = pf::imgdec_kind_of(bytes, size, k->kind);
    int e = kind == ImageKind::Unknown ? pf::IMGDEC_ERR_DAMAGED : pf::imgdec_decode(bytes, size, kind, &d, nullptr, &rows);
    mem_unlock(block);
    mem_free(block);
    const MemHandle mask = e || d.mask.empty() ? 0 : packed_mask(d);
    if (!e && !d.mask.empty() && !mask) e = pf::IMGDEC_ERR_NO_MEMORY;
    if (!e) finish_dib(d, place);
    const bool white_edge = !e && white_at_edges(d);
    if (place.base) mem_unlock(place.block);
    if (e) {
        if (place.block) mem_free(place.block);
        return result_of(e);
    }
    Asset* a = mpslot_owner<Asset>(asset);
    if (a->base.file) mem_free(a->base.file);
    if (a->mask) mem_free(a->mask);
    a->base.file = place.block;
    a->base.size = size;
    a->mask = mask;
    a->width = d.width;
    a->height = d.height;
    a->white_edge = white_edge;
    for (const Kind& each : kKinds)
        if (each.kind == kind) a->format = each.code;
    return VEA_OK;
}

const char* mppic_format_name(VeaUnknown* asset) {
    void* p = nullptr;
    if (!asset || asset->vt->QueryInterface(asset, &kIidPicture, &p) != VEA_OK || !p) return nullptr;
    const Asset* a = mpslot_owner<Asset>(p);
    static_cast<VeaUnknown*>(p)->vt->Release(static_cast<VeaUnknown*>(p));
    for (const MprovNamedFormat& f : MPROV_PICTURES)
        if (f.code == a->format) return f.format;
    return nullptr;
}
