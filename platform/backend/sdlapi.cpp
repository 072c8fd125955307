#include "platform/backend/sdlapi.h"

#include <dlfcn.h>

namespace pf {
namespace {

// The libraries' run-time names (their sonames), as the system's linker
// would have recorded them.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";
constexpr const char* kXlibLibrary = "libX11.so.6";

struct Loaded {
    SdlApi api;
    bool tried = false;
    bool ok = false;
    bool xlib_tried = false;
    bool xlib_ok = false;
    std::string error;
};

Loaded& loaded() {
    static Loaded l;
    return l;
}

// One symbol into its typed slot; false (and the error noted) when missing.
template <typename F>
bool resolve(void* lib, const char* name, F* slot, std::string* error) {
    *slot = reinterpret_cast<F>(::dlsym(lib, name));
    if (*slot) return true;
    *error = std::string(name) + " is missing from the SDL library";
    return false;
}

bool load_all(Loaded& l) {
    // Kept open for the process's life: SDL's threads and handlers stay.
    void* lib = ::dlopen(kSdlLibrary, RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        const char* why = ::dlerror();
        l.error = why ? why : "SDL cannot be loaded";
        return false;
    }
#define L6_SDL_RESOLVE(name) \
    if (!resolve(lib, "SDL_" #name, &l.api.name, &l.error)) return false;
    L6_SDL_FUNCTIONS(L6_SDL_RESOLVE)
#undef L6_SDL_RESOLVE
    return true;
}

}  // namespace

bool sdl_api_load() {
    Loaded& l = loaded();
    if (!l.tried) {
        l.tried = true;
        l.ok = load_all(l);
        if (!l.ok) l.api = SdlApi{};
    }
    return l.ok;
}

const SdlApi& sdl_api() { return loaded().api; }

bool sdl_api_loaded() { return loaded().ok; }

const std::string& sdl_api_error() { return loaded().error; }

bool sdl_api_xlib() {
    Loaded& l = loaded();
    if (l.xlib_tried) return l.xlib_ok;
    l.xlib_tried = true;
    void* lib = ::dlopen(kXlibLibrary, RTLD_NOW | RTLD_GLOBAL);
    std::string ignored;
    l.xlib_ok = lib && resolve(lib, "XSetIOErrorHandler", &l.api.XSetIOErrorHandler, &ignored) &&
                resolve(lib, "XSetIOErrorExitHandler", &l.api.XSetIOErrorExitHandler, &ignored);
    return l.xlib_ok;
}

}  // namespace pf
