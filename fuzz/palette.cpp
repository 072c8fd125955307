// Any bytes as a palette from outside, installed on the simulated 8-bit
// display: the first byte picks a saved palette state record, a stored
// LOGPALETTE (the root icon's attribute 36) or a RIFF palette file.  A
// palette that is read installs a whole 256-entry merged palette; a damaged
// one changes nothing or falls back to the built-in palette.
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/gdi.h"
#include "present/color.h"

namespace {

bool g_ready = [] {
    pf::gdi_set_display_depth(8);
    return color_init() == 1;
}();

void check_installed() {
    if (!color_get_palette()) return;
    if (pal_entry_count(color_get_palette()) != 256) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready || size < 1) return 0;
    const uint8_t* body = data + 1;
    const auto n = static_cast<int32_t>(size - 1);
    switch (data[0] % 3) {
    case 0:
        if (color_restore_state(body, n) != 1) std::abort();
        break;
    case 1: {
        MemHandle block = mem_alloc_copy(body, n);
        if (block) {
            color_build_and_install(block, data[0] & 4 ? 1 : 0);
            mem_free(block);
        }
        break;
    }
    default:
        if (MemHandle block = color_block_from_riff(body, static_cast<uint32_t>(n))) {
            if (color_build_and_install(block, 1) != 1) std::abort();
            mem_free(block);
        }
        break;
    }
    check_installed();
    int32_t saved = 0;
    if (MemHandle h = color_save_state(&saved)) mem_free(h);
    return 0;
}
