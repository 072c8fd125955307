// Lines: arrowheads, shafts of any pen, and the slanted one-pixel line with
// its last pixel set.
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "present/gfxpriv.h"

using namespace pf;
using namespace gfxp;

namespace {

// A Bresenham walk from one point toward another, one step at a time; used
// to pull a shaft back behind its arrowheads along the line's own pixels.
// Distances and the error term are 64 bits wide: a line object's points
// are 32-bit, so their differences and sums may not fit an int.
struct Walk {
    int x, y, sx, sy;
    int64_t major, minor, err, counter = 1;
    bool x_major;
    Walk(int x1, int y1, int x2, int y2) : x(x1), y(y1) {
        const int64_t dx = std::llabs(int64_t{x2} - x1), dy = std::llabs(int64_t{y2} - y1);
        sx = x2 < x1 ? -1 : 1;
        sy = y2 < y1 ? -1 : 1;
        x_major = !(dx < dy);
        major = x_major ? dx : dy;
        minor = x_major ? dy : dx;
        err = major >> 1;
    }
    bool step() {
        if (counter > major) return false;
        (x_major ? x : y) += x_major ? sx : sy;
        err += minor;
        if (err > major) {
            err -= major;
            (x_major ? y : x) += x_major ? sy : sx;
        }
        ++counter;
        return true;
    }
};

// Head length for a pen width.
int head_size(int w) {
    if (w == 1) return 10;
    if (w == 2) return 13;
    return ((5 * w + 20) >> 1) - 1;
}

// A filled triangle with its tip at (tx, ty), pointing along the line; `dir`
// is +1 for a head at the start (it opens toward the end), -1 at the end.
void draw_head(HDC dc, const DrawAttributes& a, int tx, int ty, double theta, int o, int dir, COLORREF color) {
    const double t = o + 1;
    const int c = static_cast<int>(std::lround(t * std::cos(theta)));
    const int s = static_cast<int>(std::lround(t * std::sin(theta)));
    const double v = std::trunc(t * 0.4067366);
    const int A = static_cast<int>(std::trunc(v * std::cos(theta - 1.57079635)));
    const int B = static_cast<int>(std::trunc(v * std::sin(theta - 1.57079635)));
    const POINT pts[4] = {{tx, ty},
                          {tx + dir * c - A, ty + dir * s - B},
                          {tx + dir * c + A, ty + dir * s + B},
                          {tx, ty}};
    DrawAttributes head = a;
    if (head.mode == 1) head.mode = 4;
    head.fill_on = 1;
    head.fill_color = a.line_color;
    head.fill_back = 0;
    for (uint8_t& row : head.fill_pattern) row = 0;
    head.line_on = 0;
    gfx_draw_polygon(dc, head, pts, 4, color);
}

// Shafts are filled with the outline colour and no pen.
struct ShaftTools {
    HDC dc;
    HBRUSH brush;
    ShaftTools(HDC d, const DrawAttributes& a, COLORREF color) : dc(d) {
        brush = kept_solid_brush(outline_color(a, color));
        if (!brush) return;
        SelectObject(dc, brush);
        SelectObject(dc, GetStockObject(NULL_PEN));
        SetROP2(dc, a.mode == 2 ? R2_XORPEN : R2_COPYPEN);
    }
    ~ShaftTools() {
        if (!brush) return;
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        SelectObject(dc, GetStockObject(BLACK_PEN));
    }
};

// Horizontal, vertical or zero-length: a rectangle covering the pen's
// extent at both ends (a null pen leaves off its right and bottom edges).
void straight_shaft(HDC dc, int x1, int y1, int x2, int y2, int w, int h) {
    Rectangle(dc, std::min(x1, x2) - w / 2, std::min(y1, y2) - h / 2, std::max(x1, x2) + (w + 1) / 2 + 1,
              std::max(y1, y2) + (h + 1) / 2 + 1);
}

// The area a w x h pen sweeps from one end to the other, as six points.
void swept_shaft(HDC dc, int x1, int y1, int x2, int y2, int w, int h) {
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    x1 -= w / 2;
    x2 -= w / 2;
    y1 -= h / 2;
    y2 -= h / 2;
    POINT down[6] = {{x1, y1 + h - 1}, {x1, y1}, {x1 + w, y1}, {x2 + w, y2}, {x2 + w, y2 + h}, {x2 + 1, y2 + h}};
    POINT up[6] = {{x1 + w - 1, y1 + h}, {x1, y1 + h}, {x1, y1}, {x2, y2}, {x2 + w, y2}, {x2 + w, y2 + h - 1}};
    Polygon(dc, y2 > y1 ? down : up, 6);
}

void thin_slanted_shaft(HDC dc, const DrawAttributes& a, int x1, int y1, int x2, int y2, COLORREF color) {
    HPEN pen = kept_pen(1, outline_color(a, color));
    if (pen) {
        SelectObject(dc, pen);
        SetROP2(dc, a.mode == 2 ? R2_XORPEN : R2_COPYPEN);
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
        SelectObject(dc, GetStockObject(BLACK_PEN));
    }
    ShaftTools tools(dc, a, color);
    if (tools.brush) straight_shaft(dc, x2, y2, x2, y2, 1, 1);   // the last pixel
}

void draw_shaft(HDC dc, const DrawAttributes& a, int x1, int y1, int x2, int y2, COLORREF color) {
    const int w = a.pen_width, h = a.pen_height;
    if (x1 == x2 || y1 == y2) {
        ShaftTools tools(dc, a, color);
        if (tools.brush) straight_shaft(dc, x1, y1, x2, y2, w, h);
    } else if (w == 1) {
        thin_slanted_shaft(dc, a, x1, y1, x2, y2, color);
    } else {
        ShaftTools tools(dc, a, color);
        if (tools.brush) swept_shaft(dc, x1, y1, x2, y2, w, h);
    }
}

}  // namespace

void gfx_draw_line(HDC dc, const DrawAttributes& a, int x1, int y1, int x2, int y2, COLORREF color) {
    const int w = a.pen_width, h = a.pen_height;
    if (!a.line_on || w <= 0 || h <= 0) return;
    int sx = x1, sy = y1, ex = x2, ey = y2;
    if (a.arrows) {
        const int o = head_size(w);
        const long len = std::lround(dist_points(x1, y1, x2, y2));
        const bool both = (a.arrows & 3) == 3;
        if ((both && len > 2 * o) || (!both && len > o)) {
            Walk walk(x1, y1, x2, y2);
            for (int i = 0; i < o * 7 / 10 && walk.step(); ++i) {
            }
            const int px = walk.x - x1, py = walk.y - y1;
            const double theta = std::atan2(double(y2) - y1, double(x2) - x1);
            if (a.arrows & 1) {
                draw_head(dc, a, x1, y1, theta, o, 1, color);
                sx += px;
                sy += py;
            }
            if (a.arrows & 2) {
                draw_head(dc, a, x2, y2, theta, o, -1, color);
                ex -= px;
                ey -= py;
            }
        }
    }
    draw_shaft(dc, a, sx, sy, ex, ey, color);
}
