// Painting the presentation window.  Content is composed in three paint
// levels: level 2 in a lower off-screen buffer, level 4 in an upper one
// that starts from a copy of the lower, and level 8 on the window over a
// copy of the upper.  Code that changes the display only marks areas and
// sets the repaint-pending flag; scr_update_now recomposes the marked areas
// level by level.  Presentation coordinates are the window's client
// coordinates plus the origin: with a menu bar over the presentation its
// top rows lie under the bar, and a point at presentation y is drawn at
// client y - origin y (the window origin of scr_get_dc).
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "present/dml.h"
#include "present/rl.h"
#include "shell/rect.h"

// The holder of the presentation window's display list: the list, then the
// repaint-pending word and one more word (the registry's).
struct PresentationList {
    DisplayList list;
    uint16_t repaint = 0;
    uint16_t word2 = 0;
};
PresentationList* scr_presentation();
inline DisplayList* scr_list() { return &scr_presentation()->list; }

int scr_repaint_pending();
void scr_set_repaint_pending();

void scr_set_window(pf::HWND hwnd);
// Shut-down: no window, no buffers, the list freed and every setting back
// to its start.
void scr_shutdown();
void scr_clear_window();
pf::HWND scr_get_window();
void scr_update_area(pf::HWND hwnd);
Rect scr_get_area();
// Cuts the rect to the presentation area (all zeros when nothing is left).
void scr_cut_to_area(Rect* r);

pf::POINT scr_get_origin();
void scr_set_origin(int x, int y);
pf::HDC scr_get_dc(pf::HWND hwnd);
void scr_release_dc(pf::HWND hwnd, pf::HDC dc);
void scr_rect_to_presentation(Rect* r);
void scr_point_to_presentation(pf::POINT* p);
void scr_point_to_window(pf::POINT* p);
void scr_select_clip_region(pf::HDC dc, pf::HRGN region);

void scr_invalidate(const Rect& r, int level);
void scr_update_now();
// 1 both buffers off, 2 the lower off, 3 both on (other values change
// nothing); answers scr_layer_count.
int scr_set_buffering(int mode);
int scr_layer_count();
// Fills the region in the level's colour (red 2, green 4, blue 8) and waits
// 200 ms on the platform's clock.
void scr_flash_region(int mask, RectList region);

// The copy into the window that replaces the plain one for a pending
// transition: (region, source dc, target dc, presentation area).
using ScrTransition = void (*)(RectList region, pf::HDC src, pf::HDC dst, const Rect& area);
void scr_set_transition_hook(ScrTransition hook);
ScrTransition scr_transition_hook();

// Called after a paint has been copied to the window (the snapshot of the
// end-to-end runs); none by default.
void scr_set_after_paint(void (*hook)());

// How a buffer that cannot be made is reported (runtime message 55 with
// error 8, by the flow's error box); none by default.
void scr_set_memory_report(void (*report)(int message, int error));

// Tests: a buffer made and marked off as though memory ran out (bit 1 the
// lower, bit 2 the upper).
void scr_set_buffer_failures(int mask);
int scr_buffer_exists(int which);   // 1 lower, 2 upper

// The main window's messages that painting and the palette answer
// (WM_PAINT, WM_ERASEBKGND, WM_PALETTECHANGED, WM_QUERYNEWPALETTE; the
// activation messages are seen and passed on).  Nonzero when taken.
int scr_window_message(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp, pf::LRESULT* result);

int sim_init();
int sim_fills_screen(int height_test, int width_test);
