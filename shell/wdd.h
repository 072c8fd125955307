// Floating palettes ("windoids"): tool windows that hide while the
// program is inactive and come back with it.  On the older interface
// their small caption, close box and frame are drawn and hit-tested here.
#pragma once
#include <string>

#include "platform/win/win.h"

int wdd_get_caption_height();
int wdd_get_side_border();
int wdd_get_bottom_border();
// Records the caption height and its change since the last record.
void wdd_update_metrics();
int wdd_caption_change();

void wdd_mark(pf::HWND hwnd);
void wdd_unmark(pf::HWND hwnd);
int wdd_is_windoid(pf::HWND hwnd);

// The non-client handling of every palette: 1 when it handled the message,
// with its answer in *result.
int wdd_handle_frame(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp, pf::LRESULT* result);
// The window procedure part of palettes that are not dialogs.
pf::LRESULT wdd_proc(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp);
// Enumeration callback: sets the int at `lp` to 1 when the window is a
// visible palette.
pf::BOOL wdd_is_visible_windoid(pf::HWND hwnd, pf::LPARAM lp);

// The older look's hit test of a palette at a screen point.
pf::LRESULT wdd_hit_test(pf::HWND hwnd, pf::POINT pt);
// The title as drawn in `width` pixels of the DC's font: cut from the end
// and ended with "..." until it fits.
std::string wdd_fit_title(pf::HDC dc, const std::string& title, int width);
