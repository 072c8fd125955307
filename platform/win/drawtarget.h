// What the graphics layer needs of the window system to draw into a window.
// Every top-level window owns a backing surface; a child draws into its
// top-level's surface at its own offset.  The window system composes the
// backing surfaces into the screen and presents changed areas through the
// backend.
#pragma once
#include <vector>

#include "platform/backend/surface.h"
#include "platform/win/types.h"

namespace pf {

struct WindowDrawTarget {
    Surface* surface = nullptr;   // the top-level window's backing surface
    POINT origin;                 // client (0,0) of the window, in surface pixels
    RECT visible;                 // client area clipped by all ancestors, client coordinates
};

// Fills `out` for a live window of this process; false otherwise.
bool win_draw_target(HWND hwnd, WindowDrawTarget* out);

// Tell the window system that pixels of hwnd's client area changed (client
// coordinates), so the screen shows them at the next present.
void win_client_changed(HWND hwnd, const RECT& client_rect);

// Take the update region of hwnd for painting: returns its bounding box in
// client coordinates (empty when there is none), whether the background must
// be erased, and validates the window.  The region's rectangles go to `rects`
// when given.  BeginPaint is built on this.
RECT win_take_update(HWND hwnd, bool* erase, std::vector<RECT>* rects);

// The screen surface (for the screen DC).  Drawing on it is shown until the
// windows are next composed.
Surface& win_screen_surface();
void win_screen_changed(const RECT& screen_rect);

}  // namespace pf

namespace pf {

// DefWindowProc answers WM_ERASEBKGND through this hook, which the graphics
// layer installs (it fills the client area with the class background brush).
// Without it the background is left as it is and the message returns 0.
using EraseBackgroundHook = BOOL (*)(HWND hwnd, HDC hdc);
void win_set_erase_background_hook(EraseBackgroundHook hook);

// Something drawn over the composed screen (the caret): called by
// win_flush_screen after the changed areas were composed afresh from the
// windows (`composed`) and before they are presented.  The hook may change
// screen pixels; it adds the areas it changed to `shown`.
using ScreenOverlayHook = void (*)(Surface& screen, const std::vector<RECT>& composed,
                                   std::vector<RECT>& shown);
void win_set_screen_overlay_hook(ScreenOverlayHook hook);

}  // namespace pf
