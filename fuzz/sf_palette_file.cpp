// Any bytes as the file SetPalette reads (its first byte gives the flags),
// read as a RIFF palette or a bitmap's colour table and installed on the
// simulated 8-bit display.  A palette read must keep to the bytes given;
// one installed leaves a palette with its entries in place.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "flow/sfpal.h"
#include "platform/gdi/gdi.h"
#include "present/color.h"
#include "shell/mem.h"

namespace {

bool g_ready = [] {
    pf::gdi_set_display_depth(8);
    return color_init() == 1;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready || size < 1) return 0;
    const uint8_t* body = data + 1;
    const size_t n = size - 1;
    std::vector<uint8_t> log;
    if (sfpal_read_palette(body, n, &log) == 0) {
        const size_t count = mem_get_u16(log.data() + 2);
        if (count == 0 || count > 256 || log.size() != 4 + 4 * count || 4 * count > n) std::abort();
    }
    const int r = sfpal_install_bytes(body, n, data[0] & 0x0F);
    if (r != 0 && r != SFPAL_NO_PALETTE && r != SFPAL_BAD) std::abort();
    if (r == 0 && !color_get_palette()) std::abort();
    return 0;
}
