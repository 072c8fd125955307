// Shared by the drawing primitives' files: the per-call pen, brush and DC
// set-up of one draw mode, and the colour rules.
#pragma once
#include "present/gfx.h"

namespace gfxp {

constexpr pf::COLORREF kWhite = 0xFFFFFF;

// Palette-relative form of a colour.
inline pf::COLORREF pal(pf::COLORREF c) { return 0x02000000u | (c & 0xFFFFFFu); }

bool pattern_solid(const uint8_t* pattern);
// The colour of outlines and line shafts: mode 3 the caller's colour,
// mode 2 or the white-line pattern pure white, else the line colour.
pf::COLORREF outline_color(const DrawAttributes& a, pf::COLORREF color);
// The record as drawn: mode 1 filled with a solid pattern or a non-white
// background is drawn as mode 4.
DrawAttributes as_drawn(const DrawAttributes& a);

// A solid pen or solid brush of the colour, made once and kept (never
// deleted by the caller); 0 when it cannot be made.
pf::HPEN kept_pen(int width, pf::COLORREF color);
pf::HBRUSH kept_solid_brush(pf::COLORREF color);

// Runs `shape` for the record as drawn (as_drawn): once, or twice (OR then
// AND) for a filled mode 1 or 3, with the record's pen, brush, colours and
// ROP2 selected; afterwards the stock black pen and white brush are
// selected and a pattern brush made for the call deleted.
void draw_passes(pf::HDC dc, const DrawAttributes& a, pf::COLORREF color, void (*shape)(pf::HDC, const void*),
                 const void* data);

template <class F>
void draw_with(pf::HDC dc, const DrawAttributes& a, pf::COLORREF color, const F& f) {
    draw_passes(dc, a, color, [](pf::HDC d, const void* p) { (*static_cast<const F*>(p))(d); }, &f);
}

}  // namespace gfxp
