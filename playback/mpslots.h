// What the provider's asset and actor classes share: the head of their
// instances (the bytes held, the host's services, the asset an actor
// plays), the interface slots that answer the same for every kind of
// media, and the tables built from them around the slots a kind fills.
#pragma once
#include <cstdint>

#include "playback/mprov.h"
#include "plugin/veaiface.h"
#include "shell/mem.h"

// The first fields of an asset instance.
struct MpAsset {
    VeaClassInstance head;
    MemHandle file;          // the media's bytes, owned; 0 until read
    uint32_t size;
    VeaUnknown* services;    // held
};

// The first fields of an actor instance.
struct MpActor {
    VeaClassInstance head;
    VeaUnknown* asset;       // the asset instance, held
    VeaUnknown* services;    // held
};

// The instance behind an interface pointer.
template <class T>
T* mpslot_owner(void* self) {
    return reinterpret_cast<T*>(vea_iface_owner(self));
}
// The asset an actor plays (null when none).
template <class T>
T* mpslot_asset_of(MpActor* actor) {
    return actor->asset ? reinterpret_cast<T*>(actor->asset) : nullptr;
}
void mpslot_drop(VeaUnknown*& u);
// The symbol is the name's (names are case-insensitive symbols).
bool mpslot_named(uint32_t symbol, const char* name);

// Class init of both kinds (nothing to do); destroy of an asset frees its
// bytes and lets its services go, of an actor its services and asset.
VeaResult mpslot_init(VeaClassInstance* instance);
void mpslot_asset_destroy(MpAsset* asset);
void mpslot_actor_destroy(MpActor* actor);

// An asset's table: the kind's properties, bounds and actor; every other
// slot answers as media held in memory does.
IVeaAssetVtbl mpslot_asset_table(VeaResult (*get_property)(IVeaAsset*, uint32_t, VeaValue*),
                                 VeaResult (*set_property)(IVeaAsset*, uint32_t, const VeaValue*),
                                 VeaResult (*get_bounds)(IVeaAsset*, int32_t*),
                                 VeaResult (*new_actor)(IVeaAsset*, IVeaActor**));
// An actor's table: the kind's property setter, hit test and drawing;
// the others take their services and answer with nothing to add.
IVeaActorVtbl mpslot_actor_table(VeaResult (*set_property)(IVeaActor*, uint32_t, const VeaValue*),
                                 VeaResult (*hit)(IVeaActor*, const VeaSpriteInfo*, const int32_t*, int32_t*),
                                 VeaResult (*draw)(IVeaActor*, const VeaSpriteInfo*, IVeaGraphicsContext*));
// A new actor of the class over the asset, holding it: VEA_OK and the
// actor's interface in *out.
VeaResult mpslot_new_actor(IVeaAsset* asset, const VeaGuid& cls, const VeaGuid& iid, void** out);
// The actor property setter that takes nothing.
VeaResult mpslot_actor_no_set(IVeaActor* self, uint32_t symbol, const VeaValue* value);

// ---- what every picture asset and actor answers alike ---------------------------------

// A picture's properties: "size" (its file's bytes) and "format" (the name
// given).
VeaResult mpslot_picture_property(uint32_t symbol, uint32_t size, const char* format, VeaValue* out);
// The asset property setter that takes nothing.
VeaResult mpslot_asset_no_set(IVeaAsset* self, uint32_t symbol, const VeaValue* value);
// A picture asset's bounds {0, 0, height, width}, once it holds its file.
template <class T>
VeaResult mpslot_picture_bounds(IVeaAsset* self, int32_t* rect) {
    if (!rect) return VEA_E_INVALID_ARG;
    T* a = mpslot_owner<T>(self);
    if (!a->base.file) return VEA_E_NOT_READY;
    rect[0] = rect[1] = 0;
    rect[2] = a->height;
    rect[3] = a->width;
    return VEA_OK;
}
// A picture actor's hit test: the point lies within the sprite's rectangle.
VeaResult mpslot_rect_hit(IVeaActor* self, const VeaSpriteInfo* info, const int32_t* point, int32_t* hit);
