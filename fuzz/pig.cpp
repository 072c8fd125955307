// Any bytes as a PIG stream kept in a store (with two stored bitmaps,
// objects 1 and 2, that record 96 may name): drawn into a 64 x 64 DC with
// the bitmap cache on and then off, hit-tested over a grid of probes with
// and without text, and scanned with the shared attribute handlers.
// Every walk must end inside the stream and the bitmaps it names; the
// sanitizers check that.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gdi/gdi.h"
#include "present/cache.h"
#include "present/pigdraw.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/rm.h"
#include "testkit/pig.h"
#include "testkit/runworld.h"

using namespace pf;

namespace {

constexpr int kSlot = 2;
constexpr uint32_t kStream = 10;

tk::StoreObject bitmap_object(uint32_t number, int bpp) {
    std::vector<uint32_t> px(64);
    for (size_t i = 0; i < px.size(); ++i) px[i] = bpp == 24 ? static_cast<uint32_t>(i * 0x030507) : i % 4;
    const auto image = tk::tk_dib_image(8, 8, bpp, px);
    const auto mask = tk::tk_dib_mask({"####....", "####....", "....####", "....####", "##..##..", "..##..##", "########", "........"});
    return tk::tk_pig_object(number, tk::tk_pig_stored_bitmap(image, mask));
}

void draw(MemHandle block, HDC dc) {
    PigDrawRequest q;
    q.dc = dc;
    q.block = block;
    q.caller_value = kSlot;
    pig_draw(q);
}

int attr_only(PigStream*) { return 0; }

}  // namespace

// The world is made before the first input and taken down at exit, so the
// leak check sees only what an input leaves.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fsp_registry_create();
    fs_init();
    rm_startup();
    pig_set_memory_callback([] { return 0; });
    std::atexit([] {
        cache_free();
        rm_close_all();
        fs_free();
        fsp_registry_free();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tk::StoreImage img;
    tk::StoreObject stream;
    stream.number = kStream;
    stream.data.assign(data, data + size);
    img.objects = {bitmap_object(1, 8), bitmap_object(2, 24), stream};
    if (tk::tk_open_store_bytes(tk::tk_store_build(img), kSlot)) return 0;
    const uint32_t id = rm_make_id(kSlot, kStream);
    MemHandle block = rm_load_object(id);
    if (block) {
        HDC dc = CreateCompatibleDC(0);
        HBITMAP bm = CreateBitmap(64, 64, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, bm);
        cache_init(CACHE_DEFAULT_ENTRIES);
        draw(block, dc);
        cache_init(0);
        draw(block, dc);
        for (int y = 0; y < 64; y += 16)
            for (int x = 0; x < 64; x += 16) pig_hit_test(block, kSlot, 0, 0, Rect{x + 4, y + 4, x + 7, y + 7}, (x / 16) & 1);
        PigScan scan;
        if (!pig_scan_open(&scan, block, kSlot)) {
            pig_base_table(&scan.table);
            scan.table.slot[113] = attr_only;
            pig_scan_run(&scan);
        }
        pig_scan_close(&scan);
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
        rm_unlock_object(id, 0);
    }
    rm_close_store(kSlot);
    return 0;
}
