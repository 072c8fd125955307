// The provider's BMP pictures: an asset holding the bytes of a BMP file,
// which answers its size, format and bounds, and its sprite actor, which
// draws the picture's part S onto T through the graphics context with
// the ink, and hits inside T.
#include <cstring>

#include "media/play/mimpint.h"
#include "media/play/mpclass.h"
#include "media/play/mview.h"
#include "platform/sys/handle.h"
#include "platform/sys/file.h"
#include "plugin/veahost.h"
#include "plugin/veakrt.h"
#include "plugin/veaval.h"
#include "plugin/vgctx.h"
#include "shell/symd.h"

namespace {

// Carries a BMP file from bytes to screen. mpbmp_read_stream or mpbmp_read_file loads the bytes
// into a block, mpbmp_new_asset makes an empty asset, and mpbmp_take_file checks the block and
// hands it over; later code relies on that check and reads the offsets without testing them again.
// The asset makes actors, which hold a reference to it and draw from its block. The packed DIB
// begins right after the file header, whose length is this constant.
constexpr uint32_t kFileHeader = 14;

// The instance head must stay first, because asset_destroy and picture_of cast between a pointer
// to it and the whole structure. The asset owns `file`; size, width and height describe that block
// and are set together with it.
struct Asset {
    VeaClassInstance head;
    MemHandle file;          // the BMP file's bytes
    uint32_t size;
    int32_t width, height;
    VeaUnknown* services;
};

// The reference on the asset keeps the picture's bytes alive for as long as the actor exists, even
// if everyone else has released the asset.
struct Actor {
    VeaClassInstance head;
    VeaUnknown* asset;       // the asset instance, held
    VeaUnknown* services;
};

template <class T>
T* owner(void* self) {
    return reinterpret_cast<T*>(vea_iface_owner(self));
}

// Clears the pointer too, so dropping the same field again does nothing.
void drop(VeaUnknown*& u) {
    if (u) u->vt->Release(u);
    u = nullptr;
}

// Symbol 0 matches no name, even if the look-up itself were to give 0.
bool named(uint32_t symbol, const char* name) { return symbol && symbol == symd_string_to_symbol(name, 0); }

// ---- the asset -------------------------------------------------------------------------

VeaResult asset_init(VeaClassInstance*) { return VEA_OK; }

void asset_destroy(VeaClassInstance* i) {
    auto* a = reinterpret_cast<Asset*>(i);
    if (a->file) mem_free(a->file);
    a->file = 0;
    drop(a->services);
}

VeaResult a_get_property(IVeaAsset* self, uint32_t symbol, VeaValue* out) {
    if (!out) return VEA_E_INVALID_ARG;
    Asset* a = owner<Asset>(self);
    ScriptValue v;
    if (named(symbol, "size")) {
        ev_value_set_int(static_cast<int32_t>(a->size), &v);
    } else if (named(symbol, "format")) {
        if (!ev_value_set_text(&v, "BMP")) return VEA_E_OUT_OF_MEMORY;
    } else {
        return VEA_E_NO_PROPERTY;
    }
    return vea_value_from_runtime(&v, out, 1);
}

VeaResult a_set_property(IVeaAsset*, uint32_t, const VeaValue*) { return VEA_E_NO_PROPERTY; }
VeaResult a_call(IVeaAsset*, uint32_t, int32_t, const VeaValue*, VeaValue*) { return VEA_E_NO_PROPERTY; }

VeaResult a_set_services(IVeaAsset* self, VeaUnknown* services) {
    Asset* a = owner<Asset>(self);
    // The new reference is taken before the old one is dropped; otherwise setting the same object
    // again could destroy it in between. Null just clears the field.
    if (services) services->vt->AddRef(services);
    drop(a->services);
    a->services = services;
    return VEA_OK;
}

VeaResult a_ok_notify(IVeaAsset*, uint32_t, void*) { return VEA_OK; }

VeaResult a_get_bounds(IVeaAsset* self, int32_t* rect) {
    if (!rect) return VEA_E_INVALID_ARG;
    Asset* a = owner<Asset>(self);
    if (!a->file) return VEA_E_NOT_READY;
    // Rectangles run top, left, bottom, right: a picture 640 wide and 480 high gives 0, 0, 480,
    // 640.
    rect[0] = rect[1] = 0;
    rect[2] = a->height;
    rect[3] = a->width;
    return VEA_OK;
}

VeaResult a_ok_int(IVeaAsset*, int32_t) { return VEA_OK; }
VeaResult a_no_save(IVeaAsset*, IVeaStream*) { return VEA_E_NOT_OFFERED; }
// Getting ready: the picture is in memory once read.
VeaResult a_ready(IVeaAsset* self, IVeaStream*) { return owner<Asset>(self)->file ? VEA_OK : VEA_E_NOT_READY; }
VeaResult a_ok(IVeaAsset*) { return VEA_OK; }
VeaResult a_media_size(IVeaAsset* self, int32_t* out) {
    if (out) *out = static_cast<int32_t>(owner<Asset>(self)->size);
    return VEA_OK;
}
VeaResult a_zero_size(IVeaAsset*, int32_t* out) {
    if (out) *out = 0;
    return VEA_OK;
}
VeaResult a_ok_stream(IVeaAsset*, IVeaStream*) { return VEA_OK; }

VeaResult a_new_actor(IVeaAsset* self, IVeaActor** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    const VeaGuid cls = MPROV_CLSID_BMP_ACTOR, iid = MPROV_IID_BMP_ACTOR;
    void* p = nullptr;
    VeaResult r = veak_create_instance(vea_get_callback(), &cls, &iid, &p);
    if (r != VEA_OK) return r;
    Actor* actor = owner<Actor>(p);
    // The actor stores the asset's instance head, not the interface pointer it was called through,
    // since picture_of casts the field straight back to Asset.
    actor->asset = reinterpret_cast<VeaUnknown*>(&owner<Asset>(self)->head);
    actor->asset->vt->AddRef(actor->asset);
    *out = static_cast<IVeaActor*>(p);
    return VEA_OK;
}

// Entries are found by position, so their order is fixed by IVeaAsset, and kAssetIfaces states
// their number: the three shared ones and eighteen of the asset's own make 21.
const IVeaAssetVtbl kAsset = {
    reinterpret_cast<VeaResult (*)(IVeaAsset*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(IVeaAsset*)>(vea_iface_add_ref),
    reinterpret_cast<uint32_t (*)(IVeaAsset*)>(vea_iface_release),
    a_get_property, a_set_property, a_call, a_set_services, a_ok_notify, a_get_bounds, a_ok_int, a_no_save,
    a_ready, a_ok, a_media_size, a_zero_size, a_ok_stream, a_ok_stream, a_ok, a_ok, a_zero_size, a_new_actor};

// ---- the actor ---------------------------------------------------------------------------

VeaResult actor_init(VeaClassInstance*) { return VEA_OK; }

void actor_destroy(VeaClassInstance* i) {
    auto* a = reinterpret_cast<Actor*>(i);
    drop(a->services);
    drop(a->asset);
}

Asset* picture_of(void* self) {
    Actor* a = owner<Actor>(self);
    return a->asset ? reinterpret_cast<Asset*>(a->asset) : nullptr;
}

VeaResult t_no_property(IVeaActor*, uint32_t, VeaValue*) { return VEA_E_NO_PROPERTY; }
VeaResult t_no_set(IVeaActor*, uint32_t, const VeaValue*) { return VEA_E_NO_PROPERTY; }
VeaResult t_no_call(IVeaActor*, uint32_t, int32_t, const VeaValue*, VeaValue*) { return VEA_E_NO_PROPERTY; }
VeaResult t_set_services(IVeaActor* self, VeaUnknown* services) {
    Actor* a = owner<Actor>(self);
    if (services) services->vt->AddRef(services);
    drop(a->services);
    a->services = services;
    return VEA_OK;
}
VeaResult t_notice(IVeaActor*, int32_t, intptr_t) { return VEA_OK; }
VeaResult t_caps(IVeaActor*, VeaActorCaps* out) {
    if (out) *out = VeaActorCaps{};
    return VEA_OK;
}
VeaResult t_region(IVeaActor*, const VeaSpriteInfo*, IVeaUpdateRegion*) { return VEA_OK; }

VeaResult t_hit(IVeaActor*, const VeaSpriteInfo* info, const int32_t* point, int32_t* hit) {
    if (!info || !point || !hit) return VEA_E_INVALID_ARG;
    // Points come as y, then x. The bottom and right edges are outside: in the rectangle 10, 20,
    // 30, 60 the point y 29, x 59 hits and y 30 misses.
    const int32_t y = point[0], x = point[1];
    *hit = y >= info->rect[0] && x >= info->rect[1] && y < info->rect[2] && x < info->rect[3] ? 1 : 0;
    return VEA_OK;
}

// A context over the picture's bits, lent to one blit.
VeaResult picture_context(const uint8_t* file, uint32_t size, IVeaGraphicsContext** out) {
    // The file header holds the offset of the pixel bits at byte 10. mpbmp_take_file has made sure
    // that it lies within the file, so `size - off` below can't wrap.
    const uint32_t off = mem_get_u32(file + 10);
    const VeaGuid cls = VEA_CLSID_GRAPHICS_CONTEXT, setup_iid = VEA_IID_GRAPHICS_CONTEXT_SETUP,
                  iid = VEA_IID_GRAPHICS_CONTEXT;
    void* setup = nullptr;
    void* ctx = nullptr;
    VeaResult r = vea_create_and_query(&cls, &setup_iid, &setup, &iid, &ctx);
    if (r != VEA_OK) return r;
    auto* s = static_cast<IVeaGraphicsContextSetup*>(setup);
    const VeaDrawTarget t{VEA_TARGET_DIB, 0, reinterpret_cast<uintptr_t>(file + kFileHeader),
                          reinterpret_cast<uintptr_t>(file + off), size - off};
    r = s->vt->TakeTarget(s, &t, 0, 0);
    // The setup interface is finished with whether or not the target was taken; the context is
    // released only on failure, and otherwise passes to the caller.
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
    if (!info || !context || !p || !p->file) return VEA_E_INVALID_ARG;
    // The source context points straight into this block, so the lock must last until the blit is
    // done and the context released.
    const auto* file = static_cast<const uint8_t*>(mem_lock(p->file));
    IVeaGraphicsContext* source = nullptr;
    VeaResult r = picture_context(file, p->size, &source);
    if (r == VEA_OK) {
        VeaBlitColours colours{{info->fore[0], info->fore[1], info->fore[2]}, 1,
                               {info->back[0], info->back[1], info->back[2]}, 1};
        r = context->vt->Blit(context, info->rect, source, mpview_source_rect(info), info->ink, &colours, 0);
        source->vt->Release(source);
    }
    mem_unlock(p->file);
    return r;
}

VeaResult t_event(IVeaActor*, const VeaSpriteInfo*, const VeaSpriteEvent*, int32_t* handled) {
    if (handled) *handled = 0;
    return VEA_OK;
}

const IVeaActorVtbl kActor = {
    reinterpret_cast<VeaResult (*)(IVeaActor*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(IVeaActor*)>(vea_iface_add_ref),
    reinterpret_cast<uint32_t (*)(IVeaActor*)>(vea_iface_release),
    t_no_property, t_no_set, t_no_call, t_set_services, t_notice, t_caps, t_region, t_hit, t_draw, t_event};

const MprovIface kAssetIfaces[] = {{VEA_IID_ASSET, 21, &kAsset}};
const MprovIface kActorIfaces[] = {{MPROV_IID_BMP_ACTOR, 13, &kActor}};
// The size counts only the bytes that follow the instance head, so a field added to Asset is
// covered without a change here. The final 1 is the number of entries in the interface table.
const MprovClass kAssetClass = {MPROV_CLSID_BMP_ASSET, mprov_size(sizeof(Asset) - sizeof(VeaClassInstance)),
                                asset_init, asset_destroy, kAssetIfaces, 1};
const MprovClass kActorClass = {MPROV_CLSID_BMP_ACTOR, mprov_size(sizeof(Actor) - sizeof(VeaClassInstance)),
                                actor_init, actor_destroy, kActorIfaces, 1};

}  // namespace

const MprovClass* mpbmp_asset_class() { return &kAssetClass; }
const MprovClass* mpbmp_actor_class() { return &kActorClass; }

VeaResult mpbmp_new_asset(VeaUnknown** out) {
    const VeaGuid cls = MPROV_CLSID_BMP_ASSET, iid = VEA_IID_ASSET;
    void* p = nullptr;
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    // Instances are made through the host's callback, so without one there is no class to create
    // from.
    if (!vea_get_callback()) return VEA_E_NO_CLASS;
    const VeaResult r = veak_create_instance(vea_get_callback(), &cls, &iid, &p);
    vea_door_rethrow();
    if (r == VEA_OK) *out = static_cast<VeaUnknown*>(p);
    return r;
}

// Takes over `block` whatever the outcome: it is freed on a bad argument or a damaged file, and
// otherwise belongs to the asset. The caller must not use or free it afterwards.
VeaResult mpbmp_take_file(VeaUnknown* asset, MemHandle block) {
    if (!asset || !block) {
        if (block) mem_free(block);
        return VEA_E_INVALID_ARG;
    }
    const int32_t n = mem_get_size(block);
    const auto* file = static_cast<const uint8_t*>(mem_lock(block));
    DibView v;
    // The length test comes first, so the signature and the offset are read only when at least 54
    // bytes are there.
    bool good = n >= static_cast<int32_t>(kFileHeader + 40) && file[0] == 'B' && file[1] == 'M';
    if (good) {
        const uint32_t off = mem_get_u32(file + 10);
        // The bits can't start inside the headers or past the end. For an 8-bit picture with a
        // full table the offset is normally 14 + 40 + 1024 = 1078.
        good = off >= kFileHeader + 40 && off <= static_cast<uint32_t>(n) &&
               vgctx_check_dib(file + kFileHeader, file + off, static_cast<uint32_t>(n) - off, &v) == VEA_OK;
    }
    mem_unlock(block);
    if (!good) {
        mem_free(block);
        return VEA_E_DAMAGED;
    }
    Asset* a = owner<Asset>(asset);
    // The old picture goes only now that the new one has passed, so a damaged file leaves the
    // asset as it was.
    if (a->file) mem_free(a->file);
    a->file = block;
    a->size = static_cast<uint32_t>(n);
    a->width = v.h.biWidth;
    // A picture stored top row first has a negative height: -480 is kept as 480.
    a->height = v.h.biHeight < 0 ? -v.h.biHeight : v.h.biHeight;
    return VEA_OK;
}

VeaResult mpbmp_read_stream(IVeaStream* s, MemHandle* out) {
    *out = 0;
    VeaResult r = s->vt->Open(s, 0, 1);
    const bool opened = r == VEA_OK;
    // A stream that is already open is rewound and used as it is. `opened` stays false for it, so
    // it isn't closed below and remains open for whoever opened it.
    if (r == VEA_E_STREAM_OPEN) r = s->vt->SetPosition(s, 0);
    uint32_t n = 0;
    if (r == VEA_OK) r = s->vt->GetSize(s, &n);
    MemHandle block = 0;
    // The upper limit keeps the size positive when it is cast to the int32_t that mem_alloc takes.
    if (r == VEA_OK && (n == 0 || n > 0x7FFFFFF0u)) r = VEA_E_DAMAGED;
    if (r == VEA_OK && !(block = mem_alloc(static_cast<int32_t>(n), 0))) r = VEA_E_OUT_OF_MEMORY;
    if (r == VEA_OK) {
        uint32_t done = 0;
        r = s->vt->Read(s, mem_lock(block), n, &done);
        mem_unlock(block);
        // A short read counts as damage, so a block is never handed out with an unfilled end.
        if (r == VEA_OK && done != n) r = VEA_E_DAMAGED;
    }
    if (opened) s->vt->Close(s);
    if (r != VEA_OK) {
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
    // A non-zero high word means 4 GB or more. If the size can't be read, GetFileSize gives
    // 0xFFFFFFFF, which the upper limit also refuses.
    VeaResult r = high || n == 0 || n > 0x7FFFFFF0u ? VEA_E_DAMAGED : VEA_OK;
    MemHandle block = r == VEA_OK ? mem_alloc(static_cast<int32_t>(n), 0) : 0;
    if (r == VEA_OK && !block) r = VEA_E_OUT_OF_MEMORY;
    if (r == VEA_OK) {
        pf::DWORD done = 0;
        if (!pf::ReadFile(h, mem_lock(block), n, &done, nullptr) || done != n) r = VEA_E_DAMAGED;
        mem_unlock(block);
    }
    // Reached on success and failure alike, so the file is closed before the result is looked at;
    // the block goes to the caller only if the whole file was read.
    pf::CloseHandle(h);
    if (r != VEA_OK) {
        if (block) mem_free(block);
        return r;
    }
    *out = block;
    return VEA_OK;
}
