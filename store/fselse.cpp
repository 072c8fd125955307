// Asking the other running players whether they have a file open: the path
// goes into a global atom and every player main window is sent message 1036
// with it.
#include <chrono>
#include <string>

#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "store/fs.h"
#include "store/fsint.h"
#include "store/fspint.h"

namespace {

constexpr pf::UINT kIsFileOpenMessage = 1036;   // WM_USER + 12

struct Ask {
    pf::ATOM atom = 0;
    int zero_counts = 0;
    int open = 0;
};

pf::BOOL ask_window(pf::HWND hwnd, pf::LPARAM lp) {
    auto* ask = reinterpret_cast<Ask*>(lp);
    char cls[64] = {};
    if (pf::GetClassName(hwnd, cls, sizeof cls) <= 0 || !fsp_equal_nocase(cls, "LMWMainClass")) return 1;
    pf::LRESULT answer = pf::SendMessage(hwnd, kIsFileOpenMessage, ask->atom, 0);
    uint16_t low = static_cast<uint16_t>(answer & 0xFFFF);
    if (low == 1 || (low == 0 && ask->zero_counts)) {
        ask->open = 1;
        return 0;   // the first such player settles it
    }
    return 1;
}

int ask_players(const char* path, int zero_counts) {
    Ask ask;
    ask.zero_counts = zero_counts;
    ask.atom = pf::GlobalAddAtom(path);
    if (!ask.atom) return 0;
    pf::EnumWindows(ask_window, reinterpret_cast<pf::LPARAM>(&ask));
    pf::GlobalDeleteAtom(ask.atom);
    return ask.open;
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
