/*
 * Turns a path into a handle that loads its library on demand, gives out entry-point addresses and
 * lets the module go again. The module value says whether the library is held and the separate
 * mark whether it may be used, so a library can be out of use while still mapped. A handle must be
 * loaded before entries can be looked up.
 */
#include "plugin/veakdll.h"

#include <cstddef>
#include <cstring>

#include "plugin/veakalloc.h"
#include "shell/dll.h"

namespace {

int g_load_calls = 0;

// A full path names its drive or share: "C:\..." or "\\server\...".
bool is_full_path(const char* p) {
    if (!p) return false;
    bool sep0 = p[0] == '\\' || p[0] == '/';
    bool sep1 = p[1] == '\\' || p[1] == '/';
    if (sep0 && sep1) return true;
    // "C:\a.p32" passes; "C:a.p32" fails, since it depends on the drive's current folder.
    return p[0] && p[1] == ':' && (p[2] == '\\' || p[2] == '/');
}

}  // namespace

VeaResult veak_dll_new(VeaAllocator* a, const char* path, VeaDllHandle** out) {
    *out = nullptr;
    if (!path) return VEA_E_INVALID_ARG;
    size_t n = std::strlen(path);
    auto* h = static_cast<VeaDllHandle*>(veak_alloc(a, offsetof(VeaDllHandle, path) + n + 1));
    if (!h) return VEA_E_OUT_OF_MEMORY;
    // Only the path is written here; the module and the mark are read later, so the allocation
    // must come back zeroed.
    std::memcpy(h->path, path, n + 1);
    *out = h;
    return VEA_OK;
}

VeaResult veak_load_library_in_folder(VeaDllHandle* h) {
    if (h->module) return VEA_OK;
    // Only full paths: a bare name would be looked for in other folders.
    if (!is_full_path(h->path)) return VEA_E_LOAD_FAILED;
    ++g_load_calls;
    h->module = dll_load(h->path);
    return h->module ? VEA_OK : VEA_E_LOAD_FAILED;
}

VeaResult veak_dll_load(VeaDllHandle* h) {
    if (VeaResult r = veak_load_library_in_folder(h)) return r;
    // After a soft unload this alone brings the library back, without another call to the loader.
    h->loaded = 1;
    return VEA_OK;
}

VeaResult veak_dll_is_loaded(const VeaDllHandle* h) {
    return h && h->module && h->loaded ? VEA_OK : VEA_E_NOT_LOADED;
}

VeaResult veak_dll_entry(const VeaDllHandle* h, const char* name, void** out) {
    *out = nullptr;
    if (!h) return VEA_E_INVALID_ARG;
    if (veak_dll_is_loaded(h) != VEA_OK) return VEA_E_NOT_LOADED;
    DllBinding b{};
    if (dll_get_proc(&b, h->module, name) != 0) return VEA_E_NO_ENTRY;
    *out = dll_get_binding_address(&b);
    return VEA_OK;
}

VeaResult veak_dll_mark_unloaded(VeaDllHandle* h) {
    if (!h) return VEA_E_INVALID_ARG;
    if (h->module) h->loaded = 0;
    return VEA_OK;
}

void veak_dll_unload(VeaDllHandle* h) {
    dll_free(h->module);
    // Cleared so that a later veak_dll_free does not pass the same module on again.
    h->module = 0;
    h->loaded = 0;
}

void veak_dll_free(VeaAllocator* a, VeaDllHandle* h) {
    if (!h) return;
    veak_dll_unload(h);
    veak_free(a, h);
}

VeaResult veak_dll_module_info(VeaDllHandle* h, uint32_t* module, uint32_t* second, uint32_t* third) {
    if (!h) return VEA_E_INVALID_ARG;
    // This loads the library but leaves the mark alone, so veak_dll_entry may still refuse the
    // handle.
    if (VeaResult r = veak_load_library_in_folder(h)) return r;
    if (module) *module = h->module;
    if (second) *second = 128;
    if (third) *third = 0;
    return VEA_OK;
}

int veak_dll_load_calls() { return g_load_calls; }
