// The player's own button controls.
//
// "custbutt" shows one of the piece's button definitions as a small control
// and reports presses to its parent as WM_COMMAND (notification in the high
// word, id 0): 1 clicked, 2 pressed, 3 moved, 4 released.  Style 1 tracks
// without capture, so a press reports the click at once; style 2 notifies
// every press, move and release.
//
// "BmpButt" is a push, toggle or radio button drawn from a symbol bitmap
// (number + 800) with a 3-D frame; a click posts WM_COMMAND with its id.
#pragma once
#include "platform/win/win.h"

// "custbutt" messages.
constexpr pf::UINT CUSTBUTT_SET_NUMBER = pf::WM_USER + 1, CUSTBUTT_SET_CHECKED = pf::WM_USER + 2;
constexpr pf::UINT CUSTBUTT_GET_NUMBER = pf::WM_USER + 3, CUSTBUTT_GET_CHECKED = pf::WM_USER + 4;
constexpr pf::UINT CUSTBUTT_RESET_STATE = pf::WM_USER + 5, CUSTBUTT_SET_STATE = pf::WM_USER + 6;
constexpr pf::UINT CUSTBUTT_SET_STYLE = pf::WM_USER + 7, CUSTBUTT_GET_STYLE = pf::WM_USER + 8;
constexpr pf::DWORD CUSTBUTT_NO_CAPTURE = 1, CUSTBUTT_NOTIFY_ALL = 2;
constexpr int CUSTBUTT_CLICKED = 1, CUSTBUTT_PRESSED = 2, CUSTBUTT_MOVED = 3, CUSTBUTT_RELEASED = 4;

// "BmpButt" styles and messages.
constexpr pf::DWORD BMPBUTT_THIN = 0x800, BMPBUTT_RADIO = 0x1000, BMPBUTT_SYMBOL = 0x2000;
constexpr pf::DWORD BMPBUTT_BITMAP_ONLY = 0x4000, BMPBUTT_TOGGLE = 0x8000;
constexpr pf::UINT BMPBUTT_SET_CHECK = pf::WM_USER + 200, BMPBUTT_GET_CHECK = pf::WM_USER + 202;
constexpr pf::UINT BMPBUTT_SET_BITMAP = pf::WM_USER + 204;
constexpr int BMPBUTT_BITMAP_BASE = 800;
// The pattern raster operation of the disabled overlay.
constexpr pf::DWORD BMPBUTT_DISABLED_ROP = 0xAF0229;

// A class of the program's own with the arrow cursor (nothing when it
// exists); 1, or 0 when it cannot be registered.
int btnwnd_register(pf::HINSTANCE instance, const char* name, pf::WNDPROC proc, int extra, pf::UINT style,
                    pf::HBRUSH background);
// Both classes for windows of `instance`; 1, or 0 when one cannot be registered.
int custbutt_register_class(pf::HINSTANCE instance);
int bmpbutt_register_class(pf::HINSTANCE instance);
