// The runtime object and its callback: creation, the accessors the
// providers use, and the orderly end.
#include "plugin/veakrt.h"
#include "plugin/pluxmgr.h"

#include "plugin/pluxlib.h"
#include "plugin/veakalloc.h"
#include "plugin/veakdead.h"
#include "plugin/veakreg.h"
#include "plugin/veakshell.h"
#include "plugin/veaksym.h"

namespace {

const VeaGuid kIidUnknown = VEA_IID_UNKNOWN;
const VeaGuid kIidCallback = VEA_IID_RUNTIME_CALLBACK;
const VeaGuid kIidAllocator = VEA_IID_ALLOCATOR;
const VeaGuid kGeneric = VEA_CLSID_GENERIC;

// Shared by all runtimes and read both when one is created and when it ends.
const VeakManagerHooks* g_hooks = plux_manager_hooks();

// ---- the runtime callback ---------------------------------------------------------

VeaResult cb_query(VeaRuntimeCallback* cb, const VeaGuid* iid, void** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    if (!iid) return VEA_E_INVALID_ARG;
    if (veak_guid_equal(iid, &kIidUnknown) || veak_guid_equal(iid, &kIidCallback)) {
        ++cb->refs;
        *out = cb;
        return VEA_OK;
    }
    if (!cb->inner) return VEA_E_NO_INTERFACE;
    // The inner object is asked before the allocator fallback below, so it can supply an allocator
    // of its own. Success without an object counts as no answer.
    if (cb->inner->vt->QueryInterface(cb->inner, iid, out) == VEA_OK && *out) return VEA_OK;
    *out = nullptr;
    if (veak_guid_equal(iid, &kIidAllocator)) {
        VeaAllocator* a = cb->runtime->allocator;
        a->vt->AddRef(a);
        *out = a;
        return VEA_OK;
    }
    return VEA_E_NO_INTERFACE;
}

uint32_t cb_add_ref(VeaRuntimeCallback* cb) { return ++cb->refs; }

extern const VeaRuntimeCallbackVtbl kCallbackDead;

void drop_inner(VeaRuntimeCallback* cb) {
    if (VeaUnknown* inner = cb->inner) {
        // Cleared before the release, so a query that comes back in during it finds no inner
        // object.
        cb->inner = nullptr;
        inner->vt->Release(inner);
    }
}

uint32_t cb_release(VeaRuntimeCallback* cb) {
    if (--cb->refs != 0) return cb->refs;
    drop_inner(cb);
    // A call through a pointer kept too long now meets the dead table. The block came from
    // veak_shell_new, not from the runtime's pool, so it is retired and not freed with veak_free.
    cb->vt = &kCallbackDead;
    veak_shell_retire(cb);
    return 0;
}

VeaResult cb_create(VeaRuntimeCallback* cb, const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    return veak_create_instance(cb->runtime, class_id, iid, out);
}

VeaPluxManager* cb_manager(VeaRuntimeCallback* cb) { return veak_get_plux_manager(cb->runtime); }

VeaResult cb_fail_with(VeaRuntimeCallback*, VeaResult status, void** out) {
    // Lets a caller return a status and clear its result in one step; on VEA_OK the result is left
    // as it is.
    if (status != VEA_OK && out) *out = nullptr;
    return status;
}

VeaResult cb_slot6(VeaRuntimeCallback*, void*, void*) { return VEA_OK; }

const VeaRuntimeCallbackVtbl kCallbackTable = {cb_query, cb_add_ref, cb_release, cb_create,
                                               cb_manager, cb_fail_with, cb_slot6};

#define D(T, slot) VEAK_DEAD(T, slot)
// The slots are filled by position, so they must follow the order of the table type. A slot left
// out at the end would be null.
const VeaRuntimeCallbackVtbl kCallbackDead = {
    D(VeaRuntimeCallbackVtbl, QueryInterface), D(VeaRuntimeCallbackVtbl, AddRef),
    D(VeaRuntimeCallbackVtbl, Release),        D(VeaRuntimeCallbackVtbl, CreateInstance),
    D(VeaRuntimeCallbackVtbl, GetPluxManager), D(VeaRuntimeCallbackVtbl, FailWith),
    D(VeaRuntimeCallbackVtbl, Reserved6)};

#define M(slot) VEAK_DEAD(VeaPluxManagerVtbl, slot)
const VeaPluxManagerVtbl kManagerDead = {
    M(QueryInterface), M(AddRef), M(Release), M(EnumFiles), M(EnumPlux), M(EnumRegistrations),
    M(SetAlwaysCallRegister), M(AddRegistration), M(GetRegistrationInstance), M(NewRegistrationInstance),
    M(EnumFolderRegistrations), M(GetFilePath), M(ReadCacheFile), M(WriteCacheFile), M(RebuildIndex),
    M(AddFile), M(RemoveFile), M(AddPlux), M(Reconcile), M(RunRegistration), M(ApplyLoadOptions)};
#undef M
#undef D

VeaRuntimeCallback* callback_new(VeaRuntime* rt) {
    auto* cb = static_cast<VeaRuntimeCallback*>(veak_shell_new(sizeof(VeaRuntimeCallback)));
    if (!cb) return nullptr;
    cb->vt = &kCallbackTable;
    cb->runtime = rt;
    // This first reference belongs to the runtime and is dropped in end_callback.
    cb->refs = 1;
    // The allocator must already be set in the runtime at this point.
    cb->context = rt->allocator->context;
    return cb;
}

// ---- the end ------------------------------------------------------------------------

// Drops the runtime's reference on the manager.  A manager that others
// still hold loses its tree now, while the plug-ins whose objects the tree
// holds are still mapped, and answers VEA_E_DEAD from then on.
void end_manager(VeaRuntime* rt) {
    VeaPluxManager* m = rt->manager;
    // From here veak_get_plux_manager answers null, so nobody can take a new reference during the
    // end.
    rt->manager = nullptr;
    // At zero the manager is gone and must not be touched again.
    if (!m || m->vt->Release(m) == 0) return;
    if (g_hooks && g_hooks->drop_tree) g_hooks->drop_tree(m);
    m->vt = &kManagerDead;
    veak_shell_retire(m);
}

void end_callback(VeaRuntime* rt) {
    VeaRuntimeCallback* cb = rt->callback;
    rt->callback = nullptr;
    if (!cb) return;
    // The inner object goes now even if others still hold the callback.
    drop_inner(cb);
    // At zero, cb_release has already switched the table and retired the block. Otherwise both are
    // done here, and later releases by the holders go to the dead table, so the block is not
    // retired twice.
    if (cb->vt->Release(cb) == 0) return;
    cb->vt = &kCallbackDead;
    veak_shell_retire(cb);
}

// Gives back everything the runtime made, in the order that keeps plug-in
// code mapped while anything may still call it, and the pool last.
void runtime_free(VeaRuntime* rt) {
    // Also serves a creation that failed half-way, so the fields may still be null.
    if (VeaProgress* p = rt->progress) {
        rt->progress = nullptr;
        p->vt->Release(p);
    }
    end_manager(rt);
    end_callback(rt);
    VeaAllocator* a = rt->allocator;
    // Registry entries point into the providers' tables, so they go before the providers are
    // released.
    veak_reg_free(&rt->registry, a);
    plux_release_all(rt);
    veak_free(a, rt->cache_path);
    veak_sym_free(&rt->keys);
    // The runtime lies in its own pool, so the allocator was copied to a local to be released
    // after it.
    veak_free(a, rt);
    a->vt->Release(a);
}

}  // namespace

// Null puts the default hooks back. Only the pointer is kept, so the hooks must outlive their use,
// which lasts until the runtimes have ended.
void veak_set_manager_hooks(const VeakManagerHooks* hooks) { g_hooks = hooks ? hooks : plux_manager_hooks(); }

const VeaPluxManagerVtbl* veak_manager_dead_table() { return &kManagerDead; }

VeaResult veak_runtime_create(VeaAllocator* outer, const char* cache_path, const VeaGuid* host_class,
                              uint32_t flags, VeaRuntime** out) {
    *out = nullptr;
    if (!host_class) return VEA_E_INVALID_ARG;
    if (veak_guid_equal(host_class, &kGeneric)) return VEA_E_NO_CLASS;
    // Each runtime gets an allocator of its own, and its single reference here is given back by
    // runtime_free.
    VeaAllocator* a = veak_alloc_new(0, 0, outer, 0);
    if (!a) return VEA_E_OUT_OF_MEMORY;
    auto* rt = static_cast<VeaRuntime*>(veak_alloc(a, sizeof(VeaRuntime)));
    if (!rt) {
        a->vt->Release(a);
        return VEA_E_OUT_OF_MEMORY;
    }
    // Set first, because callback_new reads the allocator's context and runtime_free needs the
    // allocator.
    rt->allocator = a;
    // Kept as a pointer, so the caller's id must outlive the runtime.
    rt->host_class = host_class;
    rt->flags = flags;
    // A failure half-way gives back what was made so far.
    VeaResult r = VEA_OK;
    // Each step runs only when the ones before it succeeded. The manager comes last, so its hook
    // finds the callback, cache path and keys in place.
    if (!(rt->callback = callback_new(rt)))
        r = VEA_E_OUT_OF_MEMORY;
    else if (cache_path && !(rt->cache_path = veak_strdup(a, cache_path)))
        r = VEA_E_OUT_OF_MEMORY;
    else if ((r = veak_sym_new(&rt->keys)) != VEA_OK)
        ;
    else if (g_hooks && g_hooks->make)
        r = g_hooks->make(rt, &rt->manager);
    if (r != VEA_OK) {
        // Steps not reached must have left null fields, which relies on the runtime's memory
        // starting out zeroed.
        runtime_free(rt);
        return r;
    }
    *out = rt;
    return VEA_OK;
}

void veak_runtime_destroy(VeaRuntime** holder) {
    if (!holder || !*holder) return;
    VeaRuntime* rt = *holder;
    *holder = nullptr;
    // Released before the cache is written; runtime_free then finds null and does not release it
    // again.
    if (VeaProgress* p = rt->progress) {
        rt->progress = nullptr;
        p->vt->Release(p);
    }
    // Needs the manager and the key table alive, so it comes before runtime_free. Its result is
    // dropped: a cache that cannot be written does not stop the end.
    if (rt->cache_path && rt->manager) rt->manager->vt->WriteCacheFile(rt->manager, rt->cache_path, rt->keys);
    runtime_free(rt);
}

VeaPluxManager* veak_get_plux_manager(VeaRuntime* rt) {
    if (!rt || !rt->manager) return nullptr;
    // The caller gets a reference of its own and must release it.
    rt->manager->vt->AddRef(rt->manager);
    return rt->manager;
}

VeaResult veak_check_duplicates(VeaRuntime* rt) { return rt && rt->duplicate ? VEA_E_DUPLICATE : VEA_OK; }

// These accessors add no reference, unlike veak_get_plux_manager, so what they give is lent by the
// runtime. The last one answers the address of the list head, which lets a caller change the list
// itself.
VeaAllocator* veak_runtime_allocator(VeaRuntime* rt) { return rt->allocator; }
VeaClassRegistry* veak_runtime_registry(VeaRuntime* rt) { return rt->registry; }
PluxLibrary** veak_runtime_providers(VeaRuntime* rt) { return &rt->providers; }
