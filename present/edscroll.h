// Vertical scrolling of a scrolling text field.  The view rectangle is as
// tall as the whole text; the visible area is its width and its height
// plus the added height (negative when the text is taller than the
// field); the layout rectangle's top is the view top less the scroll
// position.  A 16-pixel scroll bar stands at the view's right edge.
//
// The scroll-bar control belongs to the window services; the edit record
// reaches it through the table below, which the control's owner installs.
// Without a table no bar is made and the field scrolls only by calls.
#pragma once
#include <cstdint>

#include "present/ed.h"

using SsbBar = uint32_t;
// Called whenever the bar's position changes.
using SsbCallback = void (*)(SsbBar bar, int position, int redraw, void* data);

struct SsbOps {
    SsbBar (*create)(pf::HWND window, int left, int top, int width, int height, SsbCallback callback, void* data,
                     int old_look) = nullptr;
    void (*destroy)(SsbBar bar) = nullptr;
    void (*place)(SsbBar bar, int x, int y, int width, int height) = nullptr;
    void (*draw)(SsbBar bar, pf::HDC dc) = nullptr;
    // 1 when the press lay in the bar (it was tracked until release).
    int (*track_mouse)(SsbBar bar, int x, int y) = nullptr;
    void (*get_rect)(SsbBar bar, pf::RECT* out) = nullptr;
    void (*set_range)(SsbBar bar, int count, int unit, int value, int small_step, int large_step) = nullptr;
    // Clamped; notifies; the previous position.
    int (*set_pos)(SsbBar bar, int position, int redraw) = nullptr;
    int (*get_pos)(SsbBar bar) = nullptr;
    void (*set_window)(SsbBar bar, pf::HWND window) = nullptr;
    int (*get_minimum)(SsbBar bar) = nullptr;
    void (*show_thumb)(SsbBar bar, int shown) = nullptr;
    int (*get_old_style)() = nullptr;
    // 1 while the left button is down and no button message waits.
    int (*drag_in_progress)() = nullptr;
};
void ed_set_scroll_bar_ops(const SsbOps* ops);

constexpr int ED_SCROLL_BAR_WIDTH = 16;
constexpr int ED_SCROLL_SMALL_STEP = 5;
constexpr int ED_SCROLL_LARGE_STEP = 30;

EdScroll* ed_create_scroll(EdHandle handle, int added_height, int present, int position);
void ed_destroy_scroll(EdHandle handle);
void ed_set_visible_height(EditRecord* r, int height);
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
