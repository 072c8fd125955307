// Any bytes as a file's cursor items, each loaded and then set: the input
// is a row of items {u16 length, bytes}.  Items of no sane size or whose
// planes run past their length are skipped; setting any number shows a
// cursor or the arrow.
#include <cstdint>
#include <cstdlib>

#include "platform/ui/cursor.h"
#include "present/curs.h"

namespace {
bool g_ready = curs_init() == 1;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready) return 0;
    int index = 1;
    size_t at = 0;
    while (at + 2 <= size && index < 64) {
        size_t n = data[at] | static_cast<size_t>(data[at + 1]) << 8;
        at += 2;
        if (n > size - at) n = size - at;
        curs_add_file_cursor(1, index++, data + at, static_cast<uint32_t>(n));
        at += n;
    }
    for (int i = 1; i < index; ++i) {
        curs_sf_set_cursor(50 + i);
        if (!pf::GetCursor()) std::abort();
    }
    curs_free_file_cursors(1);
    return 0;
}
