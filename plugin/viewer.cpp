// The optional viewer (see viewer.h).
#include "plugin/viewer.h"

#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakalloc.h"
#include "plugin/veakrt.h"
#include "flow/exobj.h"
#include "plugin/exsprite.h"

namespace {

// Keeps the one optional viewer of the process and turns the actors of asset nodes into sprite
// display objects. viewer_init takes the viewer from its registration, or else creates it by
// class, and starts it; viewer_shutdown stops it and gives it back. The actor work has two steps
// joined by the sprite record: viewer_make_actor_object_ex connects the services and stores the
// actor's handle and capabilities there, and viewer_finish_actor_object reads them back, makes the
// display object and binds the services to it. The record must therefore be filled before the
// second step runs.
IVeaViewer* g_viewer = nullptr;

struct Found {
    VeaDict* registration = nullptr;
};

// Class and interface must both match, so the viewer class registered under another interface is
// passed over. The registration is stored without adding a reference.
int32_t on_registration(VeaDict* reg, const VeaGuid* class_id, const VeaGuid* iid, void* data) {
    const VeaGuid cls = VEA_CLSID_VIEWER, viewer = VEA_IID_VIEWER;
    auto* f = static_cast<Found*>(data);
    if (!reg || !class_id || !iid || !veak_guid_equal(class_id, &cls) || !veak_guid_equal(iid, &viewer)) return 0;
    f->registration = reg;
    return 1;
}

}  // namespace

VeaResult viewer_init() {
    // A repeated start first lets go of the viewer from the earlier one, so its reference is not
    // lost.
    viewer_shutdown();
    const VeaGuid cls = VEA_CLSID_VIEWER, iid = VEA_IID_VIEWER;
    void* out = nullptr;
    // With neither a registration nor a host callback this value stands, and the function ends in
    // VEA_OK without a viewer.
    VeaResult r = VEA_E_NO_CLASS;
    VeaPluxManager* m = vea_get_plux_manager();
    Found found;
    if (m) m->vt->EnumRegistrations(m, on_registration, &found);
    if (found.registration) {
        r = m->vt->GetRegistrationInstance(m, found.registration, &iid, &out);
    } else if (vea_get_callback()) {
        r = veak_create_instance(vea_get_callback(), &cls, &iid, &out);
    }
    vea_door_rethrow();
    if (r == VEA_E_NO_CLASS) return VEA_OK;
    if (r != VEA_OK) return r;
    if (!out) return VEA_OK;
    // Stored before Start, so viewer_get already answers while the viewer starts, and
    // viewer_shutdown can release it if the rethrow below leaves early.
    g_viewer = static_cast<IVeaViewer*>(out);
    g_viewer->vt->Start(g_viewer);
    vea_door_rethrow();
    return VEA_OK;
}

void viewer_shutdown() {
    IVeaViewer* v = g_viewer;
    if (!v) return;
    // Cleared before Stop, so a call back into viewer_shutdown returns at once and viewer_get
    // gives null while the viewer is stopping.
    g_viewer = nullptr;
    v->vt->Stop(v);
    v->vt->Release(v);
    vea_door_rethrow();
}

IVeaViewer* viewer_get() { return g_viewer; }

VeaResult viewer_attach_asset(AssetWrapper* w, IVeaAsset* asset) { return xasset_attach(w, asset, 0); }

// ---- sprite actor objects ------------------------------------------------------------

namespace {

IVeaSpriteCallback* new_services() {
    const VeaGuid cls = VEA_CLSID_SPRITE_SERVICES, iid = VEA_IID_SPRITE_CALLBACK;
    void* out = nullptr;
    if (!vea_get_callback() || veak_create_instance(vea_get_callback(), &cls, &iid, &out) != VEA_OK) out = nullptr;
    vea_door_rethrow();
    return static_cast<IVeaSpriteCallback*>(out);
}

}  // namespace

VeaResult viewer_make_actor_object_ex(DisplayList* list, uint8_t* record, AssetNode* node, int make, uint16_t mode,
                                      int32_t layer, uint32_t* id) {
    if (id) *id = 0;
    if (!record || !node) return VEA_E_INVALID_ARG;
    IVeaActor* actor = nullptr;
    VeaResult r = xasset_new_actor(&node->base, &actor);
    if (r != VEA_OK) return r;
    IVeaSpriteCallback* services = new_services();
    // Missing services count as a failure, because the actor is not used without them.
    r = services ? actor->vt->SetServices(actor, reinterpret_cast<VeaUnknown*>(services)) : VEA_E_NO_CLASS;
    if (r == VEA_OK) {
        VeaActorCaps caps{};
        actor->vt->GetCaps(actor, &caps);
        mem_put_u32(record + EXSPRITE_OFF_ICON, node->icon);
        mem_put_u32(record + EXSPRITE_OFF_ACTOR, exsprite_add_actor(actor, services));
        exsprite_put_caps(record, caps);
        if (list) {
            // An object of a given list draws itself, in layer 8 when the
            // actor draws into the window, else 4.
            const bool direct = caps.draw_method_a == 2 || caps.draw_method_b == 2;
            // Only bit 0 of the old flags survives: 0x23 becomes 0x19 for an actor that draws into
            // the window, and 0x15 otherwise.
            const uint16_t kept = dobj_flags(record) & 1;
            dobj_set_flags(record, static_cast<uint16_t>(kept | (direct ? 0x18 : 0x14)));
        }
    }
    // The reference from new_services is given up on success and failure alike;
    // viewer_finish_actor_object reaches the services through the actor's handle instead.
    if (services) services->vt->Release(services);
    vea_door_rethrow();
    if (r != VEA_OK) {
        // On this path no handle was added for the actor, so there is none to forget, unlike the
        // failure in viewer_finish_actor_object.
        xasset_release_actor(&node->base, actor);
        return r;
    }
    if (!make) return VEA_OK;
    return viewer_finish_actor_object(list, record, node, mode, layer, id);
}

VeaResult viewer_make_actor_object(DisplayList* list, uint8_t* record, AssetNode* node, uint32_t* id) {
    return viewer_make_actor_object_ex(list, record, node, list != nullptr, 0, 0, id);
}

VeaResult viewer_finish_actor_object(DisplayList* list, uint8_t* record, AssetNode* node, uint16_t mode,
                                     int32_t layer, uint32_t* id) {
    if (id) *id = 0;
    const uint32_t handle = mem_get_u32(record + EXSPRITE_OFF_ACTOR);
    IVeaActor* actor = exsprite_actor(handle);
    if (!actor) return VEA_E_INVALID_ARG;
    uint32_t made = 0;
    if (list) {
        DisplayMessage m;
        dobj_send(record, 7, &m);
        made = dml_append_copy(list, record);
    } else {
        made = exobj_create(record, EXSPRITE_HANDLER, node->icon, EXOBJ_SUB_MAIN, mode, layer);
    }
    if (made < 1) {
        // Out of the asset's list before it goes, so that no later notice
        // reaches a released actor.
        exsprite_forget_actor(handle);
        xasset_release_actor(&node->base, actor);
        return VEA_OK;
    }
    // Binding has to wait until here because the object's id exists only once the object has been
    // made.
    if (IVeaSpriteCallback* services = exsprite_services(handle)) {
        services->vt->BindSprite(services, made);
        services->vt->BindAsset(services, node->base.asset);
    }
    VeaActorCaps caps = exsprite_get_caps(record);
    if (!list) {
        // The registered object is looked up by id, since the flag belongs on it and not on the
        // caller's record. The unlock pairs with a successful find only.
        if (uint8_t* r = exobj_find_by_id(made)) {
            exobj_set_animated(r, exsprite_needs_steps(caps) ? 1 : 0);
            dml_unlock(exobj_display_list());
        }
    }
    // Sent after the binding, so an actor that answers by calling its services finds its sprite
    // and asset in place.
    if (caps.flags & 0x40) actor->vt->Notice(actor, 14, 0);
    vea_door_rethrow();
    if (id) *id = made;
    return VEA_OK;
}
