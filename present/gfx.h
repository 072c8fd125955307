// Drawing primitives: the vector shapes of the presentation (rectangles,
// ellipses, rounded rectangles, arcs, pies, polygons, lines with
// arrowheads) drawn onto a device context from one DrawAttributes record,
// plus the distance helpers and the window-origin helpers.
//
// Draw modes: 0, 4 and 7 opaque; 1 transparent (only the fill pattern's
// foreground is painted); 2 inverse (XOR in white); 3 the caller's colour
// with a transparent background.  Modes 1 and 3 fill in two passes (OR then
// AND).  Colours handed to the platform are palette-relative (PALETTERGB),
// except the pure white of mode 2 and of the white-line pattern.
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "shell/rect.h"

// The 48-byte stored form, read and written by gfx_read_attrs and
// gfx_write_attrs only.  Offsets: 0 mode, 1 flag byte, 2 reserved, 3 arrows,
// 4 i16 fill on, 6 fill colour, 10 fill background, 14 reserved u32,
// 18 fill pattern (8 rows), 26 i16 line on, 28 i16 pen width, 30 i16 pen
// height, 32 line colour, 36 line background, 40 line pattern.
constexpr int DRAW_ATTRS_SIZE = 48;

struct DrawAttributes {
    uint8_t mode = 4;
    uint8_t flag = 1;        // set by the defaults, not read here
    uint8_t reserved = 0;
    uint8_t arrows = 0;      // 1 at the start, 2 at the end, 3 both
    int16_t fill_on = 1;
    uint32_t fill_color = 0;
    uint32_t fill_back = 0xFFFFFF;
    uint32_t reserved2 = 0;
    uint8_t fill_pattern[8] = {};   // one byte a row; 0 bits take the fill colour
    int16_t line_on = 1;
    int16_t pen_width = 1;
    int16_t pen_height = 1;   // also the inset of closed shapes
    uint32_t line_color = 0;
    uint32_t line_back = 0xFFFFFF;
    uint8_t line_pattern[8] = {};
};

void gfx_read_attrs(const uint8_t* bytes, DrawAttributes* out);
void gfx_write_attrs(const DrawAttributes& a, uint8_t* bytes);
void gfx_init_draw_attrs(DrawAttributes* a);

// The shapes.  `color` is used by mode 3 only (callers pass the piece's
// background colour).  The record is not changed.
void gfx_draw_rect(pf::HDC dc, const DrawAttributes& a, int l, int t, int r, int b, pf::COLORREF color);
void gfx_draw_ellipse(pf::HDC dc, const DrawAttributes& a, int l, int t, int r, int b, pf::COLORREF color);
void gfx_draw_round_rect(pf::HDC dc, const DrawAttributes& a, int l, int t, int r, int b, int cw, int ch,
                         pf::COLORREF color);
void gfx_draw_arc(pf::HDC dc, const DrawAttributes& a, int l, int t, int r, int b, int xs, int ys, int xe,
                  int ye, pf::COLORREF color);
void gfx_draw_pie(pf::HDC dc, const DrawAttributes& a, int l, int t, int r, int b, int xs, int ys, int xe,
                  int ye, pf::COLORREF color);
void gfx_draw_polygon(pf::HDC dc, const DrawAttributes& a, const pf::POINT* pts, int count, pf::COLORREF color);
void gfx_draw_line(pf::HDC dc, const DrawAttributes& a, int x1, int y1, int x2, int y2, pf::COLORREF color);

// Outlines the rect with the DC's pen and a null brush.
void gfx_frame_rect(pf::HDC dc, const Rect& r);
// The rect a line of that pen width touches, grown for arrowheads when
// `arrows` is set.
void gfx_line_bounds(Rect* out, int x1, int y1, int x2, int y2, int pen_width, int arrows);

void gfx_set_origin(pf::HDC dc, int x, int y);
pf::POINT gfx_get_origin(pf::HDC dc);
// Sets the origin and answers the one it replaces (a get and a set in one).
pf::POINT gfx_swap_origin(pf::HDC dc, int x, int y);
void gfx_offset_origin(pf::HDC dc, int dx, int dy);

// Distances.  dist_squared is 64 bits wide (saturating), so points far
// apart cannot wrap.
double dist_points(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int64_t dist_squared(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
pf::POINT dist_foot_on_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py);
