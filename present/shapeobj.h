// Lines, rectangles and ellipses as display objects, drawn from the
// DrawAttributes record that follows their header.  A line also holds its
// two points and the corner of its bounds at which the start lies, so a
// resize can carry the points with the corners.
//
// Kind data: 50 the 48-byte attributes; a line adds 98 start (i32 x, y),
// 106 end (i32 x, y), 114 u16 anchor.
#pragma once
#include <cstdint>

#include "present/dobj.h"
#include "present/gfx.h"

constexpr int SHAPE_OFF_ATTRS = DOBJ_HEADER_SIZE;
constexpr int LINE_OFF_START = SHAPE_OFF_ATTRS + DRAW_ATTRS_SIZE;
constexpr int LINE_OFF_END = LINE_OFF_START + 8;
constexpr int LINE_OFF_ANCHOR = LINE_OFF_END + 8;
constexpr uint16_t SHAPE_RECORD_SIZE = LINE_OFF_START;
constexpr uint16_t LINE_RECORD_SIZE = LINE_OFF_ANCHOR + 4;

// Message words of 11 that move one end of a line to the message's point.
constexpr int16_t LINE_MOVE_START = 9, LINE_MOVE_END = 10;

int32_t lineobj_proc(uint8_t* record, int code, DisplayMessage* msg);
int32_t rectobj_proc(uint8_t* record, int code, DisplayMessage* msg);
int32_t ellipseobj_proc(uint8_t* record, int code, DisplayMessage* msg);

// New records in `out` (SHAPE_RECORD_SIZE or LINE_RECORD_SIZE bytes).
void shapeobj_init_rect(uint8_t* out, uint32_t handler_id, const DrawAttributes& a, const Rect& r, uint16_t flags);
void shapeobj_init_line(uint8_t* out, const DrawAttributes& a, Point start, Point end, uint16_t flags);
Point lineobj_start(const uint8_t* record);
Point lineobj_end(const uint8_t* record);
