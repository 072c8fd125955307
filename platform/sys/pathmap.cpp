// Drive letters and network roots onto host folders, both ways, with the
// case-insensitive match of each component.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/sys/codepage.h"
#include "platform/sys/file.h"
#include "platform/sys/folders.h"
#include "platform/sys/lasterror.h"
#include "platform/sys/path.h"

namespace pf {
namespace {

struct Drive {
    bool mapped = false;
    bool is_default_c = false;   // created on first use
    std::string root;            // absolute host folder, no trailing '/' but for "/"
    UINT type = DRIVE_UNKNOWN;   // DRIVE_UNKNOWN = the default for a mapped drive
};

struct Share {
    std::string key;    // "\\SERVER\SHARE" in capitals, for lookups
    std::string name;   // as it was configured, for host paths turned back
    std::string root;
};

struct MapState {
    bool loaded = false;
    std::array<Drive, 26> drives;
    std::vector<Share> shares;
};

MapState& state() {
    static MapState s;
    return s;
}

int drive_index(char letter) {
    int c = std::toupper(static_cast<unsigned char>(letter));
    return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Splits a host path into its components, resolving "." and ".." on the
// text.
std::vector<std::string> host_parts(const std::string& host) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= host.size()) {
        size_t j = host.find('/', i);
        if (j == std::string::npos) j = host.size();
        std::string c = host.substr(i, j - i);
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        i = j + 1;
    }
    return parts;
}

std::string host_join(const std::vector<std::string>& parts) {
    if (parts.empty()) return "/";
    std::string s;
    for (const std::string& p : parts) s += "/" + p;
    return s;
}

// An absolute, textually clean host folder; the real path when it exists,
// so that the reverse mapping agrees with what the system reports.
std::string clean_root(const std::string& folder) {
    std::string abs = folder;
    if (abs.empty() || abs[0] != '/') {
        char buf[PATH_MAX];
        abs = std::string(::getcwd(buf, sizeof buf) ? buf : "/") + "/" + folder;
    }
    abs = host_join(host_parts(abs));
    char real[PATH_MAX];
    if (::realpath(abs.c_str(), real)) return real;
    return abs;
}

void set_drive(int d, const std::string& folder) {
    Drive& dr = state().drives[d];
    dr.mapped = !folder.empty();
    dr.is_default_c = false;
    dr.root = dr.mapped ? clean_root(folder) : std::string();
}

// Reads the default drives and the L6_DRIVE_<letter> variables once.
void load() {
    MapState& s = state();
    if (s.loaded) return;
    s.loaded = true;
    for (int d = 0; d < 26; d++) {
        std::string name = std::string("L6_DRIVE_") + static_cast<char>('A' + d);
        const char* v = std::getenv(name.c_str());
        if (v) {
            set_drive(d, v);
        } else if (d == 'C' - 'A') {
            s.drives[d].mapped = true;
            s.drives[d].is_default_c = true;
            s.drives[d].root = clean_root(sys_data_folder() + "/drive_c");
        } else if (d == 'Z' - 'A') {
            set_drive(d, "/");
        }
    }
}

// mkdir -p; true when the folder exists at the end.
}  // namespace

bool sys_make_host_folders(const std::string& host) {
    std::vector<std::string> parts = host_parts(host);
    std::string cur;
    for (const std::string& p : parts) {
        cur += "/" + p;
        if (::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return sys_host_is_folder(host);
}

namespace {

// The host name of a component: its UTF-8 form.  A component with a byte
// the code page does not define, or with a character no name may hold,
// has none (ERROR_INVALID_NAME).  The check is made on the UTF-8 form, in
// which those characters can only be themselves, never part of another.
uint32_t host_name(const std::string& component, std::string& name) {
    bool exact = false;
    name = codepage_to_utf8(component, 0, &exact);
    if (!exact) return ERROR_INVALID_NAME;
    for (unsigned char ch : name) {
        if (ch < 0x20 || std::strchr("<>:\"|?*", ch)) return ERROR_INVALID_NAME;
    }
    return 0;
}

// The entry of `dir` whose engine name (its code-page form, or its alias
// when it has none) equals `name` ignoring case (by the code page's rules);
// the lowest in byte order when several do, so that the choice never
// depends on the order the folder lists them in.
bool find_nocase(const std::string& dir, const std::string& name, std::string& found) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d) return false;
    uint32_t cp = GetACP();
    bool any = false;
    while (dirent* e = ::readdir(d.get())) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        std::string cp_name = path_engine_name(e->d_name);
        if (codepage_compare_nocase(name, cp_name, cp) != 0) continue;
        if (!any || std::strcmp(e->d_name, found.c_str()) < 0) found = e->d_name;
        any = true;
    }
    return any;
}

std::string join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string join_names(const std::string& root, const std::vector<std::string>& names, size_t count) {
    std::string path = root;
    for (size_t i = 0; i < count; i++) path = join(path, names[i]);
    return path;
}

// When a path exists as spelled, every folder on the way does (the system
// walked each one to reach it) and a walk would keep each name.  So the
// whole path is looked at first (true: nothing to walk), then its folder
// (`start` is then the last part, `cur` that folder): one look instead of
// one per component, for the paths a run opens again and again.
bool resolve_spelled(const std::string& root, const std::vector<std::string>& names, std::string& cur,
                     size_t& start) {
    struct stat st;
    if (names.empty()) return false;
    std::string whole = join_names(root, names, names.size());
    if (::lstat(whole.c_str(), &st) == 0) {
        cur = whole;
        return true;
    }
    std::string folder = join_names(root, names, names.size() - 1);
    if (names.size() > 1 && ::lstat(folder.c_str(), &st) == 0) {
        cur = folder;
        start = names.size() - 1;
    }
    return false;
}

// Walks the components below a host root, matching each one; `names` are
// their host names.
void resolve(const std::string& root, const std::vector<std::string>& names, HostPath& out) {
    const std::vector<std::string>& parts = out.win.parts;
    std::string cur = root;
    size_t start = 0;
    if (resolve_spelled(root, names, cur, start)) {
        out.host = cur;
        out.exists = true;
        out.parent_exists = true;
        return;
    }
    bool exists = start > 0 || sys_host_is_folder(root);
    struct stat st;
    out.parent_exists = exists && parts.empty();
    for (size_t i = start; i < parts.size(); i++) {
        bool last = i + 1 == parts.size();
        if (last) out.parent_exists = exists && sys_host_is_folder(cur);
        std::string cand = join(cur, names[i]);
        if (exists && ::lstat(cand.c_str(), &st) != 0) {
            std::string found;
            if (errno == ENOENT && find_nocase(cur, parts[i], found)) {
                cand = join(cur, found);
            } else {
                exists = false;
            }
        }
        cur = cand;
    }
    out.host = cur;
    out.exists = exists;
}

// The host root of a share, or the error for an unknown one.
uint32_t share_root(const std::string& unc_root, std::string& root) {
    std::string key = upper(unc_root);
    std::string server = key.substr(0, key.find('\\', 2));
    bool server_known = false;
    for (const Share& s : state().shares) {
        if (s.key == key) {
            root = s.root;
            return 0;
        }
        if (s.key.compare(0, server.size() + 1, server + "\\") == 0) server_known = true;
    }
    return server_known ? ERROR_BAD_NET_NAME : ERROR_BAD_NETPATH;
}

// How many leading components of `host` lie under `root`; -1 when not.
int root_match(const std::vector<std::string>& host, const std::string& root) {
    std::vector<std::string> r = host_parts(root);
    if (r.size() > host.size()) return -1;
    for (size_t i = 0; i < r.size(); i++) {
        if (r[i] != host[i]) return -1;
    }
    return static_cast<int>(r.size());
}

}  // namespace

void sys_map_drive(char letter, const std::string& host_folder) {
    int d = drive_index(letter);
    if (d < 0) return;
    load();
    set_drive(d, host_folder);
}

void sys_unmap_drive(char letter) { sys_map_drive(letter, std::string()); }

std::string sys_drive_root(char letter) {
    int d = drive_index(letter);
    if (d < 0) return std::string();
    load();
    Drive& dr = state().drives[d];
    if (!dr.mapped) return std::string();
    if (dr.is_default_c && !sys_host_is_folder(dr.root) && sys_make_host_folders(dr.root))
        dr.root = clean_root(dr.root);
    return dr.root;
}

void sys_map_share(const std::string& unc_root, const std::string& host_folder) {
    load();
    std::string name = unc_root;
    for (char& c : name) {
        if (c == '/') c = '\\';
    }
    while (name.size() > 2 && name.back() == '\\') name.pop_back();
    std::string key = upper(name);
    std::vector<Share>& shares = state().shares;
    for (size_t i = 0; i < shares.size(); i++) {
        if (shares[i].key == key) {
            shares.erase(shares.begin() + static_cast<long>(i));
            break;
        }
    }
    if (!host_folder.empty()) shares.push_back(Share{key, name, clean_root(host_folder)});
}

void sys_set_drive_type(char letter, UINT type) {
    int d = drive_index(letter);
    if (d < 0) return;
    load();
    state().drives[d].type = type;
}

UINT sys_drive_type(char letter) {
    int d = drive_index(letter);
    if (d < 0) return DRIVE_NO_ROOT_DIR;
    load();
    const Drive& dr = state().drives[d];
    if (!dr.mapped) return DRIVE_NO_ROOT_DIR;
    return dr.type == DRIVE_UNKNOWN ? DRIVE_FIXED : dr.type;
}

void sys_path_reset() {
    state() = MapState{};
    path_forget_current();
    folders_reset();
    filedisk_reset();
}

bool sys_host_is_folder(const std::string& host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t path_to_host(const std::string& path, HostPath& out) {
    out = HostPath{};
    uint32_t err = path_parse(path, out.win);
    std::vector<std::string> names(out.win.parts.size());
    for (size_t i = 0; !err && i < names.size(); i++) err = host_name(out.win.parts[i], names[i]);
    std::string root;
    if (!err && out.win.drive()) {
        out.drive = out.win.drive();
        root = sys_drive_root(out.drive);
        if (root.empty()) err = ERROR_PATH_NOT_FOUND;
    } else if (!err) {
        load();
        err = share_root(out.win.root, root);
    }
    if (err) {
        SetLastError(err);
        return err;
    }
    resolve(root, names, out);
    return 0;
}

uint32_t path_from_host(const std::string& host, std::string& win) {
    if (host.empty() || host[0] != '/') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    load();
    std::vector<std::string> parts = host_parts(host);
    std::string best_root;
    int best = -1;
    for (int d = 0; d < 26; d++) {
        const Drive& dr = state().drives[d];
        int n = dr.mapped ? root_match(parts, dr.root) : -1;
        if (n > best) {
            best = n;
            best_root = std::string(1, static_cast<char>('A' + d)) + ":";
        }
    }
    for (const Share& s : state().shares) {
        int n = root_match(parts, s.root);
        if (n > best) {
            best = n;
            best_root = s.name;
        }
    }
    if (best < 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return ERROR_PATH_NOT_FOUND;
    }
    WinPath wp;
    wp.root = best_root;
    // A host name with no Windows spelling of its own goes by its alias.
    for (size_t i = static_cast<size_t>(best); i < parts.size(); i++)
        wp.parts.push_back(path_engine_name(parts[i]));
    win = path_text(wp);
    return 0;
}

uint32_t sys_error_from_errno(int err) {
    switch (err) {
        case 0: return 0;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES: case EPERM: case EISDIR: case EBUSY: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOSPC: case EDQUOT: case EFBIG: return ERROR_DISK_FULL;
        case EROFS: return ERROR_WRITE_PROTECT;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case EIO: return ERROR_IO_DEVICE;
        case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
        default: return ERROR_GEN_FAILURE;
    }
}

uint32_t path_error_from_errno(int err, const HostPath& p) {
    if (err == ENOENT || err == ENOTDIR)
        return p.parent_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    return sys_error_from_errno(err);
}

}  // namespace pf
