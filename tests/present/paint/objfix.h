// Fixture of the shape, group, movie and OLE object tests: a presentation
// window, the kinds entered, and helpers that build records and read a
// memory dc's pixels.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "present/kinds.h"
#include "present/rl.h"
#include "tests/platform/gdi/helpers.h"
#include "tests/present/paint/paintfix.h"

namespace objfix {

class ObjWorld : public paintfix::PaintWorld {
public:
    void SetUp() override {
        paintfix::PaintWorld::SetUp();
        open_window(200, 150);
        dobj_kinds_init();
    }
    void TearDown() override {
        rl_free_pool();
        paintfix::PaintWorld::TearDown();
    }
};

// Sends code 0 to a record as the painter would, with its draw list
// covering `area`.
inline int32_t draw_record(uint8_t* r, pf::HDC dc, const Rect& area, int16_t mask = 8) {
    mem_put_u16(r + DOBJ_OFF_DRAW, rl_add_rect(0, area));
    DisplayMessage m;
    m.word = mask;
    m.dc = dc;
    return dobj_send(r, 0, &m);
}

inline pf::Surface surface_of(pf::HDC dc, int w, int h) {
    pf::Surface s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const pf::COLORREF c = pf::GetPixel(dc, x, y);
            s.set(x, y, 0xFF000000u | (pf::GetRValue(c) << 16) | (pf::GetGValue(c) << 8) | pf::GetBValue(c));
        }
    return s;
}

}  // namespace objfix
