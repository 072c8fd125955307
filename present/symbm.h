// The program's own small pictures (check marks, markers, scroll-bar
// parts): bitmaps among the program's resources, picked by the screen's
// colour depth, drawn with a raster operation chosen by a draw mode,
// drawn transparently through a mask bitmap when one exists, stretched,
// measured, and placed as numbered symbols by their hot spot.
//
// Bitmap N has the variants N + 2000 (screens of 8 bits or more) and
// N + 1000 (more than 3 bits) when they exist; N + 3000 is N's mask,
// white where the picture is transparent and black where it is opaque.
// Symbol n is bitmap 500 + n.  The draws keep each bitmap they load for
// the next draw of the same resource bytes at the same screen depth; the
// memory DCs are made for the call (a measured size is remembered for the
// same resource bytes too); a missing bitmap draws nothing and measures
// 0 by 0.
#pragma once

#include "platform/gdi/gdi.h"

constexpr int SYMBM_SYMBOL_BASE = 500;
constexpr int SYMBM_MASK_OFFSET = 3000;
constexpr int SYMBM_HOTSPOTS = 102;
// The resource type of bitmaps.
constexpr unsigned SYMBM_RT_BITMAP = 2;

// The depth variant of bitmap `base` (the caller deletes it); 0 when none
// exists.  A one-bit picture loads as a monochrome bitmap, which draws in
// the DC's text colour where it is black.
pf::HBITMAP symbm_load_bitmap(pf::HDC dc, int base);
// Mode 0 SRCAND, 1 MERGEPAINT, 2 destination XNOR source, others SRCCOPY.
pf::DWORD symbm_rop(int mode);
void symbm_draw(pf::HDC dc, int base, int x, int y, int mode);
void symbm_stretch(pf::HDC dc, int base, int x, int y, int width, int height, int sx, int sy, int swidth,
                   int sheight, int mode);
// With a mask: the picture inverted in, the mask and-ed (black on white),
// the picture inverted again, so only the opaque pixels change; the mode
// is then not used.  Without one, as symbm_draw.
void symbm_draw_masked(pf::HDC dc, int base, int x, int y, int mode);
// The mask (when it exists) stretched with MERGEPAINT, then the picture
// with the mode's operation.  0 when the bitmap is missing, else 1.
int symbm_stretch_masked(pf::HDC dc, int base, const pf::RECT& dst, const pf::RECT& src, int mode);
void symbm_get_size(pf::HDC dc, int base, int* width, int* height);
int symbm_hotspot_x(int symbol);
int symbm_hotspot_y(int symbol);
// Symbol n masked at (x, y) less its hot spot, in `colour` where a
// monochrome picture is black (mode 3); the DC's colours are restored.
void symbm_draw_colored(pf::HDC dc, int symbol, pf::COLORREF colour, int x, int y);
