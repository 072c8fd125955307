// Rectangle fills and frames, regions, single pixels and flood fills.
#include <queue>

#include "platform/gdi/mask.h"

namespace pf {

using namespace gdi;

// The one path behind FillRect, FrameRect and the region fills. It returns 0 for a null rectangle
// or a DC that dc_begin refuses, else 1, even when the rectangle is empty.
static int fill_with(HDC hdc, const RECT* r, HBRUSH brush, bool frame) {
    if (!r) return 0;
    // Values from 1 to kSysColors are a system colour index plus one, so brush 1 becomes
    // sys_brush(0). This has to happen before ink_brush, which is given a brush handle.
    if (brush > 0 && brush <= static_cast<HBRUSH>(kSysColors)) brush = sys_brush(static_cast<int>(brush) - 1);
    Target t;
    if (!dc_begin(hdc, t)) return 0;
    Ink ink = ink_brush(t, brush);
    RECT d = dc_rect_to_device(*t.dc, *r);
    OffsetRect(&d, t.org.x, t.org.y);
    if (!frame) {
        paint_rect(t, ink, R2_COPYPEN, d);
    } else if (!IsRectEmpty(&d)) {
        // The four strips are one device pixel thick whatever the mapping mode. The sides leave
        // out the corner rows: a frame of 0,0,10,5 paints rows 0 and 4 in full and the sides on
        // rows 1 to 3.
        paint_rect(t, ink, R2_COPYPEN, RECT{d.left, d.top, d.right, d.top + 1});
        paint_rect(t, ink, R2_COPYPEN, RECT{d.left, d.bottom - 1, d.right, d.bottom});
        paint_rect(t, ink, R2_COPYPEN, RECT{d.left, d.top + 1, d.left + 1, d.bottom - 1});
        paint_rect(t, ink, R2_COPYPEN, RECT{d.right - 1, d.top + 1, d.right, d.bottom - 1});
    }
    dc_end(t);
    return 1;
}

int FillRect(HDC hdc, const RECT* r, HBRUSH brush) { return fill_with(hdc, r, brush, false); }
int FrameRect(HDC hdc, const RECT* r, HBRUSH brush) { return fill_with(hdc, r, brush, true); }

BOOL InvertRect(HDC hdc, const RECT* r) {
    if (!r) return FALSE;
    Target t;
    if (!dc_begin(hdc, t)) return FALSE;
    RECT d = dc_rect_to_device(*t.dc, *r);
    OffsetRect(&d, t.org.x, t.org.y);
    // R2_NOT inverts what is on the surface and ignores the ink, so the colour passed here has no
    // effect.
    paint_rect(t, ink_color(0), R2_NOT, d);
    dc_end(t);
    return TRUE;
}

static BOOL region_fill(HDC hdc, HRGN rgn, HBRUSH brush) {
    Object* o = obj_get(rgn, OBJ_REGION);
    if (!o) return FALSE;
    Region copy = o->rgn;   // the brush lookup may not move the table under us
    // The region's rectangles are taken as logical ones: each is mapped, begun and ended by its
    // own fill_with call.
    for (const RECT& r : copy.rects) fill_with(hdc, &r, brush, false);
    return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) { return region_fill(hdc, rgn, brush); }
BOOL PaintRgn(HDC hdc, HRGN rgn) {
    Dc* dc = dc_get(hdc);
    return dc ? region_fill(hdc, rgn, dc->st.brush) : FALSE;
}

// The surface position of a logical point, when the DC may touch it.
static bool point_target(HDC hdc, int x, int y, Target& t, int& sx, int& sy) {
    if (!dc_begin(hdc, t)) return false;
    POINT p = dc_lp_to_dp(*t.dc, POINT{x, y});
    sx = p.x + t.org.x;
    sy = p.y + t.org.y;
    // The clip rectangles are in surface coordinates, so the point is tested after t.org is added.
    // PtInRect leaves out the right and bottom edges.
    for (const RECT& c : t.clip)
        if (PtInRect(&c, POINT{sx, sy})) return true;
    return false;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
    Target t;
    int sx, sy;
    if (!point_target(hdc, x, y, t, sx, sy)) return CLR_INVALID;
    pix_put(t.px, sx, sy, dc_point_value(t, c));
    target_touch(t, RECT{sx, sy, sx + 1, sy + 1});
    dc_end(t);   // a display of fewer colours may change what was stored
    return colorref_from_pixel(pix_rgb(*t.px.f, pix_get(t.px, sx, sy)));
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF c) { return SetPixel(hdc, x, y, c) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
    Target t;
    int sx, sy;
    if (!point_target(hdc, x, y, t, sx, sy)) return CLR_INVALID;
    return colorref_from_pixel(pix_rgb(*t.px.f, pix_get(t.px, sx, sy)));
}

BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF c, UINT type) {
    Target t;
    int sx, sy;
    if (type > FLOODFILLSURFACE || !point_target(hdc, x, y, t, sx, sy)) return FALSE;
    // The colour becomes a stored value first; values are compared.
    const uint32_t key = dc_pixel(t, c), spare = ~t.px.f->fill;
    // A surface fill spreads over pixels equal to the key, a border fill over pixels that differ
    // from it.
    auto fillable = [&](int px, int py) {
        bool same = (pix_get(t.px, px, py) & spare) == key;
        return type == FLOODFILLSURFACE ? same : !same;
    };
    if (!fillable(sx, sy)) return FALSE;
    RECT box{};
    // The union may also cover gaps between the clip rectangles, so vis marks which of its pixels
    // are really visible.
    for (const RECT& r : t.clip) UnionRect(&box, &box, &r);
    Mask vis, done;
    vis.init(box);
    done.init(box);
    for (const RECT& r : t.clip)
        for (int py = r.top; py < r.bottom; ++py)
            for (int px = r.left; px < r.right; ++px) vis.at(px, py) = 1;
    std::queue<POINT> q;
    q.push(POINT{sx, sy});
    // A point is marked when it is queued, not when it is taken out, so it enters the queue once.
    done.at(sx, sy) = 1;
    while (!q.empty()) {
        POINT p = q.front();
        q.pop();
        const POINT nb[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (POINT n : nb) {
            // The bounds test must come first, since the masks are indexed with the same point.
            if (!done.in(n.x, n.y) || done.at(n.x, n.y) || !vis.at(n.x, n.y) || !fillable(n.x, n.y)) continue;
            done.at(n.x, n.y) = 1;
            q.push(n);
        }
    }
    // Paint in device coordinates.
    OffsetRect(&done.box, -t.org.x, -t.org.y);
    // Painting waits until the search is over, because fillable reads the surface and would see
    // the new colour.
    paint_mask(t, done, 1, ink_brush(t, t.dc->st.brush), t.dc->st.rop2);
    dc_end(t);
    return TRUE;
}

BOOL FloodFill(HDC hdc, int x, int y, COLORREF border) {
    return ExtFloodFill(hdc, x, y, border, FLOODFILLBORDER);
}

}  // namespace pf
