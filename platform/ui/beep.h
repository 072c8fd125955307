// The system beep.
#pragma once
#include "platform/win/types.h"

namespace pf {

// Gives the beep of a message-box type (MB_OK, MB_ICONHAND, MB_ICONQUESTION,
// MB_ICONEXCLAMATION, MB_ICONASTERISK, or 0xFFFFFFFF for the plain beep)
// through the backend: the SDL backend plays a short tone, the headless one
// records the type.  Always TRUE: a system without sound beeps silently.
BOOL MessageBeep(UINT type);
// A tone of `frequency` Hz for `ms` milliseconds: the backend plays it (the
// headless one records it) and the call returns when the time has passed
// on the platform clock, or earlier when a WM_CLOSE waits in the queue.
// Other messages stay queued, as during a blocking beep.  A fake clock
// that nothing moves cannot pass time: the call then returns at once; the
// virtual clock of end-to-end runs is moved on to the end of the tone.
// FALSE for a frequency outside 37..32767.
BOOL Beep(DWORD frequency, DWORD ms);
// Lets `ms` pass on the platform clock without taking any message, as
// Beep's wait does: FALSE when it ended early because a WM_CLOSE waits,
// or because a fake clock that nothing moves cannot pass the time.
BOOL ui_pause(DWORD ms);
// The number of wave output devices: 1 when the backend has a wave output
// (wave.h), else 0.
UINT waveOutGetNumDevs();
// The type of the last beep asked for (0xFFFFFFFF before any), for tests.
UINT ui_last_beep();

}  // namespace pf
