// Any bytes as a font map: the first byte chooses "FONTMAP.TXT" text
// (bit 0 clear) or a compiled map's tagged list (bit 0 set; bit 1: in the
// other byte order, converted first), bit 2 a multi-byte system.  Names
// and sizes are then mapped both ways and strings translated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backend/backend.h"
#include "present/cmap.h"
#include "present/fmap.h"
#include "shell/str.h"
#include "store/swap.h"

namespace {

bool g_ready = [] {
    pf::backend_install(pf::backend_create_headless(64, 64));
    return fmap_init() == 0 && cmap_init() == 0;
}();

const char* const kNames[] = {"Helvetica", "Geneva", "Arial", "Times", "_Default_", ""};

void use_code_page(unsigned cp) {
    if (str_get_code_page() == cp) return;
    str_set_code_page(cp);
    str_init(7, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready || size < 1 || size > 1 << 16) return 0;
    use_code_page(data[0] & 4 ? 932 : 1252);
    std::vector<uint8_t> body(data + 1, data + size);
    const auto n = static_cast<int32_t>(body.size());
    if (data[0] & 1) {
        int ok = 1;
        if (data[0] & 2) {
            SwapScope s(SWAP_FROM_OTHER);
            ok = fmap_swap_block(0, body.data(), n, SWAP_FROM_OTHER) == 0;
        }
        if (ok) fmap_take_compiled(body.data(), n);
    } else {
        fmap_read_text(reinterpret_cast<const char*>(body.data()), n);
    }
    for (const char* name : kNames)
        for (int size_in : {0, 12, 13, -5}) {
            char out[32];
            int mapped = 0, charmap = 0;
            fmap_map_font(out, sizeof out, &mapped, &charmap, FMAP_WIN, name, size_in, FMAP_MAC);
            if (!std::memchr(out, 0, sizeof out)) std::abort();
            fmap_map_font(out, sizeof out, &mapped, &charmap, FMAP_MAC, name, size_in, FMAP_WIN);
        }
    char text[] = "caf\x8E \x82\xA0 \xE9t\xE9";
    cmap_translate_str(text, 2, 1);
    cmap_translate_str(text, 1, 2);
    (void)cmap_needs_mapping(text);
    fmap_reset();
    return 0;
}
