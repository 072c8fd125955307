// Asking the other running players whether they have a file open: the path
// goes into a global atom and every player main window is sent message 1036
// with it.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "store/fs.h"
#include "store/fsint.h"
#include "store/fspint.h"

namespace {

constexpr pf::UINT kIsFileOpenMessage = 1036;   // WM_USER + 12
constexpr pf::UINT kAnswerWaitMs = 5000;         // a busy player's longest fair answer

struct Ask {
    pf::ATOM atom = 0;
    int zero_counts = 0;
    int open = 0;
};

// Asks one window when it is a player's main window; false once a player
// has settled that the file is open.
bool ask_window(pf::HWND hwnd, Ask* ask) {
    char cls[64] = {};
    if (pf::GetClassName(hwnd, cls, sizeof cls) <= 0 || !fsp_equal_nocase(cls, "LMWMainClass")) return true;
    // A player that does not answer in time (stopped, or hung) is passed
    // over: it cannot be using the file in any way that a wait would change,
    // and waiting on it would stall every start.
    pf::ULONG_PTR answer = 0;
    if (!pf::SendMessageTimeout(hwnd, kIsFileOpenMessage, ask->atom, 0, pf::SMTO_ABORTIFHUNG, kAnswerWaitMs, &answer))
        return true;
    uint16_t low = static_cast<uint16_t>(answer & 0xFFFF);
    if (low == 1 || (low == 0 && ask->zero_counts)) {
        ask->open = 1;
        return false;   // the first such player settles it
    }
    return true;
}

struct AskAll {
    const char* path;
    const std::vector<pf::HWND>* windows;
    Ask ask;
};

void ask_windows(void* arg) {
    auto* all = static_cast<AskAll*>(arg);
    all->ask.atom = pf::GlobalAddAtom(all->path);
    if (!all->ask.atom) return;
    for (pf::HWND h : *all->windows)
        if (!ask_window(h, &all->ask)) break;
    pf::GlobalDeleteAtom(all->ask.atom);
}

pf::BOOL collect_window(pf::HWND hwnd, pf::LPARAM lp) {
    reinterpret_cast<std::vector<pf::HWND>*>(lp)->push_back(hwnd);
    return 1;
}

bool ours(pf::HWND hwnd) { return pf::GetWindowThreadProcessId(hwnd, nullptr) == pf::GetCurrentProcessId(); }

int ask_players(const char* path, int zero_counts) {
    std::vector<pf::HWND> windows;
    pf::EnumWindows(collect_window, reinterpret_cast<pf::LPARAM>(&windows));
    AskAll all{path, &windows, Ask{}};
    all.ask.zero_counts = zero_counts;
    // When every window is ours the atom is seen by no other process: it
    // is added and deleted on the table held once, and the table file is
    // written once instead of twice.  Another player's window must find
    // the atom in the file, so then each step writes as it goes.
    if (std::all_of(windows.begin(), windows.end(), ours)) pf::win_with_atom_table_held(ask_windows, &all);
    else ask_windows(&all);
    return all.ask.open;
}

FsOtherPlayersQuery g_query = ask_players;
unsigned g_ending_wait_ms = 2000;

// A short real wait that still serves what other processes send us (the
// holder may ask us something while it ends).  The virtual clock of a
// run holds still: the wait is for another process, not for the run's time.
void pause_for_holder() {
    pf::clock_hold_virtual(true);
    if (pf::MsgWaitForMultipleObjects(0, nullptr, 0, 50, pf::QS_SENDMESSAGE) == pf::WAIT_OBJECT_0) {
        pf::MSG m;
        pf::PeekMessage(&m, 0, 0, 0, pf::PM_NOREMOVE);   // serves the sent messages only
    }
    pf::clock_hold_virtual(false);
}

}  // namespace

void fs_set_other_players_query(FsOtherPlayersQuery query) { g_query = query ? query : ask_players; }

int fs_is_open_elsewhere(FileSpec* spec, int zero_counts) {
    if (!spec || spec->kind() != FSP_KIND_DISK) return 0;
    auto* d = static_cast<DiskFileSpec*>(spec);
    if (!fsp_disk_check_name(d)) return fs_set_error(FS_ERR_BAD_NAME);
    std::string path = d->path_string();
    constexpr int kSharingViolation = 32;
    return g_query(path.c_str(), zero_counts) ? kSharingViolation : 0;
}

void fs_set_ending_holder_wait(unsigned ms) { g_ending_wait_ms = ms; }

int fs_is_open_elsewhere_after_wait(FileSpec* spec, int zero_counts) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_ending_wait_ms);
    for (;;) {
        int held = fs_is_open_elsewhere(spec, zero_counts);
        if (held != 32 || std::chrono::steady_clock::now() >= end) return held;
        pause_for_holder();
    }
}
