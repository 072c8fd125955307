// Pacing of transitions: the abort check before each step and the waits
// for a step's or a block's due tick.  A wait only peeks at messages, never
// removes or dispatches them, so no other code runs in between; it sleeps
// on the platform's clock and queue instead of spinning.
#include "present/fxint.h"

#include "hostlink/inet.h"
#include "platform/sys/clock.h"
#include "present/dobj.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"
#include "shell/mainwnd.h"
#include "shell/quit.h"

using namespace pf;

namespace {

DWORD g_last_tick = 0;   // the tick of the previous step of one transition

// Whether the run is ending: a close already heard (the quit flag), the
// session ending (a signal), the host gone or closing, or a close waiting
// in the queue -- WM_CLOSE, the close command (the close box, Alt+F4) or
// WM_ENDSESSION.  Such messages stay there for the main loop, which ends
// the run the orderly way once the picture has jumped to its end.
bool run_ending() {
    if (main_get_quit_flag() || quit_session_ending() || inet_host_ending()) return true;
    MSG m;
    if (PeekMessage(&m, 0, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) return true;
    if (PeekMessage(&m, 0, WM_ENDSESSION, WM_ENDSESSION, PM_NOREMOVE) && m.wParam) return true;
    return PeekMessage(&m, 0, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE) && (m.wParam & 0xFFF0) == SC_CLOSE;
}

// A waiting Esc key-down is taken from the queue; a close stays there.
bool abort_waiting() {
    MSG m;
    if (PeekMessage(&m, 0, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && m.wParam == 0x1B) {
        PeekMessage(&m, 0, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
        return true;
    }
    return run_ending();
}

}  // namespace

void fx_wait_until(DWORD due) {
    for (;;) {
        const int32_t left = static_cast<int32_t>(due - GetTickCount());
        if (left <= 0) return;
        // A fake clock of the unit tests never moves by itself.
        if (clock_is_fake() && !clock_is_virtual()) {
            clock_advance(static_cast<uint32_t>(left));
            return;
        }
        MSG m;
        PeekMessage(&m, 0, 0, 0, PM_NOREMOVE);   // serves messages sent to us
        // Wake early only for a message sent to us that is not yet waiting;
        // QS_HOTKEY never comes, so without that the wait is a plain timed one.
        DWORD mask = QS_HOTKEY;
        if (!(GetQueueStatus(QS_SENDMESSAGE) >> 16)) mask |= QS_SENDMESSAGE;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), mask);
    }
}

int fx_pace(uint32_t start, uint32_t duration, int steps, int step) {
    if (abort_waiting()) return 0;
    if (steps == 0) steps = 1;
    fx_poll_sound();
    if (step < 1 || duration == 0) return 1;
    const uint32_t target = start + static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(step)} * duration /
                                                           static_cast<uint32_t>(steps));
    const DWORD now = GetTickCount();
    const int64_t lead = step == 1 ? 0 : 2 * int64_t{static_cast<int32_t>(now - g_last_tick)};
    // Only while the clock is at or after the start: a clock that wrapped
    // back before it waits for nothing.
    const int32_t since = static_cast<int32_t>(now - start);
    const int64_t goal = int64_t{static_cast<int32_t>(target - start)} - lead;
    if (since >= 0 && since < goal) fx_wait_until(start + static_cast<uint32_t>(goal));
    g_last_tick = GetTickCount();
    return 1;
}

void fx_wait_block(uint32_t start, uint32_t duration, int64_t copied, int64_t blocks) {
    if (duration == 0 || blocks <= 0) return;
    const uint32_t due = start + static_cast<uint32_t>(int64_t{duration} * copied / blocks);
    if (static_cast<int32_t>(GetTickCount() - start) >= 0) fx_wait_until(due);
}

void fx_poll_sound() { dobj_poll_sound(); }
