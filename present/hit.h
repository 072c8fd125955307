// Hit geometry: whether a click's probe rectangle falls on a vector shape
// (rectangle, ellipse, segment, polygon), filled or only outlined.
// Rectangles are closed intervals.  Sums and products are taken in 64 bits
// (128 where two differences are multiplied), so shapes and probes far
// apart cannot wrap into a hit.
#pragma once
#include <cstdint>

#include "shell/rect.h"

struct HitPen {
    int32_t width = 1;
    int32_t height = 1;
};

struct Segment {
    Point a, b;
};

// 1 when the rects overlap as closed intervals; a b whose top and bottom
// sum to 0 (the empty rect) overlaps any a.
int hit_rects_touch(const Rect& a, const Rect& b);
int hit_rect(const Rect& probe, const Rect& bounds, HitPen pen, int filled);
int hit_ellipse(const Rect& probe, const Rect& bounds, HitPen pen, int filled);
int hit_point_in_ellipse(Point p, const Rect& bounds);
int hit_segment(const Rect& probe, Point a, Point b, int32_t pen_width);
// On an outline hit *edge is the index of the edge's first point, else 0.
int hit_polygon(const Rect& probe, int count, const Point* points, const Rect& bounds, HitPen pen,
                int closed, int* edge);
// (dy << 16) / dx in 16.16, 0 for a vertical pair; 64 bits wide so that a
// steep slope keeps its order.
int64_t hit_slope(Point p0, Point p1);
int hit_topmost_point(const Point* points, int count);
int hit_segments_cross(const Segment& s1, const Segment& s2);
int hit_orientation(Point a, Point b, Point p);
