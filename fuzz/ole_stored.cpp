// Any bytes as the stored form of an OLE object (record 153's data, a
// saved OLE object): converted to the other byte order and back, read as
// coming from the other order, loaded into an OLE display record, drawn
// into a 64 x 64 DC from its picture, stored again and freed.  Every
// offset and length must be checked against the form; the sanitizers see
// the rest.
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "present/oleobj.h"
#include "store/swap.h"

using namespace pf;

namespace {

void load_and_draw(const std::vector<uint8_t>& form, HDC dc) {
    uint8_t rec[OLE_RECORD_SIZE];
    oleobj_init(rec, DOBJ_DRAWS | DOBJ_LEVEL8);
    if (!oleobj_load_record(form.data(), form.size(), rec)) return;
    ole_draw_object(rec, dc, Rect{0, 0, 64, 64});
    ole_draw_object(rec, dc, dobj_get_rect(rec, DOBJ_OFF_BOUNDS));
    if (MemHandle again = oleobj_make_stored(rec)) mem_free(again);
    ole_free_object(rec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bm = CreateBitmap(64, 64, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    std::vector<uint8_t> form(data, data + size);
    load_and_draw(form, dc);
    std::vector<uint8_t> both = form;
    if (oleobj_swap(both.data(), both.size(), SWAP_TO_OTHER) == 0) {
        oleobj_swap(both.data(), both.size(), SWAP_FROM_OTHER);
        if (both != form) __builtin_trap();   // the two ways must undo each other
    }
    std::vector<uint8_t> foreign = form;
    if (oleobj_swap(foreign.data(), foreign.size(), SWAP_FROM_OTHER) == 0) load_and_draw(foreign, dc);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return 0;
}
