// The command line of the program's entry, made from the process's
// arguments.
//
// An argument is an option only when it is one the player knows: "PARENT"
// after a minus sign or a slash, "-TARGETWINDOW" and "-TARGETICON", each
// with its value.  The first other argument names the piece: a host path,
// absolute or relative to the working folder, or a Windows path, turned
// once into the Windows name the engine opens (and quoted, as it may hold
// spaces).  So "/home/me/piece.l6r" is a piece, never an option.
#include <cctype>
#include <string>

#include "app/winmain.h"
#include "platform/sys/args.h"

namespace {

std::string upper(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

bool is_option(const std::string& a) {
    std::string u = upper(a);
    return u == "-PARENT" || u == "/PARENT" || u == "-TARGETWINDOW" || u == "-TARGETICON";
}

// An option's value is a number, and a name travels in quotes: neither
// holds white space or quotes of its own.
std::string word(const std::string& a) {
    std::string w;
    for (char c : a)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '"') w += c;
    return w;
}

}  // namespace

std::string main_command_line(int argc, char** argv) {
    std::string line, piece;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (is_option(a)) {
            line += (line.empty() ? "" : " ") + a;
            if (i + 1 < argc) line += " " + word(argv[++i]);
        } else if (!named) {
            named = true;
            piece = pf::sys_arg_path(a);
            // A path the host cannot name goes on as it came, so that the
            // open that fails says which.
            if (piece.empty()) piece = word(a);
        }
    }
    if (!piece.empty()) line += (line.empty() ? "\"" : " \"") + piece + "\"";
    return line;
}

