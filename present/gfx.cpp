// Drawing primitives: the attribute record, the draw-mode set-up and the
// closed shapes.  Lines are in gfxline.cpp.
#include <cstring>

#include "present/gfxpriv.h"
#include "shell/mem.h"

using namespace pf;
using namespace gfxp;

namespace {

const uint8_t kWhiteLine[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The eight pattern rows as one word, for comparing whole patterns.
uint64_t rows_of(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Mode 1 filled with a solid pattern or a non-white background is drawn as
// mode 4 (see as_drawn).
bool drawn_as_mode_4(const DrawAttributes& a) {
    return a.mode == 1 && a.fill_on && (rows_of(a.fill_pattern) == 0 || (a.fill_back & 0xFFFFFF) != 0xFFFFFF);
}

enum class Pass { Once, Or, And };

HPEN make_pen(const DrawAttributes& a, COLORREF color, Pass pass) {
    if (!a.line_on || a.pen_width <= 0 || a.pen_height <= 0) return 0;
    COLORREF c = outline_color(a, color);
    if (pass == Pass::Or && a.mode != 3) c = pal(kWhite);
    return kept_pen(a.pen_width, c);
}

// A monochrome 8x8 bitmap from the pattern rows, each widened to a 16-bit
// row, as a pattern brush; the bitmap is not needed after.
HBRUSH pattern_brush(const uint8_t* rows) {
    uint8_t bits[16];
    for (int y = 0; y < 8; ++y) {
        bits[2 * y] = rows[y];
        bits[2 * y + 1] = 0;
    }
    HBITMAP bm = CreateBitmap(8, 8, 1, 1, bits, sizeof bits);
    if (!bm) return 0;
    HBRUSH b = CreatePatternBrush(bm);
    DeleteObject(bm);
    return b;
}

bool opaque_mode(int mode) { return mode == 0 || mode == 4 || mode == 7; }

// A fill of one colour, drawn with the DC brush.
bool solid_fill(const DrawAttributes& a) { return opaque_mode(a.mode) && pattern_solid(a.fill_pattern); }

// The colour of a solid fill, made the DC brush's colour.
COLORREF set_fill_color(HDC dc, const DrawAttributes& a) {
    COLORREF c = pal(a.fill_color);
    if (GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY) {
        COLORREF nearest = GetNearestColor(dc, c);
        if (nearest != CLR_INVALID) c = nearest;
    }
    SetDCBrushColor(dc, c);
    return c;
}

// The DC brush in the fill colour, or a pattern brush the caller deletes
// (`made`).  A solid fill needs no brush object of its own: a repaint of
// many colours would look one up (or make one) for every shape.
HBRUSH make_brush(HDC dc, const DrawAttributes& a, bool* made) {
    *made = false;
    if (!a.fill_on) return 0;
    if (solid_fill(a)) {
        set_fill_color(dc, a);
        return GetStockObject(DC_BRUSH);
    }
    *made = true;
    return pattern_brush(a.fill_pattern);
}

// Text and background colours: they colour the 0 and 1 bits of a pattern.
void set_colors(HDC dc, const DrawAttributes& a, COLORREF color, Pass pass) {
    COLORREF text = pal(kWhite), back = pal(0);
    if (a.mode == 2) {
        text = kWhite;
    } else if (a.mode == 3) {
        text = pal(color);
        if (pass == Pass::And) back = pal(kWhite);
    } else if (opaque_mode(a.mode) || pass == Pass::And) {
        text = pal(a.fill_color);
        back = pal(a.fill_back);
    }
    SetTextColor(dc, text);
    SetBkColor(dc, back);
}

int rop_for(const DrawAttributes& a, Pass pass) {
    if (pass == Pass::Or) return R2_MERGEPEN;
    if (pass == Pass::And) return R2_MASKPEN;
    return a.mode == 2 ? R2_XORPEN : R2_COPYPEN;
}

// The stock pen and brush, as every drawing call leaves the DC.
void select_stock(HDC dc) {
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
}

void one_pass(HDC dc, const DrawAttributes& a, COLORREF color, Pass pass, void (*shape)(HDC, const void*),
              const void* data) {
    HPEN pen = make_pen(a, color, pass);
    bool made = false;
    HBRUSH brush = make_brush(dc, a, &made);
    SelectObject(dc, pen ? pen : GetStockObject(NULL_PEN));
    SelectObject(dc, brush ? brush : GetStockObject(NULL_BRUSH));
    set_colors(dc, a, color, pass);
    SetROP2(dc, rop_for(a, pass));
    shape(dc, data);
    select_stock(dc);
    if (brush && made) DeleteObject(brush);
}

// A shape drawn with a pen and brush given by value (gdi_solid_rectangle,
// gdi_solid_ellipse), and whether it takes pens wider than a pixel (a
// rectangle's wide outline is traced as a path, which needs the pen
// selected: asking first would only set the DC up twice).
struct SolidShape {
    BOOL (*draw)(HDC, const GdiSolidShape&, int, int, int, int);
    bool wide_pens;
};
constexpr SolidShape kSolidRect{gdi_solid_rectangle, false}, kSolidEllipse{gdi_solid_ellipse, true};

// The record as one pass of a solid outline (or none) and a solid fill (or
// none) in copy mode, the common shape of a repaint: drawn with the pen
// and brush given by value, since selecting objects for each of many small
// shapes costs more than drawing them.  The DC is left as one_pass leaves
// it.  False, with nothing drawn, when the record needs the passes.
bool solid_pass(HDC dc, const DrawAttributes& record, COLORREF color, const SolidShape& solid, int l, int t, int r,
                int b) {
    const DrawAttributes a = as_drawn(record);
    if (a.mode == 2 || ((a.mode == 1 || a.mode == 3) && a.fill_on) || (a.fill_on && !solid_fill(a))) return false;
    const bool pen = a.line_on && a.pen_width > 0 && a.pen_height > 0;
    if (pen && a.pen_width > 1 && !solid.wide_pens) return false;
    GdiSolidShape s;
    if (pen) {
        s.pen_width = a.pen_width;
        s.pen = outline_color(a, color);
    }
    s.fill = a.fill_on;
    if (s.fill) s.brush = set_fill_color(dc, a);
    SetROP2(dc, rop_for(a, Pass::Once));
    // The colours are set only once it is drawn: the passes that draw it
    // otherwise take the fill's nearest colour against the background
    // colour the DC had (on a monochrome bitmap), and neither the ROP2 nor
    // the DC brush colour set here changes what they do.
    if (!solid.draw(dc, s, l, t, r, b)) return false;
    set_colors(dc, a, color, Pass::Once);
    select_stock(dc);
    return true;
}

// Closed shapes are inset so their outline stays inside the given rect.
void inset(const DrawAttributes& a, int* l, int* t, int* r, int* b) {
    const int s = a.line_on ? a.pen_height : 0;
    if (s % 2 == 0) {
        ++*r;
        ++*b;
    }
    *l += s / 2;
    *t += s / 2;
    *r -= s / 2;
    *b -= s / 2;
}

// A mode 2 (inverting) ellipse or rounded rect with fill and outline must
// invert no pixel twice.  The platform's curved shapes paint the outline
// and the fill as disjoint pixel sets of one shape, so one call already
// does that; drawing the fill shrunk by one and the outline apart instead
// leaves a ring uncovered or inverted twice wherever the two curves do not
// meet exactly.
template <class F>
void closed_shape(HDC dc, const DrawAttributes& a, int l, int t, int r, int b, COLORREF color, const F& shape,
                  const SolidShape* solid = nullptr) {
    inset(a, &l, &t, &r, &b);   // the record as drawn differs only in its mode
    if (solid && solid_pass(dc, a, color, *solid, l, t, r, b)) return;
    draw_with(dc, a, color, [&](HDC d) { shape(d, l, t, r, b); });
}

}  // namespace

namespace gfxp {

// Pens and solid brushes are made once and kept for later calls: a
// repaint draws many shapes in many colours, and making and deleting the
// objects cost more than drawing a small shape.  The kept objects sit in
// sets of a few by a hash of their colour, so a repaint of hundreds of
// colours finds them again; a full set gives up its oldest.  Every call
// still leaves the stock pen and brush selected, so a kept object is never
// left in a DC.
namespace {

struct Kept {
    DWORD type = 0;
    int width = 0;
    COLORREF color = 0;
    HGDIOBJ h = 0;
};
constexpr size_t kSets = 256, kWays = 4;
struct KeptSet {
    Kept way[kWays];
    size_t next = 0;
};
KeptSet g_kept[kSets];
uint32_t g_kept_generation = 0;

KeptSet& set_of(DWORD type, int width, COLORREF color) {
    const uint32_t key = (color & 0xFFFFFFu) ^ (static_cast<uint32_t>(width) << 24) ^ (type << 28);
    return g_kept[(key * 2654435761u) >> 24];
}

// A kept object is good while the graphics layer still knows it: only this
// module deletes the objects it keeps, so they go only with a reset of the
// layer, which drops every object; then every kept handle is forgotten
// (a later object may come back under the same handle).
HGDIOBJ find_kept(DWORD type, int width, COLORREF color) {
    if (g_kept_generation != gdi_generation()) {
        for (KeptSet& s : g_kept) s = KeptSet{};
        g_kept_generation = gdi_generation();
    }
    for (Kept& k : set_of(type, width, color).way)
        if (k.h && k.type == type && k.width == width && k.color == color) return k.h;
    return 0;
}

HGDIOBJ keep(DWORD type, int width, COLORREF color, HGDIOBJ h) {
    if (!h) return 0;
    KeptSet& set = set_of(type, width, color);
    Kept& k = set.way[set.next];
    set.next = (set.next + 1) % kWays;
    if (k.h && GetObjectType(k.h) == k.type) DeleteObject(k.h);
    k = Kept{type, width, color, h};
    return h;
}

}  // namespace

HPEN kept_pen(int width, COLORREF color) {
    if (HGDIOBJ h = find_kept(OBJ_PEN, width, color)) return h;
    return keep(OBJ_PEN, width, color, CreatePen(PS_SOLID, width, color));
}

HBRUSH kept_solid_brush(COLORREF color) {
    if (HGDIOBJ h = find_kept(OBJ_BRUSH, 0, color)) return h;
    return keep(OBJ_BRUSH, 0, color, CreateSolidBrush(color));
}

bool pattern_solid(const uint8_t* p) { return rows_of(p) == 0; }

COLORREF outline_color(const DrawAttributes& a, COLORREF color) {
    if (a.mode == 3) return pal(color);
    if (a.mode == 2 || rows_of(a.line_pattern) == rows_of(kWhiteLine)) return kWhite;
    return pal(a.line_color);
}

DrawAttributes as_drawn(const DrawAttributes& a) {
    DrawAttributes d = a;
    if (drawn_as_mode_4(a)) d.mode = 4;
    return d;
}

void draw_passes(HDC dc, const DrawAttributes& a, COLORREF color, void (*shape)(HDC, const void*),
                 const void* data) {
    if (drawn_as_mode_4(a)) {
        draw_passes(dc, as_drawn(a), color, shape, data);
        return;
    }
    if ((a.mode == 1 || a.mode == 3) && a.fill_on) {
        one_pass(dc, a, color, Pass::Or, shape, data);
        one_pass(dc, a, color, Pass::And, shape, data);
    } else {
        one_pass(dc, a, color, Pass::Once, shape, data);
    }
}

}  // namespace gfxp

void gfx_read_attrs(const uint8_t* p, DrawAttributes* a) {
    a->mode = p[0];
    a->flag = p[1];
    a->reserved = p[2];
    a->arrows = p[3];
    a->fill_on = static_cast<int16_t>(mem_get_u16(p + 4));
    a->fill_color = mem_get_u32(p + 6);
    a->fill_back = mem_get_u32(p + 10);
    a->reserved2 = mem_get_u32(p + 14);
    std::memcpy(a->fill_pattern, p + 18, 8);
    a->line_on = static_cast<int16_t>(mem_get_u16(p + 26));
    a->pen_width = static_cast<int16_t>(mem_get_u16(p + 28));
    a->pen_height = static_cast<int16_t>(mem_get_u16(p + 30));
    a->line_color = mem_get_u32(p + 32);
    a->line_back = mem_get_u32(p + 36);
    std::memcpy(a->line_pattern, p + 40, 8);
}

void gfx_write_attrs(const DrawAttributes& a, uint8_t* p) {
    p[0] = a.mode;
    p[1] = a.flag;
    p[2] = a.reserved;
    p[3] = a.arrows;
    mem_put_u16(p + 4, static_cast<uint16_t>(a.fill_on));
    mem_put_u32(p + 6, a.fill_color);
    mem_put_u32(p + 10, a.fill_back);
    mem_put_u32(p + 14, a.reserved2);
    std::memcpy(p + 18, a.fill_pattern, 8);
    mem_put_u16(p + 26, static_cast<uint16_t>(a.line_on));
    mem_put_u16(p + 28, static_cast<uint16_t>(a.pen_width));
    mem_put_u16(p + 30, static_cast<uint16_t>(a.pen_height));
    mem_put_u32(p + 32, a.line_color);
    mem_put_u32(p + 36, a.line_back);
    std::memcpy(p + 40, a.line_pattern, 8);
}

void gfx_init_draw_attrs(DrawAttributes* a) { *a = DrawAttributes{}; }

void gfx_draw_rect(HDC dc, const DrawAttributes& a, int l, int t, int r, int b, COLORREF color) {
    closed_shape(
        dc, a, l, t, r, b, color, [](HDC d, int x0, int y0, int x1, int y1) { Rectangle(d, x0, y0, x1, y1); },
        &kSolidRect);
}

void gfx_draw_ellipse(HDC dc, const DrawAttributes& a, int l, int t, int r, int b, COLORREF color) {
    closed_shape(
        dc, a, l, t, r, b, color, [](HDC d, int x0, int y0, int x1, int y1) { Ellipse(d, x0, y0, x1, y1); },
        &kSolidEllipse);
}

void gfx_draw_round_rect(HDC dc, const DrawAttributes& a, int l, int t, int r, int b, int cw, int ch,
                         COLORREF color) {
    closed_shape(dc, a, l, t, r, b, color,
                 [cw, ch](HDC d, int x0, int y0, int x1, int y1) { RoundRect(d, x0, y0, x1, y1, cw, ch); });
}

void gfx_draw_pie(HDC dc, const DrawAttributes& a, int l, int t, int r, int b, int xs, int ys, int xe, int ye,
                  COLORREF color) {
    closed_shape(dc, a, l, t, r, b, color,
                 [=](HDC d, int x0, int y0, int x1, int y1) { Pie(d, x0, y0, x1, y1, xs, ys, xe, ye); });
}

void gfx_draw_arc(HDC dc, const DrawAttributes& a, int l, int t, int r, int b, int xs, int ys, int xe, int ye,
                  COLORREF color) {
    if (a.fill_on) {
        DrawAttributes fill = a;
        fill.line_on = 0;
        gfx_draw_pie(dc, fill, l, t, r, b, xs, ys, xe, ye, color);
    }
    DrawAttributes line = a;
    line.fill_on = 0;
    closed_shape(dc, line, l, t, r, b, color,
                 [=](HDC d, int x0, int y0, int x1, int y1) { Arc(d, x0, y0, x1, y1, xs, ys, xe, ye); });
}

void gfx_draw_polygon(HDC dc, const DrawAttributes& a, const POINT* pts, int count, COLORREF color) {
    if (count <= 0) return;
    auto closed = [pts, count](HDC d) { Polygon(d, pts, count); };
    if (!a.line_on || pts[0] == pts[count - 1]) {
        draw_with(dc, a, color, closed);
        return;
    }
    if (a.fill_on) {
        DrawAttributes fill = a;
        fill.line_on = 0;
        draw_with(dc, fill, color, closed);
    }
    draw_with(dc, a, color, [pts, count](HDC d) { Polyline(d, pts, count); });
}

void gfx_frame_rect(HDC dc, const Rect& r) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, old);
}

void gfx_line_bounds(Rect* out, int x1, int y1, int x2, int y2, int w, int arrows) {
    rect_from_points(x1, y1, x2, y2, out);
    InflateRect(out, w / 2, w / 2);
    if (w % 2) {
        ++out->right;
        ++out->bottom;
    }
    if (arrows) {
        const int grow = ((w == 1 ? 0 : w) * 5 + 20) / 4;
        InflateRect(out, grow, grow);
    }
}

void gfx_set_origin(HDC dc, int x, int y) { SetWindowOrgEx(dc, x, y, nullptr); }

POINT gfx_get_origin(HDC dc) {
    POINT p{};
    GetWindowOrgEx(dc, &p);
    return p;
}

POINT gfx_swap_origin(HDC dc, int x, int y) {
    POINT old{};
    SetWindowOrgEx(dc, x, y, &old);
    return old;
}

void gfx_offset_origin(HDC dc, int dx, int dy) { OffsetWindowOrgEx(dc, dx, dy, nullptr); }
