// The process entry of runl6w32: the arguments become the one command line
// the program's entry reads, and the signals that end a session are caught.
#include "app/winmain.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"

int main(int argc, char** argv) {
    pf::win_end_session_on_signals();
    pf::win_guard_process();
    std::string line = main_command_line(argc, argv);
    return WinMain(1, 0, line.c_str(), pf::SW_SHOWNORMAL);
}
