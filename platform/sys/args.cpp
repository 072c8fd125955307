// Program arguments that name files, turned into Windows names once, at
// the program's entry.
#include "platform/sys/args.h"

#include <unistd.h>

#include <cctype>
#include <climits>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"

namespace pf {
namespace {

bool windows_form(const std::string& a) {
    if (a.size() >= 2 && std::isalpha(static_cast<unsigned char>(a[0])) && a[1] == ':') return true;
    return a.size() >= 2 && a[0] == '\\' && a[1] == '\\';
}

}  // namespace

std::string sys_arg_path(const std::string& arg) {
    if (arg.empty()) return arg;
    // A Windows name arrives as UTF-8 text like every argument: it becomes
    // the system code page's text once, here.
    if (windows_form(arg)) return codepage_from_utf8(arg);
    std::string host = arg;
    if (host[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return std::string();
        host = std::string(cwd) + (cwd[1] ? "/" : "") + host;
    }
    std::string win;
    return path_from_host(host, win) == 0 ? win : std::string();
}

}  // namespace pf
