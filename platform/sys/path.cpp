// Windows path syntax: full paths, "." and "..", and the current folders.
#include "platform/sys/path.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstring>

#include "platform/sys/codepage.h"
#include "platform/sys/lasterror.h"

namespace pf {
namespace {

struct CurrentFolders {
    bool loaded = false;
    std::string current;                 // full path, no trailing separator but for roots
    std::array<std::string, 26> drive;   // per-drive current folder; "" = the root
};

CurrentFolders& folders() {
    static CurrentFolders c;
    return c;
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

// The first separator at or after `from` (a character boundary), or the
// text's size.  Stepping by characters matters in the double-byte pages,
// where a trail byte may be the code of '\'.
size_t next_sep(const std::string& s, size_t from) {
    uint32_t cp = GetACP();
    size_t i = from;
    while (i < s.size() && !is_sep(s[i])) i = codepage_next(s, i, cp);
    return i;
}

bool ends_with_sep(const std::string& s) {
    return !s.empty() && path_last_sep(s) == s.size() - 1;
}

int drive_index(char letter) {
    int c = std::toupper(static_cast<unsigned char>(letter));
    return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

// The process starts in the Windows name of the host's working folder, or
// in C:\ when that has none.
void load_current() {
    CurrentFolders& c = folders();
    if (c.loaded) return;
    c.loaded = true;
    c.current = "C:\\";
    char buf[PATH_MAX];
    std::string win;
    if (::getcwd(buf, sizeof buf) && path_from_host(buf, win) == 0) c.current = win;
    int d = drive_index(c.current[0]);
    if (c.current.size() >= 2 && c.current[1] == ':' && d >= 0) c.drive[d] = c.current;
}

// Trailing dots and blanks of a component are dropped, as the platform does
// ("NAME." is "NAME"); "." and ".." are kept for the caller to resolve.
std::string trim_component(const std::string& c) {
    if (c == "." || c == "..") return c;
    size_t n = c.size();
    while (n > 0 && (c[n - 1] == '.' || c[n - 1] == ' ')) n--;
    return c.substr(0, n);
}

// Appends the components of `rest` to `parts`; ".." never climbs above the
// root.
void add_components(std::vector<std::string>& parts, const std::string& rest) {
    size_t i = 0;
    while (i <= rest.size()) {
        size_t j = next_sep(rest, i);
        std::string c = trim_component(rest.substr(i, j - i));
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        i = j + 1;
    }
}

// Splits "\\server\share\rest" into its root and rest.
uint32_t parse_unc(const std::string& s, WinPath& out, std::string& rest) {
    size_t a = 2;
    size_t b = next_sep(s, a);
    size_t c = b + 1;
    size_t d = c < s.size() ? next_sep(s, c) : c;
    if (b == a || b >= s.size() || d == c) return ERROR_BAD_PATHNAME;
    out.root = "\\\\" + s.substr(a, b - a) + "\\" + s.substr(c, d - c);
    rest = d < s.size() ? s.substr(d + 1) : std::string();
    return 0;
}

// Starts `out` from an already full path text (a current folder).
void start_from(const std::string& full, WinPath& out) {
    std::string rest;
    if (full.size() >= 2 && is_sep(full[0]) && is_sep(full[1])) {
        if (parse_unc(full, out, rest) != 0) { out.root = "C:"; rest.clear(); }
    } else {
        out.root = full.substr(0, 2);
        rest = full.size() > 3 ? full.substr(3) : std::string();
    }
    out.parts.clear();
    add_components(out.parts, rest);
}

}  // namespace

uint32_t path_parse(const std::string& path, WinPath& out) {
    out = WinPath{};
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    if (path.find('\0') != std::string::npos) return ERROR_INVALID_NAME;
    load_current();
    CurrentFolders& cf = folders();
    std::string rest;
    if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1])) {
        uint32_t err = parse_unc(path, out, rest);
        if (err) return err;
    } else if (path.size() >= 2 && path[1] == ':' && drive_index(path[0]) >= 0) {
        char letter = static_cast<char>('A' + drive_index(path[0]));
        if (path.size() >= 3 && is_sep(path[2])) {
            out.root = std::string(1, letter) + ":";
            rest = path.substr(3);
        } else {
            // "D:name" is relative to the current folder of drive D.
            std::string base;
            if (sys_drive_current_folder(letter, base) != 0) base = std::string(1, letter) + ":\\";
            start_from(base, out);
            rest = path.substr(2);
        }
    } else if (is_sep(path[0])) {
        // "\name" is relative to the root of the current folder.
        start_from(cf.current, out);
        out.parts.clear();
        rest = path.substr(1);
    } else {
        start_from(cf.current, out);
        rest = path;
    }
    add_components(out.parts, rest);
    out.trailing_sep = ends_with_sep(rest) && !out.parts.empty();
    return 0;
}

std::string path_text(const WinPath& p, bool with_trailing_sep) {
    std::string s = p.root;
    bool unc = p.drive() == 0;
    if (!unc || !p.parts.empty()) s += '\\';
    for (size_t i = 0; i < p.parts.size(); i++) {
        if (i) s += '\\';
        s += p.parts[i];
    }
    if (with_trailing_sep && p.trailing_sep && !p.parts.empty()) s += '\\';
    return s;
}

size_t path_last_sep(const std::string& text) {
    size_t last = std::string::npos;
    for (size_t i = next_sep(text, 0); i < text.size(); i = next_sep(text, i + 1)) last = i;
    return last;
}

DWORD sys_copy_out(const std::string& text, char* buffer, DWORD size) {
    if (text.size() + 1 > size || !buffer) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

uint32_t sys_drive_current_folder(char letter, std::string& out) {
    int d = drive_index(letter);
    if (d < 0 || sys_drive_root(letter).empty()) return ERROR_INVALID_DRIVE;
    load_current();
    const std::string& f = folders().drive[d];
    out = f.empty() ? std::string(1, static_cast<char>('A' + d)) + ":\\" : f;
    return 0;
}

DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
    load_current();
    SetLastError(0);
    return sys_copy_out(folders().current, buffer, size);
}

BOOL SetCurrentDirectoryA(const char* path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HostPath hp;
    uint32_t err = path_to_host(path, hp);
    if (err) return 0;
    if (!hp.exists) {
        SetLastError(hp.parent_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return 0;
    }
    if (!sys_host_is_folder(hp.host)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    CurrentFolders& cf = folders();
    cf.current = path_text(hp.win, false);
    if (hp.drive) cf.drive[hp.drive - 'A'] = cf.current;
    return 1;
}

void path_forget_current() {
    CurrentFolders& cf = folders();
    cf = CurrentFolders{};
}

DWORD GetFullPathNameA(const char* name, DWORD size, char* buffer, char** file_part) {
    if (file_part) *file_part = nullptr;
    WinPath wp;
    uint32_t err = name ? path_parse(name, wp) : ERROR_INVALID_PARAMETER;
    if (err) {
        SetLastError(err);
        return 0;
    }
    std::string full = path_text(wp);
    DWORD n = sys_copy_out(full, buffer, size);
    if (n == full.size() && file_part && !wp.trailing_sep && !wp.parts.empty())
        *file_part = buffer + (full.size() - wp.parts.back().size());
    return n;
}

// Both short and long forms are the name as given, once it is known to exist.
static DWORD same_name_if_exists(const char* path, char* buffer, DWORD size) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HostPath hp;
    if (path_to_host(path, hp) != 0) return 0;
    if (!hp.exists) {
        SetLastError(hp.parent_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return sys_copy_out(path, buffer, size);
}

DWORD GetShortPathNameA(const char* long_path, char* buffer, DWORD size) {
    return same_name_if_exists(long_path, buffer, size);
}

DWORD GetLongPathNameA(const char* short_path, char* buffer, DWORD size) {
    return same_name_if_exists(short_path, buffer, size);
}

}  // namespace pf
