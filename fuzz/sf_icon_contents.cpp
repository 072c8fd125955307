// A Display icon whose graphic is the bytes, read by GetIconContents and
// GetDispText: the scans must end, every list made must be whole, and a
// damaged text or record gives less, never a crash.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "flow/sfgen.h"
#include "piece_world.h"
#include "script/list.h"
#include "shell/symd.h"
#include "testkit/icontree.h"

namespace {

constexpr uint16_t kDisplay = 10;
constexpr uint32_t kGraphic = 0x40;

std::vector<uint8_t> piece_of(const uint8_t* data, size_t size) {
    tk::IconTree t;
    t.add(1, 6);
    tk::TreeIcon& d = t.add(kDisplay, 1, 1, 2);
    d.type_part = {0, 0, 0, 0, static_cast<uint8_t>(kGraphic), 0, 0, 0};
    tk::StoreObject o;
    o.number = kGraphic;
    o.data.assign(data, data + size);
    t.extra.push_back(o);
    return tk::tk_store_build(tk::tk_tree_image(t, false));
}

void read_icon() {
    const NodeId icon = nd_make_id(1, kDisplay);
    ScriptValue list;
    sfgen_icon_contents(icon, &list);
    if (ev_type(&list) == EV_LIST && list_value_count(&list) < 0) std::abort();
    ev_value_free(&list);
    for (int n = 0; n <= 3; ++n)
        if (MemHandle text = sfgen_display_text(icon, n)) mem_free(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    piece_world_up();
    std::atexit([] {
        list_store_free();
        symd_free_global();
    });
    symd_create_global();
    list_store_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    piece_world_run(piece_of(data, size), read_icon);
    return 0;
}
