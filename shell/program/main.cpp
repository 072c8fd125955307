// The process entry of runl6w32: the arguments become one command line (an
// argument holding white space is quoted) and the program's entry runs.
#include <string>

#include "platform/win/messages.h"
#include "shell/app/winmain.h"

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!line.empty()) line += ' ';
        line += a.find_first_of(" \t") == std::string::npos ? a : '"' + a + '"';
    }
    return WinMain(1, 0, line.c_str(), pf::SW_SHOWNORMAL);
}
