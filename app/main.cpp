// The process entry of runl6w32: the arguments become the one command line
// the program's entry reads, and the signals that end a session are caught.
#include <cstring>

#include "app/winmain.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"
#include "plugin/pluxscan.h"

int main(int argc, char** argv) {
    // The player started again to load and register new Plux away from
    // the player that asked (plugin/pluxscan.h).
    if (argc > 1 && std::strcmp(argv[1], PLUXSCAN_SWITCH) == 0) return pluxscan_child_main(argc, argv);
    pf::win_end_session_on_signals();
    pf::win_guard_process();
    // New and changed Plux are loaded and registered by the scanner, this
    // program started again, before the player loads any of them.  Only
    // the program itself has the scanner's entry, so only it installs it.
    pluxscan_install();
    // A run without the registration cache (every run that does not trust
    // its host) scans at every start: the scanner's own start-up, most of
    // its cost, runs beside the player's instead of after it.  A run that
    // needs no scan ends it unused.
    pluxscan_prestart();
    std::string line = main_command_line(argc, argv);
    return WinMain(1, 0, line.c_str(), pf::SW_SHOWNORMAL);
}
