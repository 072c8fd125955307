// What other processes may do to this one.  Messages from elsewhere are
// taken only when they can travel as plain integers and are no input: keys,
// mouse buttons, menu and system commands, timers and the session's
// control messages must come from this process's own input, never from
// another program.  A process that guards itself (the player, the host)
// narrows this further to the messages its peers really send it, and makes
// itself non-dumpable so nobody can open its descriptors or memory through
// /proc.  The sender of the message being handled is kept for the window
// procedures that must know who is speaking.
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/win/state.h"

// LeakSanitizer reads its own process through /proc and ptrace, which a
// non-dumpable process forbids: sanitizer builds stay dumpable.
#if defined(__SANITIZE_ADDRESS__)
#define L6_KEEP_DUMPABLE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define L6_KEEP_DUMPABLE 1
#endif
#endif

namespace pf {
namespace {

bool g_guarded = false;
std::vector<UINT> g_accepted;   // with g_guarded: what other processes may send or post
std::vector<DWORD> g_senders;   // the sender of each message being handled, innermost last

}  // namespace

bool guard_accepts(UINT msg) {
    if (msg == WM_COPYDATA || msg == WM_NULL) return true;
    if (msg < WM_USER) return false;
    if (!g_guarded) return true;
    return std::find(g_accepted.begin(), g_accepted.end(), msg) != g_accepted.end();
}

void guard_push_sender(DWORD pid) { g_senders.push_back(pid); }
void guard_pop_sender() {
    if (!g_senders.empty()) g_senders.pop_back();
}

void guard_reset() {
    g_guarded = false;
    g_accepted.clear();
    g_senders.clear();
}

void win_accept_from_elsewhere(UINT msg) {
    if (std::find(g_accepted.begin(), g_accepted.end(), msg) == g_accepted.end()) g_accepted.push_back(msg);
}

void win_guard_process() {
    g_guarded = true;
#ifndef L6_KEEP_DUMPABLE
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

DWORD win_message_sender() {
    return g_senders.empty() || !g_senders.back() ? static_cast<DWORD>(getpid()) : g_senders.back();
}

BOOL win_message_from(HWND window) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner && owner == win_message_sender() ? TRUE : FALSE;
}

}  // namespace pf
