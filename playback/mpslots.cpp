// The slots that the provider's assets and actors share.
#include "playback/mpslots.h"

#include "plugin/veahost.h"
#include "plugin/veakrt.h"
#include "plugin/veaval.h"
#include "script/ev.h"
#include "shell/symd.h"

namespace {

// ---- asset slots --------------------------------------------------------------------------

VeaResult a_call(IVeaAsset*, uint32_t, int32_t, const VeaValue*, VeaValue*) { return VEA_E_NO_PROPERTY; }
VeaResult a_set_services(IVeaAsset* self, VeaUnknown* services) {
    // A null argument is allowed and leaves the asset holding no services.
    MpAsset* a = mpslot_owner<MpAsset>(self);
    // The new reference is taken before the old one is dropped. If the same services are set
    // again, releasing first could end their last reference and leave a dangling pointer.
    if (services) services->vt->AddRef(services);
    mpslot_drop(a->services);
    a->services = services;
    return VEA_OK;
}
VeaResult a_ok_notify(IVeaAsset*, uint32_t, void*) { return VEA_OK; }
VeaResult a_ok_int(IVeaAsset*, int32_t) { return VEA_OK; }
VeaResult a_no_save(IVeaAsset*, IVeaStream*) { return VEA_E_NOT_OFFERED; }
// Getting ready: the media is in memory once read.
VeaResult a_ready(IVeaAsset* self, IVeaStream*) {
    // The handle doubles as the ready flag: it is 0 until bytes are stored, so the stream argument
    // plays no part in the answer.
    return mpslot_owner<MpAsset>(self)->file ? VEA_OK : VEA_E_NOT_READY;
}
VeaResult a_ok(IVeaAsset*) { return VEA_OK; }
VeaResult a_media_size(IVeaAsset* self, int32_t* out) {
    if (out) *out = static_cast<int32_t>(mpslot_owner<MpAsset>(self)->size);
    return VEA_OK;
}
VeaResult a_zero_size(IVeaAsset*, int32_t* out) {
    if (out) *out = 0;
    return VEA_OK;
}
VeaResult a_ok_stream(IVeaAsset*, IVeaStream*) { return VEA_OK; }

// ---- actor slots --------------------------------------------------------------------------

VeaResult t_no_property(IVeaActor*, uint32_t, VeaValue*) { return VEA_E_NO_PROPERTY; }
VeaResult t_no_call(IVeaActor*, uint32_t, int32_t, const VeaValue*, VeaValue*) { return VEA_E_NO_PROPERTY; }
VeaResult t_set_services(IVeaActor* self, VeaUnknown* services) {
    MpActor* a = mpslot_owner<MpActor>(self);
    if (services) services->vt->AddRef(services);
    // Same order as for an asset: the incoming services were retained above, so setting the
    // current ones again cannot destroy them here.
    mpslot_drop(a->services);
    a->services = services;
    return VEA_OK;
}
VeaResult t_notice(IVeaActor*, int32_t, intptr_t) { return VEA_OK; }
VeaResult t_caps(IVeaActor*, VeaActorCaps* out) {
    if (out) *out = VeaActorCaps{};
    return VEA_OK;
}
VeaResult t_region(IVeaActor*, const VeaSpriteInfo*, IVeaUpdateRegion*) { return VEA_OK; }
VeaResult t_event(IVeaActor*, const VeaSpriteInfo*, const VeaSpriteEvent*, int32_t* handled) {
    // Zero reports the event as not handled; the VEA_OK below says only that the call went
    // through.
    if (handled) *handled = 0;
    return VEA_OK;
}

}  // namespace

// Takes the pointer by reference and clears it, so a second drop of the same field does nothing. A
// null pointer is accepted.
void mpslot_drop(VeaUnknown*& u) {
    if (u) u->vt->Release(u);
    u = nullptr;
}

// Symbol 0 matches no name, even if the lookup of the name itself were to give 0.
bool mpslot_named(uint32_t symbol, const char* name) { return symbol && symbol == symd_string_to_symbol(name, 0); }

VeaResult mpslot_init(VeaClassInstance*) { return VEA_OK; }

// Lets go of what the instance holds, not of the instance's own memory. Clearing the handle keeps
// a repeated call from freeing the bytes twice.
void mpslot_asset_destroy(MpAsset* a) {
    if (a->file) mem_free(a->file);
    a->file = 0;
    mpslot_drop(a->services);
}

void mpslot_actor_destroy(MpActor* a) {
    mpslot_drop(a->services);
    // This gives back the reference taken in mpslot_new_actor. It may be the asset's last, so
    // nothing may use the asset through this actor afterwards.
    mpslot_drop(a->asset);
}

IVeaAssetVtbl mpslot_asset_table(VeaResult (*get_property)(IVeaAsset*, uint32_t, VeaValue*),
                                 VeaResult (*set_property)(IVeaAsset*, uint32_t, const VeaValue*),
                                 VeaResult (*get_bounds)(IVeaAsset*, int32_t*),
                                 VeaResult (*new_actor)(IVeaAsset*, IVeaActor**)) {
    // The initialiser is positional: each function must stay in the order of the slots in
    // IVeaAssetVtbl. There are 21 entries, the slot count that the sound asset's MprovIface rows
    // state. The first three are the shared identity and reference-count functions, cast to this
    // interface's signature.
    return IVeaAssetVtbl{reinterpret_cast<VeaResult (*)(IVeaAsset*, const VeaGuid*, void**)>(vea_iface_query),
                         reinterpret_cast<uint32_t (*)(IVeaAsset*)>(vea_iface_add_ref),
                         reinterpret_cast<uint32_t (*)(IVeaAsset*)>(vea_iface_release),
                         get_property, set_property, a_call, a_set_services, a_ok_notify, get_bounds, a_ok_int,
                         a_no_save, a_ready, a_ok, a_media_size, a_zero_size, a_ok_stream, a_ok_stream, a_ok, a_ok,
                         a_zero_size, new_actor};
}

IVeaActorVtbl mpslot_actor_table(VeaResult (*set_property)(IVeaActor*, uint32_t, const VeaValue*),
                                 VeaResult (*hit)(IVeaActor*, const VeaSpriteInfo*, const int32_t*, int32_t*),
                                 VeaResult (*draw)(IVeaActor*, const VeaSpriteInfo*, IVeaGraphicsContext*)) {
    // Positional as well, with 13 entries to match the count given for the sound actor's
    // interface.
    return IVeaActorVtbl{reinterpret_cast<VeaResult (*)(IVeaActor*, const VeaGuid*, void**)>(vea_iface_query),
                         reinterpret_cast<uint32_t (*)(IVeaActor*)>(vea_iface_add_ref),
                         reinterpret_cast<uint32_t (*)(IVeaActor*)>(vea_iface_release),
                         t_no_property, set_property, t_no_call, t_set_services, t_notice, t_caps, t_region, hit,
                         draw, t_event};
}

VeaResult mpslot_new_actor(IVeaAsset* asset, const VeaGuid& cls, const VeaGuid& iid, void** out) {
    *out = nullptr;
    void* p = nullptr;
    const VeaResult r = veak_create_instance(vea_get_callback(), &cls, &iid, &p);
    // On failure *out is still null and the asset has gained no reference.
    if (r != VEA_OK) return r;
    // The call above yields an interface pointer, not the instance, so the owner must be looked up
    // before its fields can be set. The class asked for must have an instance that begins with
    // MpActor.
    MpActor* actor = mpslot_owner<MpActor>(p);
    // Stores the asset's instance head rather than the interface pointer passed in, because
    // mpslot_asset_of casts this field straight back to the asset's type.
    actor->asset = reinterpret_cast<VeaUnknown*>(&mpslot_owner<MpAsset>(asset)->head);
    // Keeps the asset and its bytes alive for as long as the actor lives, even if every other
    // holder lets go; mpslot_actor_destroy releases it.
    actor->asset->vt->AddRef(actor->asset);
    *out = p;
    return VEA_OK;
}

VeaResult mpslot_actor_no_set(IVeaActor*, uint32_t, const VeaValue*) { return VEA_E_NO_PROPERTY; }

VeaResult mpslot_picture_property(uint32_t symbol, uint32_t size, const char* format, VeaValue* out) {
    if (!out) return VEA_E_INVALID_ARG;
    ScriptValue v;
    if (mpslot_named(symbol, "size")) {
        ev_value_set_int(static_cast<int32_t>(size), &v);
    } else if (mpslot_named(symbol, "format")) {
        // Setting text can fail, unlike the integer case, so it is checked before the value is
        // converted.
        if (!ev_value_set_text(&v, format)) return VEA_E_OUT_OF_MEMORY;
    } else {
        // An unknown name returns before *out is written.
        return VEA_E_NO_PROPERTY;
    }
    return vea_value_from_runtime(&v, out, 1);
}

VeaResult mpslot_asset_no_set(IVeaAsset*, uint32_t, const VeaValue*) { return VEA_E_NO_PROPERTY; }

// The rectangle is top, left, bottom, right, with the bottom and right edges outside it. With {10,
// 20, 30, 60}, the point {10, 20} hits and {30, 20} misses, since 30 < 30 is false. An empty
// rectangle is never hit, and a miss still returns VEA_OK.
VeaResult mpslot_rect_hit(IVeaActor*, const VeaSpriteInfo* info, const int32_t* point, int32_t* hit) {
    if (!info || !point || !hit) return VEA_E_INVALID_ARG;
    // The point comes vertical first, in the same order as the rectangle; swapping the two would
    // test the wrong axes.
    const int32_t y = point[0], x = point[1];
    *hit = y >= info->rect[0] && x >= info->rect[1] && y < info->rect[2] && x < info->rect[3] ? 1 : 0;
    return VEA_OK;
}
