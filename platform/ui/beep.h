// The system beep.
#pragma once
#include "platform/win/types.h"

namespace pf {

// Gives the beep of a message-box type (MB_OK, MB_ICONHAND, MB_ICONQUESTION,
// MB_ICONEXCLAMATION, MB_ICONASTERISK, or 0xFFFFFFFF for the plain beep)
// through the backend: the SDL backend plays a short tone, the headless one
// records the type.  Always TRUE: a system without sound beeps silently.
BOOL MessageBeep(UINT type);
// The type of the last beep asked for (0xFFFFFFFF before any), for tests.
UINT ui_last_beep();

}  // namespace pf
