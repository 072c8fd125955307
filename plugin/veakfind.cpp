/*
 * Walks folder trees and feeds the files found to the plug-in manager. One call of the walk lists
 * one folder, replaces each live link by its target, then either passes a file to the per-file
 * function or calls itself for a subfolder with one level less. A non-zero answer climbs back
 * through all levels and ends the walk. The scan of a runtime is the same walk with add_found as
 * its per-file function, and it needs an open scan.
 */
#include "plugin/veakfind.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/file.h"
#include "platform/sys/path.h"
#include "plugin/veakrt.h"

namespace {

constexpr VeaResult kNotALink = static_cast<VeaResult>(0x80004005u);

bool ends_with(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

struct Entry {
    std::string path;
    bool folder;
    uint32_t time[2];
};

// What one listed entry stands for: a link named ".lnk" stands for its
// target, a ".lnk" that is no live link for itself.
Entry describe(const std::string& path, const pf::WIN32_FIND_DATAA& fd) {
    Entry e{path, (fd.dwFileAttributes & pf::FILE_ATTRIBUTE_DIRECTORY) != 0,
            {fd.ftLastWriteTime.dwLowDateTime, fd.ftLastWriteTime.dwHighDateTime}};
    // The comparison is exact, so a name ending in ".LNK" is taken as it stands.
    if (!ends_with(path, ".lnk")) return e;
    char target[VEAK_PATH_MAX];
    int32_t folder = 0;
    uint32_t time[2] = {};
    if (veak_resolve_shortcut(path.c_str(), target, &folder, time) != VEA_OK) return e;
    return Entry{target, folder != 0, {time[0], time[1]}};
}

VeaResult walk_entry(const Entry& e, int32_t depth, VeakPerFileFn fn, void* data) {
    if (!e.folder) return fn(e.path.c_str(), e.time[0], e.time[1], 0, data);
    // Folders too deep or too long are passed over without ending the walk. Depth 1 reaches files
    // in the direct subfolders of the start and no deeper, which also bounds links that lead back
    // up the tree. A folder path of 258 characters still has room for the backslash and the NUL;
    // one of 259 does not.
    if (depth <= 0 || e.path.size() + 1 >= VEAK_PATH_MAX) return VEA_OK;
    return veak_scan_folder_tree((e.path + "\\").c_str(), depth - 1, fn, data);
}

}  // namespace

VeaResult veak_scan_folder_tree(const char* start, int32_t depth, VeakPerFileFn fn, void* data) {
    if (!start || !fn) return VEA_OK;
    std::string base(start);
    bool folder = ends_with(base, "\\");
    std::string pattern = folder ? base + "*.*" : base;
    pf::WIN32_FIND_DATAA fd;
    pf::HANDLE h = pf::FindFirstFileA(pattern.c_str(), &fd);
    // A folder that cannot be listed counts as an empty one.
    if (h == pf::INVALID_HANDLE_VALUE) return VEA_OK;
    VeaResult r = VEA_OK;
    do {
        // In a do-while loop, continue goes to the condition, so the next entry is still fetched.
        // Entering "." or ".." would list the same folders again.
        if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, "..")) continue;
        std::string path = folder ? base + fd.cFileName : base;
        if (path.size() >= VEAK_PATH_MAX) continue;   // no Windows path can name it
        r = walk_entry(describe(path, fd), depth, fn, data);
    } while (r == VEA_OK && pf::FindNextFileA(h, &fd));
    pf::FindClose(h);
    return r;
}

VeaResult veak_resolve_shortcut(const char* link, char* target, int32_t* is_folder, uint32_t time[2]) {
    target[0] = 0;
    pf::HostPath hp;
    struct stat st;
    // lstat looks at the link itself; stat would follow it and S_ISLNK could not hold.
    if (pf::path_to_host(link, hp) != 0 || ::lstat(hp.host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return kNotALink;
    // Follows a whole chain of links and fails when the end does not exist, which rules out dead
    // links.
    char* real = ::realpath(hp.host.c_str(), nullptr);
    if (!real) return kNotALink;
    std::string host(real), win;
    std::free(real);
    // From here st describes the target, so the folder flag and the time are the target's. The
    // length check keeps the copy below, NUL included, within VEAK_PATH_MAX bytes.
    if (::stat(host.c_str(), &st) != 0 || pf::path_from_host(host, win) != 0 || win.size() >= VEAK_PATH_MAX)
        return kNotALink;
    std::memcpy(target, win.c_str(), win.size() + 1);
    *is_folder = S_ISDIR(st.st_mode) ? 1 : 0;
    pf::FILETIME ft = pf::sys_filetime_from_unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    time[0] = ft.dwLowDateTime;
    time[1] = ft.dwHighDateTime;
    return VEA_OK;
}

bool plux_is_plux_name(const char* name) {
    size_t n = std::strlen(name);
    const char* tail = n >= 5 ? name + n - 4 : name;
    if (std::strlen(tail) < 4) return false;
    return tail[0] == '.' && (tail[1] == 'p' || tail[1] == 'P') && tail[2] == '3' && tail[3] == '2';
}

VeaResult plux_count_in_file(VeaRuntime*, const char* path, int32_t, int32_t* count) {
    *count = path && plux_is_plux_name(path) ? 1 : 0;
    return VEA_OK;
}

void veak_add_backslash(char* path) {
    size_t n = std::strlen(path);
    // An empty path becomes a lone backslash. A path of 259 characters has no room for one and
    // stays unchanged.
    if ((n == 0 || path[n - 1] != '\\') && n + 1 < VEAK_PATH_MAX) {
        path[n] = '\\';
        path[n + 1] = 0;
    }
}

namespace {

struct ScanState {
    VeaRuntime* rt;
    VeakPerFileFn filter;
    void* filter_data;
};

VeaResult add_found(const char* path, uint32_t low, uint32_t high, int32_t, void* data) {
    auto* st = static_cast<ScanState*>(data);
    VeaPluxManager* m = st->rt->manager;
    if (!m) return VEA_E_NOT_READY;
    // A filtered file answers VEA_OK, because the filter's own non-zero answer would end the walk.
    if (st->filter && st->filter(path, low, high, 0, st->filter_data) != 0) return VEA_OK;
    if (VeaProgress* p = st->rt->progress) p->vt->SetValue(p, 0, 0);
    VeaDict* file = nullptr;
    // A failure to add a file does end the walk and becomes the result of the scan.
    return m->vt->AddFile(m, path, low, high, 0, &file);
}

}  // namespace

VeaResult veak_scan_folder(VeaRuntime* rt, const char* folder, int32_t depth, VeakPerFileFn filter,
                           void* filter_data) {
    if (!rt || !rt->scan_open) return VEA_E_NOT_READY;
    ScanState st{rt, filter, filter_data};
    return veak_scan_folder_tree(folder, depth, add_found, &st);
}
