/*
 * Sounds go straight to the backend, while the waiting is done here. Beep starts a tone and then
 * sits in ui_pause, which alternates between looking for a queued WM_CLOSE and letting a short
 * slice of time pass until the tick count has moved far enough.
 */
#include "platform/ui/beep.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/backend/backend.h"
#include "platform/backend/wave.h"
#include "platform/sys/clock.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"

namespace pf {
namespace {
UINT g_last_beep = 0xFFFFFFFFu;

bool close_waiting() {
    MSG m;
    return PeekMessage(&m, 0, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) != FALSE;
}

// Lets up to `left` ms pass without taking any message.  Slices stay short
// so that a WM_CLOSE posted meanwhile ends the tone soon.
bool pass_time(DWORD left) {
    const DWORD slice = std::min<DWORD>(left, 20);
    if (clock_is_virtual() && !clock_virtual_held()) {
        clock_virtual_advance(slice);
        return true;
    }
    // No amount of looping would move this clock, so the false ends ui_pause instead of letting it
    // spin.
    if (clock_is_fake()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    return true;
}

}  // namespace

BOOL MessageBeep(UINT type) {
    g_last_beep = type;
    backend().beep(type);
    return TRUE;
}

BOOL ui_pause(DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (close_waiting()) return FALSE;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32.
        const DWORD gone = GetTickCount() - start;
        if (gone >= ms) return TRUE;
        if (!pass_time(ms - gone)) return FALSE;
    }
}

BOOL Beep(DWORD frequency, DWORD ms) {
    if (frequency < 37 || frequency > 32767) return FALSE;
    backend().tone(frequency, ms);
    // The result is dropped: a tone cut short still counts as a success.
    ui_pause(ms);
    return TRUE;
}

UINT waveOutGetNumDevs() { return wave_device_count(); }

UINT ui_last_beep() { return g_last_beep; }

}  // namespace pf
