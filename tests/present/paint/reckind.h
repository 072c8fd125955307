// A display-object kind for tests: it records every message it gets (and
// its draw list on message 0), fills its bounds with its colour when asked
// to draw (clipped to its draw list), and leaves the rest to the default
// handler.  Kind data: u32 colour at offset 50.
#pragma once
#include <cstdint>
#include <vector>

#include "present/dobj.h"

namespace reckind {

constexpr uint32_t kHandlerId = 30;
constexpr uint16_t kLength = DOBJ_HEADER_SIZE + 4;

struct Call {
    uint32_t id;
    int code;
    bool operator==(const Call&) const = default;
};

inline std::vector<Call>& calls() {
    static std::vector<Call> v;
    return v;
}
inline std::vector<RectList>& regions() {
    static std::vector<RectList> v;
    return v;
}
// The level mask of each message 0 that had something to draw, with the
// id drawn.
inline std::vector<Call>& draws() {
    static std::vector<Call> v;
    return v;
}
// The bounds of those draw lists (lists end with the paint).
inline std::vector<Rect>& draw_bounds() {
    static std::vector<Rect> v;
    return v;
}
inline std::vector<int> codes() {
    std::vector<int> out;
    for (const Call& c : calls()) out.push_back(c.code);
    return out;
}

inline int32_t handler(uint8_t* r, int code, DisplayMessage* m) {
    calls().push_back({dml_rec_id(r), code});
    if (code == 0 && m && m->dc) {
        RectList draw = mem_get_u16(r + DOBJ_OFF_DRAW);
        regions().push_back(draw);
        Rect all{};
        if (rl_bounds(draw, &all)) {
            draws().push_back({dml_rec_id(r), m->word});
            draw_bounds().push_back(all);
        }
        Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        if (rl_select_clip(draw, &b, m->dc)) {
            pf::HBRUSH brush = pf::CreateSolidBrush(mem_get_u32(r + DOBJ_HEADER_SIZE));
            pf::FillRect(m->dc, &b, brush);
            pf::DeleteObject(brush);
            pf::SelectClipRgn(m->dc, 0);
        }
        return 0;
    }
    return dobj_default_proc(r, code, m);
}

inline void install() {
    dobj_set_handler(kHandlerId, handler);
    calls().clear();
    regions().clear();
    draws().clear();
    draw_bounds().clear();
}

inline uint32_t add(DisplayList* list, const Rect& bounds, uint16_t flags, pf::COLORREF color) {
    uint8_t r[kLength];
    dobj_init_record(r, kLength, kHandlerId, flags, bounds);
    mem_put_u32(r + DOBJ_HEADER_SIZE, color);
    return dml_append_copy(list, r);
}

}  // namespace reckind
