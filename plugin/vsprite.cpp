// The sprite services class: the host side of a sprite actor, bound to the
// asset behind it and to the sprite's display object.  Through it the
// actor asks to be redrawn, reports new bounds, reaches its asset, gets
// piece access and sends events into the piece.
#include "plugin/vsprite.h"

#include <vector>

#include "flow/eevthost.h"
#include "plugin/exsprite.h"
#include "plugin/ixasset.h"
#include "plugin/veahost.h"
#include "plugin/veakrt.h"
#include "plugin/veaslots.h"

namespace {

// Neither binding holds a reference: the actor that owns these services
// lives no longer than its asset and its display object.
struct Services {
    VeaClassInstance header;
    IVeaAsset* asset;
    uint32_t sprite;
};

Services* services_of(void* iface) { return reinterpret_cast<Services*>(vea_iface_owner(iface)); }

VeaResult redraw(IVeaSpriteCallback* self) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        const uint32_t sprite = services_of(self)->sprite;
        return sprite ? exasset_invalidate(sprite) : VEA_E_NOT_READY;
    });
}

VeaResult bounds_changed(IVeaSpriteCallback* self) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        const uint32_t sprite = services_of(self)->sprite;
        return sprite ? exasset_refresh_caps(sprite) : VEA_E_NOT_READY;
    });
}

VeaResult notify_asset(IVeaSpriteCallback* self, uint32_t code, void* data) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        IVeaAsset* asset = services_of(self)->asset;
        return asset ? asset->vt->Notify(asset, code, data) : VEA_E_NOT_READY;
    });
}

VeaResult bind_asset(IVeaSpriteCallback* self, IVeaAsset* asset) {
    services_of(self)->asset = asset;
    return VEA_OK;
}

VeaResult bind_sprite(IVeaSpriteCallback* self, uint32_t sprite) {
    services_of(self)->sprite = sprite;
    return VEA_OK;
}

const IVeaSpriteCallbackVtbl kCallback = {VEA_GENERIC_SLOTS(IVeaSpriteCallback), redraw, bounds_changed,
                                          notify_asset, bind_asset, bind_sprite};

VeaResult get_piece(IVeaSpriteEvents*, IVeaPiece** out) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        if (!out) return VEA_E_INVALID_ARG;
        *out = nullptr;
        const VeaGuid cls = VEA_CLSID_PIECE_ACCESS, iid = VEA_IID_PIECE;
        void* made = nullptr;
        VeaResult r = veak_create_instance(vea_get_callback(), &cls, &iid, &made);
        *out = static_cast<IVeaPiece*>(made);
        return r;
    });
}

// The asset's event-sending interface, a new reference; null when the
// asset has none.
EevtSender* sender_of(IVeaAsset* asset) {
    if (!asset) return nullptr;
    const VeaGuid iid = VEA_IID_EVENT_SENDER;
    void* out = nullptr;
    if (asset->vt->QueryInterface(asset, &iid, &out) != VEA_OK) return nullptr;
    return static_cast<EevtSender*>(out);
}

VeaResult post(IVeaSpriteEvents* self, uint32_t symbol, int32_t count, const VeaValue* args, int32_t reference,
               int reply_wanted) {
    if (count < 0 || (count > 0 && !args)) return VEA_E_INVALID_ARG;
    IVeaAsset* asset = services_of(self)->asset;
    const NodeId icon = asset ? ixasset_icon_of_asset(asset) : 0;
    std::vector<EevtValue> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) values[static_cast<size_t>(i)] = {args[i].type, args[i].payload};
    // The queued event owns the sender reference and gives it back when
    // it is done with the event.
    return eevt_host_post(symbol, sender_of(asset), values.data(), count, reference, reply_wanted, icon);
}

VeaResult send_event(IVeaSpriteEvents* self, uint32_t symbol, int32_t count, const VeaValue* args) {
    return vea_door(VEA_E_NOT_READY, [&] { return post(self, symbol, count, args, 0, 0); });
}

VeaResult send_event_reply(IVeaSpriteEvents* self, uint32_t symbol, int32_t count, const VeaValue* args,
                           int32_t reference) {
    return vea_door(VEA_E_NOT_READY, [&] { return post(self, symbol, count, args, reference, 1); });
}

const IVeaSpriteEventsVtbl kEvents = {VEA_GENERIC_SLOTS(IVeaSpriteEvents), get_piece, send_event, send_event_reply};

VeaResult init_services(VeaClassInstance* inst) {
    auto* s = reinterpret_cast<Services*>(inst);
    s->asset = nullptr;
    s->sprite = 0;
    return VEA_OK;
}
void destroy_services(VeaClassInstance* inst) { init_services(inst); }

}  // namespace

void vsprite_install() {
    const VeaGuid cls = VEA_CLSID_SPRITE_SERVICES, cb = VEA_IID_SPRITE_CALLBACK, ev = VEA_IID_SPRITE_EVENTS;
    vea_set_class_form(&cls, sizeof(Services), init_services, destroy_services);
    vea_set_interface_table(&cls, &cb, &kCallback);
    vea_set_interface_table(&cls, &ev, &kEvents);
}

EevtSender* vsprite_icon_sender(NodeId icon) {
    AssetNode* node = ixasset_find_node(icon);
    EevtSender* s = node ? sender_of(node->base.asset) : nullptr;
    vea_door_rethrow();
    return s;
}
