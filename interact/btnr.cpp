// Button renderers (see btnr.h).
#include "interact/btnr.h"

#include <cmath>

#include "platform/win/win.h"
#include "present/color.h"
#include "shell/util.h"
#include "store/nd.h"
#include "store/open.h"

using namespace pf;

namespace {

// The root icon's choice of system colours for buttons.
constexpr uint32_t kPropSystemColors = 0x20a0520;
constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

bool pressed(int s) { return s == 2 || s == 6; }
bool checked(int s) { return s == 4 || s == 6 || s == 7; }
bool disabled(int s) { return s == 3 || s == 7; }

// ---- primitives: every pen and brush is made for the stroke and deleted ----

void fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
    // Empty or inverted spans draw nothing, which lets callers pass computed extents without
    // testing them. Right and bottom are exclusive, as in FillRect, and the helpers below keep
    // that convention.
    if (r <= l || b <= t) return;
    HBRUSH br = CreateSolidBrush(c);
    RECT rc{l, t, r, b};
    FillRect(dc, &rc, br);
    DeleteObject(br);
}

void hline(HDC dc, int x1, int x2, int y, COLORREF c) { fill(dc, x1, y, x2, y + 1, c); }
void vline(HDC dc, int x, int y1, int y2, COLORREF c) { fill(dc, x, y1, x + 1, y2, c); }

void frame(HDC dc, int l, int t, int r, int b, COLORREF c) {
    // The right and bottom edges lie at r - 1 and b - 1, so the frame stays wholly inside the
    // rectangle.
    hline(dc, l, r, t, c);
    hline(dc, l, r, b - 1, c);
    vline(dc, l, t, b, c);
    vline(dc, r - 1, t, b, c);
}

// One ring of an edge: top and left in `tl`, bottom and right in `br`.
void edge(HDC dc, int l, int t, int r, int b, COLORREF tl, COLORREF br) {
    // The top and left strokes stop one pixel short, so the top right and bottom left corners both
    // take the colour br. Rings placed inside one another keep that same corner pattern.
    hline(dc, l, r - 1, t, tl);
    vline(dc, l, t, b - 1, tl);
    hline(dc, l, r, b - 1, br);
    vline(dc, r - 1, t, b, br);
}

// A disc of diameter d at (x, y): each row spans the circle's chord,
// rounded, which gives the stepped outline of the era's controls.
void disc(HDC dc, int x, int y, int d, COLORREF c) {
    const double radius = d / 2.0;
    for (int i = 0; i < d; ++i) {
        // Distances are taken from the middle of each pixel row. For d = 5, the first row has dy
        // -2 and dx 1.5 and covers columns 1 to 3; the next has dx about 2.29 and covers all five.
        // The rows are thus 3, 5, 5, 5 and 3 pixels wide.
        const double dy = i + 0.5 - radius;
        const double dx = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        const int from = static_cast<int>(std::lround(radius - dx)), to = static_cast<int>(std::lround(radius + dx));
        hline(dc, x + from, x + to, y + i, c);
    }
}

// The top-left corner of a side x side mark centred in the box.
POINT mark_at(const RECT& box, int side) {
    // In a box 20 wide a 13-pixel mark starts 3 in. The mark is not scaled, so a smaller box lets
    // it overhang.
    return {box.left + (box.right - box.left - side) / 2, box.top + (box.bottom - box.top - side) / 2};
}

// Runs a renderer between SaveDC and RestoreDC in copy-pen mode.
template <class F>
void with_dc(HDC dc, F draw) {
    const int saved = SaveDC(dc);
    // RoundRect draws its pen and brush through the DC's raster mode, so a mode left by the caller
    // would alter the Macintosh shapes. RestoreDC brings the caller's mode back.
    SetROP2(dc, R2_COPYPEN);
    draw();
    RestoreDC(dc, saved);
}

// A mark drawn in `c`, or engraved when disabled: the highlight moved by
// (1, 1) first, then the shadow in place.
template <class F>
void engraved(bool off, const BtnColors& k, COLORREF c, F mark) {
    if (!off) return mark(0, c);
    mark(1, k.highlight);
    mark(0, k.shadow);
}

// ---- Windows 3.1 ----

void win31_push(HDC dc, int s, RECT b, bool def, bool in_control, const BtnColors& k) {
    if (in_control) {
        frame(dc, b.left, b.top, b.right, b.bottom, k.frame);
    } else {   // the corner pixels left out: a rounded look
        hline(dc, b.left + 1, b.right - 1, b.top, k.frame);
        hline(dc, b.left + 1, b.right - 1, b.bottom - 1, k.frame);
        vline(dc, b.left, b.top + 1, b.bottom - 1, k.frame);
        vline(dc, b.right - 1, b.top + 1, b.bottom - 1, k.frame);
    }
    if (def) {
        // The default button gets a second ring inside the first. b is a copy, so shrinking it
        // step by step does not affect the caller's box.
        InflateRect(&b, -1, -1);
        frame(dc, b.left, b.top, b.right, b.bottom, k.frame);
    }
    InflateRect(&b, -1, -1);
    if (pressed(s)) {
        // A pressed button has only a one-pixel shadow at the top and left, with no highlight and
        // no bottom shadow; face colour fills the rest.
        hline(dc, b.left, b.right, b.top, k.shadow);
        vline(dc, b.left, b.top, b.bottom, k.shadow);
        fill(dc, b.left + 1, b.top + 1, b.right, b.bottom, k.face);
        return;
    }
    const int th = in_control ? 1 : 2;
    for (int i = 0; i < th; ++i) {
        // Each further line is one pixel shorter, which cuts the corners where highlight and
        // shadow meet along a diagonal. With two lines, the shadow rows at the bottom start at
        // left + 1 and left + 2.
        hline(dc, b.left, b.right - i, b.top + i, k.highlight);
        vline(dc, b.left + i, b.top, b.bottom - i, k.highlight);
    }
    fill(dc, b.left + th, b.top + th, b.right - th, b.bottom - th, k.face);
    for (int i = 0; i < th; ++i) {
        hline(dc, b.left + i + 1, b.right, b.bottom - 1 - i, k.shadow);
        vline(dc, b.right - 1 - i, b.top + i + 1, b.bottom, k.shadow);
    }
}

void win31_check(HDC dc, int s, const RECT& box, const BtnColors& k) {
    const POINT m = mark_at(box, 13);
    fill(dc, m.x, m.y, m.x + 13, m.y + 13, k.face);
    edge(dc, m.x, m.y, m.x + 13, m.y + 13, k.shadow, k.highlight);
    edge(dc, m.x + 1, m.y + 1, m.x + 12, m.y + 12, k.frame, k.face);
    // The 13-pixel square already holds face colour, so a pressed or disabled box simply skips the
    // window-coloured 9 x 9 inside.
    if (!pressed(s) && !disabled(s)) fill(dc, m.x + 2, m.y + 2, m.x + 11, m.y + 11, k.window);
    if (!checked(s)) return;
    // A 3-pixel-wide X: 3 x 3 squares stepped six times along each diagonal.
    engraved(disabled(s), k, k.window_text, [&](int o, COLORREF c) {
        // The squares run from offset 0 to 6 and are 3 wide, so the X spans 9 pixels and exactly
        // fills the inside, which begins 2 in. The engraved highlight is the same X with o = 1.
        const int x = m.x + 2 + o, y = m.y + 2 + o;
        for (int i = 0; i <= 6; ++i) {
            fill(dc, x + i, y + i, x + i + 3, y + i + 3, c);
            fill(dc, x + i, y + 6 - i, x + i + 3, y + 9 - i, c);
        }
    });
}

// A sunken circle: the outer ring shadow over highlight, the inner frame
// over face, the inside in `inside`.
void sunken_circle(HDC dc, POINT m, int d, COLORREF inner_tl, COLORREF inner_br, COLORREF inside,
                   const BtnColors& k) {
    // The discs must be painted in this order, as each covers all but a thin crescent of the one
    // before. For d = 13 the diameters are 13, 12, 11, 10 and 9; the sizes that share a corner
    // leave their crescent at the lower right, where the light colours belong.
    disc(dc, m.x, m.y, d, k.highlight);
    disc(dc, m.x, m.y, d - 1, k.shadow);
    disc(dc, m.x + 1, m.y + 1, d - 2, inner_br);
    disc(dc, m.x + 1, m.y + 1, d - 3, inner_tl);
    disc(dc, m.x + 2, m.y + 2, d - 4, inside);
}

void win31_radio(HDC dc, int s, const RECT& box, const BtnColors& k) {
    const POINT m = mark_at(box, 13);
    const COLORREF inside = pressed(s) || disabled(s) ? k.face : k.window;
    sunken_circle(dc, m, 13, k.frame, k.face, inside, k);
    if (!checked(s)) return;
    // The dot is 5 wide and starts 4 in, leaving 4 on the far side of the 13-pixel circle.
    engraved(disabled(s), k, k.window_text, [&](int o, COLORREF c) { disc(dc, m.x + 4 + o, m.y + 4 + o, 5, c); });
}

// ---- Windows ----

void win_push(HDC dc, int s, RECT b, bool def, const BtnColors& k) {
    if (def) {
        frame(dc, b.left, b.top, b.right, b.bottom, k.frame);
        // The default frame takes one pixel from each side, so the edges and the face move inwards
        // and the button keeps its outer size.
        InflateRect(&b, -1, -1);
    }
    COLORREF outer_tl = k.highlight, outer_br = k.frame, inner_tl = k.face, inner_br = k.shadow;
    if (pressed(s)) {   // the edge colours exchanged: the button sinks
        // After the exchange the frame and shadow colours lie at the top and left, the highlight
        // and face at the bottom and right. The two-pixel border keeps its width, so the face fill
        // is the same in both cases.
        std::swap(outer_tl, outer_br);
        std::swap(inner_tl, inner_br);
    }
    edge(dc, b.left, b.top, b.right, b.bottom, outer_tl, outer_br);
    edge(dc, b.left + 1, b.top + 1, b.right - 1, b.bottom - 1, inner_tl, inner_br);
    fill(dc, b.left + 2, b.top + 2, b.right - 2, b.bottom - 2, k.face);
}

void win_check(HDC dc, int s, const RECT& box, const BtnColors& k) {
    const POINT m = mark_at(box, 13);
    edge(dc, m.x, m.y, m.x + 13, m.y + 13, k.shadow, k.highlight);
    edge(dc, m.x + 1, m.y + 1, m.x + 12, m.y + 12, k.frame, k.face);
    fill(dc, m.x + 2, m.y + 2, m.x + 11, m.y + 11, pressed(s) || disabled(s) ? k.face : k.window);
    if (!checked(s)) return;
    // Seven short strokes of three pixels: down for three, up for four.
    const COLORREF c = disabled(s) ? k.shadow : k.window_text;
    // Each number is the first row of a stroke, with columns running from 3 to 9. Column 3 covers
    // rows 5 to 7, column 5 reaches lowest with rows 7 to 9, and column 9 ends the tick at rows 3
    // to 5. All of it stays within the inner 9 x 9 area.
    const int bottoms[] = {5, 6, 7, 6, 5, 4, 3};
    for (int i = 0; i < 7; ++i) vline(dc, m.x + 3 + i, m.y + bottoms[i] + 0, m.y + bottoms[i] + 3, c);
}

void win_radio(HDC dc, int s, const RECT& box, const BtnColors& k) {
    const POINT m = mark_at(box, 12);
    const COLORREF inside = pressed(s) || disabled(s) ? k.face : k.window;
    sunken_circle(dc, m, 12, k.frame, k.face, inside, k);
    // The dot of 4 starts 4 in, which centres it in the 12-pixel circle. When disabled it is plain
    // shadow colour, without the highlight copy that win31_radio adds.
    if (checked(s)) disc(dc, m.x + 4, m.y + 4, 4, disabled(s) ? k.shadow : k.window_text);
}

// ---- Macintosh ----

void round_frame(HDC dc, const RECT& b, int inset, int corner, COLORREF pen_colour, HBRUSH brush) {
    HPEN pen = CreatePen(PS_SOLID, 1, pen_colour);
    HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, brush);
    RoundRect(dc, b.left + inset, b.top + inset, b.right - inset, b.bottom - inset, corner, corner);
    // The old objects go back in before the pen is deleted, since a selected pen cannot be freed.
    // The brush stays the caller's to delete.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
}

void mac_push(HDC dc, int s, const RECT& b, bool def) {
    HBRUSH hollow = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    if (def)
        for (int i = 0; i < 3; ++i) round_frame(dc, b, i, 15 - 2 * i, kBlack, hollow);
    HBRUSH face = CreateSolidBrush(pressed(s) ? kBlack : kWhite);
    // The inset is 4 with or without the default ring, so the face does not move when a button
    // becomes the default. One pixel at inset 3 stays free between ring and face.
    round_frame(dc, b, 4, 9, disabled(s) ? BTNR_MAC_GREY : kBlack, face);
    DeleteObject(face);
}

void mac_check(HDC dc, int s, const RECT& box) {
    const POINT m = mark_at(box, 12);
    const COLORREF ink = disabled(s) ? BTNR_MAC_GREY : kBlack;
    fill(dc, m.x, m.y, m.x + 12, m.y + 12, kWhite);
    frame(dc, m.x, m.y, m.x + 12, m.y + 12, ink);
    // A pressed box shows a second frame just inside the first, doubling the outline to 2 pixels.
    if (pressed(s)) frame(dc, m.x + 1, m.y + 1, m.x + 11, m.y + 11, ink);
    if (!checked(s)) return;
    // Single pixels along both diagonals run from corner to corner of the 12-pixel box and meet
    // the frame, unlike the X of win31_check, which stays inside its border.
    for (int i = 0; i < 12; ++i) {
        fill(dc, m.x + i, m.y + i, m.x + i + 1, m.y + i + 1, ink);
        fill(dc, m.x + 11 - i, m.y + i, m.x + 12 - i, m.y + i + 1, ink);
    }
}

void mac_radio(HDC dc, int s, const RECT& box) {
    const POINT m = mark_at(box, 12);
    const COLORREF ink = disabled(s) ? BTNR_MAC_GREY : kBlack;
    disc(dc, m.x, m.y, 12, ink);
    const int ring = pressed(s) ? 2 : 1;   // a thicker ring while pressed
    // White over the ink disc leaves the ring. Unpressed, the white is 10 wide and the dot starts
    // at 3 and is 6 wide; pressed, the white is 8 and the dot starts at 4 and is 4 wide, so the
    // gap between ring and dot stays 2.
    disc(dc, m.x + ring, m.y + ring, 12 - 2 * ring, kWhite);
    if (checked(s)) disc(dc, m.x + ring + 2, m.y + ring + 2, 12 - 2 * (ring + 2), ink);
}

}  // namespace

void btn_system_colors(BtnColors* out) {
    const RunningFile* running = open_running_file();
    // System colours are used only when a running file has a slot and its root carries the
    // property; in all other cases the fixed set at the end applies.
    const bool asked = running && running->slot && nd_get_prop(nd_get_root(running->slot), kPropSystemColors);
    bool no_static = false;
    // Only an 8-bit screen is asked about its palette. With SYSPAL_NOSTATIC in force the static
    // entries that system colours rely on are largely given up, so the fixed colours are used
    // instead.
    if (asked && pal_screen_depth() == 8) {
        HDC screen = GetDC(0);
        no_static = GetSystemPaletteUse(screen) == SYSPAL_NOSTATIC;
        ReleaseDC(0, screen);
    }
    if (asked && !no_static) {
        *out = {GetSysColor(COLOR_WINDOW),    GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_BTNFACE),
                GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNTEXT),
                GetSysColor(COLOR_WINDOWTEXT)};
        return;
    }
    *out = {kWhite, kBlack, RGB(0xC0, 0xC0, 0xC0), kWhite, RGB(0x80, 0x80, 0x80), kBlack, kBlack};
}

void btnr_draw_mac(HDC dc, int state, const RECT& box, int kind, int is_default) {
    // A kind this family does not draw falls through all three tests and leaves the picture
    // unchanged.
    with_dc(dc, [&] {
        if (kind == 2) mac_push(dc, state, box, is_default != 0);
        else if (kind == 9) mac_check(dc, state, box);
        else if (kind == 10) mac_radio(dc, state, box);
    });
}

void btnr_draw_win31(HDC dc, int state, const RECT& box, int kind, int is_default, int in_control) {
    BtnColors k;
    // The colours are read afresh for each drawing, so a change of system colours or of the
    // running file shows at the next paint.
    btn_system_colors(&k);
    with_dc(dc, [&] {
        if (kind == 1) win31_push(dc, state, box, is_default != 0, in_control != 0, k);
        else if (kind == 7) win31_check(dc, state, box, k);
        else if (kind == 8) win31_radio(dc, state, box, k);
    });
}

void btnr_draw_win(HDC dc, int state, const RECT& box, int kind, int is_default) {
    BtnColors k;
    btn_system_colors(&k);
    with_dc(dc, [&] {
        if (kind == 3) win_push(dc, state, box, is_default != 0, k);
        else if (kind == 4) win_check(dc, state, box, k);
        else if (kind == 5) win_radio(dc, state, box, k);
    });
}

int btnr_map_kind(int kind) {
    // Kinds 6, 11 and 12 follow the platform's look: 11 becomes 4 with the newer interface and 7
    // without. The results map to themselves, so mapping twice is harmless, as happens when
    // btnr_draw passes on a kind. Numbers outside 1 to 12 give 0, which draws nothing.
    const bool newer = util_has_win95_ui() != 0;
    switch (kind) {
    case 6: return newer ? 3 : 1;
    case 11: return newer ? 4 : 7;
    case 12: return newer ? 5 : 8;
    default: return kind >= 1 && kind <= 12 ? kind : 0;
    }
}

void btnr_draw(HDC dc, int kind, int state, const RECT& box, int is_default, int in_control) {
    switch (btnr_map_kind(kind)) {
    case 1: case 7: case 8:
        // Only this family takes in_control, because only its push button changes its corners and
        // highlight width inside a dialog control.
        btnr_draw_win31(dc, state, box, btnr_map_kind(kind), is_default, in_control);
        break;
    case 3: case 4: case 5:
        btnr_draw_win(dc, state, box, btnr_map_kind(kind), is_default);
        break;
    case 2: case 9: case 10:
        btnr_draw_mac(dc, state, box, btnr_map_kind(kind), is_default);
        break;
    default:
        break;
    }
}
