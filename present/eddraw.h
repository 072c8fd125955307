// Drawing an edit record's laid-out text on a device context and mapping
// between text positions and points.  Lines are drawn run by run in each
// style's font and colour with the record's draw mode:
//
//   0, 4, 7   the clip area is filled with the record's background first;
//             the text is drawn with a transparent background
//   1         nothing is filled; transparent text
//   2         each stretch is drawn black on white into a monochrome bitmap
//             and combined with what lies under it by destination XNOR
//             source, so the text inverts the screen (transparent text
//             when no bitmap can be made)
//   3         transparent text in the piece's background colour
//   5, 6, 8+  opaque text: each cell filled with the DC's background colour
//
// Colours reach GDI palette-relative (0x02000000 set).
#pragma once
#include <cstdint>

#include "present/ed.h"

struct FontEntry;

constexpr uint32_t ED_PALETTE_RELATIVE = 0x02000000;
constexpr pf::DWORD ED_ROP_XNOR = 0x990066;
// The underline bit of a style's face.
constexpr uint16_t ED_FACE_UNDERLINE = 4;

// Hit-test modes: 0 exact (-1 off the characters), 1 the nearest
// character (rounded to the nearer side), 2 exact with the gaps of a
// justified line counted at the end of a measured stretch.
constexpr int ED_HIT_EXACT = 0, ED_HIT_NEAREST = 1, ED_HIT_JUSTIFIED = 2;

// Draws the visible lines inside the view (extended by the scroll
// record's added height) and the clip rectangle when one is given.  The
// caller redraws the caret afterwards.
void ed_draw(EdHandle handle, pf::HDC dc, const pf::RECT* clip);
// A one-pixel line from x1 to x2 one pixel below the baseline in the DC's
// nearest colour to `color`; nothing for a null DC or x1 >= x2.
void ed_draw_underline(pf::HDC dc, uint32_t color, uint32_t background, int x1, int x2, int baseline);
// The style's font without its underline (multi-byte code pages underline
// by hand with ed_draw_underline); the style record is left as it was.
void ed_font_without_underline(uint16_t style, int file, FontEntry* out);
// Fills through the operation DC (an opaque output with no text).
void ed_fill_rect(EditRecord* r, const pf::RECT* rect, uint32_t color);
// Inverts [start, end) as the selection highlight: one rectangle on one
// line; across lines the first line to the layout's right, the full
// layout width between, and the last line from the layout's left.
void ed_invert_range(EditRecord* r, pf::HDC dc, int start, int end);

// The pen after a TAB at `at` drawn from `pen` on a line whose x lies
// `offset` right of its paragraph's left edge (and first-line indent):
// the next stop (a decimal stop short by the width of the number after
// it, up to a "." or a byte at or below 0x20 or above 0x7F, by at most
// the distance less 3), *found 1; without a stop the pen after a space.
struct EdParaFormat;
int ed_tab_pen(EditRecord* r, const EdParaFormat& f, int pen, int offset, int at, int line_end, int* found = nullptr);

// The position at a point, or -1.  With a null DC one of the owner
// window is taken for the call.  *justified (when not null) is set when
// the line hit is spread.
int ed_hit_test(EdHandle handle, pf::HDC dc, int x, int y, int mode, int* justified);
// The point rectangle of a position {x, line top, x + 1, line bottom};
// `end` counts a justified gap that follows the position.
void ed_point_of_position(EditRecord* r, int position, pf::RECT* out, int end);
// Whether the last nearest-character hit test rounded up to the next
// character.
int ed_last_hit_rounded_up();

// The kind-1 word around the character at a point (every byte above 32 a
// word byte): 1 with the 1-based line, the paragraph (1 + the CRs before
// it) and the word cut to size - 1 bytes; 0 off the characters or outside
// the view (outputs then untouched).
int ed_word_at_point(EdHandle handle, pf::HDC dc, int x, int y, int* line, int* paragraph, char* word, int size);
