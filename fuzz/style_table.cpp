// Any bytes as a stored style table with its font-name and font tables:
// the first byte says the byte order (bit 0: the other order, converted
// first as the store would), the rest is the table.  It is loaded for file
// 24 (no link checks), every style queried, fonts made, pairs overlaid
// and compared, and the tables freed again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/backend/backend.h"
#include "present/cmap.h"
#include "present/fmap.h"
#include "present/fname.h"
#include "present/txtstyle.h"
#include "store/swap.h"

namespace {

constexpr int kFile = 24;

bool g_ready = [] {
    pf::backend_install(pf::backend_create_headless(64, 64));
    return fmap_init() == 0 && cmap_init() == 0 && txt_styles_init() == 1;
}();

void query(int n) {
    for (int i = 1; i <= n; ++i) {
        const uint16_t id = static_cast<uint16_t>(i);
        int tabs = 0;
        const int32_t* t = txt_style_tabs(id, kFile, &tabs);
        if (tabs < 0 || (tabs && !t)) std::abort();
        char name[32];
        txt_style_font_name(id, kFile, name, sizeof name);
        FontEntry e;
        txt_style_make_font(id, kFile, &e);
        font_release(&e);
        (void)txt_style_ascent(id, kFile, 0);
        (void)txt_style_needs_char_mapping(id, kFile, 1);
        (void)txt_style_cursor(id, kFile);
        if (i <= 8) (void)txt_find_same_style(id, kFile);
    }
}

// Tables whose style ids reach past 1024 only cost time (their records
// are zero-filled): the harness leaves them out.
bool ids_small(const std::vector<uint8_t>& t) {
    if (t.size() < 24) return true;
    const int count = t[2] | t[3] << 8;
    size_t at = 24;
    for (int i = 0; i < count && at + 84 <= t.size(); ++i) {
        if ((t[at] | t[at + 1] << 8) > 1024) return false;
        at += 84 + 2 * static_cast<size_t>(static_cast<int16_t>(t[at + 30] | t[at + 31] << 8) & 0x7FFF);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready || size < 1 || size > 1 << 16) return 0;
    std::vector<uint8_t> table(data + 1, data + size);
    const auto n = static_cast<int32_t>(table.size());
    if (data[0] & 1) {
        SwapScope s(SWAP_FROM_OTHER);
        if (txt_swap_style_table(table.data(), n, 1) != 0) return 0;
    }
    if (!ids_small(table)) return 0;
    if (txt_read_style_table(kFile, table.data(), n) == 0) {
        const int count = txt_style_count(kFile);
        query(std::min(count, 64));
        for (int i = 1; i + 1 <= count && i < 16; ++i) {
            txt_style_overlay(static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), kFile);
            (void)txt_style_differences(static_cast<uint16_t>(i), kFile, static_cast<uint16_t>(i + 1), kFile);
        }
        // And back to the other order (the parts that were not loaded may
        // still be refused).
        SwapScope s(SWAP_TO_OTHER);
        (void)txt_swap_style_table(table.data(), n, 0);
    }
    txt_free_styles(kFile);
    if (fname_count() || tfont_count()) std::abort();
    return 0;
}
