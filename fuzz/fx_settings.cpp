// Any bytes as an icon's transition attributes, read by the icon's type and
// run on a 64 x 64 area with pacing off (a fake clock that jumps to each
// due tick).  Input: byte 0 picks the icon (Display, Erase, Interaction,
// Framework, Sprite, Calculation or the root) and the attribute group
// (63 or 67); byte 1 is the transition number and byte 2 the whole-window
// bit; 16 bytes are the duration and chunk expressions' values (two
// doubles, any bits); the rest is the settings block at the group's id and
// the plug-in's name after it, split at its first zero byte.  The setting
// must come out in range, and every effect must end with the picture on
// the window.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "present/fx.h"
#include "script/exrand.h"
#include "store/nd.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"

namespace {

constexpr int kSize = 64;
const uint16_t kIcons[] = {20, 21, 22, 23, 24, 25, 1};
double g_values[2] = {-1, -1};

double values(NodeId, uint16_t property, double fallback) {
    if (property == 1047 || property == 1049) return g_values[0];
    if (property == 1048 || property == 1050) return g_values[1];
    return fallback;
}

struct World {
    pf::HDC win = 0, off = 0;
    pf::HBITMAP win_bm = 0, off_bm = 0;
    bool ready = false;
};

std::vector<uint32_t> pixels(pf::HBITMAP bm) {
    std::vector<uint32_t> p(kSize * kSize);
    pf::GetBitmapBits(bm, static_cast<pf::LONG>(p.size() * 4), p.data());
    return p;
}

World make_world() {
    World w;
    ::setenv("L6_RUNTIME_DIR", "/tmp", 0);
    pf::backend_install(pf::backend_create_headless(320, 240));
    pf::clock_use_fake(1000);
    tk::tk_world_up();
    tk::PieceOptions o;
    o.title = "Fx";
    tk::IconTree t = tk::tk_piece_tree(o);
    t.find(1)->type_part.resize(12, 0);
    const uint8_t kinds[] = {1, 3, 4, 12, 14, 8};
    for (int i = 0; i < 6; ++i) t.add(kIcons[i], kinds[i], 1, 2, "i").type_part.assign(12, 0);
    if (tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(t, false))) != 0) return w;
    FxServices s;
    s.eval_real = values;
    s.random = exrand_next;
    fx_set_services(&s);
    if (!fx_host_init()) return w;
    fx_add_plugin(1, "ripple", 0);
    pf::HDC screen = pf::GetDC(0);
    w.win = pf::CreateCompatibleDC(screen);
    w.off = pf::CreateCompatibleDC(screen);
    w.win_bm = pf::CreateCompatibleBitmap(screen, kSize, kSize);
    w.off_bm = pf::CreateCompatibleBitmap(screen, kSize, kSize);
    pf::SelectObject(w.win, w.win_bm);
    pf::SelectObject(w.off, w.off_bm);
    pf::ReleaseDC(0, screen);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) pf::SetPixelV(w.off, x, y, pf::RGB(x * 4, y * 4, (x ^ y) * 4));
    w.ready = true;
    return w;
}

// Made when the fuzzer starts, not while static objects are still being
// made: the store, the node world and the handle table it opens the piece
// in are static objects of their own, which one made after the piece was
// opened would wipe, and the piece would never be closed.
World g_world;


double read_double(const uint8_t* p) {
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

}  // namespace

// Leaves nothing behind at exit, so that the leak check at the end of a
// run sees only what inputs lost.  Registered once the world is made,
// after every static object, so it runs before any is destroyed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_world = make_world();
    std::atexit([] {
        if (g_world.win) pf::DeleteDC(g_world.win);
        if (g_world.off) pf::DeleteDC(g_world.off);
        if (g_world.win_bm) pf::DeleteObject(g_world.win_bm);
        if (g_world.off_bm) pf::DeleteObject(g_world.off_bm);
        fx_host_free();
        tk::tk_world_down();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_world.ready || size < 19) return 0;
    // Each input starts from the same generator and an empty list of
    // plug-ins reported missing, whatever ran before it.
    exrand_seed(1);
    fx_host_free();
    if (!fx_host_init()) return 0;
    fx_add_plugin(1, "ripple", 0);
    const NodeId icon = (NodeId{1} << 16) | kIcons[data[0] % 7];
    const uint16_t group = (data[0] & 0x80) ? FX_GROUP_ERASE : FX_GROUP_DISPLAY;
    const uint32_t keys[] = {0x4020001, 0x4000001, 0x4060001, 0x4020001, 0x4040001, 0x4020001, 0x4070001};
    const uint32_t wholes[] = {0x2060308, 0x2010410, 0x2080308, 0x2080204, 0x2050780, 0x2060308, 0};
    nd_set_prop(icon, keys[data[0] % 7], data[1]);
    if (keys[data[0] % 7] == 0x4020001 && nd_get_type(icon) == ICON_INTERACTION) nd_set_prop(icon, 0x4060001, data[1]);
    if (wholes[data[0] % 7]) nd_set_prop(icon, wholes[data[0] % 7], data[2] & 1);
    g_values[0] = read_double(data + 3);
    g_values[1] = read_double(data + 11);
    const uint8_t* rest = data + 19;
    const size_t left = size - 19;
    const size_t split = strnlen(reinterpret_cast<const char*>(rest), left);
    nd_set_attr(icon, group, rest, static_cast<uint32_t>(split));
    nd_set_attr(icon, static_cast<uint16_t>(group + 1), rest + split, static_cast<uint32_t>(left - split));

    FxSetting s;
    fx_read_transition(icon, group, &s);
    if (s.chunk < 0 || s.chunk > FX_MAX_CHUNK || s.duration < 0 || s.duration > FX_MAX_DURATION) std::abort();
    int number = fx_icon_transition(icon, group);
    if (number == FX_PLUGIN) {
        uint16_t length = 0;
        char name[FX_NAME_SIZE + 1] = {};
        if (uint8_t* p = nd_lock_attr(icon, static_cast<uint16_t>(group + 1), &length)) {
            std::memcpy(name, p, std::min<size_t>(length, FX_NAME_SIZE));
            nd_unlock_attr(icon, static_cast<uint16_t>(group + 1), 0, p);
        }
        number = FX_PLUGIN + fx_find_plugin(name);
    }
    pf::PatBlt(g_world.win, 0, 0, kSize, kSize, pf::BLACKNESS);
    const Rect area{0, 0, kSize, kSize};
    const Rect changed{data[2] % kSize, data[1] % kSize, kSize - data[0] % 17, kSize};
    fx_run(g_world.win, g_world.off, changed, area, number, icon, group);
    // Whatever was covered shows the picture.
    const int whole = fx_read_transition(icon, group, nullptr);
    const Rect& covered = whole ? area : changed;
    const std::vector<uint32_t> got = pixels(g_world.win_bm);
    static const std::vector<uint32_t> want = pixels(g_world.off_bm);
    for (int y = std::max<int>(covered.top, 0); y < std::min<int>(covered.bottom, kSize); ++y)
        for (int x = std::max<int>(covered.left, 0); x < std::min<int>(covered.right, kSize); ++x)
            if (got[static_cast<size_t>(y) * kSize + x] != want[static_cast<size_t>(y) * kSize + x]) std::abort();
    return 0;
}
