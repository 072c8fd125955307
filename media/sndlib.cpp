// Opening the sound libraries on first use, through the platform's loader.
#include "media/sndlib.h"

#include "platform/sys/module.h"

namespace {

// The run-time names (sonames) the system's linker would have recorded.
constexpr const char* kSndfile = "libsndfile.so.1";
constexpr const char* kFluid = "libfluidsynth.so.3";

template <typename F>
bool resolve(void* lib, const char* name, F* slot) {
    *slot = reinterpret_cast<F>(pf::sys_system_library_symbol(lib, name));
    return *slot != nullptr;
}

template <typename Api, typename Fill>
const Api* open_once(const char* soname, Fill fill) {
    static Api api;
    static int state = 0;   // 0 not tried, 1 ready, -1 not to be had
    if (state == 0) {
        void* lib = pf::sys_open_system_library(soname);   // kept for the process's life
        state = lib && fill(lib, &api) ? 1 : -1;
        if (state < 0) api = Api{};
    }
    return state > 0 ? &api : nullptr;
}

}  // namespace

const SndfileApi* sndlib_sndfile() {
    return open_once<SndfileApi>(kSndfile, [](void* lib, SndfileApi* a) {
#define L6_RESOLVE(name) resolve(lib, #name, &a->name) &&
        return L6_SNDFILE_FUNCTIONS(L6_RESOLVE) true;
#undef L6_RESOLVE
    });
}

const FluidApi* sndlib_fluid() {
    return open_once<FluidApi>(kFluid, [](void* lib, FluidApi* a) {
#define L6_RESOLVE(name) resolve(lib, #name, &a->name) &&
        return L6_FLUID_FUNCTIONS(L6_RESOLVE) true;
#undef L6_RESOLVE
    });
}
