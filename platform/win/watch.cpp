// Watches on other processes' windows: once the process that owns a
// watched window has ended, a message is posted to the window that asked.
// The platform tells nobody when a peer dies, so the owner's slot lock is
// looked at a few times a second from the queue; a blocked wait is cut
// short for it, so a death is noticed within a quarter of a second.
// The owner is the process that held the window when the watch began: a
// process that claims the dead owner's slot at once gets the same window
// numbers, and its windows must not pass for the watched one.
#include <chrono>
#include <vector>

#include "platform/win/state.h"

namespace pf {
namespace {

constexpr int kCheckMs = 250;

struct Watch {
    HWND watched;
    HWND notify;
    UINT msg;
    DWORD owner;   // the process that held `watched` when the watch began
};

std::vector<Watch> g_watches;
std::chrono::steady_clock::time_point g_next_check;

// Peers live and die in real time, whatever clock the engine's timers run on.
std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }

}  // namespace

BOOL win_watch_owner(HWND watched, HWND notify, UINT msg) {
    if (!watched || wnd_is_local(watched) || !IsWindow(watched) || !wnd_get(notify)) return FALSE;
    DWORD owner = ipc_foreign_pid(watched);
    if (!owner) return FALSE;   // gone between the two questions
    if (g_watches.empty()) g_next_check = now() + std::chrono::milliseconds(kCheckMs);
    g_watches.push_back(Watch{watched, notify, msg, owner});
    return TRUE;
}

void win_unwatch(HWND notify) {
    std::erase_if(g_watches, [notify](const Watch& w) { return w.notify == notify; });
}

void watch_poll() {
    if (g_watches.empty() || now() < g_next_check) return;
    g_next_check = now() + std::chrono::milliseconds(kCheckMs);
    // Posting may not reach back into the list: the dead are taken out first.
    std::vector<Watch> ended;
    std::erase_if(g_watches, [&ended](const Watch& w) {
        if (peer_holds_slot(static_cast<int>(w.watched >> 16), w.owner) && IsWindow(w.watched)) return false;
        ended.push_back(w);
        return true;
    });
    for (const Watch& w : ended)
        if (wnd_get(w.notify)) PostMessage(w.notify, w.msg, w.watched, 0);
}

int watch_wait_ms() {
    if (g_watches.empty()) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(g_next_check - now()).count();
    return left < 0 ? 0 : static_cast<int>(left) + 1;
}

void watch_reset() { g_watches.clear(); }

}  // namespace pf
