#include "platform/sys/module.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/lasterror.h"
#include "platform/sys/path.h"

namespace pf {
namespace {

struct Module {
    void* dl = nullptr;      // the host loader's handle
    std::string win;         // full Windows path it was loaded with
    uint32_t loads = 0;
    HANDLE handle = 0;
};

std::vector<Module*> g_modules;
std::string g_message;

uint32_t close_module(void* object) {
    auto* m = static_cast<Module*>(object);
    for (size_t i = 0; i < g_modules.size(); ++i) {
        if (g_modules[i] == m) {
            g_modules.erase(g_modules.begin() + static_cast<long>(i));
            break;
        }
    }
    ::dlclose(m->dl);
    delete m;
    return 0;
}

Module* find_loaded(const std::string& win) {
    for (Module* m : g_modules)
        if (codepage_compare_nocase(m->win, win) == 0) return m;
    return nullptr;
}

// The module of a live handle; handles of other objects are not ours.
Module* live(HMODULE h) {
    for (Module* m : g_modules)
        if (m->handle == h && h != 0) return m;
    return nullptr;
}

}  // namespace

HMODULE LoadLibraryA(const char* path) {
    HostPath hp;
    if (!path || path_to_host(path, hp) != 0 || !hp.exists || sys_host_is_folder(hp.host)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::string win = path_text(hp.win, false);
    if (Module* m = find_loaded(win)) {
        ++m->loads;
        SetLastError(0);
        return m->handle;
    }
    // RTLD_LOCAL keeps each module's symbols to itself, as separate DLLs are.
    void* dl = ::dlopen(hp.host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* e = ::dlerror();
        g_message = e ? e : "";
        SetLastError(ERROR_BAD_FORMAT);
        return 0;
    }
    auto* m = new Module{dl, win, 1, 0};
    m->handle = handle_register(HandleKind::Other, m, close_module);
    if (m->handle == 0) {
        ::dlclose(dl);
        delete m;
        return 0;
    }
    g_modules.push_back(m);
    SetLastError(0);
    return m->handle;
}

void* sys_open_system_library(const char* soname) {
    // A bare name only: a path would not be the system's library.
    if (!soname || !*soname || std::strchr(soname, '/')) return nullptr;
    return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* sys_system_library_symbol(void* library, const char* name) {
    return library && name ? ::dlsym(library, name) : nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    Module* m = live(module);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (--m->loads == 0) CloseHandle(module);
    return 1;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    Module* m = live(module);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* p = name ? ::dlsym(m->dl, name) : nullptr;
    if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
    return p;
}

HMODULE GetModuleHandleA(const char* path) {
    HostPath hp;
    if (!path || path_to_host(path, hp) != 0) return 0;
    Module* m = find_loaded(path_text(hp.win, false));
    return m ? m->handle : 0;
}

const void* sys_module_data(HMODULE module, const char* name, size_t* size) {
    if (size) *size = 0;
    Module* m = live(module);
    void* p = m && name ? ::dlsym(m->dl, name) : nullptr;
    // The symbol table entry of that very address: it must be a data
    // object, and its size is the only length the module vouches for.
    Dl_info info{};
    void* entry = nullptr;
    if (p && !::dladdr1(p, &info, &entry, RTLD_DL_SYMENT)) entry = nullptr;
    const auto* sym = static_cast<const ElfW(Sym)*>(entry);
    if (!p || !sym ||
        info.dli_saddr != p || ELF64_ST_TYPE(sym->st_info) != STT_OBJECT) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (size) *size = static_cast<size_t>(sym->st_size);
    return p;
}

const char* sys_module_last_message() { return g_message.c_str(); }

}  // namespace pf
