// Any bytes as a stored text record: the first byte says the byte order
// (bit 0: the other order, converted first as the store would), the rest
// is the record.  It is read with its length, laid out at two widths,
// packed, read again and packed again: the second round trip must give
// the same bytes, and converting them to the other order and back too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/backend/backend.h"
#include "present/cmap.h"
#include "present/edlayout.h"
#include "present/edpack.h"
#include "present/fmap.h"
#include "present/txtstyle.h"
#include "store/swap.h"

namespace {

constexpr int kFile = 24;

bool g_ready = [] {
    pf::backend_install(pf::backend_create_headless(64, 64));
    return fmap_init() == 0 && cmap_init() == 0 && txt_styles_init() == 1;
}();

std::vector<uint8_t> pack(EdHandle h) {
    int32_t size = 0;
    MemHandle b = ed_pack(h, 0, ed_get_length(h), &size);
    if (!b) std::abort();
    const auto* p = static_cast<const uint8_t*>(mem_lock(b));
    std::vector<uint8_t> out(p, p + size);
    mem_unlock(b);
    mem_free(b);
    return out;
}

void lay_out_at(EdHandle h, int width) {
    pf::RECT r;
    ed_get_layout_rect(h, &r);
    r.right = r.left + width;
    ed_set_layout_rect(h, &r);
    ed_get_view_rect(h, &r);
    r.right = r.left + width;
    ed_set_view_rect(h, &r);
    ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready || size < 1 || size > 1 << 16) return 0;
    std::vector<uint8_t> rec(data + 1, data + size);
    const auto n = static_cast<int32_t>(rec.size());
    if (data[0] & 1) {
        SwapScope s(SWAP_FROM_OTHER);
        if (ed_swap_stored_text(rec.data(), n, 1) != 0) return 0;
    }
    const EdHandle h = ed_unpack_record(rec.data(), n, kFile, 0);
    if (!h) return 0;
    lay_out_at(h, 300);
    lay_out_at(h, 97);
    // The stored form keeps 16-bit coordinates: geometry beyond them (a
    // huge line spacing) cannot come back the same.
    bool fits_16_bits = true;
    const EditRecord* r = ed_record(h);
    auto fits = [&](int32_t v) { fits_16_bits = fits_16_bits && v >= -32768 && v <= 32767; };
    for (const EdLine& l : r->lines) fits(l.top), fits(l.x), fits(l.baseline);
    fits(r->view.bottom), fits(r->layout.top), fits(r->layout.bottom);
    if (r->scroll) fits(r->scroll->added_height);
    std::vector<uint8_t> first = pack(h);
    ed_destroy(h);
    const EdHandle again = ed_unpack_record(first.data(), static_cast<int32_t>(first.size()), kFile, 0);
    if (!again) std::abort();
    const std::vector<uint8_t> second = pack(again);
    ed_destroy(again);
    if (second != first && fits_16_bits) {
        for (size_t i = 0; i < first.size() && i < second.size(); ++i)
            if (first[i] != second[i]) {
                std::fprintf(stderr, "byte %zu: %d then %d\n", i, first[i], second[i]);
                break;
            }
        std::abort();
    }
    std::vector<uint8_t> other = second;
    {
        SwapScope s(SWAP_TO_OTHER);
        if (ed_swap_stored_text(other.data(), static_cast<int32_t>(other.size()), 0) != 0) std::abort();
    }
    {
        SwapScope s(SWAP_FROM_OTHER);
        if (ed_swap_stored_text(other.data(), static_cast<int32_t>(other.size()), 1) != 0) std::abort();
    }
    if (other != second || ed_live_count() != 0) std::abort();
    return 0;
}
