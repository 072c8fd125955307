// Program arguments that name files.  The host passes arguments as UTF-8
// text and names files by host paths; the engine reads one command line in
// the system code page and names files by Windows paths.
#pragma once
#include <string>

namespace pf {

// The Windows name, in the system code page, of a file named by a program
// argument (UTF-8): a text in a Windows form ("C:..." with a drive letter,
// or "\\server\share...") is one already and is only converted; anything
// else is a host path, absolute or relative to the working folder, and
// becomes the Windows name of that host file (a name the code page cannot
// hold goes by its alias, path.h; "" when no drive holds the file).
std::string sys_arg_path(const std::string& arg);

}  // namespace pf
