// A stand-in for the player's own built-in classes in plug-in host runs:
// one host class offering the class-factory and host-callback interfaces,
// with an empty class form, for tests and fuzz targets that start a
// runtime and scan a Plux folder as the player does.
#pragma once
#include <cstring>
#include <string>

#include "plugin/veakalloc.h"
#include "plugin/veakrt.h"

namespace tk {

inline const VeaGuid kVhostClass = VEA_GUID_INIT(0x7E1A00FFu, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0xFF);

inline VeaResult vhost_class_info(VeaAllocator* a, VeaClassInfo** out) {
    const VeaGuid factory = VEA_IID_CLASS_FACTORY, callback = VEA_IID_HOST_CALLBACK;
    const VeaClassInfo rows[] = {{kVhostClass, 0, factory, 0}, {kVhostClass, 0, callback, 0}, {}};
    auto* t = static_cast<VeaClassInfo*>(a->vt->Alloc(a, sizeof rows));
    if (!t) return VEA_E_OUT_OF_MEMORY;
    std::memcpy(t, rows, sizeof rows);
    *out = t;
    return VEA_OK;
}
inline VeaResult vhost_init(VeaClassInstance*) { return VEA_OK; }
inline void vhost_destroy(VeaClassInstance*) {}
inline VeaResult vhost_form(const VeaGuid*, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    *size = sizeof(VeaClassInstance) + 8;
    *init = vhost_init;
    *destroy = vhost_destroy;
    return VEA_OK;
}
inline VeaResult vhost_interface(VeaClassInstance* inst, const VeaGuid*, const VeaGuid* iid, void** out) {
    const VeaGuid callback = VEA_IID_HOST_CALLBACK;
    if (!veak_guid_equal(iid, &callback)) return VEA_E_NO_INTERFACE;
    ++inst->refs;
    *out = inst;
    return VEA_OK;
}
inline VeaResult vhost_object(const VeaGuid*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_CLASS;
}
inline VeaResult vhost_can_unload() { return VEA_OK; }

// Registers the stand-in host class with a runtime being scanned.
inline VeaResult vhost_add_to(VeaRuntime* rt) {
    return veak_add_builtin_provider(rt, vhost_object, vhost_interface, vhost_form, vhost_can_unload,
                                     vhost_class_info);
}

// The Windows spelling of a host path, with backslashes, on drive Z.
inline std::string vhost_win_path(std::string host) {
    for (char& c : host)
        if (c == '/') c = '\\';
    return "Z:" + host;
}

}  // namespace tk
