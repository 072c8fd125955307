// The media provider's class table and the five entries through which the
// Vea host reaches it.  Each class lives in its own module; this table only
// lists them.
#include "playback/mprov.h"

#include <cstring>

#include "playback/mpclass.h"
#include "playback/mnet.h"
#include "playback/mpsound.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakalloc.h"

namespace {

// Each class module exposes its row; the table keeps them in the order
// the registration lists them.
const MprovClass* const kClasses[] = {
    mpview_class(), mpread_class(), mpbmp_asset_class(), mpbmp_actor_class(), mpfile_class(),
    mnet_class(), mpbox_class(), mpsound_asset_class(), mpsound_actor_class(), msplay_class(),
    mppic_asset_class(), mppic_actor_class(),
};

}  // namespace

int mprov_class_count() {
    int n = 0;
    for (const MprovClass* c : kClasses) n += c ? 1 : 0;
    return n;
}

const MprovClass* mprov_class_at(int index) {
    for (const MprovClass* c : kClasses) {
        if (!c) continue;
        if (index-- == 0) return c;
    }
    return nullptr;
}

const MprovClass* mprov_find_class(const VeaGuid* class_id) {
    if (!class_id) return nullptr;
    for (const MprovClass* c : kClasses)
        if (c && veak_guid_equal(&c->id, class_id)) return c;
    return nullptr;
}

VeaResult mprov_class_object(const VeaGuid*, const VeaGuid*, void** out) {
    // Instances are made by the host from the class form; no factory here.
    if (out) *out = nullptr;
    return VEA_E_NO_CLASS;
}

VeaResult mprov_interface(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    if (!instance || !class_id || !iid) return VEA_E_INVALID_ARG;
    const MprovClass* c = mprov_find_class(class_id);
    if (!c) return VEA_E_NO_CLASS;
    for (int i = 0; i < c->count; ++i) {
        const MprovIface& f = c->ifaces[i];
        if (!veak_guid_equal(&f.iid, iid)) continue;
        return vea_iface_create(instance, f.table ? f.table : vea_iface_not_offered_table(), out);
    }
    return VEA_E_NO_INTERFACE;
}

VeaResult mprov_class_form(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    const MprovClass* c = mprov_find_class(class_id);
    if (!c) return VEA_E_NO_CLASS;
    if (size) *size = c->size;
    if (init) *init = c->init;
    if (destroy) *destroy = c->destroy;
    return VEA_OK;
}

VeaResult mprov_can_unload() { return VEA_E_STILL_IN_USE; }

VeaResult mprov_class_info(VeaAllocator* allocator, VeaClassInfo** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    if (!allocator) return VEA_E_INVALID_ARG;
    uint32_t n = 0;
    for (const MprovClass* c : kClasses) n += c ? 1u + static_cast<uint32_t>(c->count) : 0u;
    auto* table = static_cast<VeaClassInfo*>(veak_alloc(allocator, (n + 1) * sizeof(VeaClassInfo)));
    if (!table) return VEA_E_OUT_OF_MEMORY;
    // Precedence 0: an installed Plux offering the same class wins.
    const VeaGuid factory = VEA_IID_CLASS_FACTORY;
    VeaClassInfo* at = table;
    for (const MprovClass* c : kClasses) {
        if (!c) continue;
        *at++ = VeaClassInfo{c->id, 0, factory, 0};
        for (int i = 0; i < c->count; ++i) *at++ = VeaClassInfo{c->id, 0, c->ifaces[i].iid, 0};
    }
    std::memset(at, 0, sizeof(VeaClassInfo));
    *out = table;
    return VEA_OK;
}

VeaResult mprov_register() {
    return vea_register_builtin_provider(mprov_class_object, mprov_interface, mprov_class_form, mprov_can_unload,
                                         mprov_class_info);
}
