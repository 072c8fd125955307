// Display objects a user code library draws: made by message 0x6000 as
// members of the calling icon's picture, each holding its library and the
// name of its entry point, which receives the object's parameter block and
// a command code for the display-object messages it answers.
#pragma once
#include <cstdint>

#include "media/include/l6usercode.h"

// 0x6000: the new object's id above 0; -3 data over 1024 bytes, -2 no
// memory or a path that makes no file spec, -1 no entry point, 0 no path,
// a library that does not load, or no picture to join.
int32_t dllobj_create(int32_t layer, const L6ucCreate* record);
// 0x6002: the entry point's answer to a custom code (0x7000 invalidates).
intptr_t dllobj_command(uint32_t code, const L6ucCommand* record);
// 0x6003: adds the rectangle to the object's update list.
void dllobj_invalidate(const L6ucInvalidate* record);
// 0x6001: the object deletes itself (message 27).
void dllobj_delete(uint32_t object);
// The kind's handler joins the display objects.
void dllobj_install();
