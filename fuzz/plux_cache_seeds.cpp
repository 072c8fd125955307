// Seeds of the Plux-cache target, written by the player itself: an empty
// cache, the cache of a folder holding one Plux, and that cache with
// nested dictionaries in a registration record.
#include <fstream>
#include <iterator>
#include <string>

#include "plux_world.h"
#include "seedfile.h"

namespace {

// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Called for each registration by EnumRegistrations. It builds two levels, msgTable holding a
// number and the dictionary inner; if msgTable can't be made, the registration gets no entries.
int add_nested(VeaDict* registration, const VeaGuid*, const VeaGuid*, void*) {
    VeaDict* sub = nullptr;
    if (registration->vt->NewSubDict(registration, &sub, "msgTable") != VEA_OK) return 0;
    int32_t v = 7;
    sub->vt->Put(sub, VEA_TYPE_INT32, &v, 4, "count");
    VeaDict* inner = nullptr;
    // The size 11 given for the text counts its ten characters and the closing zero.
    if (sub->vt->NewSubDict(sub, &inner, "inner") == VEA_OK)
        inner->vt->Put(inner, VEA_TYPE_TEXT, "text value", 11, "name");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    pluxworld::World w = pluxworld::make_world(L6_FUZZ_PLUX);
    const std::string cache = w.root + "/Run32B65.mch";
    {
        std::vector<uint8_t> empty = {'V', 'e', 'a', 'C', 'a', 'c', 'h', 'e', 'W', 'i', 'n', '3', '2', '_', '3', '2',
                                      0,   0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF};
        seed_write(dir, 0, empty);
    }
    // The folder is new and has no cache file yet, so this scan starts without one.
    VeaRuntime* rt = pluxworld::start(w, cache);
    veak_runtime_destroy(&rt);
    seed_write(dir, 1, read_all(cache));
    // This start finds the cache the first run left. The nested entries are added after its scan
    // has ended, so the file is read back only once the runtime is destroyed.
    rt = pluxworld::start(w, cache);
    rt->manager->vt->EnumRegistrations(rt->manager, add_nested, nullptr);
    veak_runtime_destroy(&rt);
    seed_write(dir, 2, read_all(cache));
    // A folder can be removed only when empty, so the files go first, then the Plux folder, then
    // the root.
    std::remove(cache.c_str());
    std::remove((w.plux + "/tp_basic.p32").c_str());
    ::rmdir(w.plux.c_str());
    ::rmdir(w.root.c_str());
    return 0;
}
