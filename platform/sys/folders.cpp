/*
 * Works out folder locations from environment variables and defaults, translates between host
 * paths and Windows names, and copies the results into caller buffers. The Windows folder is the
 * root of several answers: the system folder lies under it, and so does the fallback temporary
 * folder. It is created if missing each time it is asked for, and its name is the one piece of
 * state kept here. Helpers signal failure with an empty string and leave the last error set, which
 * the public functions pass on. Temporary names are claimed by creating the file, not just by
 * looking for a gap.
 */
#include "platform/sys/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys/clock.h"
#include "platform/sys/codepage.h"
#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"
#include "platform/sys/path.h"

namespace pf {
namespace {

std::string g_windows_folder;   // "" = the default

// An empty HOME counts as unset; the user database is asked next, and "/" is the last resort.
std::string home_folder() {
    const char* h = std::getenv("HOME");
    if (h && *h) return h;
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/";
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are to be ignored), else the fallback under the home folder.
std::string xdg_folder(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    if (v && v[0] == '/') return std::string(v) + "/runl6w32";
    return home_folder() + fallback + "/runl6w32";
}

// The full Windows text of a folder that is created when missing; "" with
// the last error set on failure.
std::string ensure_folder(const std::string& win) {
    // The text returned comes from the mapped path, not from `win` as given.
    HostPath hp;
    if (path_to_host(win, hp) != 0) return std::string();
    if (!sys_make_host_folders(hp.host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::string();
    }
    return path_text(hp.win, false);
}

std::string windows_folder() {
    return ensure_folder(g_windows_folder.empty() ? "C:\\WINDOWS" : g_windows_folder);
}

// The first `n` characters of a text (never half of a double-byte one).
std::string first_chars(const std::string& text, int n) {
    // Counts characters, not bytes: with n = 3, one double-byte character followed by two single
    // ones gives four bytes.
    size_t end = 0;
    for (int i = 0; i < n; i++) end = codepage_next(text, end);
    return text.substr(0, end);
}

// An empty text means a helper failed and set the last error, so that is left alone. Otherwise the
// error is cleared before the copy, so one set by sys_copy_out survives.
UINT folder_out(const std::string& win, char* buffer, UINT size) {
    if (win.empty()) return 0;
    SetLastError(0);
    return sys_copy_out(win, buffer, size);
}

}  // namespace

std::string sys_data_folder() {
    const char* v = std::getenv("L6_DATA_DIR");
    // Taken as it stands: unlike the XDG variables, it need not be absolute and gets no subfolder
    // appended.
    if (v && *v) return v;
    return xdg_folder("XDG_DATA_HOME", "/.local/share");
}

std::string sys_config_folder() { return xdg_folder("XDG_CONFIG_HOME", "/.config"); }

void sys_set_windows_folder(const std::string& win_path) { g_windows_folder = win_path; }

void folders_reset() { g_windows_folder.clear(); }

UINT GetWindowsDirectoryA(char* buffer, UINT size) {
    return folder_out(windows_folder(), buffer, size);
}

UINT GetSystemDirectoryA(char* buffer, UINT size) {
    std::string win = windows_folder();
    // Skipped when the Windows folder failed, so that its error reaches the caller.
    if (!win.empty()) win = ensure_folder(win + "\\SYSTEM32");
    return folder_out(win, buffer, size);
}

std::string sys_appdata_folder() {
    std::string host = sys_config_folder();
    if (!sys_make_host_folders(host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::string();
    }
    std::string win;
    if (path_from_host(host, win) != 0) return std::string();
    return win;
}

DWORD GetTempPathA(DWORD size, char* buffer) {
    const char* t = std::getenv("TMPDIR");
    std::string host = (t && t[0] == '/') ? t : "/tmp";
    std::string win;
    // Falls back both when the host folder does not exist and when no drive reaches it.
    if (!sys_host_is_folder(host) || path_from_host(host, win) != 0) {
        std::string w = windows_folder();
        win = w.empty() ? std::string() : ensure_folder(w + "\\TEMP");
        if (win.empty()) return 0;
    }
    // A drive root may already end in a separator, so one is added only when missing.
    if (win.back() != '\\') win += '\\';
    SetLastError(0);
    return sys_copy_out(win, buffer, size);
}

UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* buffer) {
    if (!path || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = path;
    if (base.empty() || path_last_sep(base) != base.size() - 1) base += '\\';
    if (prefix) base += first_chars(prefix, 3);
    // Only the low 16 bits count: 0x12345 becomes 0x2345, while 0x10000 becomes 0 and so asks for
    // a free number.
    unique &= 0xFFFF;
    auto name_of = [&](UINT n) {
        char num[16];
        std::snprintf(num, sizeof num, "%X.TMP", n);
        return base + num;
    };
    // The longest ending, "FFFF.TMP", has 8 characters, and the terminator needs one more. This
    // test is what bounds both strcpy calls below.
    if (base.size() + 8 >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    if (unique != 0) {
        std::strcpy(buffer, name_of(unique).c_str());
        return unique;
    }
    // Numbers start from the clock, as the platform's do, and move on past
    // names already taken; the file is created new so no two callers share it.
    UINT n = (GetTickCount() & 0xFFFF);
    // 0xFFFF tries visit each number from 1 to 0xFFFF once, wherever the clock starts them.
    for (UINT tries = 0; tries < 0xFFFF; tries++, n = (n + 1) & 0xFFFF) {
        // 0 is skipped because returning it would mean failure.
        if (n == 0) n = 1;
        std::string name = name_of(n);
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, 0);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            std::strcpy(buffer, name.c_str());
            SetLastError(0);
            return n;
        }
        // A folder of that name refuses access: also a taken name.
        uint32_t err = GetLastError();
        bool taken = err == ERROR_FILE_EXISTS ||
                     (err == ERROR_ACCESS_DENIED && GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES);
        // Another error, such as a missing folder, ends the search. It is set again because the
        // attribute query may have overwritten it.
        if (!taken) {
            SetLastError(err);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

DWORD GetModuleFileNameA(HINSTANCE module, char* buffer, DWORD size) {
    if (module != 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    char host[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = ::readlink("/proc/self/exe", host, sizeof host - 1);
    if (n <= 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return 0;
    }
    host[n] = '\0';
    std::string win;
    if (path_from_host(host, win) != 0) return 0;
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Strictly less, to leave room for the terminator: a size of 10 takes at most 9 characters. A
    // return equal to `size` therefore always means the text was cut.
    if (win.size() < size) {
        std::memcpy(buffer, win.c_str(), win.size() + 1);
        SetLastError(0);
        return static_cast<DWORD>(win.size());
    }
    std::memcpy(buffer, win.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

}  // namespace pf
