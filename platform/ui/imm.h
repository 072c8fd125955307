// The input method switch.  Turning it on lets the platform compose
// characters (an input method's candidates, dead keys) for the window that
// types; off, keys arrive as plain keys only.  It goes straight to the
// backend's text input: nothing is loaded for it.
#pragma once
#include "platform/win/win.h"

namespace pf {

// Switches the process's text input on or off (`hwnd` is ignored: there is
// one input method for the process).  The previous state.
BOOL WINNLSEnableIME(HWND hwnd, BOOL enable);
// The state last asked for (on until switched off).
BOOL imm_text_input_on();
// Back to on without telling the backend (tests).
void imm_reset();

}  // namespace pf
