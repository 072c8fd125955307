// The optional viewer (see viewer.h).
#include "plugin/viewer.h"

#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakalloc.h"
#include "plugin/veakrt.h"

namespace {

IVeaViewer* g_viewer = nullptr;

struct Found {
    VeaDict* registration = nullptr;
};

int32_t on_registration(VeaDict* reg, const VeaGuid* class_id, const VeaGuid* iid, void* data) {
    const VeaGuid cls = VEA_CLSID_VIEWER, viewer = VEA_IID_VIEWER;
    auto* f = static_cast<Found*>(data);
    if (!reg || !class_id || !iid || !veak_guid_equal(class_id, &cls) || !veak_guid_equal(iid, &viewer)) return 0;
    f->registration = reg;
    return 1;
}

}  // namespace

VeaResult viewer_init() {
    viewer_shutdown();
    const VeaGuid cls = VEA_CLSID_VIEWER, iid = VEA_IID_VIEWER;
    void* out = nullptr;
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
    g_viewer = static_cast<IVeaViewer*>(out);
    g_viewer->vt->Start(g_viewer);
    vea_door_rethrow();
    return VEA_OK;
}

void viewer_shutdown() {
    IVeaViewer* v = g_viewer;
    if (!v) return;
    g_viewer = nullptr;
    v->vt->Stop(v);
    v->vt->Release(v);
    vea_door_rethrow();
}

IVeaViewer* viewer_get() { return g_viewer; }

VeaResult viewer_attach_asset(AssetWrapper* w, IVeaAsset* asset) { return xasset_attach(w, asset, 0); }
