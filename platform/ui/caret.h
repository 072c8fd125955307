// The caret: one per process, owned by a window, blinking by a timer and
// drawn as an XOR overlay over the composed screen, so that the window's
// own pixels never hold it and whatever the window draws is shown with the
// caret redone on top.
#pragma once
#include "platform/win/win.h"

namespace pf {

// `bitmap` 0 gives a solid caret (inverting), 1 a grey one, else the
// bitmap's pixels are XORed (its size is the caret's).  A width or height
// of 0 takes the window border's.  A new caret replaces the old one and
// starts hidden.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
// Hide and show nest: the caret shows when every HideCaret was undone.
// hwnd 0 means the caret's window; another window fails.
BOOL HideCaret(HWND hwnd);
BOOL ShowCaret(HWND hwnd);
// Client coordinates of the caret's window.
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* out);
// The blink interval in milliseconds (530 by default).
BOOL SetCaretBlinkTime(UINT ms);
UINT GetCaretBlinkTime();

// Drops the caret without touching the screen (tests, after win_reset).
void caret_reset();

}  // namespace pf
