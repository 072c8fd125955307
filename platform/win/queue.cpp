// The message queue of the process: sent messages from other processes are
// served first, then posted messages (FIFO), input, WM_QUIT, WM_PAINT and
// WM_TIMER, as the platform orders them.  Blocking waits go through the
// backend so input, socket traffic and wake() all end them.
#include <algorithm>
#include <chrono>

#include "platform/backend/backend.h"
#include "platform/backend/inscript.h"
#include "platform/backend/wave.h"
#include "platform/sys/clock.h"
#include "platform/win/state.h"

namespace pf {
namespace {

std::deque<MSG> g_posted;
std::deque<MSG> g_input;
bool g_quit = false;
int g_quit_code = 0;
LONG g_msg_time = 0;
DWORD g_msg_pos = 0;
constexpr HWND kThreadOnly = 0xFFFFFFFFu;

bool in_range(UINT m, UINT min, UINT max) { return (min == 0 && max == 0) || (m >= min && m <= max); }

bool match(const MSG& m, HWND hwnd, UINT min, UINT max) {
    if (hwnd == kThreadOnly) {
        if (m.hwnd != 0) return false;
    } else if (hwnd && m.hwnd != hwnd) {
        return false;
    }
    return in_range(m.message, min, max);
}

bool take(std::deque<MSG>& q, MSG* out, HWND hwnd, UINT min, UINT max, bool remove) {
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!match(*it, hwnd, min, max)) continue;
        *out = *it;
        if (remove) q.erase(it);
        return true;
    }
    return false;
}

void stamp(MSG* m) {
    if (!m->time) m->time = GetTickCount();
    if (m->pt.x == 0 && m->pt.y == 0) m->pt = inp_cursor();
}

void note_retrieved(const MSG& m) {
    g_msg_time = static_cast<LONG>(m.time);
    g_msg_pos = static_cast<DWORD>(MAKELPARAM(m.pt.x, m.pt.y));
}

// Pull backend input one event at a time, and only while no converted input
// waits, so key state seen by the program matches the message in hand.
void fill_input() {
    while (g_input.empty() && inp_pump_one()) {
    }
}

// Under the virtual clock a wait for the next timer takes no time: the
// sockets and input are looked at once without waiting, and when that
// brought nothing the clock moves to the timer.  True when it did either.
bool g_looked = false;

void wait_fds(int timeout_ms) {
    std::vector<int> fds;
    ipc_fds(fds);
    if (endsig_fd() >= 0) fds.push_back(endsig_fd());
    backend().wait(timeout_ms, fds.data(), static_cast<int>(fds.size()));
    ipc_read_due();
}

// The input script's turn before the virtual clock moves `*step` ms on:
// true when its next line was due and taken (the clock stays); else the
// step is cut to the end of the script's `wait`.
bool script_turn(uint32_t* step) {
    int line = inscript_wait_ms();
    if (line == 0) return inscript_step();
    if (line > 0 && static_cast<uint32_t>(line) < *step) *step = static_cast<uint32_t>(line);
    return false;
}

// What the virtual clock may move to: the next timer, or a sound's end
// (which a clock-driven wave output has no timer for); -1 for neither.
int virtual_due_ms() {
    const int timer = tmr_wait_ms(), sound = wave_next_end_ms();
    if (timer < 0) return sound;
    return sound < 0 ? timer : std::min(timer, sound);
}

bool virtual_wait() {
    int due = virtual_due_ms();
    // No timer: the script's wait (or next line) is all the clock waits for.
    if (due == 0 || (due < 0 && inscript_wait_ms() < 0)) return false;
    if (!g_looked) {
        g_looked = true;
        wait_fds(0);
        return true;
    }
    g_looked = false;
    uint32_t step = due > 0 ? static_cast<uint32_t>(due) : UINT32_MAX;
    if (!script_turn(&step)) clock_virtual_advance(step);
    return true;
}

// Block until something may have arrived: input, socket traffic, a wake(),
// the next real-clock timer, or `timeout_ms` (-1: no limit).
void block(int timeout_ms) {
    if (timeout_ms < 0 && clock_is_virtual() && !clock_virtual_held() && virtual_wait()) return;
    int t = timeout_ms;
    if (!clock_is_virtual()) {
        // On the real clock the script's next line comes when the program blocks.
        uint32_t step = t < 0 ? UINT32_MAX : static_cast<uint32_t>(t);
        if (script_turn(&step)) return;
        if (step != UINT32_MAX) t = static_cast<int>(step);
    }
    if (!clock_is_fake()) {
        int tw = tmr_wait_ms();
        if (tw >= 0 && (t < 0 || tw < t)) t = tw;
    }
    int tw = watch_wait_ms();
    if (tw >= 0 && (t < 0 || tw < t)) t = tw;
    wait_fds(t);
}

// A forked child drops what it inherited before its queue is first used,
// not at its first window: else what it posted or read before that would
// be the parent's, or be lost.
void own_queue() {
    if (ipc_forked()) win_drop_forked();
}

bool peek(MSG* msg, HWND hwnd, UINT min, UINT max, UINT flags) {
    own_queue();
    bool remove = (flags & PM_REMOVE) != 0;
    win_flush_screen();
    ipc_pump_peek();
    watch_poll();
    endsig_poll();
    MSG m;
    if (take(g_posted, &m, hwnd, min, max, remove)) {
        stamp(&m);
    } else if (fill_input(), take(g_input, &m, hwnd, min, max, remove)) {
    } else if (g_quit) {
        m = MSG{};
        m.message = WM_QUIT;
        m.wParam = static_cast<WPARAM>(g_quit_code);
        stamp(&m);
        if (remove) g_quit = false;
    } else if (hwnd != kThreadOnly && in_range(WM_PAINT, min, max) && pnt_next(hwnd, &m)) {
        stamp(&m);
    } else if (hwnd != kThreadOnly && tmr_next(hwnd, min, max, remove, &m)) {
        stamp(&m);
    } else {
        return false;
    }
    *msg = m;
    if (remove) note_retrieved(m);
    g_looked = false;
    return true;
}

// Calls the window procedure for a message of `sender` (0: this process).
LRESULT call_from(Window* w, DWORD sender, UINT msg, WPARAM wp, LPARAM lp) {
    guard_push_sender(sender);
    LRESULT r = wnd_call(w, msg, wp, lp);
    guard_pop_sender();
    return r;
}

}  // namespace

void q_post_input(const MSG& m) { g_input.push_back(m); }

// The platform's limit on posted messages per queue: a flood from a
// runaway sender fails its PostMessage instead of exhausting memory.
constexpr size_t kMaxPosted = 10000;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

bool q_post_local(const MSG& m) {
    if (g_posted.size() >= kMaxPosted) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    MSG c = m;
    stamp(&c);
    g_posted.push_back(c);
    return true;
}

void q_drop_window(HWND hwnd) {
    auto dead = [hwnd](const MSG& m) { return m.hwnd == hwnd; };
    g_posted.erase(std::remove_if(g_posted.begin(), g_posted.end(), dead), g_posted.end());
    g_input.erase(std::remove_if(g_input.begin(), g_input.end(), dead), g_input.end());
}

void q_reset() {
    g_looked = false;
    g_posted.clear();
    g_input.clear();
    g_quit = false;
    g_quit_code = 0;
}

// ---- retrieval ----

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT flags) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return peek(msg, hwnd, min, max, flags) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
    if (!msg || (hwnd && hwnd != kThreadOnly && !wnd_get(hwnd))) {
        SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (;;) {
        if (peek(msg, hwnd, min, max, PM_REMOVE)) return msg->message != WM_QUIT;
        if (hwnd && hwnd != kThreadOnly && !wnd_get(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        block(-1);
    }
}

// Looks without serving: a message sent by another process shows as
// QS_SENDMESSAGE until GetMessage, PeekMessage or WaitMessage serves it.
DWORD GetQueueStatus(UINT flags) {
    own_queue();
    fill_input();
    DWORD s = 0;
    // Reading the sockets first also moves messages posted by other
    // processes into the posted queue, so they count below.
    if (ipc_pending()) s |= QS_SENDMESSAGE;
    if (!g_posted.empty() || g_quit) s |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    for (const MSG& m : g_input)
        s |= (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ? QS_KEY
             : m.message == WM_MOUSEMOVE                             ? QS_MOUSEMOVE
                                                                     : QS_MOUSEBUTTON;
    if (pnt_any()) s |= QS_PAINT;
    if (tmr_any_due()) s |= QS_TIMER;
    s &= flags;
    return (s << 16) | s;
}

BOOL GetInputState() { return (GetQueueStatus(QS_INPUT) & 0xFFFF) != 0; }

BOOL WaitMessage() {
    ipc_pump();
    if (GetQueueStatus(QS_ALLINPUT) & 0xFFFF) return TRUE;
    block(-1);
    ipc_pump();
    return TRUE;
}

namespace {

// A timed wait under the virtual clock: whenever nothing waits (the
// sockets looked at once), the clock moves to the next timer or to the
// end of the wait.
DWORD virtual_msg_wait(DWORD timeout, DWORD mask) {
    const DWORD end = GetTickCount() + timeout;
    for (;;) {
        if (GetQueueStatus(mask) & 0xFFFF) return WAIT_OBJECT_0;
        int32_t left = static_cast<int32_t>(end - GetTickCount());
        if (left <= 0) return WAIT_TIMEOUT;
        wait_fds(0);
        if (GetQueueStatus(mask) & 0xFFFF) return WAIT_OBJECT_0;
        uint32_t step = static_cast<uint32_t>(left);
        int due = virtual_due_ms();
        if (due > 0 && static_cast<uint32_t>(due) < step) step = static_cast<uint32_t>(due);
        if (!script_turn(&step)) clock_virtual_advance(step);
    }
}

}  // namespace

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD timeout, DWORD mask) {
    if (count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (mask == 0) mask = QS_ALLINPUT;
    if (timeout != INFINITE && clock_is_virtual()) {
        if (!clock_virtual_held()) return virtual_msg_wait(timeout, mask);
        // Waiting for a peer: real time, up to the wait's own length.
        if (GetQueueStatus(mask) & 0xFFFF) return WAIT_OBJECT_0;
        wait_fds(static_cast<int>(std::min<DWORD>(timeout, 0x7FFFFFFF)));
        return (GetQueueStatus(mask) & 0xFFFF) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    using clock = std::chrono::steady_clock;
    auto end = clock::now() + std::chrono::milliseconds(timeout == INFINITE ? 0 : timeout);
    for (;;) {
        if (GetQueueStatus(mask) & 0xFFFF) return WAIT_OBJECT_0;
        // A fake clock never lets time pass by itself: report the time-out
        // at once instead of blocking for real milliseconds.
        if (timeout == 0 || (timeout != INFINITE && clock_is_fake())) return WAIT_TIMEOUT;
        int left = -1;
        if (timeout != INFINITE) {
            // Rounded up: a part of a millisecond left is still waited
            // for, else the caller's wait spins through its last one.
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(end - clock::now()).count();
            if (ms <= 0) return WAIT_TIMEOUT;
            left = static_cast<int>(ms);
        }
        block(left);
    }
}

LONG GetMessageTime() { return g_msg_time; }
DWORD GetMessagePos() { return g_msg_pos; }
LPARAM GetMessageExtraInfo() { return 0; }

// ---- posting and sending ----

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    own_queue();
    if (hwnd == HWND_BROADCAST) {
        for (HWND t : wnd_top_list()) PostMessage(t, msg, wp, lp);
        return TRUE;
    }
    if (hwnd == 0 || wnd_get(hwnd)) {
        MSG m;
        m.hwnd = hwnd;
        m.message = msg;
        m.wParam = wp;
        m.lParam = lp;
        return q_post_local(m) ? TRUE : FALSE;
    }
    if (wnd_is_local(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (msg == WM_COPYDATA) {   // its bytes only travel with a send
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    return ipc_post(hwnd, msg, wp, lp, false) ? TRUE : FALSE;
}

BOOL PostThreadMessage(DWORD thread, UINT msg, WPARAM wp, LPARAM lp) {
    if (thread != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostMessage(0, msg, wp, lp);
}

void PostQuitMessage(int code) {
    own_queue();
    g_quit = true;
    g_quit_code = code;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (Window* w = wnd_get(hwnd)) return call_from(w, 0, msg, wp, lp);
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> tops = wnd_top_list();
        for (HWND t : tops) SendMessage(t, msg, wp, lp);
        return 0;
    }
    if (!hwnd || wnd_is_local(hwnd) || hwnd == GetDesktopWindow()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    bool ok = false;
    return ipc_send(hwnd, msg, wp, lp, SMTO_NORMAL, -1, &ok);
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout,
                           ULONG_PTR* result) {
    if (Window* w = wnd_get(hwnd)) {
        LRESULT r = call_from(w, 0, msg, wp, lp);
        if (result) *result = static_cast<ULONG_PTR>(r);
        return 1;
    }
    if (result) *result = 0;
    if (!hwnd || wnd_is_local(hwnd) || hwnd == GetDesktopWindow() || hwnd == HWND_BROADCAST) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    bool ok = false;
    int t = timeout > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeout);
    LRESULT r = ipc_send(hwnd, msg, wp, lp, flags, t, &ok);
    if (!ok) return 0;
    if (result) *result = static_cast<ULONG_PTR>(r);
    return 1;
}

BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (Window* w = wnd_get(hwnd)) {
        call_from(w, 0, msg, wp, lp);
        return TRUE;
    }
    if (!hwnd || wnd_is_local(hwnd) || msg == WM_COPYDATA) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return ipc_post(hwnd, msg, wp, lp, true) ? TRUE : FALSE;
}

BOOL InSendMessage() { return ipc_in_send() ? TRUE : FALSE; }

BOOL ReplyMessage(LRESULT result) { return ipc_reply(result) ? TRUE : FALSE; }

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return proc ? proc(hwnd, msg, wp, lp) : 0;
}

LRESULT DispatchMessage(const MSG* m) {
    if (!m) return 0;
    if (m->message == WM_TIMER && m->lParam) {
        // Only a procedure registered with SetTimer is called: a WM_TIMER
        // posted by anyone else must not make us jump to an arbitrary address.
        TIMERPROC p = reinterpret_cast<TIMERPROC>(m->lParam);
        if (tmr_proc_registered(m->hwnd, m->wParam, p)) {
            p(m->hwnd, WM_TIMER, m->wParam, GetTickCount());
            return 0;
        }
        if (!m->hwnd) return 0;
    }
    Window* w = wnd_get(m->hwnd);
    if (!w) return 0;
    return call_from(w, m->sender, m->message, m->wParam, m->lParam);
}

}  // namespace pf
