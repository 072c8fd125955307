// Any bytes as a PIG stream of the other byte order: converted to ours,
// drawn and hit-tested, converted back and to ours again.  Whatever the
// first conversion accepted, the round trip must give the same bytes
// (colour index maps excepted: they are made anew for the piece palette),
// and no conversion may touch a byte outside the stream; the sanitizers
// check the rest.  Seeds: fuzz_pig_swap_seeds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "present/color.h"
#include "present/pigdraw.h"
#include "store/swap.h"

using namespace pf;

namespace {

// The bytes with the payload of every index map blanked, walking the
// records by the lengths the converted stream gives.
std::vector<uint8_t> without_index_maps(std::vector<uint8_t> b) {
    for (size_t at = PIG_HEADER_SIZE; at + 6 <= b.size();) {
        const uint16_t op = static_cast<uint16_t>(b[at] | b[at + 1] << 8);
        size_t n = static_cast<size_t>(op <= PIG_LIMIT ? pig_fixed_size(op) : 0);
        if (!n) n = b[at + 2] | b[at + 3] << 8 | b[at + 4] << 16 | static_cast<size_t>(b[at + 5]) << 24;
        if (n < 2 || n > b.size() - at) break;
        if (op == PIG_OP_INDEX_MAP) std::memset(b.data() + at + 6, 0, n - 6 < n ? n - 6 : 0);
        at += n;
    }
    return b;
}

int convert(std::vector<uint8_t>& b, size_t length, int foreign) {
    SwapScope scope(foreign ? SWAP_FROM_OTHER : SWAP_TO_OTHER);
    return pig_swap_bytes(b.data(), static_cast<int32_t>(length), foreign);
}

}  // namespace

// The piece palette the conversion maps index maps to is made once, before
// the first input, and freed at exit, so the leak check sees only what an
// input leaves.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pig_set_memory_callback([] { return 0; });
    color_get_piece_palette(nullptr);
    std::atexit(color_clear_saved_palette);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kGuard = 16;
    std::vector<uint8_t> b(data, data + size);
    b.resize(size + kGuard, 0x5A);
    if (convert(b, size, 1) != 0) return 0;
    for (size_t i = size; i < b.size(); ++i)
        if (b[i] != 0x5A) std::abort();
    const std::vector<uint8_t> native(b.begin(), b.begin() + static_cast<long>(size));

    MemHandle block = mem_alloc_copy(native.data(), static_cast<int32_t>(size));
    if (block) {
        HDC dc = CreateCompatibleDC(0);
        HBITMAP bm = CreateBitmap(32, 32, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, bm);
        PigDrawRequest q;
        q.dc = dc;
        q.block = block;
        pig_draw(q);
        pig_hit_test(block, 0, 0, 0, Rect{4, 4, 8, 8}, 0);
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
        mem_free(block);
    }

    if (convert(b, size, 0) != 0) std::abort();   // what converted one way converts back
    if (convert(b, size, 1) != 0) std::abort();
    b.resize(size);
    if (without_index_maps(b) != without_index_maps(native)) std::abort();
    return 0;
}
