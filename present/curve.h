// Paths: polylines whose points may be curved.  A run of curved points
// becomes a chain of circular arcs that join smoothly; straight points
// give straight segments.  Motions place an object at a fraction of a
// path's length, drags follow the point of the path nearest the mouse,
// and a point turns back into a fraction.  All geometry is integer and
// 16.16 fixed point with angles in fixed radians (shell/fix.h): 0 along
// +y, pi/2 along +x.
//
// PathPoint, 32 bytes, the form pieces store paths in (with their
// computed segment fields):
//   0 u32 position (x low 16 bits, y high 16, signed)   4 u16 kind (0 straight)
//   6 u16 1 when the segment to the next point is straight, 0 an arc
//   8 i32 tangent   12 i32 chord angle   16 u32 arc centre (as the position)
//   20 u16 radius   22 i32 arc start angle   26 i32 sweep (signed)
//   30 u16 length of the segment to the next point
#pragma once
#include <cstdint>

#include "shell/mem.h"
#include "shell/rect.h"

constexpr int CURVE_POINT_SIZE = 32;
constexpr int CURVE_OFF_POS = 0, CURVE_OFF_KIND = 4, CURVE_OFF_STRAIGHT = 6, CURVE_OFF_TANGENT = 8,
              CURVE_OFF_CHORD = 12, CURVE_OFF_CENTRE = 16, CURVE_OFF_RADIUS = 20, CURVE_OFF_START = 22,
              CURVE_OFF_SWEEP = 26, CURVE_OFF_LENGTH = 30;
// Results of following a path.
constexpr int CURVE_AT_START = 0, CURVE_ON_PATH = 1, CURVE_AT_END = 2;
// Angle offsets within this (about 3 degrees) give straight segments.
constexpr int32_t CURVE_STRAIGHT_LIMIT = 3428;

// A path in memory: its points in a movable block.
struct PathRecord {
    uint16_t count = 0;
    int32_t length = 0;    // total, in pixels
    uint16_t dirty = 0;    // the segments must be recomputed
    MemHandle points = 0;
};
// The 16 bytes a path takes inside a stored record: u16 count, u16 0,
// i32 length, u16 0, u16 dirty, u32 block handle.
constexpr int CURVE_RECORD_SIZE = 16;
void curve_read_record(const uint8_t* bytes, PathRecord* out);
void curve_write_record(const PathRecord& path, uint8_t* bytes);

// 0 when out of memory.
int curve_init(PathRecord* path);
void curve_free(PathRecord* path);
// Replaces the points with a copy of `bytes` / 32 stored points; the total
// length is the sum of their stored segment lengths and the path is clean.
// 0 when out of memory.
int curve_set_points(PathRecord* path, const uint8_t* points, int32_t bytes);
// A new block with the points (recomputed when dirty), or 0 for an empty
// path; *bytes its size.
MemHandle curve_get_points(PathRecord* path, int32_t* bytes);
// Converts stored points between byte orders while the store swaps: 0, or
// 5000 when they do not fit.
int curve_swap_points(uint8_t* points, int32_t bytes);
// The store's converter of attribute 15.
int curve_swap_converter(uint16_t tag, uint8_t* data, int32_t length, int direction);
// Inserts a point before the 1-based position (at most count + 1); 0 for
// a position beyond that or when out of memory.
int curve_insert_point(PathRecord* path, int position, int32_t x, int32_t y, int kind);
// The packed position of point n (1-based), 0 beyond the count.
uint32_t curve_point(const PathRecord* path, int n);
// Recomputes the segments and the total length when dirty.
void curve_update(PathRecord* path);
// The point at a 16.16 fraction (0..65536) of the total length.
Point curve_point_at(PathRecord* path, int32_t fraction);
// The nearest point of the path and its 1-based segment number.
int curve_nearest(PathRecord* path, int32_t x, int32_t y, Point* out);
// Follows the nearest point from the segment *segment on: 0 at the
// path's start, 1 on it, 2 at its end.
int curve_track(PathRecord* path, int32_t x, int32_t y, int* segment, Point* out);
// The 16.16 fraction of the total length at a point of the segment.
int32_t curve_fraction(PathRecord* path, int32_t x, int32_t y, int segment);

// Packs and unpacks positions.
inline uint32_t curve_pack(int32_t x, int32_t y) {
    return static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16;
}
inline Point curve_unpack(uint32_t v) {
    return Point{static_cast<int16_t>(v & 0xFFFF), static_cast<int16_t>(v >> 16)};
}
