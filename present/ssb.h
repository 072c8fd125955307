// The program's own vertical scroll bar, drawn inside the presentation's
// off-screen drawing (scrolling text fields use it instead of a window
// control).  A bar is a record in a movable block: its rectangle (in
// presentation coordinates), a range in units, a position, a callback and
// one of two looks.  The modern look has an arrow at each end; the old
// look has a two-way arrow box at the bottom whose speed grows with the
// mouse's distance from the box's centre.  While the button is held the
// bar tracks the mouse itself: arrows and paging repeat, the thumb drags.
//
// Positions are kept unit-scaled (0 to unit x (count - 1)); the calls
// below take and give whole units.
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "shell/mem.h"

using SsbBar = MemHandle;
// Called as (bar, position in units, redraw flag, data) after every change
// of position and at the end of each press (redraw 1).
using SsbCallback = void (*)(SsbBar bar, int position, int redraw, void* data);

// What the bar's owner may give for drawing outside ssb_draw: asked for a
// device context it answers one, which the bar then does not release, or
// 0, when the bar takes one of its window (and releases it).
struct ScrollDcProvider {
    pf::HDC (*get_dc)(void* data) = nullptr;
    void* data = nullptr;
};

constexpr int SSB_LOOK_MODERN = 0, SSB_LOOK_OLD = 1;
// Tracking modes and pressed parts.
constexpr int SSB_TRACK_NONE = 0, SSB_TRACK_ARROWS = 1, SSB_TRACK_PAGE = 2, SSB_TRACK_THUMB = 3;
constexpr int SSB_PART_DOWN = 1, SSB_PART_UP = 2;
// The first auto-repeat step comes at once, the next this much later.
constexpr uint32_t SSB_REPEAT_DELAY_MS = 200;
// After that, one step per pass; a pass waits this long for input.
constexpr uint32_t SSB_PASS_MS = 20;

// Null when out of memory.  `provider` may be null; it is copied.
SsbBar ssb_create(pf::HWND window, int left, int top, int width, int height, SsbCallback callback, void* data,
                  const ScrollDcProvider* provider, int look);
void ssb_free(SsbBar bar);
// Unit and small step at least 1, large step at least the small one,
// count at least 1; the position is clamped and the callback told (no
// redraw).
void ssb_set_range(SsbBar bar, int count, int unit, int page, int small_step, int large_step);
// Sets position x unit, clamped, redrawing the thumb when asked; notifies
// and answers the previous position.
int ssb_set_pos(SsbBar bar, int position, int redraw);
int ssb_get_pos(SsbBar bar);
void ssb_set_rect(SsbBar bar, int left, int top, int width, int height);
void ssb_get_rect(SsbBar bar, pf::RECT* out);
// The frame, the track and thumb (when shown) and the arrows.
void ssb_draw(SsbBar bar, pf::HDC dc);
// 0 when (x, y) lies outside the bar; else tracks the press until the
// button is released and answers 1.
int ssb_mouse_down(SsbBar bar, int x, int y);
void ssb_show_thumb(SsbBar bar, int shown);
void ssb_set_window(SsbBar bar, pf::HWND window);
int ssb_get_minimum(SsbBar bar);
// The look new bars take: set by the script function OldStyleScrollBars,
// cleared when the run restarts.
void ssb_set_old_style(int old);
int ssb_get_old_style();
// 1 while the left button is down and no button message waits.
int ssb_drag_in_progress();
