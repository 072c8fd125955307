// The runtime object: it owns the allocator, the runtime callback, the
// Plux cache manager, the class registry and the providers, runs the scan
// cycle that fills the registry, and creates class instances by class id
// and interface id for the whole plug-in host.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/include/vea.h"

struct VeaClassRegistry;
struct VeaSymbolTable;

struct VeaRuntime {
    VeaAllocator* allocator;
    VeaRuntimeCallback* callback;
    VeaPluxManager* manager;
    const VeaGuid* host_class;
    VeaClassRegistry* registry;
    char* cache_path;
    VeaSymbolTable* keys;
    PluxLibrary* providers;       // newest first
    uint32_t flags;
    VeaProgress* progress;
    uint8_t done;
    uint8_t cache_read;
    uint8_t scan_open;
    uint8_t duplicate;
    uint8_t com_initialised;
    uint32_t scan_bad;            // Plux files the scans of this runtime found bad
};

// Flags of veak_runtime_create.
constexpr uint32_t VEAK_NO_PROGRESS = 1;
constexpr uint32_t VEAK_NO_COM = 2;

// The cache manager is made by the module that implements it.  Its record
// must come from veak_shell_new: a plug-in may hold it past the runtime's
// end, and the runtime then retires it with the dead table in place.
struct VeakManagerHooks {
    VeaResult (*make)(VeaRuntime* rt, VeaPluxManager** out);
    // Frees the record tree (and with it the references it holds into the
    // providers), leaving an empty manager.
    void (*drop_tree)(VeaPluxManager* manager);
};
// Null puts the real cache manager back.
void veak_set_manager_hooks(const VeakManagerHooks* hooks);
// The table every slot of which answers VEA_E_DEAD.
const VeaPluxManagerVtbl* veak_manager_dead_table();

// Plux files loaded and registered away from the player, in a process of
// their own: the end of a scan hands over every file whose Plux must be
// loaded (no whole cached class-info table, or a registration to run) and
// gets back, file by file, the scan's answer (pluxwire bytes), a file found
// bad, or nothing (the scan did not get to it in this run).  Without a
// scanner the end of a scan loads and registers them itself.
constexpr int VEAK_SCAN_NOT_DONE = 0;
constexpr int VEAK_SCAN_CLEAN = 1;
constexpr int VEAK_SCAN_BAD = 2;
struct VeakScanJob {
    std::string path;
    int outcome = VEAK_SCAN_NOT_DONE;
    std::vector<uint8_t> answer;   // VEAK_SCAN_CLEAN: what the scan found
    std::string cause;             // VEAK_SCAN_BAD: what happened, for the learner
};
using VeakScanner = void (*)(std::vector<VeakScanJob>* jobs);
// Null: none.  Installing one replaces the one before.
void veak_set_scanner(VeakScanner scanner);
VeakScanner veak_get_scanner();
// The scanner's part of the end of a scan, after the reconcile: a file
// scanned clean takes its answer, a bad one is marked so in the cache with
// its date (and left alone until it changes), one not scanned is put back
// to be scanned at the next start.  No Plux of a bad or unscanned file is
// a provider in this run.
VeaResult veak_scan_away(VeaRuntime* rt);

VeaResult veak_runtime_create(VeaAllocator* outer, const char* cache_path, const VeaGuid* host_class,
                              uint32_t flags, VeaRuntime** out);
// Destroys *holder's runtime and nulls it; nothing for null.
void veak_runtime_destroy(VeaRuntime** holder);

VeaResult veak_begin_scan(VeaRuntime* rt);
VeaResult veak_add_builtin_provider(VeaRuntime* rt, VeaGetClassObjectFn class_object, VeaGetInterfaceFn get_interface,
                                    VeaGetClassFormFn class_form, VeaCanUnloadNowFn can_unload,
                                    VeaGetClassInfoFn class_info);
using VeakPerProviderFn = void (*)(VeaDict* plux_record);
VeaResult veak_end_scan(VeaRuntime* rt, int32_t call_each, VeakPerProviderFn fn);
VeaResult veak_rebuild_registry(VeaRuntime* rt);
VeaResult veak_connect_host_callback(VeaRuntime* rt);
VeaResult veak_check_duplicates(VeaRuntime* rt);
// The manager with a reference added, or null.
VeaPluxManager* veak_get_plux_manager(VeaRuntime* rt);

VeaResult veak_create_instance(VeaRuntime* rt, const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult veak_create_from_provider(VeaRuntime* rt, PluxLibrary* provider, const VeaGuid* class_id,
                                    const VeaGuid* iid, void** out);
VeaResult veak_instance_new(PluxLibrary* provider, uint32_t size, VeaInitFn init, VeaDestroyFn destroy,
                            const VeaGuid* class_id, const VeaGuid* iid, VeaRuntimeCallback* callback,
                            VeaAllocator* a, void** out);

// What the providers reach of their runtime.
VeaAllocator* veak_runtime_allocator(VeaRuntime* rt);
VeaClassRegistry* veak_runtime_registry(VeaRuntime* rt);
PluxLibrary** veak_runtime_providers(VeaRuntime* rt);
