// Motion icons for test pieces (see motion.h).
#include "testkit/motion.h"

#include <cstring>

#include "present/curve.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"

namespace tk {

std::vector<uint8_t> tk_path_points(const std::vector<PathPointSpec>& points) {
    PathRecord path;
    std::vector<uint8_t> out;
    if (!curve_init(&path)) return out;
    for (const PathPointSpec& p : points) curve_insert_point(&path, path.count + 1, p.x, p.y, p.curved ? 1 : 0);
    int32_t n = 0;
    if (MemHandle h = curve_get_points(&path, &n)) {
        out.resize(static_cast<size_t>(n));
        std::memcpy(out.data(), mem_lock(h), out.size());
        mem_unlock(h);
        mem_free(h);
    }
    curve_free(&path);
    return out;
}

TreeIcon& tk_add_motion(IconTree& t, uint16_t number, uint16_t parent, const MotionSpec& s, const std::string& title) {
    TreeIcon& m = t.add(number, 2, parent, 2, title);
    m.type_part = {static_cast<uint8_t>(((s.kind & 15) << 4) | ((s.concurrency & 3) << 2)),
                   static_cast<uint8_t>(s.speed ? 0x80 : 0), 0, 0, 0, 0, 0, 0};
    const uint16_t target = s.target;
    m.attrs.push_back({12, [target](TkBytes& b) { b.u16(target).u16(0).u16(0).u16(0); }});
    if (!s.path.empty()) {
        const std::vector<uint8_t> stored = tk_path_points(s.path);
        // Each point's fields as the player's byte order converts them.
        m.attrs.push_back({15, [stored](TkBytes& b) {
                               for (size_t at = 0; at + 32 <= stored.size(); at += 32) {
                                   const uint8_t* p = stored.data() + at;
                                   auto u16 = [&](int o) { return uint32_t{p[o]} | uint32_t{p[o + 1]} << 8; };
                                   auto u32 = [&](int o) { return u16(o) | u16(o + 2) << 16; };
                                   b.u32(u32(0)).u16(u16(4)).u16(u16(6)).u32(u32(8)).u32(u32(12)).u32(u32(16));
                                   b.u16(u16(20)).u32(u32(22)).u32(u32(26)).u16(u16(30));
                               }
                           }});
    }
    m.attrs.push_back(tk_attr_bytes(1012, tk_compile(s.rate, {}, 0)));
    return m;
}

TreeIcon& tk_add_welcome_motion(IconTree& t, uint16_t number, uint16_t parent, uint16_t welcome) {
    MotionSpec s;
    s.target = welcome;
    s.rate = "1.5";
    // The welcome's centre is (220, 140) and its top-left corner 20 pixels
    // from the window's: the loop goes right and down from there and back,
    // so the graphic stays inside the window all the way.
    s.path = {{220, 140, false}, {290, 160, true}, {330, 220, true}, {260, 230, true}, {220, 140, true}};
    return tk_add_motion(t, number, parent, s, "Circle");
}

}  // namespace tk
