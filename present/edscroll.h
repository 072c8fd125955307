// Vertical scrolling of a scrolling text field.  The view rectangle is as
// tall as the whole text; the visible area is its width and its height
// plus the added height (negative when the text is taller than the
// field); the layout rectangle's top is the view top less the scroll
// position.  A 16-pixel scroll bar stands at the view's right edge.
//
// The bar is the program's own scroll bar (ssb.h), drawing into the
// record's owner window, or into the operation DC while one is set.
#pragma once
#include <cstdint>

#include "present/ed.h"
#include "present/ssb.h"

constexpr int ED_SCROLL_BAR_WIDTH = 16;
constexpr int ED_SCROLL_SMALL_STEP = 5;
constexpr int ED_SCROLL_LARGE_STEP = 30;

EdScroll* ed_create_scroll(EdHandle handle, int added_height, int present, int position);
void ed_destroy_scroll(EdHandle handle);
void ed_set_visible_height(EditRecord* r, int height);
// Sets the added height, with the bar's range and the position to match.
void ed_scroll_set_added_height(EditRecord* r, int height);
int ed_scroll_bar_present(EdHandle handle);
int ed_scroll_bar_usable(EdHandle handle);
int ed_scroll_bar_width(EdHandle handle);
int ed_get_scroll_pos(EdHandle handle);
void ed_set_scroll_pos(EdHandle handle, int position, int redraw);
void ed_get_scroll_bar_rect(EdHandle handle, pf::RECT* out);
void ed_place_scroll_bar(EdHandle handle);
// The bar draws into the record's owner window.
void ed_scroll_bar_set_window(EditRecord* r);
void ed_draw_scroll_bar(EdHandle handle, pf::HDC dc);
int ed_track_scroll_bar(EdHandle handle, pf::HDC dc, int x, int y);
// The bar's callback: applies the new position p.
void ed_scroll_changed(EditRecord* r, int p, int redraw);
int ed_scroll_caret_into_view(EditRecord* r);
void ed_scroll_to_line(EditRecord* r, int line);
void ed_scroll_to_y(EditRecord* r, int y);
void ed_scroll_page(EditRecord* r, int direction);
void ed_adjust_scroll_after_layout(EditRecord* r, int old_height);
// Whether the whole text fits the visible area.
int ed_text_fits(const EditRecord* r);
int ed_first_visible_line(const EditRecord* r);
int ed_last_visible_line(const EditRecord* r);
// The visible bottom: view bottom plus a negative added height.
int ed_visible_bottom(const EditRecord* r);
