// Saved plug-in object state, as the user record file gives it back: each
// run restores the fuzzed block into a fresh world and saves, restores
// that save into another fresh world and saves again, and requires both
// saves to be equal.  Damage must end a restore, never read past the block.
#include "plux_objects_world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pluxobjects::start_world();
    std::atexit(pluxobjects::stop_world);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pluxobjects;
    if (size > 1 << 16) return 0;
    // A copy of its own size, so that a read past it is caught.
    std::vector<uint8_t> block(data, data + size);
    fresh_world();
    qplux_restore_objects(block.data(), static_cast<uint32_t>(block.size()));
    std::vector<uint8_t> first = save();
    fresh_world();
    qplux_restore_objects(first.data(), static_cast<uint32_t>(first.size()));
    std::vector<uint8_t> second = save();
    if (first != second) std::abort();
    fresh_world();
    return 0;
}
