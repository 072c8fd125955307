// Window helpers: the registry of the player's own windows by kind (the
// framework dialogs 100-102, the alert dialog 229, the file dialog 228 ...)
// and small operations on positions, z-order, capture and focus.
#pragma once
#include <cstdint>

#include "platform/win/win.h"

int wnd_registry_init();     // start-up step: 1, or 0 when out of memory
void wnd_registry_free();
int wnd_register(pf::HWND hwnd, uint16_t kind, uint32_t data);   // 1 or 0
void wnd_unregister(pf::HWND hwnd);
uint32_t wnd_get_data(pf::HWND hwnd);
uint16_t wnd_get_kind(pf::HWND hwnd);
pf::HWND wnd_find_by_kind(uint16_t kind);
// Visits the main window's registered children from the bottom of the
// z-order up; stops at the first for which the callback answers 0 and
// returns it, else 0.
using WndVisit = int (*)(pf::HWND hwnd, uint16_t kind, uint32_t data, void* user);
pf::HWND wnd_walk_registered(WndVisit visit, void* user);
void wnd_destroy_registered(pf::HWND hwnd);
void wnd_activate_child(pf::HWND hwnd, int activate);
// The child last activated by wnd_activate_child, 0 when none.
pf::HWND wnd_get_active_child();

pf::HWND wnd_get_parent(pf::HWND hwnd);
void wnd_get_window_rect(pf::HWND hwnd, pf::RECT* out);
// The top-left corner: in the parent's client coordinates for a child
// window, else on the screen.
void wnd_get_pos(pf::HWND hwnd, pf::POINT* out);
void wnd_get_client_rect(pf::HWND hwnd, pf::RECT* out);
pf::SIZE wnd_get_client_size(pf::HWND hwnd);
void wnd_get_main_client_rect(pf::RECT* out);
// Keeps the rect within reach of the main window's client area: its top
// between the client's top and bottom less 6, and at least 6 pixels of it
// each side of the client's left and right edges.  With `check_screen`, a
// rect that misses the client area is first moved onto the screen.
void wnd_keep_near_main(pf::RECT* r, int check_screen);
// Enables or disables every window after this one in the z-order but one.
void wnd_enable_following(pf::HWND hwnd, pf::HWND except, int enable);
void wnd_get_frame_margins(pf::HWND hwnd, pf::RECT* out);
void wnd_rect_for_client(pf::DWORD style, int menu, int x, int y, int width, int height, pf::RECT* out);
void wnd_rect_for_client_at(pf::DWORD style, int menu, int x, int y, int width, int height, pf::RECT* out);
void wnd_keep_on_screen(pf::RECT* r);
void wnd_move(pf::HWND hwnd, int x, int y);
void wnd_set_size(pf::HWND hwnd, int width, int height);
void wnd_bring_to_top(pf::HWND hwnd);
void wnd_place_after(pf::HWND hwnd, pf::HWND other);
void wnd_set_capture(pf::HWND hwnd);
void wnd_release_capture();
pf::HWND wnd_get_captured();
void wnd_set_focus(pf::HWND hwnd);
