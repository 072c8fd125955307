// The Plux registration cache as outside data: the bytes become the cache
// file of a player whose Plux folder holds the test Plux.  Each run scans
// the folder on that cache, writes the cache, reads it back and checks
// that the tree read is the tree written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plux_world.h"

namespace {

pluxworld::World g_world;

void remove_world() {
    std::error_code ec;
    std::filesystem::remove_all(g_world.root, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_world = pluxworld::make_world(L6_FUZZ_PLUX);
    std::atexit(remove_world);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_world.root.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    const std::string cache = g_world.root + "/Run32B65.mch", copy = g_world.root + "/copy.mch";
    {
        std::ofstream out(cache, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    VeaRuntime* rt = pluxworld::start(g_world, cache);
    if (!rt) return 0;
    VeaPluxManager* m = rt->manager;
    if (m->vt->WriteCacheFile(m, pluxworld::win(copy).c_str(), rt->keys) != VEA_OK) std::abort();
    std::string written = pluxworld::dump_tree(rt);
    if (m->vt->ReadCacheFile(m, pluxworld::win(copy).c_str(), rt->keys) != VEA_OK) std::abort();
    std::string read = pluxworld::dump_tree(rt);
    if (read != written) {
        std::fprintf(stderr, "written %s\nread    %s\n", written.c_str(), read.c_str());
        std::abort();
    }
    veak_runtime_destroy(&rt);
    return 0;
}
