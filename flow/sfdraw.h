// The drawing functions' shared state and their shapes: the run-wide
// drawing attributes (saved with the run state by module 23), the drawing
// layer, and the making of a drawn shape as a member of the calling icon's
// picture object.
#pragma once
#include <cstdint>

#include "present/gfx.h"
#include "store/nd.h"

// Shape kinds.
enum SfShape : int { SF_SHAPE_LINE = 0, SF_SHAPE_BOX = 1, SF_SHAPE_CIRCLE = 2 };

// The attributes the drawing functions draw with (run-wide).
DrawAttributes& sfdraw_attrs();
int32_t sfdraw_layer();

// The pen rule: a pen of 0 or more is the pen's width and height; a
// negative one draws in mode 4 with black (a line with frame and pen 1, a
// box or circle filled without frame).  Returns the attributes to put back
// afterwards in *saved (true when they must be put back).
bool sfdraw_apply_pen(int32_t pen, int shape, DrawAttributes* saved);

// Makes the shape between the two points for the icon: a member of its
// picture object at the drawing layer; the screen is flushed and LastX and
// LastY take (x2, y2).  0, or nonzero when no picture could be had.
int sfdraw_make_shape(NodeId icon, int shape, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Adds a drawn member record to the icon's picture at the layer and mode:
// the member's id, 0 without a picture.
uint32_t sf_add_drawn_object(uint8_t* member, NodeId icon, int mode, int32_t layer);

// Ends an interactive drawing under way (band removed, device context
// released, the kernel out of its drawing state); nothing when none is.
void sfdraw_end_interactive();
// 1 while an interactive drawing is under way.
int sfdraw_interactive();
