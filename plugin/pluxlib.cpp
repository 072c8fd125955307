/*
 * Wraps each Plux library, loaded from a file or built in, in a reference-counted node whose
 * method table is used by the rest of the program. A node loads its module late: the methods that
 * need an entry go through pl_load first, then test the slot they want. Class tables come from the
 * node, then from the cache record, and only then from the module, so a good cache entry avoids a
 * load. Nodes sit on the runtime's provider list, which holds one reference to each. Before the
 * cache is written, SaveClassInfo must put the table back into the record.
 */
#include "plugin/pluxlib.h"

#include <cstring>
#include <vector>

#include "plugin/veakalloc.h"
#include "plugin/veakdead.h"
#include "plugin/veakdict.h"
#include "plugin/veakdll.h"
#include "plugin/veakreg.h"
#include "plugin/veakrt.h"

namespace {

// ---- binding ------------------------------------------------------------------------

// A Plux built for other record layouts must not be called: its version
// word is read before any entry is bound.
bool version_matches(const VeaDllHandle* dll) {
    void* p = nullptr;
    if (veak_dll_entry(dll, VEA_ENTRY_ABI_VERSION, &p) != VEA_OK || !p) return false;
    uint32_t v;
    // The entry is the address of a data word, not of a function, so the value is copied out and
    // nothing in the module is called yet.
    std::memcpy(&v, p, sizeof v);
    return v == VEA_ABI_VERSION;
}

template <typename F>
bool bind(const VeaDllHandle* dll, const char* name, F* slot) {
    // On failure the slot is left untouched, which is why pl_load nulls the slots before binding.
    void* p = nullptr;
    if (veak_dll_entry(dll, name, &p) != VEA_OK) return false;
    *slot = reinterpret_cast<F>(p);
    return true;
}

// A node without a dll is built in and counts as loaded, so pl_load returns early and never clears
// the entries it was created with.
VeaResult pl_is_loaded(PluxLibrary* n) { return n->dll ? veak_dll_is_loaded(n->dll) : VEA_OK; }

// Only the load that meets a missing entry returns VEA_E_NO_ENTRY. Later calls find the library
// loaded and return VEA_OK, so callers must still test their slot. If the class form entry is
// missing, for example, class_object and get_interface stay usable, while class_form, can_unload
// and class_info are null even if the module exports the last two.
VeaResult pl_load(PluxLibrary* n) {
    if (pl_is_loaded(n) == VEA_OK) return VEA_OK;
    if (veak_dll_load(n->dll) != VEA_OK) return VEA_E_LOAD_FAILED;
    if (!version_matches(n->dll)) {
        veak_dll_unload(n->dll);
        return VEA_E_LOAD_FAILED;
    }
    n->class_object = nullptr;
    n->get_interface = nullptr;
    n->class_form = nullptr;
    n->can_unload = nullptr;
    n->class_info = nullptr;
    // In this order; the first missing entry ends the binding, and the
    // library stays marked loaded, so that it is not tried again.
    if (!bind(n->dll, VEA_ENTRY_CLASS_OBJECT, &n->class_object) ||
        !bind(n->dll, VEA_ENTRY_INTERFACE, &n->get_interface) ||
        !bind(n->dll, VEA_ENTRY_CLASS_FORM, &n->class_form) ||
        !bind(n->dll, VEA_ENTRY_CAN_UNLOAD, &n->can_unload) ||
        !bind(n->dll, VEA_ENTRY_CLASS_INFO, &n->class_info))
        return VEA_E_NO_ENTRY;
    return VEA_OK;
}

// ---- the table ----------------------------------------------------------------------

VeaResult pl_query(PluxLibrary*, const VeaGuid*, void** out) {
    if (out) *out = nullptr;
    return VEA_E_NO_INTERFACE;
}

uint32_t pl_add_ref(PluxLibrary* n) { return ++n->refs; }

extern const PluxLibraryVtbl kNodeDead;

// The node does not unlink itself. The provider list has its own reference, so whoever drops that
// one must take the node off the list first. The lock count is not consulted here.
uint32_t pl_release(PluxLibrary* n) {
    if (--n->refs != 0) return n->refs;
    VeaAllocator* a = veak_runtime_allocator(n->runtime);
    n->load_options = 0;
    if (n->dll) {
        veak_dll_mark_unloaded(n->dll);
        veak_dll_free(a, n->dll);
        n->dll = nullptr;
    }
    // Must come before the node's memory is given back, as must the reads of its dll and class
    // table.
    n->vt = &kNodeDead;
    veak_free(a, n->class_table);
    n->class_table = nullptr;
    veak_free(a, n);
    return 0;
}

VeaResult pl_mark_unloaded(PluxLibrary* n) {
    if (n->dll && n->dll->module) veak_dll_mark_unloaded(n->dll);
    return VEA_OK;
}

// Locks are checked first, then whether anything is loaded at all; a module that is not loaded has
// nothing to object. A loaded one without the entry counts as in use, because it cannot be asked.
VeaResult pl_can_unload(PluxLibrary* n) {
    if (n->locks >= 1) return VEA_E_STILL_IN_USE;
    if (pl_is_loaded(n) != VEA_OK) return VEA_OK;
    if ((n->load_options & PLUX_NEVER_UNLOAD) || !n->can_unload) return VEA_E_STILL_IN_USE;
    return n->can_unload();
}

VeaResult pl_class_form(PluxLibrary* n, const VeaGuid* c, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    if (VeaResult r = pl_load(n)) return r;
    if (!n->class_form) return VEA_E_NOT_LOADED;
    return n->class_form(c, size, init, destroy);
}

VeaResult pl_class_object(PluxLibrary* n, const VeaGuid* c, const VeaGuid* iid, void** out) {
    if (VeaResult r = pl_load(n)) return r;
    if (!n->class_object) return VEA_E_NOT_LOADED;
    return n->class_object(c, iid, out);
}

VeaResult pl_interface(PluxLibrary* n, VeaClassInstance* inst, const VeaGuid* c, const VeaGuid* iid, void** out) {
    if (out) *out = nullptr;
    if (VeaResult r = pl_load(n)) return r;
    if (!n->get_interface) return VEA_E_NOT_LOADED;
    return n->get_interface(inst, c, iid, out);
}

VeaResult pl_lock(PluxLibrary* n) {
    ++n->locks;
    return VEA_OK;
}

VeaResult pl_unlock(PluxLibrary* n) {
    --n->locks;
    return VEA_OK;
}

// On success the node owns the copy and frees it in pl_release with the runtime's allocator. On
// failure class_table stays null, and pl_class_info goes on to ask the module.
VeaResult take_cached_table(PluxLibrary* n, VeaDict* record) {
    VeaAllocator* a = veak_runtime_allocator(n->runtime);
    void* copy = nullptr;
    int32_t size = 0;
    if (veak_dict_get_copy(record, PLUX_CLASS_INFO_KEY, &copy, &size) != VEA_OK) return VEA_E_KEY_ABSENT;
    // Taken out of the record either way: SaveClassInfo puts the node's
    // table back before the cache is written.
    record->vt->Remove(record, PLUX_CLASS_INFO_KEY);
    if (!plux_class_info_whole(copy, size)) {
        veak_free(a, copy);
        return VEA_E_DAMAGED;
    }
    n->class_table = static_cast<VeaClassInfo*>(copy);
    return VEA_OK;
}

// The caller gets a pointer to the node's own table, valid while the node lives, and must not free
// it. A null record just skips the cache step.
VeaResult pl_class_info(PluxLibrary* n, VeaDict* record, VeaClassInfo** out) {
    if (out) *out = nullptr;
    if (!n->class_table && !(record && take_cached_table(n, record) == VEA_OK)) {
        if (VeaResult r = pl_load(n)) return r;
        if (!n->class_info) return VEA_E_NOT_LOADED;
        VeaClassInfo* table = nullptr;
        if (VeaResult r = n->class_info(veak_runtime_allocator(n->runtime), &table)) return r;
        // A table must end within the records a cache entry can hold.
        if (veak_class_info_count(table) < 0) return VEA_E_INVALID_ARG;
        n->class_table = table;
    }
    if (out) *out = n->class_table;
    return VEA_OK;
}

VeaResult pl_save_class_info(PluxLibrary* n, VeaDict* record) {
    // The cache writer ignores this result, so the record of a node that never obtained a table is
    // written as it stands.
    if (!n->class_table) return VEA_E_OUT_OF_MEMORY;
    if (!record) return VEA_E_INVALID_ARG;
    int32_t count = veak_class_info_count(n->class_table);
    // The extra record is the terminator with the zero class id, without which
    // plux_class_info_whole would reject the entry on the next run. A count of 2 stores 3 records.
    uint32_t bytes = static_cast<uint32_t>(count + 1) * sizeof(VeaClassInfo);
    return record->vt->Put(record, VEA_TYPE_BYTES, n->class_table, bytes, PLUX_CLASS_INFO_KEY);
}

VeaClassRegistry* pl_registry(PluxLibrary* n) { return veak_runtime_registry(n->runtime); }

VeaResult pl_module_info(PluxLibrary* n, uint32_t* module, uint32_t* second, uint32_t* third) {
    if (!n->dll) return VEA_E_NOT_FOUND;
    return veak_dll_module_info(n->dll, module, second, third);
}

VeaResult pl_slot16(PluxLibrary* n, void*) { return n->dll ? VEA_OK : VEA_E_NOT_FOUND; }
VeaDict* pl_get_record(PluxLibrary* n) { return n->plux_record; }

// No reference is taken on the record. It must be set to null before the record goes away, as the
// cache does when it releases a Plux record.
VeaResult pl_set_record(PluxLibrary* n, VeaDict* record) {
    n->plux_record = record;
    return VEA_OK;
}

PluxLibrary* pl_next(PluxLibrary* n) { return n->next; }

// The options are kept even when the immediate load fails; the result is then that of the load.
VeaResult pl_set_options(PluxLibrary* n, uint32_t options) {
    n->load_options = options;
    return (options & PLUX_LOAD_AT_ONCE) ? pl_load(n) : VEA_OK;
}

// Filled by position, so the order must match the members of PluxLibraryVtbl, here and in
// kNodeDead.
const PluxLibraryVtbl kNodeTable = {pl_query,       pl_add_ref,       pl_release,    pl_load,         pl_is_loaded,
                                    pl_mark_unloaded, pl_can_unload,  pl_class_form, pl_class_object, pl_interface,
                                    pl_lock,        pl_unlock,        pl_class_info, pl_save_class_info, pl_registry,
                                    pl_module_info, pl_slot16,        pl_get_record, pl_set_record,   pl_next,
                                    pl_set_options};

#define D(slot) VEAK_DEAD(PluxLibraryVtbl, slot)
const PluxLibraryVtbl kNodeDead = {D(QueryInterface), D(AddRef),        D(Release),       D(Load),
                                   D(IsLoaded),       D(MarkUnloaded),  D(CanUnloadNow),  D(GetClassForm),
                                   D(GetClassObject), D(GetInterface),  D(Lock),          D(Unlock),
                                   D(GetClassInfo),   D(SaveClassInfo), D(GetRegistry),   D(GetModuleInfo),
                                   D(Slot16),         D(GetPluxRecord), D(SetPluxRecord), D(GetNext),
                                   D(SetLoadOptions)};
#undef D

// The fields not set here, such as dll, locks and class_table, are read later without further
// setup, so this relies on veak_alloc returning zeroed memory.
PluxLibrary* node_new(VeaRuntime* rt) {
    VeaAllocator* a = veak_runtime_allocator(rt);
    auto* n = static_cast<PluxLibrary*>(veak_alloc(a, sizeof(PluxLibrary)));
    if (!n) return nullptr;
    n->vt = &kNodeTable;
    n->context = a->context;
    n->runtime = rt;
    n->refs = 1;
    return n;
}

// New nodes go to the head, so the list runs from newest to oldest. A fresh node leaves here with
// two references, the creator's and the list's.
void link_node(VeaRuntime* rt, PluxLibrary* n) {
    PluxLibrary** head = veak_runtime_providers(rt);
    n->next = *head;
    *head = n;
    ++n->refs;   // the list's
}

}  // namespace

// The first record with a zero class id must be the last one in the block. With 40-byte records,
// 120 bytes pass if the zero id is first met at index 2 and fail if it is at index 1; 100 bytes
// fail on the remainder. A single zero record is a valid empty table.
bool plux_class_info_whole(const void* block, int32_t size) {
    if (!block || size < 40 || size % 40 != 0) return false;
    const auto* t = static_cast<const VeaClassInfo*>(block);
    const VeaGuid zero{};
    int32_t n = size / 40;
    for (int32_t i = 0; i < n; ++i)
        if (veak_guid_equal(&t[i].class_id, &zero)) return i == n - 1;
    return false;
}

// Unlike take_cached_table this leaves the entry in the record. The output is filled only after
// the check passes, and is empty on failure.
bool plux_record_class_info(VeaDict* record, std::vector<uint8_t>* table) {
    table->clear();
    int32_t type = 0, size = 0;
    if (!record || record->vt->GetInfo(record, &type, &size, PLUX_CLASS_INFO_KEY) != VEA_OK || type != VEA_TYPE_BYTES)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size <= 0 || record->vt->Get(record, VEA_TYPE_BYTES, bytes.data(), static_cast<uint32_t>(size),
                                     PLUX_CLASS_INFO_KEY) != VEA_OK ||
        !plux_class_info_whole(bytes.data(), size))
        return false;
    *table = std::move(bytes);
    return true;
}

bool plux_record_has_class_info(VeaDict* record) {
    std::vector<uint8_t> table;
    return plux_record_class_info(record, &table);
}

VeaResult plux_node_new_library(VeaRuntime* rt, const char* path, int32_t, PluxLibrary** out) {
    *out = nullptr;
    PluxLibrary* n = node_new(rt);
    if (!n) return VEA_E_OUT_OF_MEMORY;
    if (VeaResult r = veak_dll_new(veak_runtime_allocator(rt), path, &n->dll)) {
        // The node is not on the list yet, so this drops its only reference and frees it.
        pl_release(n);
        return r;
    }
    link_node(rt, n);
    *out = n;
    return VEA_OK;
}

VeaResult plux_node_new_builtin(VeaRuntime* rt, VeaGetClassObjectFn class_object, VeaGetInterfaceFn get_interface,
                                VeaGetClassFormFn class_form, VeaCanUnloadNowFn can_unload,
                                VeaGetClassInfoFn class_info, PluxLibrary** out) {
    *out = nullptr;
    PluxLibrary* n = node_new(rt);
    if (!n) return VEA_E_OUT_OF_MEMORY;
    n->class_object = class_object;
    n->get_interface = get_interface;
    n->class_form = class_form;
    n->can_unload = can_unload;
    n->class_info = class_info;
    link_node(rt, n);
    *out = n;
    return VEA_OK;
}

// Walks by the address of the link, so removing the head needs no special case. After a removal
// the link already names the following node and must not be advanced: with A, B, C where only B
// lacks a record, A's link is changed to C and C is looked at next.
void plux_drop_unrecorded(VeaRuntime* rt) {
    for (PluxLibrary** at = veak_runtime_providers(rt); *at;) {
        PluxLibrary* n = *at;
        if (n->plux_record) {
            at = &n->next;
            continue;
        }
        *at = n->next;
        // The node is off the list and its link cleared before Release, which may free it; a node
        // that others still hold lives on unlinked.
        n->next = nullptr;
        n->vt->Release(n);
    }
}

void plux_release_all(VeaRuntime* rt) {
    PluxLibrary** head = veak_runtime_providers(rt);
    // The head is read afresh on each turn, so no pointer to a node is kept across a Release.
    while (PluxLibrary* n = *head) {
        *head = n->next;
        n->next = nullptr;
        n->vt->Release(n);
    }
}
