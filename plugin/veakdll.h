// A Plux library: loaded by its full path through the program's library
// loader (which refuses a file that is not a shared object of this build
// before the system loader sees it), entry points bound by name, and
// unloaded only softly (the loaded mark) until its node dies.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"

struct VeaDllHandle {
    uint32_t module;   // 0 until loaded
    uint32_t loaded;   // the loaded mark
    char path[1];      // the full path, allocated to its length
};

VeaResult veak_dll_new(VeaAllocator* a, const char* path, VeaDllHandle** out);
// Loads the library when it holds no module; the current folder is never
// changed or searched.
VeaResult veak_load_library_in_folder(VeaDllHandle* h);
VeaResult veak_dll_load(VeaDllHandle* h);
VeaResult veak_dll_is_loaded(const VeaDllHandle* h);
VeaResult veak_dll_entry(const VeaDllHandle* h, const char* name, void** out);
VeaResult veak_dll_mark_unloaded(VeaDllHandle* h);
// Unloads the module at once (a library refused after loading).
void veak_dll_unload(VeaDllHandle* h);
void veak_dll_free(VeaAllocator* a, VeaDllHandle* h);
VeaResult veak_dll_module_info(VeaDllHandle* h, uint32_t* module, uint32_t* second, uint32_t* third);

// Tests: how many times a library was handed to the loader.
int veak_dll_load_calls();
