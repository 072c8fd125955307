// Disk specs: the network form of paths on connected drives and its
// reverse, long and short names, and the name check against the volume.
#include <cstring>
#include <vector>

#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"
#include "store/fspec.h"
#include "store/fspint.h"

// Converts disk paths between drive letters and network names, using the connection table, and
// respells paths the way the file system lists them. Both conversions search a private copy of the
// connections and take the first match. Respelling walks the path one component at a time and
// stores the result only if the whole walk succeeds. The name check asks the volume for its
// longest component.
int fsp_disk_reparse(DiskFileSpec* spec, const std::string& text);

namespace {

std::string block_text(MemHandle h) {
    if (!h) return std::string();
    int32_t n = mem_get_size(h);
    const char* p = static_cast<const char*>(mem_lock(h));
    if (!p) return std::string();
    // The length is bounded by the block size, so a text without a NUL does not run past the
    // block.
    std::string t(p, strnlen(p, static_cast<size_t>(n)));
    mem_unlock(h);
    return t;
}

struct Connection {
    std::string local, remote;
};

// The texts are copied out so that the table is unlocked again before a caller changes a path. A
// failed refresh gives an empty list, the same as having no connections.
std::vector<Connection> connections() {
    std::vector<Connection> out;
    if (fsp_connections_begin() != 0) return out;
    while (const NetConnection* c = fsp_connections_next())
        out.push_back({block_text(c->local_name), block_text(c->remote_name)});
    fsp_connections_end();
    return out;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int fsp_disk_to_network_form(DiskFileSpec* spec) {
    std::string p = spec->path_string();
    if (p.empty() || !(spec->parts & FSP_PART_DRIVE)) return 0;
    char letter = upper(p[0]);
    for (const Connection& c : connections()) {
        if (c.local.empty() || upper(c.local[0]) != letter) continue;
        int sep = fsp_next_sep(p, 0);
        // With Z: connected to "\\srv\share", "Z:\docs\a.txt" leaves "docs\a.txt" here and becomes
        // "\\srv\share\docs\a.txt". A path without a separator, such as "Z:a.txt", loses just its
        // two drive characters.
        std::string rest = sep >= 0 ? p.substr(static_cast<size_t>(sep + 1)) : p.substr(2);
        return fsp_disk_reparse(spec, c.remote + "\\" + rest);
    }
    return 0;
}

int fsp_disk_map_to_drive(DiskFileSpec* spec) {
    if (spec->parts & FSP_PART_DRIVE) return 0;
    std::string p = spec->path_string();
    std::string folder = (spec->parts & FSP_PART_FOLDER) ? p.substr(0, spec->folder_length) : std::string();
    spec->map_drives = 0;
    for (const Connection& c : connections()) {
        size_t n = c.remote.size();
        if (n == 0 || n > folder.size() || n >= FSP_PATH_BUFFER || c.local.empty()) continue;
        if (!fsp_equal_nocase(folder.substr(0, n), c.remote)) continue;
        // The match must end at a component boundary, otherwise a connection to "\\srv\data" would
        // also claim the folder "\\srv\database\".
        if (n < folder.size() && !fsp_is_sep(folder[n])) continue;
        std::string rest = n < folder.size() ? folder.substr(n + 1) : std::string();
        // For "\\srv\data" on Z:, the folder "\\srv\data\x\" becomes "Z:\x\"; set_folder is given
        // only the new folder.
        return spec->set_folder((std::string(1, c.local[0]) + ":\\" + rest).c_str());
    }
    // No connection holds the path: only the file name is kept.
    std::string name = spec->name_string();
    return fsp_disk_set_path(spec, name.c_str());
}

// ---- long and short names --------------------------------------------------------

namespace {

// Rewrites every component after the volume root to the name the file system
// lists for it; false when a component is missing.
bool spell_components(DiskFileSpec* spec, std::string& out) {
    std::string p = spec->path_string();
    size_t root_len;
    if (spec->parts & FSP_PART_DRIVE) {
        // The drive must be followed by a separator, because the root copied unchanged is three
        // characters, as in "C:\".
        if (p.size() < 3 || !fsp_is_sep(p[2])) return false;
        root_len = 3;
    } else {
        int n = fsp_disk_unc_root_length(spec);
        if (n == 0) {
            if (spec->parts & FSP_PART_FOLDER) return false;
            root_len = 0;   // a bare name: look only the name up
        } else {
            root_len = static_cast<size_t>(n);
        }
    }
    out = p.substr(0, root_len);
    size_t at = root_len;
    while (at < p.size()) {
        int sep = fsp_next_sep(p, static_cast<int>(at));
        size_t end = sep >= 0 ? static_cast<size_t>(sep) : p.size();
        std::string part = p.substr(at, end - at);
        if (part == "." || part == ".." || part.empty()) {
            out += part;
        } else {
            pf::WIN32_FIND_DATAA fd;
            // The probe is built on the components already respelled, so each lookup happens
            // inside the folder found before it.
            std::string probe = out + part;
            pf::HANDLE h = pf::FindFirstFileA(probe.c_str(), &fd);
            if (h == pf::INVALID_HANDLE_VALUE) return false;
            pf::FindClose(h);
            out += fd.cAlternateFileName[0] ? fd.cAlternateFileName : fd.cFileName;
        }
        if (sep >= 0) out += p[end];
        // After the last component this steps past the end of the text, which ends the loop.
        at = end + 1;
    }
    return true;
}

// Returns 0 with the path unchanged when a component can't be found. A difference in letter case
// alone is applied only when exact is true, as fsp_normalize_path asks. The thread's last error is
// kept, so the lookups don't disturb a caller that reads it later.
int respell(DiskFileSpec* spec, bool exact) {
    std::string was = spec->path_string();
    if (was.empty()) return 0;
    std::string now;
    uint32_t err = pf::GetLastError();
    bool ok = spell_components(spec, now);
    pf::SetLastError(err);
    if (!ok || now == was) return 0;
    if (!exact && fsp_equal_nocase(now, was)) return 0;
    uint32_t map = spec->map_drives;
    // Drive mapping is switched off while the respelled path is stored, then the caller's setting
    // is put back.
    spec->map_drives = 0;
    int r = fsp_disk_set_path(spec, now.c_str());
    spec->map_drives = map;
    return r;
}

}  // namespace

// Short names are the long names on this platform, so both conversions
// spell each component as the file system lists it.
int fsp_disk_to_short_path(DiskFileSpec* spec) { return respell(spec, false); }
int fsp_disk_to_long_path(DiskFileSpec* spec) { return respell(spec, false); }
int fsp_normalize_path(DiskFileSpec* spec) { return respell(spec, true); }

// Returns 1 for a name that fits or when there is no name, and 0 when it is too long or the volume
// can't be queried. With a limit of 255, a name of 300 bytes gives 0.
int fsp_disk_check_name(DiskFileSpec* spec) {
    if (!(spec->parts & FSP_PART_NAME)) return 1;
    char root[FSP_PATH_BUFFER];
    spec->get_volume_root(root, sizeof root);
    pf::DWORD max_component = 0;
    uint32_t err = pf::GetLastError();
    // A null root makes Windows use the root of the current folder, which serves paths that have
    // no volume of their own.
    pf::BOOL ok = pf::GetVolumeInformationA(root[0] ? root : nullptr, nullptr, 0, nullptr, &max_component,
                                            nullptr, nullptr, 0);
    pf::SetLastError(err);
    if (!ok) return 0;
    return spec->name_length <= max_component ? 1 : 0;
}
