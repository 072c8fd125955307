// Disk specs: free space of the volume a spec lies on.
#include "platform/sys/file.h"
#include "platform/sys/folders.h"
#include "platform/sys/lasterror.h"
#include "store/fspec.h"
#include "store/fspint.h"

namespace {

// Splits a 64-bit free-byte count into the three figures older callers
// multiply back together, keeping each within 31 bits.
void split_free_bytes(uint64_t bytes, uint32_t* clusters, uint32_t* spc, uint32_t* bps) {
    // Up to 2^31 - 1 bytes the product is exact: the sector is the largest power of two up to 1024
    // that divides the count. 1536 bytes give 3 clusters of one 512-byte sector; 0 gives 0
    // clusters of 1024.
    if (bytes <= 0x7FFFFFFFu) {
        uint32_t sector = 1024;
        while (sector > 1 && bytes % sector != 0) sector /= 2;
        *bps = sector;
        *spc = 1;
        *clusters = static_cast<uint32_t>(bytes / sector);
        return;
    }
    *bps = 1024;
    // Larger counts are rounded down to whole kilobytes, which fits 31 bits to just under 2 TB.
    if (bytes / 1024 <= 0x7FFFFFFFu) {
        *spc = 1;
        *clusters = static_cast<uint32_t>(bytes / 1024);
    } else {
        *spc = 1024;
        // Above that the unit is 1 MB, so 3 TB gives 3145728 clusters; the count is capped rather
        // than wrapped.
        uint64_t c = bytes / 1048576;
        *clusters = c > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(c);
    }
}

}  // namespace

int DiskFileSpec::get_free_space(uint32_t* clusters, uint32_t* sectors_per_cluster,
                                 uint32_t* bytes_per_sector) {
    uint32_t c = 0, s = 0, b = 0;
    char root[FSP_PATH_BUFFER] = {};
    char folder[FSP_PATH_BUFFER] = {};
    // A spec without a folder is measured on the volume of the system directory.
    if (parts & FSP_PART_FOLDER) {
        get_volume_root(root, sizeof root);
        get_folder(folder, sizeof folder);
    } else {
        pf::GetSystemDirectoryA(folder, sizeof folder);
        DiskFileSpec sys;
        fsp_disk_set_path(&sys, (std::string(folder) + "\\").c_str());
        sys.get_volume_root(root, sizeof root);
    }
    // The probes below may fail along the way; the caller's last error is put back at the end.
    uint32_t saved = pf::GetLastError();
    uint64_t free_to_caller = 0, total = 0, total_free = 0;
    int result = 0;
    // Asked by folder first, with the root as fallback. The figure used is what the caller may
    // still write, which can be less than the volume's free space under a quota.
    if (pf::GetDiskFreeSpaceExA(folder[0] ? folder : (root[0] ? root : nullptr), &free_to_caller, &total,
                                &total_free)) {
        split_free_bytes(free_to_caller, &c, &s, &b);
    } else {
        pf::DWORD spc = 0, bps = 0, fc = 0, tc = 0;
        // The older call needs a root, and its own figures are passed on unsplit.
        if (pf::GetDiskFreeSpaceA(root[0] ? root : nullptr, &spc, &bps, &fc, &tc)) {
            c = fc;
            s = spc;
            b = bps;
        } else if (pf::GetLastError() == pf::ERROR_NOT_SUPPORTED &&
                   pf::GetDriveTypeA(root[0] ? root : nullptr) == pf::DRIVE_REMOTE) {
            c = 0x40000;   // a remote drive that cannot tell: report 1 GB
            s = 64;
            b = 64;
        } else {
            // The figures stay 0 here and are still written out; fs_volume_reachable relies on
            // this error to tell that a volume cannot be reached.
            result = FSP_ERR_NOT_FOUND;
        }
    }
    pf::SetLastError(saved);
    if (clusters) *clusters = c;
    if (sectors_per_cluster) *sectors_per_cluster = s;
    if (bytes_per_sector) *bytes_per_sector = b;
    return result;
}
