// Rectangle lists: sets of rectangles (areas to repaint, copy, fill or clip
// to) held as singly linked nodes in one pool for the whole process.  A list
// is only the u16 offset of its first node (0 is the empty list), so lists
// are stored in records, copied by value and concatenated without copying
// nodes.  A new rectangle merges with the first one within 20 pixels.
// Nodes are never freed one by one: the painter frees the whole pool after
// each paint (rl_free_pool), which ends every list.
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "shell/rect.h"

using RectList = uint16_t;

// Node layout: four i32 (left, top, right, bottom), u16 next.
constexpr int RL_NODE_SIZE = 18;
// The pool's capacity stays a multiple of 256 below this.
constexpr int32_t RL_POOL_LIMIT = 65504;

// Adds the rect, merging it into the first node that overlaps it inflated
// by 20; answers the list's head.  (0,0,0,0) changes nothing.  When no node
// can be had the rect is united into the list's first node instead; an empty
// list then stays empty and rl_take_lost_area() reports the loss.
RectList rl_add_rect(RectList list, Rect r);
RectList rl_concat(RectList a, RectList b);
RectList rl_copy(RectList list);
int rl_count(RectList list);
RectList rl_merge(RectList list);
int rl_bounds(RectList list, Rect* out);
int rl_union_in(RectList list, const Rect& r, Rect* out);
RectList rl_get(RectList list, Rect* out);
void rl_split(RectList list, const Rect& r, RectList* inside, RectList* outside);
int rl_select_clip(RectList list, const Rect* cut, pf::HDC dc);
void rl_blit(RectList list, pf::HDC src, pf::HDC dst);
void rl_fill(RectList list, pf::HDC dc, pf::HBRUSH brush);
void rl_fill_color(RectList list, pf::HDC dc, pf::COLORREF color);
void rl_free_pool();

// 1 when an area could not be recorded because the pool was full (the
// painter then redraws the whole presentation); the report is cleared.
int rl_take_lost_area();

// The pool's capacity and next free offset (tests and diagnostics).
int32_t rl_pool_capacity();
int32_t rl_pool_next_free();
