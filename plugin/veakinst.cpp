// Class instances: made from a provider's class form (the runtime
// allocates them, the instance header first) or through its factory.
#include <cstring>

#include "plugin/pluxlib.h"
#include "plugin/veakalloc.h"
#include "plugin/veakdead.h"
#include "plugin/veakreg.h"
#include "plugin/veakrt.h"

namespace {

const VeaGuid kIidUnknown = VEA_IID_UNKNOWN;
const VeaGuid kIidFactory = VEA_IID_CLASS_FACTORY;
const VeaGuid kIidVeaFactory = VEA_IID_VEA_CLASS_FACTORY;
const VeaGuid kGeneric = VEA_CLSID_GENERIC;

// These casts need the table pointer to be the first field of the instance.
VeaUnknown* as_unknown(VeaClassInstance* i) { return reinterpret_cast<VeaUnknown*>(i); }
VeaClassInstance* as_instance(VeaUnknown* u) { return reinterpret_cast<VeaClassInstance*>(u); }

VeaResult in_query(VeaUnknown* self, const VeaGuid* iid, void** out) {
    if (out) *out = nullptr;
    if (!out || !iid) return VEA_E_INVALID_ARG;
    VeaClassInstance* inst = as_instance(self);
    if (veak_guid_equal(iid, &kIidUnknown)) {
        ++inst->refs;
        *out = inst;
        return VEA_OK;
    }
    // Another library may supply an interface for this class, so the registry is asked first.
    // Without a registry the instance's own provider is tried; with one that has no match, the
    // query fails.
    VeaClassRegistry* reg = inst->provider->vt->GetRegistry(inst->provider);
    PluxLibrary* p = reg ? veak_reg_lookup(reg, inst->class_id, iid, nullptr) : inst->provider;
    if (!p) return VEA_E_NO_INTERFACE;
    return p->vt->GetInterface(p, inst, inst->class_id, iid, out);
}

uint32_t in_add_ref(VeaUnknown* self) { return ++as_instance(self)->refs; }

extern const VeaUnknownVtbl kInstanceDead;

uint32_t in_release(VeaUnknown* self) {
    VeaClassInstance* inst = as_instance(self);
    if (--inst->refs != 0) return inst->refs;
    PluxLibrary* p = inst->provider;
    uint32_t size = 0;
    VeaInitFn init = nullptr;
    VeaDestroyFn destroy = nullptr;
    // The instance does not keep its destroy function, so the provider is asked for the class form
    // again. If that fails, the memory is still given back but no destroy runs.
    if (p->vt->GetClassForm(p, inst->class_id, &size, &init, &destroy) == VEA_OK) {
        p->vt->Lock(p);
        // Holds one reference during destroy: an AddRef and Release pair inside it goes 1, 2, 1
        // and cannot reach zero and start a second destruction.
        inst->refs = 1;
        if (destroy) destroy(inst);
        inst->refs = 0;
        p->vt->Unlock(p);
    }
    VeaAllocator* a = inst->allocator;
    inst->vt = &kInstanceDead;
    // Gives back the reference taken in veak_instance_new, after the last use of the provider's
    // code for this instance. The allocator was read beforehand because the instance is about to
    // go.
    p->vt->Release(p);
    veak_free(a, inst);
    return 0;
}

const VeaUnknownVtbl kInstanceTable = {in_query, in_add_ref, in_release};
const VeaUnknownVtbl kInstanceDead = {VEAK_DEAD(VeaUnknownVtbl, QueryInterface), VEAK_DEAD(VeaUnknownVtbl, AddRef),
                                      VEAK_DEAD(VeaUnknownVtbl, Release)};

// Through the factory: the Vea factory, which also takes the runtime
// callback, when the factory answers it; else the standard one.
VeaResult create_by_factory(VeaRuntime* rt, PluxLibrary* p, const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    VeaClassFactory* factory = nullptr;
    if (VeaResult r = p->vt->GetClassObject(p, class_id, &kIidFactory, reinterpret_cast<void**>(&factory))) return r;
    // A provider may report success and still give no factory.
    if (!factory) return VEA_E_NO_CLASS;
    VeaClassFactory* vea = nullptr;
    VeaResult r;
    if (factory->vt->QueryInterface(factory, &kIidVeaFactory, reinterpret_cast<void**>(&vea)) == VEA_OK && vea) {
        r = vea->vt->CreateVeaInstance(vea, nullptr, iid, out, rt->callback);
        vea->vt->Release(vea);
    } else {
        r = factory->vt->CreateInstance(factory, nullptr, iid, out);
    }
    // Both factory references end here and above; the created object does not depend on them being
    // held by this function.
    factory->vt->Release(factory);
    return r;
}

}  // namespace

VeaResult veak_instance_new(PluxLibrary* provider, uint32_t size, VeaInitFn init, VeaDestroyFn destroy,
                            const VeaGuid* class_id, const VeaGuid* iid, VeaRuntimeCallback* callback,
                            VeaAllocator* a, void** out) {
    *out = nullptr;
    // A class form smaller than the header would have the header written
    // past its end.
    if (size < sizeof(VeaClassInstance)) return VEA_E_INVALID_ARG;
    // The instance's own hold on its provider, kept until in_release. It is taken before the
    // allocation, so every failure below gives it back in one place.
    provider->vt->AddRef(provider);
    auto* inst = static_cast<VeaClassInstance*>(veak_alloc(a, size));
    VeaResult r = VEA_E_OUT_OF_MEMORY;
    if (inst) {
        // The header is complete before init runs, so init can already use the provider, callback
        // and allocator.
        inst->vt = &kInstanceTable;
        inst->provider = provider;
        inst->callback = callback;
        inst->allocator = a;
        // Only the pointer is kept, so the id must outlive the instance.
        inst->class_id = class_id;
        // Init also runs with one reference held, so that a balanced AddRef and Release inside it
        // does not destroy the instance.
        inst->refs = 1;
        r = init ? init(inst) : VEA_OK;
        inst->refs = 0;
        if (r == VEA_OK) {
            inst->refs = 1;
            r = in_query(as_unknown(inst), iid, out);
            // Takes off the temporary reference and leaves those the query made. For the unknown
            // interface the count goes 1, 2, 1, and the last one is the caller's.
            --inst->refs;
            if (r == VEA_OK) return VEA_OK;
            // A query that failed leaves nothing with the caller.
            if (*out) static_cast<VeaUnknown*>(*out)->vt->Release(static_cast<VeaUnknown*>(*out));
            *out = nullptr;
        }
    }
    provider->vt->Release(provider);
    if (inst) {
        inst->refs = 1;
        // Reached after a failed init as well as a failed query, so destroy must cope with an
        // instance that is only partly set up.
        if (destroy) destroy(inst);
        inst->vt = &kInstanceDead;
        veak_free(a, inst);
    }
    return r;
}

VeaResult veak_create_from_provider(VeaRuntime* rt, PluxLibrary* p, const VeaGuid* class_id, const VeaGuid* iid,
                                    void** out) {
    if (out) *out = nullptr;
    if (!out || !class_id || !iid) return VEA_E_INVALID_ARG;
    // The generic class only stands in for others in lookups and cannot be created itself.
    if (veak_guid_equal(class_id, &kGeneric)) return VEA_E_NO_CLASS;
    uint32_t size = 0;
    VeaInitFn init = nullptr;
    VeaDestroyFn destroy = nullptr;
    // Any failure here, not just a missing class, leads on to the factory.
    if (p->vt->GetClassForm(p, class_id, &size, &init, &destroy) == VEA_OK) {
        // The lock spans allocation, init and the first query, all of which may run the provider's
        // code.
        p->vt->Lock(p);
        VeaResult r = veak_instance_new(p, size, init, destroy, class_id, iid, rt->callback, rt->allocator, out);
        p->vt->Unlock(p);
        return r;
    }
    return create_by_factory(rt, p, class_id, iid, out);
}

VeaResult veak_create_instance(VeaRuntime* rt, const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    if (out) *out = nullptr;
    if (!rt || !rt->registry) return VEA_E_NOT_READY;
    if (!class_id || !iid || !out) return VEA_E_INVALID_ARG;
    const VeaGuid* matched = nullptr;
    PluxLibrary* p = veak_reg_lookup(rt->registry, class_id, &kIidFactory, &matched);
    if (!p) return VEA_E_NO_CLASS;
    // Passes the id from the provider's table rather than the caller's, since the instance keeps
    // the pointer. A class matched only through the generic record arrives as the generic id and
    // gets VEA_E_NO_CLASS.
    return veak_create_from_provider(rt, p, matched, iid, out);
}
