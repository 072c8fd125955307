// The scan cycle: begin (the cache is read the first time), providers are
// added, and the end reconciles the cache, has new Plux scanned away from
// the player when a scanner is installed, rebuilds the class registry,
// connects the host callback, runs registrations and load options.
#include "plugin/pluxlib.h"
#include "plugin/veakalloc.h"
#include "plugin/veakreg.h"
#include "plugin/veakrt.h"

namespace {

const VeaGuid kIidUnknown = VEA_IID_UNKNOWN;
const VeaGuid kIidHostCallback = VEA_IID_HOST_CALLBACK;
const VeaGuid kIidProgress = VEA_IID_PROGRESS;
const VeaGuid kIidRegistration = VEA_IID_REGISTRATION;

void tick(VeaRuntime* rt, uint32_t done, uint32_t total) {
    if (rt->progress) rt->progress->vt->SetValue(rt->progress, done, total);
}

// The progress object, made once through the built-in provider when the
// runtime allows one.
void make_progress(VeaRuntime* rt, PluxLibrary* node) {
    if (rt->done || rt->progress || (rt->flags & VEAK_NO_PROGRESS)) return;
    void* p = nullptr;
    if (veak_create_from_provider(rt, node, rt->host_class, &kIidProgress, &p) != VEA_OK || !p) return;
    rt->progress = static_cast<VeaProgress*>(p);
    rt->progress->vt->Open(rt->progress, 0);
}

struct Registrations {
    VeaRuntime* rt;
    uint32_t total;
    uint32_t done;
};

int count_registration(const VeaGuid*, const VeaGuid* iid, PluxLibrary*, void* data) {
    if (veak_guid_equal(iid, &kIidRegistration)) ++static_cast<Registrations*>(data)->total;
    return 0;
}

int run_registration(const VeaGuid* class_id, const VeaGuid* iid, PluxLibrary* p, void* data) {
    if (!veak_guid_equal(iid, &kIidRegistration)) return 0;
    auto* regs = static_cast<Registrations*>(data);
    VeaRuntime* rt = regs->rt;
    tick(rt, regs->done++, regs->total);
    rt->manager->vt->RunRegistration(rt->manager, p->vt->GetPluxRecord(p), class_id);
    return 0;
}

VeaResult run_registrations(VeaRuntime* rt) {
    Registrations regs{rt, 0, 0};
    if (rt->progress) veak_reg_enumerate(rt->registry, count_registration, &regs);
    return veak_reg_enumerate(rt->registry, run_registration, &regs);
}

}  // namespace

VeaResult veak_begin_scan(VeaRuntime* rt) {
    if (rt->scan_open) return VEA_E_NOT_READY;
    rt->scan_open = 1;
    if (!rt->cache_read) {
        if (rt->cache_path && rt->manager) rt->manager->vt->ReadCacheFile(rt->manager, rt->cache_path, rt->keys);
        rt->cache_read = 1;
    }
    if (!rt->manager) return VEA_E_NOT_READY;
    return rt->manager->vt->RebuildIndex(rt->manager);
}

VeaResult veak_add_builtin_provider(VeaRuntime* rt, VeaGetClassObjectFn class_object, VeaGetInterfaceFn get_interface,
                                    VeaGetClassFormFn class_form, VeaCanUnloadNowFn can_unload,
                                    VeaGetClassInfoFn class_info) {
    if (!rt->scan_open || !rt->manager) return VEA_E_NOT_READY;
    VeaPluxManager* m = rt->manager;
    VeaDict* file = nullptr;
    if (VeaResult r = m->vt->AddFile(m, nullptr, 0, 0, 0, &file)) return r;
    PluxLibrary* node = nullptr;
    if (VeaResult r = plux_node_new_builtin(rt, class_object, get_interface, class_form, can_unload, class_info, &node))
        return r;
    VeaDict* plux = nullptr;
    VeaResult r = m->vt->AddPlux(m, file, node, &plux);
    if (r == VEA_OK) make_progress(rt, node);
    node->vt->Release(node);
    tick(rt, 0, 0);
    return r;
}

namespace {

VeaResult register_provider(VeaRuntime* rt, PluxLibrary* p) {
    VeaDict* record = p->vt->GetPluxRecord(p);
    tick(rt, 0, 0);
    VeaClassInfo* table = nullptr;
    if (!record || p->vt->GetClassInfo(p, record, &table) != VEA_OK) return VEA_OK;
    bool dup = false;
    VeaResult r = veak_reg_add_provider(rt->registry, rt->allocator, table, p, &dup);
    if (dup) rt->duplicate = 1;
    // A table that is not whole registers nothing; the others go on.
    return r == VEA_E_OUT_OF_MEMORY ? r : VEA_OK;
}

}  // namespace

VeaResult veak_rebuild_registry(VeaRuntime* rt) {
    rt->duplicate = 0;
    veak_reg_free(&rt->registry, rt->allocator);
    if (VeaResult r = veak_reg_new(&rt->registry, rt->allocator)) return r;
    // Of two registrations of equal precedence the one taken last stands.
    // The host's own table (the first built-in provider, so the last in
    // the newest-first list) is taken last; the Plux before it; and the
    // built-in providers added after the host's table first of all, so
    // that an installed Plux replaces a class of theirs.
    PluxLibrary* host_table = nullptr;
    for (PluxLibrary* p = rt->providers; p; p = p->next)
        if (!p->dll) host_table = p;
    for (PluxLibrary* p = rt->providers; p; p = p->next)
        if (!p->dll && p != host_table)
            if (VeaResult r = register_provider(rt, p)) return r;
    for (PluxLibrary* p = rt->providers; p; p = p->next)
        if (p->dll)
            if (VeaResult r = register_provider(rt, p)) return r;
    return host_table ? register_provider(rt, host_table) : VEA_OK;
}

VeaResult veak_connect_host_callback(VeaRuntime* rt) {
    VeaRuntimeCallback* cb = rt->callback;
    if (VeaUnknown* old = cb->inner) {
        cb->inner = nullptr;
        old->vt->Release(old);
    }
    void* inner = nullptr;
    veak_create_instance(rt, rt->host_class, &kIidUnknown, &inner);
    if (!inner) return VEA_E_OUT_OF_MEMORY;
    cb->inner = static_cast<VeaUnknown*>(inner);
    void* check = nullptr;
    if (veak_create_instance(rt, rt->host_class, &kIidHostCallback, &check) != VEA_OK || !check)
        return VEA_E_NO_CALLBACK;
    static_cast<VeaUnknown*>(check)->vt->Release(static_cast<VeaUnknown*>(check));
    return VEA_OK;
}

VeaResult veak_end_scan(VeaRuntime* rt, int32_t call_each, VeakPerProviderFn fn) {
    if (!rt->scan_open) return VEA_E_NOT_READY;
    rt->scan_open = 0;
    VeaPluxManager* m = rt->manager;
    if (!m) return VEA_E_NOT_READY;
    if (VeaResult r = m->vt->Reconcile(m, rt)) return r;
    if (VeaResult r = veak_scan_away(rt)) return r;
    plux_drop_unrecorded(rt);
    if (VeaResult r = veak_rebuild_registry(rt)) return r;
    if (VeaResult r = veak_connect_host_callback(rt)) return r;
    if (VeaResult r = run_registrations(rt)) return r;
    if (VeaResult r = m->vt->ApplyLoadOptions(m)) return r;
    if (call_each && fn)
        for (PluxLibrary* p = rt->providers; p; p = p->next) fn(p->vt->GetPluxRecord(p));
    rt->done = 1;
    if (VeaProgress* p = rt->progress) {
        rt->progress = nullptr;
        p->vt->Close(p);
        p->vt->Release(p);
    }
    return VEA_OK;
}
