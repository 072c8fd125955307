// Providers of classes: one node per Plux file, bound lazily, and one for
// the host's built-in classes.  The runtime keeps the nodes in a list, the
// class registry points at them, and the cache manager ties each to its
// Plux record, so that a Plux whose class-info table is cached is not even
// loaded at start-up.
#pragma once
#include <cstdint>
#include <vector>

#include "plugin/include/vea.h"

struct VeaRuntime;
struct VeaDllHandle;
struct VeaClassRegistry;

struct PluxLibraryVtbl {
    VeaResult (*QueryInterface)(PluxLibrary* self, const VeaGuid* iid, void** out);
    uint32_t (*AddRef)(PluxLibrary* self);
    uint32_t (*Release)(PluxLibrary* self);
    VeaResult (*Load)(PluxLibrary* self);
    VeaResult (*IsLoaded)(PluxLibrary* self);
    VeaResult (*MarkUnloaded)(PluxLibrary* self);
    VeaResult (*CanUnloadNow)(PluxLibrary* self);
    VeaResult (*GetClassForm)(PluxLibrary* self, const VeaGuid* class_id, uint32_t* size, VeaInitFn* init,
                              VeaDestroyFn* destroy);
    VeaResult (*GetClassObject)(PluxLibrary* self, const VeaGuid* class_id, const VeaGuid* iid, void** out);
    VeaResult (*GetInterface)(PluxLibrary* self, VeaClassInstance* instance, const VeaGuid* class_id,
                              const VeaGuid* iid, void** out);
    VeaResult (*Lock)(PluxLibrary* self);
    VeaResult (*Unlock)(PluxLibrary* self);
    VeaResult (*GetClassInfo)(PluxLibrary* self, VeaDict* plux_record, VeaClassInfo** out);
    VeaResult (*SaveClassInfo)(PluxLibrary* self, VeaDict* plux_record);
    VeaClassRegistry* (*GetRegistry)(PluxLibrary* self);
    VeaResult (*GetModuleInfo)(PluxLibrary* self, uint32_t* module, uint32_t* second, uint32_t* third);
    VeaResult (*Slot16)(PluxLibrary* self, void* argument);
    VeaDict* (*GetPluxRecord)(PluxLibrary* self);
    VeaResult (*SetPluxRecord)(PluxLibrary* self, VeaDict* record);
    PluxLibrary* (*GetNext)(PluxLibrary* self);
    VeaResult (*SetLoadOptions)(PluxLibrary* self, uint32_t options);
};

// Load options.
constexpr uint32_t PLUX_LOAD_AT_ONCE = 1;
constexpr uint32_t PLUX_NEVER_UNLOAD = 2;

struct PluxLibrary {
    const PluxLibraryVtbl* vt;
    uint32_t context;
    VeaRuntime* runtime;
    uint32_t refs;
    PluxLibrary* next;             // the runtime's provider list
    VeaDllHandle* dll;             // null for the built-in provider
    VeaGetClassObjectFn class_object;
    VeaGetInterfaceFn get_interface;
    VeaGetClassFormFn class_form;
    VeaCanUnloadNowFn can_unload;
    VeaGetClassInfoFn class_info;
    int32_t locks;                 // instances being made or destroyed
    VeaDict* plux_record;          // held without a reference
    VeaClassInfo* class_table;     // runtime allocator memory
    uint32_t load_options;
};

// A node for a Plux file, at the head of the runtime's provider list (the
// list holds one reference, the caller the other).  The index is unused.
VeaResult plux_node_new_library(VeaRuntime* rt, const char* path, int32_t index, PluxLibrary** out);
VeaResult plux_node_new_builtin(VeaRuntime* rt, VeaGetClassObjectFn class_object, VeaGetInterfaceFn get_interface,
                                VeaGetClassFormFn class_form, VeaCanUnloadNowFn can_unload,
                                VeaGetClassInfoFn class_info, PluxLibrary** out);
// Releases the nodes that have no Plux record.
void plux_drop_unrecorded(VeaRuntime* rt);
// Releases every node and empties the list.
void plux_release_all(VeaRuntime* rt);

// The name under which a Plux record caches its class-info table.
constexpr const char* PLUX_CLASS_INFO_KEY = "PluxClassInfo";
// True when the bytes are a whole class-info table: records of 40 bytes
// whose last, and only the last, is the end record.
bool plux_class_info_whole(const void* block, int32_t size);
// The Plux record's cached class-info table, when it holds a whole one.
bool plux_record_class_info(VeaDict* record, std::vector<uint8_t>* table);
// True when the Plux record holds a whole cached class-info table.
bool plux_record_has_class_info(VeaDict* record);
