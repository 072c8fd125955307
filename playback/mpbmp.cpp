// The provider's BMP pictures: an asset holding the bytes of a BMP file,
// which answers its size, format and bounds, and its sprite actor, which
// draws the picture's part S onto T through the graphics context with
// the ink, and hits inside T.
#include <cstring>
#include <vector>

#include "playback/mimpint.h"
#include "playback/mpclass.h"
#include "playback/mpslots.h"
#include "playback/mview.h"
#include "platform/sys/handle.h"
#include "platform/sys/file.h"
#include "plugin/veahost.h"
#include "plugin/veakrt.h"
#include "plugin/veaval.h"
#include "plugin/vgctx.h"
#include "shell/symd.h"

namespace {

// Holds a BMP file whole in memory and draws from it without unpacking it into a second buffer.
// Bytes come from mpbmp_read_stream or mpbmp_read_file and go to mpbmp_take_file, which checks
// them once and hands the block to the asset. An actor finds its asset again at each draw, wraps
// the file's header and bits in a short-lived graphics context and blits from that. Drawing relies
// on the checks made in mpbmp_take_file and does not repeat them.
constexpr uint32_t kFileHeader = 14;

// `base` must stay first, because the instance pointer given to asset_destroy is cast straight to
// MpAsset. Width and height are set only by mpbmp_take_file, together with the block.
struct Asset {
    MpAsset base;            // the BMP file's bytes
    int32_t width, height;
};

// ---- the asset -------------------------------------------------------------------------

void asset_destroy(VeaClassInstance* i) { mpslot_asset_destroy(reinterpret_cast<MpAsset*>(i)); }

VeaResult a_get_property(IVeaAsset* self, uint32_t symbol, VeaValue* out) {
    const Asset* a = mpslot_owner<Asset>(self);
    return mpslot_picture_property(symbol, a->base.size, "BMP", out);
}

VeaResult a_new_actor(IVeaAsset* self, IVeaActor** out) {
    if (!out) return VEA_E_INVALID_ARG;
    void* p = nullptr;
    // `p` starts null, so a failed call that leaves it alone gives the caller null along with the
    // error.
    const VeaResult r = mpslot_new_actor(self, MPROV_CLSID_BMP_ACTOR, MPROV_IID_BMP_ACTOR, &p);
    *out = static_cast<IVeaActor*>(p);
    return r;
}

const IVeaAssetVtbl kAsset =
    mpslot_asset_table(a_get_property, mpslot_asset_no_set, mpslot_picture_bounds<Asset>, a_new_actor);

// ---- the actor ---------------------------------------------------------------------------

void actor_destroy(VeaClassInstance* i) { mpslot_actor_destroy(reinterpret_cast<MpActor*>(i)); }

Asset* picture_of(void* self) { return mpslot_asset_of<Asset>(mpslot_owner<MpActor>(self)); }

// A context over the picture's bits, lent to one blit.
VeaResult picture_context(const uint8_t* file, uint32_t size, IVeaGraphicsContext** out) {
    // The file header stores at offset 10 where the bits begin. Taking it from `size` below cannot
    // wrap, since mpbmp_take_file accepts only files with this offset inside them.
    const uint32_t off = mem_get_u32(file + 10);
    const VeaGuid cls = VEA_CLSID_GRAPHICS_CONTEXT, setup_iid = VEA_IID_GRAPHICS_CONTEXT_SETUP,
                  iid = VEA_IID_GRAPHICS_CONTEXT;
    void* setup = nullptr;
    void* ctx = nullptr;
    VeaResult r = vea_create_and_query(&cls, &setup_iid, &setup, &iid, &ctx);
    if (r != VEA_OK) return r;
    auto* s = static_cast<IVeaGraphicsContextSetup*>(setup);
    // The target points into the file's own bytes: the info header right after the 14-byte file
    // header, the bits at `off`. For a 1,000-byte file with bits at 54, it gives 946 bytes of
    // bits. The caller must keep the block locked as long as the context is in use.
    const VeaDrawTarget t{VEA_TARGET_DIB, 0, reinterpret_cast<uintptr_t>(file + kFileHeader),
                          reinterpret_cast<uintptr_t>(file + off), size - off};
    r = s->vt->TakeTarget(s, &t, 0, 0);
    // The set-up interface is a separate reference and is finished with here, whether or not the
    // target was taken.
    s->vt->Release(s);
    if (r != VEA_OK) {
        static_cast<IVeaGraphicsContext*>(ctx)->vt->Release(static_cast<IVeaGraphicsContext*>(ctx));
        return r;
    }
    *out = static_cast<IVeaGraphicsContext*>(ctx);
    return VEA_OK;
}

VeaResult t_draw(IVeaActor* self, const VeaSpriteInfo* info, IVeaGraphicsContext* context) {
    Asset* p = picture_of(self);
    // An asset that has not been given a file yet has no block, so drawing it is refused.
    if (!info || !context || !p || !p->base.file) return VEA_E_INVALID_ARG;
    // Stays locked until the source context is released, because that context reads the bits in
    // place.
    const auto* file = static_cast<const uint8_t*>(mem_lock(p->base.file));
    IVeaGraphicsContext* source = nullptr;
    VeaResult r = picture_context(file, p->base.size, &source);
    if (r == VEA_OK) {
        // The colours are copied from the sprite's `fore` and `back`, each followed by a 1.
        VeaBlitColours colours{{info->fore[0], info->fore[1], info->fore[2]}, 1,
                               {info->back[0], info->back[1], info->back[2]}, 1};
        r = context->vt->Blit(context, info->rect, source, mpview_source_rect(info), info->ink, &colours, 0);
        source->vt->Release(source);
    }
    mem_unlock(p->base.file);
    return r;
}

const IVeaActorVtbl kActor = mpslot_actor_table(mpslot_actor_no_set, mpslot_rect_hit, t_draw);

const MprovIface kAssetIfaces[] = {{VEA_IID_ASSET, 21, &kAsset}};
const MprovIface kActorIfaces[] = {{MPROV_IID_BMP_ACTOR, 13, &kActor}};
// The size counts only what follows the common VeaClassInstance head, so fields added to Asset are
// included without a change here.
const MprovClass kAssetClass = {MPROV_CLSID_BMP_ASSET, mprov_size(sizeof(Asset) - sizeof(VeaClassInstance)),
                                mpslot_init, asset_destroy, kAssetIfaces, 1};
const MprovClass kActorClass = {MPROV_CLSID_BMP_ACTOR, mprov_size(sizeof(MpActor) - sizeof(VeaClassInstance)),
                                mpslot_init, actor_destroy, kActorIfaces, 1};

bool run_length(const DibView& v) { return v.h.biCompression == pf::BI_RLE8 || v.h.biCompression == pf::BI_RLE4; }

bool decodes(const DibView& v) {
    // The pixels are thrown away; only whether the decoding succeeds matters.
    std::vector<uint32_t> pixels;
    return dib_decode(v, pf::DIB_RGB_COLORS, &pixels);
}

}  // namespace

const MprovClass* mpbmp_asset_class() { return &kAssetClass; }
const MprovClass* mpbmp_actor_class() { return &kActorClass; }

VeaResult mpbmp_new_asset(VeaUnknown** out) {
    const VeaGuid cls = MPROV_CLSID_BMP_ASSET, iid = VEA_IID_ASSET;
    void* p = nullptr;
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    // Without a host callback there is nothing to create the instance, so the class is reported as
    // missing.
    if (!vea_get_callback()) return VEA_E_NO_CLASS;
    const VeaResult r = veak_create_instance(vea_get_callback(), &cls, &iid, &p);
    vea_door_rethrow();
    if (r == VEA_OK) *out = static_cast<VeaUnknown*>(p);
    return r;
}

VeaResult mpbmp_take_file(VeaUnknown* asset, MemHandle block) {
    if (!asset || !block) {
        // The block is taken over even when the call is refused, so the caller must not free it
        // after any result.
        if (block) mem_free(block);
        return VEA_E_INVALID_ARG;
    }
    const int32_t n = mem_get_size(block);
    const auto* file = static_cast<const uint8_t*>(mem_lock(block));
    DibView v;
    // At least 26 bytes, the file header and a 12-byte info header, must be present before the
    // fields at offsets 10 and 14 are read. The && chain stops before touching a shorter block.
    bool good = n >= static_cast<int32_t>(kFileHeader + 12) && file[0] == 'B' && file[1] == 'M';
    if (good) {
        // The header before the bits, its masks and colour table within the
        // file; a run-length stream is decoded once here, so that a damaged
        // one is refused as the picture is read rather than drawn as nothing.
        const uint64_t off = mem_get_u32(file + 10), header = mem_get_u32(file + kFileHeader);
        // The order matters: `off` is proved to lie inside the file before `file + off` and `n -
        // off` are formed, and `v` is used only after vgctx_check_dib has filled it.
        good = off >= kFileHeader + header && off <= static_cast<uint32_t>(n) &&
               vgctx_check_dib(file + kFileHeader, file + off, static_cast<uint32_t>(n) - off, &v) == VEA_OK &&
               kFileHeader + v.info_size <= static_cast<uint32_t>(n) && (!run_length(v) || decodes(v));
    }
    mem_unlock(block);
    if (!good) {
        mem_free(block);
        return VEA_E_DAMAGED;
    }
    Asset* a = mpslot_owner<Asset>(asset);
    // The previous file is freed only now that the new one has passed, so a damaged file leaves
    // the asset's old picture in place.
    if (a->base.file) mem_free(a->base.file);
    a->base.file = block;
    a->base.size = static_cast<uint32_t>(n);
    a->width = v.h.biWidth;
    // A negative height marks a BMP stored top row first; the asset keeps the plain size, so -200
    // becomes 200.
    a->height = v.h.biHeight < 0 ? -v.h.biHeight : v.h.biHeight;
    return VEA_OK;
}

VeaResult mpbmp_read_stream(IVeaStream* s, MemHandle* out) {
    *out = 0;
    VeaResult r = s->vt->Open(s, 0, 1);
    const bool opened = r == VEA_OK;
    // A stream someone already has open is rewound to its start, as it may have been partly read.
    // It is not closed afterwards.
    if (r == VEA_E_STREAM_OPEN) r = s->vt->SetPosition(s, 0);
    uint32_t n = 0;
    if (r == VEA_OK) r = s->vt->GetSize(s, &n);
    MemHandle block = 0;
    // Empty content is refused, and the upper limit keeps the size positive when it is cast to
    // int32_t for mem_alloc.
    if (r == VEA_OK && (n == 0 || n > 0x7FFFFFF0u)) r = VEA_E_DAMAGED;
    if (r == VEA_OK && !(block = mem_alloc(static_cast<int32_t>(n), 0))) r = VEA_E_OUT_OF_MEMORY;
    if (r == VEA_OK) {
        uint32_t done = 0;
        r = s->vt->Read(s, mem_lock(block), n, &done);
        mem_unlock(block);
        // A stream that ends before its stated size is damaged; no partial block is handed out.
        if (r == VEA_OK && done != n) r = VEA_E_DAMAGED;
    }
    if (opened) s->vt->Close(s);
    if (r != VEA_OK) {
        // `*out` is still 0 here, so on failure the caller has nothing to free.
        if (block) mem_free(block);
        return r;
    }
    *out = block;
    return VEA_OK;
}

VeaResult mpbmp_read_file(const char* path, MemHandle* out) {
    *out = 0;
    const pf::HANDLE h = pf::CreateFileA(path, pf::GENERIC_READ, 1, nullptr, pf::OPEN_EXISTING, 0, 0);
    if (h == pf::INVALID_HANDLE_VALUE) return VEA_E_NOT_FOUND;
    pf::DWORD high = 0;
    const pf::DWORD n = pf::GetFileSize(h, &high);
    // A nonzero high half means a file of 4 GB or more, whose low half alone could look like a
    // small valid size.
    VeaResult r = high || n == 0 || n > 0x7FFFFFF0u ? VEA_E_DAMAGED : VEA_OK;
    MemHandle block = r == VEA_OK ? mem_alloc(static_cast<int32_t>(n), 0) : 0;
    if (r == VEA_OK && !block) r = VEA_E_OUT_OF_MEMORY;
    if (r == VEA_OK) {
        pf::DWORD done = 0;
        // The whole file has to arrive in one read; a short count is treated as damage.
        if (!pf::ReadFile(h, mem_lock(block), n, &done, nullptr) || done != n) r = VEA_E_DAMAGED;
        mem_unlock(block);
    }
    // Closed on every path once opened, before the result is looked at.
    pf::CloseHandle(h);
    if (r != VEA_OK) {
        if (block) mem_free(block);
        return r;
    }
    *out = block;
    return VEA_OK;
}
