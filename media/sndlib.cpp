// Opening the sound libraries on first use, through the platform's loader.
#include "media/sndlib.h"

#include "platform/sys/module.h"

namespace {

// The run-time names (sonames) the system's linker would have recorded.
constexpr const char* kSndfile = "libsndfile.so.1";
constexpr const char* kFluid = "libfluidsynth.so.3";

template <typename F>
bool resolve(pf::HMODULE lib, const char* name, F* slot) {
    *slot = reinterpret_cast<F>(pf::GetProcAddress(lib, name));
    return *slot != nullptr;
}

template <typename Api, typename Fill>
const Api* open_once(const char* soname, Fill fill) {
    static Api api;
    static int state = 0;   // 0 not tried, 1 ready, -1 not to be had
    if (state == 0) {
        const pf::HMODULE lib = pf::sys_load_system_library(soname);
        state = lib && fill(lib, &api) ? 1 : -1;
        if (state < 0) api = Api{};
    }
    return state > 0 ? &api : nullptr;
}

}  // namespace

const SndfileApi* sndlib_sndfile() {
    return open_once<SndfileApi>(kSndfile, [](pf::HMODULE lib, SndfileApi* a) {
#define L6_RESOLVE(name) resolve(lib, #name, &a->name) &&
        return L6_SNDFILE_FUNCTIONS(L6_RESOLVE) true;
#undef L6_RESOLVE
    });
}

const FluidApi* sndlib_fluid() {
    return open_once<FluidApi>(kFluid, [](pf::HMODULE lib, FluidApi* a) {
#define L6_RESOLVE(name) resolve(lib, #name, &a->name) &&
        return L6_FLUID_FUNCTIONS(L6_RESOLVE) true;
#undef L6_RESOLVE
    });
}
