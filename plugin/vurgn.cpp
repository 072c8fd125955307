// The update region class (see vurgn.h).
#include "plugin/vurgn.h"

#include "plugin/veaiface.h"
#include "present/dobj.h"
#include "present/scr.h"

namespace {

const VeaGuid kClass = VEA_CLSID_UPDATE_REGION;
const VeaGuid kIid = VEA_IID_UPDATE_REGION;
const VeaGuid kIidSetup = VEA_IID_UPDATE_REGION_SETUP;

bool g_changed = false;

// The display object is kept by its id: display-list records move as the
// list changes, so no address of one is held.
struct Region {
    VeaClassInstance header;
    uint32_t object;
};

Region* region_of(void* iface) { return reinterpret_cast<Region*>(vea_iface_owner(iface)); }

// A rectangle of four words (top, left, bottom, right), each coordinate the
// signed 16-bit value of its word's low half.
Rect rect_of(const int32_t* w) {
    auto c = [](int32_t v) { return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint32_t>(v) & 0xFFFF)); };
    return Rect{c(w[1]), c(w[0]), c(w[3]), c(w[2])};
}

// Adds the rectangle to the bound object's list (the helpers cut it to the
// presentation area and note the repaint); the flag is set either way.
VeaResult report(void* self, const int32_t* words, void (*add)(uint8_t*, const Rect&)) {
    if (!words) return VEA_E_INVALID_ARG;
    g_changed = true;
    const uint32_t id = region_of(self)->object;
    if (!id) return VEA_OK;
    DisplayList* list = scr_list();
    if (!dml_lock(list)) return VEA_OK;
    if (uint8_t* record = dml_find_deep(list, id)) add(record, rect_of(words));
    dml_unlock(list);
    return VEA_OK;
}

VeaResult invalidate(IVeaUpdateRegion* self, const int32_t* rect) {
    return vea_door(VEA_E_NOT_READY, [&] { return report(self, rect, dobj_invalidate_rect); });
}

VeaResult mark_drawn(IVeaUpdateRegion* self, const int32_t* rect) {
    return vea_door(VEA_E_NOT_READY, [&] { return report(self, rect, dobj_mark_draw_rect); });
}

const IVeaUpdateRegionVtbl kRegion = {
    reinterpret_cast<VeaResult (*)(IVeaUpdateRegion*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(IVeaUpdateRegion*)>(vea_iface_add_ref),
    reinterpret_cast<uint32_t (*)(IVeaUpdateRegion*)>(vea_iface_release), invalidate, mark_drawn};

VeaResult bind(IVeaUpdateRegionSetup* self, uint32_t object) {
    return vea_door(VEA_E_NOT_READY, [&] {
        region_of(self)->object = object;
        return VEA_OK;
    });
}

const IVeaUpdateRegionSetupVtbl kSetup = {
    reinterpret_cast<VeaResult (*)(IVeaUpdateRegionSetup*, const VeaGuid*, void**)>(vea_iface_query),
    reinterpret_cast<uint32_t (*)(IVeaUpdateRegionSetup*)>(vea_iface_add_ref),
    reinterpret_cast<uint32_t (*)(IVeaUpdateRegionSetup*)>(vea_iface_release), bind};

// Init succeeds without touching the object; destroy has nothing to do.
VeaResult init_region(VeaClassInstance* inst) {
    reinterpret_cast<Region*>(inst)->object = 0;
    return VEA_OK;
}

}  // namespace

void vurgn_install() {
    vea_set_class_form(&kClass, sizeof(Region), init_region, nullptr);
    vea_set_interface_table(&kClass, &kIid, &kRegion);
    vea_set_interface_table(&kClass, &kIidSetup, &kSetup);
}

bool vurgn_changed() { return g_changed; }
void vurgn_clear_changed() { g_changed = false; }
