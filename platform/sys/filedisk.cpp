// Volumes: free space, drive types, the drive list and volume details.
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cctype>
#include <cstring>

#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"

namespace pf {
namespace {

// Answers questions about volumes by mapping a Windows path to a host folder and reading that
// folder's file system figures. The space and volume detail queries run map_volume, then
// volume_stats, and return 0 before writing any output if either fails. The drive type and drive
// list queries go by the drive mappings and never call statvfs. A table of pretended free bytes,
// one entry per drive letter, replaces the host's free figures but leaves the totals alone.
constexpr uint64_t kNoOverride = UINT64_MAX;
constexpr DWORD kFileCasePreservedNames = 0x2;

// Filled with kNoOverride on first use, because a zero entry would mean a drive with no free
// space.
std::array<uint64_t, 26>& free_overrides() {
    static std::array<uint64_t, 26> a = [] {
        std::array<uint64_t, 26> v;
        v.fill(kNoOverride);
        return v;
    }();
    return a;
}

BOOL fail(uint32_t err) {
    SetLastError(err);
    return 0;
}

// Maps a folder of a volume (null: the current folder) onto the host;
// with `root_only` the volume's root itself.
bool map_volume(const char* path, bool root_only, HostPath& hp) {
    if (path_to_host(path ? path : ".", hp) != 0) return false;
    // Mapping again overwrites hp, so the folder check below tests the root and not the deeper
    // folder that was passed in.
    if (root_only && !hp.win.parts.empty()) {
        std::string root = hp.win.root + "\\";
        if (path_to_host(root, hp) != 0) return false;
    }
    if (!hp.exists || !sys_host_is_folder(hp.host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

bool volume_stats(const HostPath& hp, struct statvfs& vs) {
    if (::statvfs(hp.host.c_str(), &vs) == 0) return true;
    SetLastError(path_error_from_errno(errno, hp));
    return false;
}

// A path without a drive letter has drive 0 and so no override. Otherwise the letter must be upper
// case: 'C' gives index 2.
uint64_t override_of(const HostPath& hp) {
    return hp.drive ? free_overrides()[hp.drive - 'A'] : kNoOverride;
}

// Clamps, since a plain cast would turn 0x100000000 into 0.
DWORD cap32(uint64_t v) { return static_cast<DWORD>(std::min<uint64_t>(v, 0xFFFFFFFFu)); }

}  // namespace

void sys_set_drive_free_bytes(char letter, uint64_t bytes) {
    // The cast keeps toupper defined for negative char values.
    int c = std::toupper(static_cast<unsigned char>(letter));
    if (c >= 'A' && c <= 'Z') free_overrides()[c - 'A'] = bytes;
}

void filedisk_reset() { free_overrides().fill(kNoOverride); }

BOOL GetDiskFreeSpaceA(const char* root, DWORD* sectors_per_cluster, DWORD* bytes_per_sector,
                       DWORD* free_clusters, DWORD* total_clusters) {
    HostPath hp;
    struct statvfs vs;
    if (!map_volume(root, true, hp) || !volume_stats(hp, vs)) return 0;
    // statvfs counts blocks in f_frsize units; f_bsize stands in when that is zero.
    uint64_t block = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
    // A 4096-byte block gives 8 sectors. The minimum of 1 keeps the cluster size from being zero
    // in the divisions below.
    uint64_t spc = std::max<uint64_t>(1, block / 512);
    uint64_t cluster = spc * 512;
    uint64_t free_bytes = override_of(hp) != kNoOverride ? override_of(hp)
                                                          : uint64_t(vs.f_bavail) * block;
    if (sectors_per_cluster) *sectors_per_cluster = static_cast<DWORD>(spc);
    if (bytes_per_sector) *bytes_per_sector = 512;
    // Rounds down: 1000000 free bytes in 4096-byte clusters give 244.
    if (free_clusters) *free_clusters = cap32(free_bytes / cluster);
    if (total_clusters) *total_clusters = cap32(uint64_t(vs.f_blocks) * block / cluster);
    return 1;
}

BOOL GetDiskFreeSpaceExA(const char* folder, uint64_t* free_to_caller, uint64_t* total_bytes,
                         uint64_t* total_free) {
    HostPath hp;
    struct statvfs vs;
    if (!map_volume(folder, false, hp) || !volume_stats(hp, vs)) return 0;
    uint64_t block = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
    uint64_t avail = uint64_t(vs.f_bavail) * block;
    // f_bfree also counts blocks reserved for privileged users, which f_bavail leaves out, so the
    // two results can differ.
    uint64_t all_free = uint64_t(vs.f_bfree) * block;
    if (override_of(hp) != kNoOverride) avail = all_free = override_of(hp);
    if (free_to_caller) *free_to_caller = avail;
    if (total_bytes) *total_bytes = uint64_t(vs.f_blocks) * block;
    if (total_free) *total_free = all_free;
    return 1;
}

UINT GetDriveTypeA(const char* root) {
    std::string r;
    if (root) {
        r = root;
    } else {
        char cur[4 * MAX_PATH];
        DWORD n = GetCurrentDirectoryA(sizeof cur, cur);
        // A failed or oversized result leaves r empty, which ends in DRIVE_NO_ROOT_DIR.
        r = n && n < sizeof cur ? std::string(cur) : std::string();
    }
    // The root test below compares with a backslash, so "C:/" must become "C:\" first.
    for (char& c : r) {
        if (c == '/') c = '\\';
    }
    WinPath wp;
    if (r.empty() || path_parse(r, wp) != 0) return DRIVE_NO_ROOT_DIR;
    // Only a root names a drive; a drive letter alone is taken as its root.
    bool is_root = (r.size() == 2 && r[1] == ':') || (r.size() == 3 && r[1] == ':' && r[2] == '\\') ||
                   (wp.drive() == 0 && wp.parts.empty()) || !root;
    // "C:" and "C:\" pass, "C:\x" does not. A null root passes at any depth, as only the current
    // folder's drive or network root is used from here on.
    if (!is_root) return DRIVE_NO_ROOT_DIR;
    if (wp.drive() == 0) {
        HostPath hp;
        return path_to_host(wp.root + "\\", hp) == 0 && hp.exists ? DRIVE_REMOTE : DRIVE_NO_ROOT_DIR;
    }
    std::string host = sys_drive_root(wp.drive());
    if (host.empty() || !sys_host_is_folder(host)) return DRIVE_NO_ROOT_DIR;
    return sys_drive_type(wp.drive());
}

DWORD GetLogicalDrives() {
    DWORD bits = 0;
    for (int d = 0; d < 26; d++) {
        // Only the mapping is tested, so a drive whose host folder is gone still has its bit,
        // though GetDriveTypeA reports no root for it.
        if (!sys_drive_root(static_cast<char>('A' + d)).empty()) bits |= 1u << d;
    }
    SetLastError(0);
    return bits;
}

BOOL GetVolumeInformationA(const char* root, char* volume_name, DWORD volume_name_size,
                           DWORD* serial, DWORD* max_component, DWORD* flags,
                           char* fs_name, DWORD fs_name_size) {
    HostPath hp;
    struct statvfs vs;
    if (!map_volume(root, true, hp) || !volume_stats(hp, vs)) return 0;
    static const char kFsName[] = "NTFS";
    // Both buffers are checked before anything is written; the file system name needs 5 bytes with
    // its terminator.
    if ((volume_name && volume_name_size < 1) || (fs_name && fs_name_size < sizeof kFsName))
        return fail(ERROR_INSUFFICIENT_BUFFER);
    if (volume_name) volume_name[0] = '\0';
    if (fs_name) std::memcpy(fs_name, kFsName, sizeof kFsName);
    if (serial) *serial = static_cast<DWORD>(vs.f_fsid);
    if (max_component) *max_component = cap32(vs.f_namemax);
    if (flags) *flags = kFileCasePreservedNames;
    return 1;
}

}  // namespace pf
