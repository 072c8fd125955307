// The presentation window's procedure and the window-level services next
// to it: the waiting-message test, discarding queued input, the end of a
// run, the active-window test, the user record file's location and the
// cover window of the menus.
#pragma once
#include <cstdint>

#include "platform/win/win.h"

// Sent to the presentation window when it is activated (wParam nonzero)
// or deactivated.
constexpr pf::UINT EXW_MSG_ACTIVATION = 1124;
// WM_COPYDATA code of a mouse message forwarded by the host or the linked
// player window: {u16 message, u16 wParam, i32 screen point (x low word,
// y high word), u16 source window}; the sender gets message 1225 when it
// was taken.
constexpr uint32_t EXW_CODE_FORWARDED_MOUSE = 1224;
constexpr pf::UINT EXW_MSG_MOUSE_TAKEN = 1225;
constexpr int EXW_FORWARDED_MOUSE_SIZE = 10;

// The presentation's part of the main window's messages: 1 when it took
// the message (its answer in *result).
int exw_handle_window_message(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp, pf::LRESULT* result);

// Offered every message of the presentation window before anything else
// looks at it: 1 when taken (its answer in *result).  Null removes it.
using ExwMessageFirst = int (*)(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp, pf::LRESULT* result);
void exw_set_message_first(ExwMessageFirst hook);

// Removes the presentation window's queued mouse messages (flag 1) and
// key messages (flag 2).
void exw_discard_input(int flags);

// 1 when a message waits in the queue (not removed).  With `ignore_timers`
// a WM_TIMER that follows a WM_TIMER counts as no message.
int exw_peek_message(int ignore_timers);
// Forgets the last message seen (a new loop).
void exw_reset_peek();

// The end of a run: the exit icon's calculation, the run state saved,
// module message 14 to every module, the presentation let go of its
// window, the piece closed and the main window destroyed (whose
// WM_DESTROY posts WM_QUIT).
void exw_end_run(pf::HWND main);
// Called at the end of a run, before the modules hear of it and the
// presentation lets go of its window (the last look at it); null removes it.
void exw_set_end_run_hook(void (*hook)());

// 1 when the active window is the presentation window.
int exw_is_window_active();

// Rebuilds the running piece's user record file spec from the settings
// (the previous spec released first); 0 when no spec can be made (or no
// piece runs), else 1.
int exw_locate_records_file();

// A cover window over `window` ("LMW_COVER": an unactivated popup one
// pixel wider and higher than the window that paints nothing), or 0.
pf::HWND exw_create_cover(pf::HWND window);

// The presentation window is titled and placed for a run: the modules
// hear that the presentation is shown (module message 13).
void exw_window_ready(int keep_placement);

// Joins the main window's handler chain and the piece layer's hooks.
void exw_register();
