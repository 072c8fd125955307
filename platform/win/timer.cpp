// Timers: due times on the 32-bit tick count (wrap-safe), at most one
// WM_TIMER pending per timer because WM_TIMER is made when the queue is
// looked at, earliest due first.
#include <algorithm>

#include "platform/sys/clock.h"
#include "platform/win/state.h"

namespace pf {
namespace {

// SetTimer stores or re-arms an entry in one list, and nothing fires until the queue asks.
// tmr_next then turns the due entry that has waited longest into a WM_TIMER and, when the message
// is taken, moves its due time on; tmr_wait_ms bounds a blocking wait. Entries are keyed by window
// and id together. find and earliest_due return pointers into the vector, which adding or erasing
// a timer invalidates.
struct Timer {
    HWND hwnd = 0;
    UINT_PTR id = 0;
    UINT interval = 0;
    DWORD due = 0;
    TIMERPROC proc = nullptr;
    uint64_t seq = 0;   // creation order breaks ties between equal due times
};

std::vector<Timer> g_timers;
uint64_t g_seq = 0;
UINT_PTR g_next_thread_id = 0x100;

// a is due no later than b, on a wrapping clock.
bool before(DWORD a, DWORD b) { return static_cast<int32_t>(a - b) < 0; }
// Due 0xFFFFFFF0 and now 0x10 differ by 0x20 across the wrap, so the timer counts as due.
bool due(const Timer& t, DWORD now) { return static_cast<int32_t>(now - t.due) >= 0; }

Timer* find(HWND hwnd, UINT_PTR id) {
    for (auto& t : g_timers)
        if (t.hwnd == hwnd && t.id == id) return &t;
    return nullptr;
}

Timer* earliest_due(HWND filter, DWORD now) {
    Timer* best = nullptr;
    for (auto& t : g_timers) {
        if (filter && t.hwnd != filter) continue;
        if (!due(t, now)) continue;
        if (!best || before(t.due, best->due) || (t.due == best->due && t.seq < best->seq)) best = &t;
    }
    return best;
}

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
    if (hwnd && !wnd_get(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The upper bound keeps a new due time in the positive half of the signed tick comparison; a
    // longer one would look overdue at once.
    ms = std::clamp<UINT>(ms, USER_TIMER_MINIMUM, 0x7FFFFFFFu);
    // Without a window, a known id re-arms its timer; zero or an unknown id is replaced by a fresh
    // number.
    if (!hwnd && (id == 0 || !find(0, id))) {
        do {
            id = g_next_thread_id++;
            if (g_next_thread_id >= 0x7FFF0000u) g_next_thread_id = 0x100;
        } while (find(0, id));
    }
    Timer* t = find(hwnd, id);
    if (!t) {
        g_timers.push_back(Timer{});
        t = &g_timers.back();
        t->hwnd = hwnd;
        t->id = id;
    }
    t->interval = ms;
    t->due = GetTickCount() + ms;
    t->proc = proc;
    // Re-arming also takes a new number, so the timer goes behind others due at the same tick.
    t->seq = ++g_seq;
    // A window timer may have id 0, but returning 0 would read as failure.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    for (auto it = g_timers.begin(); it != g_timers.end(); ++it)
        if (it->hwnd == hwnd && it->id == id) {
            g_timers.erase(it);
            return TRUE;
        }
    return FALSE;
}

bool tmr_next(HWND filter, UINT min, UINT max, bool remove, MSG* out) {
    if (!((min == 0 && max == 0) || (WM_TIMER >= min && WM_TIMER <= max))) return false;
    DWORD now = GetTickCount();
    Timer* t = earliest_due(filter, now);
    if (!t) return false;
    *out = MSG{};
    out->hwnd = t->hwnd;
    out->message = WM_TIMER;
    out->wParam = t->id;
    out->lParam = reinterpret_cast<LPARAM>(t->proc);
    out->time = now;
    // Counting from now drops missed periods: interval 100, due 1000, taken at 1350 gives one
    // message and the next at 1450.
    if (remove) t->due = now + t->interval;
    return true;
}

bool tmr_any_due() { return earliest_due(0, GetTickCount()) != nullptr; }

int tmr_wait_ms() {
    if (g_timers.empty()) return -1;
    DWORD now = GetTickCount();
    int32_t best = 0x7FFFFFFF;
    for (auto& t : g_timers) best = std::min(best, static_cast<int32_t>(t.due - now));
    return best < 0 ? 0 : best;
}

bool tmr_proc_registered(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
    Timer* t = find(hwnd, id);
    return t && t->proc == proc;
}

void tmr_drop_window(HWND hwnd) {
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                   g_timers.end());
}

void tmr_reset() { g_timers.clear(); }

}  // namespace pf
