// Rectangle geometry, with the eight numbered anchors used for sizing and
// flipping display objects: 1 top-left, 2 top, 3 top-right, 4 right,
// 5 bottom-right, 6 bottom, 7 bottom-left, 8 left.
#pragma once
#include <cstdint>

#include "platform/win/types.h"

using Rect = pf::RECT;
using Point = pf::POINT;

// Flip flags: bit 0 horizontal, bit 1 vertical.
constexpr int kFlipX = 1;
constexpr int kFlipY = 2;

void rect_get_center(const Rect& r, Point* out);
void rect_center_at(const Point& p, Rect* r);
void rect_from_points(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rect* out);
void rect_move_to(int32_t x, int32_t y, Rect* r);
void rect_keep_inside(Rect* r, const Rect& bounds);
int rect_is_empty(const Rect& r);
void rect_clamp_into(const Rect& bounds, Rect* r);
int rect_touches(const Rect& a, const Rect& b);
void rect_map(Rect* r, const Rect& source, const Rect& target, int flip);
void rect_map_point(Point* p, const Rect& source, const Rect& target, int flip);
int rect_flip_flags(int32_t dx, int32_t dy, int anchor, int32_t limit_x, int32_t limit_y);
int rect_opposite_anchor(int anchor);
Point rect_get_anchor_point(int32_t left, int32_t top, int32_t right, int32_t bottom, int anchor);
int rect_get_corner_anchor(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void crect_offset(Rect* r, int32_t dx, int32_t dy);
void crect_move_to(Rect* r, int32_t x, int32_t y);
