// Any bytes as a saved group: a u16 n, then n bytes of member block, and
// the rest as the data every member reads back for itself (an OLE
// member's stored form).  The block holds handles of another run: loading
// must replace them unread.  The group is loaded (message 67), resized
// (11), painted into a 64 x 64 DC, hit-tested, saved again (66) and freed
// (12).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "present/grpobj.h"
#include "present/kinds.h"
#include "present/rl.h"

using namespace pf;

namespace {

constexpr uint32_t kGroupId = 1;

struct Input {
    std::vector<uint8_t> block, attached;
};

MemHandle io(MemHandle block, int, void* argument, uint32_t key) {
    if (block) return 0;   // saving: nothing kept
    const Input& in = *static_cast<const Input*>(argument);
    const std::vector<uint8_t>& bytes = key == kGroupId ? in.block : in.attached;
    return mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dobj_kinds_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t n = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    Input in;
    in.block.assign(data + 2, data + 2 + n);
    in.attached.assign(data + 2 + n, data + size);
    uint8_t group[GRP_RECORD_SIZE];
    grpobj_init(group, Rect{0, 0, 64, 64}, DOBJ_DRAWS | DOBJ_LEVEL8);
    mem_put_u32(group + 2, kGroupId);
    // A stale handle, as a saved record holds: never to be used.
    grpobj_set_members(group, DisplayList{0x5A5A5A5A, nullptr, 1000, 3});
    DisplayMessage m;
    m.io = reinterpret_cast<void*>(io);
    m.argument = &in;
    dobj_send(group, 67, &m);
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bm = CreateBitmap(64, 64, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    dobj_send(group, 13, nullptr);
    DisplayMessage resize;
    resize.rect = Rect{4, 4, 60, 50};
    resize.word = 5;
    dobj_send(group, 11, &resize);
    mem_put_u16(group + DOBJ_OFF_DRAW, rl_add_rect(0, Rect{0, 0, 64, 64}));
    DisplayMessage paint;
    paint.word = 8;
    paint.dc = dc;
    dobj_send(group, 0, &paint);
    for (int y = 0; y < 64; y += 16)
        for (int x = 0; x < 64; x += 16) {
            DisplayMessage hit;
            hit.x = x;
            hit.y = y;
            dobj_send(group, 1, &hit);
        }
    DisplayMessage save;
    save.io = reinterpret_cast<void*>(io);
    save.argument = &in;
    dobj_send(group, 66, &save);
    dobj_send(group, 12, nullptr);
    rl_free_pool();
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return 0;
}
