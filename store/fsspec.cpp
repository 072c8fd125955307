// Files by spec: sizes, existence, creation, deletion, renaming, folders,
// write protection and volumes.
#include <string>

#include "hostlink/inet.h"
#include "platform/sys/folders.h"
#include "platform/sys/lasterror.h"
#include "store/fs.h"
#include "store/fsint.h"
#include "store/fsp.h"
#include "store/fspint.h"

namespace {

DiskFileSpec* as_disk(FileSpec* s) {
    return (s && s->kind() == FSP_KIND_DISK) ? static_cast<DiskFileSpec*>(s) : nullptr;
}

// A last error of 0 would read as success to the caller, so the fallback stands in for it.
int last_error_or(int fallback) {
    uint32_t e = pf::GetLastError();
    return e ? static_cast<int>(e) : fallback;
}

}  // namespace

// In this mode the functions here that change the disk refuse to act; reading sizes and testing
// existence do not ask it.
bool fs_untrusted() { return inet_get_trust_mode() == 1; }

// Works on a pooled copy, so the caller's spec keeps its path as set. When the pool has no spec to
// give, the unresolved path is returned.
std::string fs_absolute_path(DiskFileSpec* spec) {
    DiskFileSpec* abs = fsp_registry_new_disk();
    if (!abs) return spec->path_string();
    fsp_disk_copy(abs, spec);
    fsp_resolve_to_piece_folder(abs);
    std::string p = abs->path_string();
    fsp_pool_release(abs);
    return p;
}

// Answers -1 for every failure, for memory specs and for disk files of 2 GB or more, which the
// result cannot hold.
int32_t fs_get_file_size(FileSpec* spec) {
    if (!spec || spec->kind() == FSP_KIND_MEMORY) return -1;
    FsHandle h = fs_open(spec, FS_MODE_READ);
    if (!h) return -1;
    int32_t size = -1;
    FsSlot* s = fs_slot_of(h);
    if (s && s->kind == FS_SLOT_DISK) {
        pf::DWORD high = 0;
        pf::DWORD low = pf::GetFileSize(s->handle, &high);
        // The marker value can also be the low half of a real size; only the last error tells the
        // two apart.
        if (low != pf::INVALID_FILE_SIZE || pf::GetLastError() == 0)
            size = (high != 0 || low > 0x7FFFFFFFu) ? -1 : static_cast<int32_t>(low);
    } else {
        // A slot that is not a disk file has no system handle to ask, so the position after
        // seeking to the end serves as the size.
        size = fs_seek(h, 0, 2);
    }
    fs_close(h);
    return size;
}

int fs_file_exists(FileSpec* spec) {
    if (!spec) return 0;
    if (spec->kind() == FSP_KIND_URL) {
        // A URL exists if it can be opened for reading.
        FsHandle h = fs_open(spec, FS_MODE_READ);
        if (!h) return 0;
        fs_close(h);
        return 1;
    }
    DiskFileSpec* d = as_disk(spec);
    if (!d) return 0;
    if (!fsp_disk_check_name(d)) {
        fs_set_error(FS_ERR_BAD_NAME);
        return 0;
    }
    std::string path = fs_absolute_path(d);
    pf::WIN32_FIND_DATAA fd;
    // Looks only at the directory entry, so a file another program holds locked is still found,
    // and a folder of that name counts too.
    pf::HANDLE h = pf::FindFirstFileA(path.c_str(), &fd);
    if (h == pf::INVALID_HANDLE_VALUE) return 0;
    pf::FindClose(h);
    return 1;
}

int fs_create_file(FileSpec* spec) {
    if (!spec) return fs_set_error(FSP_ERR_NULL);
    if (spec->kind() == FSP_KIND_URL) return fs_set_error(FS_ERR_ACCESS);
    if (spec->kind() == FSP_KIND_MEMORY) {
        auto* m = static_cast<MemoryFileSpec*>(spec);
        // The new block is had before the old one is freed, so a failed allocation leaves the
        // contents untouched. The block has the full capacity while the size restarts at 0.
        MemHandle fresh = mem_alloc(static_cast<int32_t>(std::min<uint32_t>(m->capacity, 0x7FFFFFF0)),
                                    MEM_MOVEABLE | MEM_ZEROINIT);
        if (!fresh) return fs_set_error(FS_ERR_NO_ROOM);
        if (m->contents) mem_free(m->contents);
        m->contents = fresh;
        m->size = 0;
        return 0;
    }
    // Tested only after the memory case, which never touches the disk.
    if (fs_untrusted()) return fs_set_error(FS_ERR_UNTRUSTED);
    DiskFileSpec* d = static_cast<DiskFileSpec*>(spec);
    if (!fsp_disk_check_name(d)) return fs_set_error(FS_ERR_BAD_NAME);
    // CreateFileA does not make missing folders, so they come first. An existing file is then
    // emptied by CREATE_ALWAYS.
    int err = fs_create_folders(spec);
    if (err) return err;
    std::string path = fs_absolute_path(d);
    pf::HANDLE h = pf::CreateFileA(path.c_str(), pf::GENERIC_READ | pf::GENERIC_WRITE, pf::FILE_SHARE_READ, nullptr,
                                   pf::CREATE_ALWAYS, pf::FILE_ATTRIBUTE_NORMAL, 0);
    if (h == pf::INVALID_HANDLE_VALUE) return last_error_or(FS_ERR_ACCESS);
    pf::CloseHandle(h);
    return 0;
}

int fs_delete(FileSpec* spec) {
    if (!spec) return fs_set_error(FSP_ERR_NULL);
    if (spec->kind() == FSP_KIND_URL) return fs_set_error(FS_ERR_ACCESS);
    if (spec->kind() == FSP_KIND_MEMORY) return 0;
    if (fs_untrusted()) return fs_set_error(FS_ERR_UNTRUSTED);
    DiskFileSpec* d = static_cast<DiskFileSpec*>(spec);
    if (!fsp_disk_check_name(d)) return fs_set_error(FS_ERR_BAD_NAME);
    std::string path = fs_absolute_path(d);
    if (pf::DeleteFileA(path.c_str())) return 0;
    // Taken before the attribute query, which could overwrite the last error.
    int err = last_error_or(FS_ERR_ACCESS);
    pf::DWORD attrs = pf::GetFileAttributesA(path.c_str());
    // DeleteFileA refuses folders, so a folder is tried again with RemoveDirectoryA, which removes
    // only empty ones.
    if (attrs != pf::INVALID_FILE_ATTRIBUTES && (attrs & pf::FILE_ATTRIBUTE_DIRECTORY)) {
        if (pf::RemoveDirectoryA(path.c_str())) return 0;
        err = last_error_or(FS_ERR_ACCESS);
    }
    return fs_set_error(err);
}

int fs_rename(FileSpec* spec, FileSpec* new_spec) {
    if (!spec || !new_spec) return fs_set_error(FSP_ERR_NULL);
    if (fs_untrusted()) return fs_set_error(FS_ERR_UNTRUSTED);
    if (spec->kind() == FSP_KIND_URL || new_spec->kind() == FSP_KIND_URL) return fs_set_error(FS_ERR_REFUSED);
    DiskFileSpec* a = as_disk(spec);
    DiskFileSpec* b = as_disk(new_spec);
    if (!a || !b) return fs_set_error(FS_ERR_REFUSED);
    if (!fsp_disk_check_name(a) || !fsp_disk_check_name(b)) return fs_set_error(FS_ERR_BAD_NAME);
    // MoveFileA fails when the new name already exists; fs_replace is the variant that overwrites.
    if (pf::MoveFileA(fs_absolute_path(a).c_str(), fs_absolute_path(b).c_str())) return 0;
    return fs_set_error(last_error_or(FS_ERR_ACCESS));
}

// Creates each missing folder on the way to the spec's file, from the outermost inwards, and does
// not create the file. Folders made before a failure stay.
int fs_create_folders(FileSpec* spec) {
    if (!spec) return fs_set_error(FSP_ERR_NULL);
    if (fs_untrusted()) return fs_set_error(FS_ERR_UNTRUSTED);
    DiskFileSpec* d = as_disk(spec);
    if (!d) return fs_set_error(FS_ERR_ACCESS);
    if (!fs_volume_reachable(spec)) return fs_set_error(FS_ERR_UNREACHABLE);
    std::string path = fs_absolute_path(d);
    DiskFileSpec abs;
    fsp_disk_set_path(&abs, path.c_str());
    std::string folder = path.substr(0, abs.folder_length);
    // Starts past the server and share of a network path, which cannot be created as folders.
    int at = fsp_disk_unc_root_length(&abs);
    // Each separator ends one prefix: for "C:\a\b\" searched from 0 the hits are 2, 4 and 6,
    // giving "C:", "C:\a" and "C:\a\b".
    for (int sep = fsp_next_sep(folder, at); sep >= 0; sep = fsp_next_sep(folder, sep + 1)) {
        std::string part = folder.substr(0, static_cast<size_t>(sep));
        // Skips prefixes that name no folder to create: an empty one, a bare drive, and any ending
        // in a dot, such as "." and "..".
        if (part.empty() || part.back() == '.' || (part.size() == 2 && part[1] == ':')) continue;
        if (pf::GetFileAttributesA(part.c_str()) != pf::INVALID_FILE_ATTRIBUTES) continue;
        if (!pf::CreateDirectoryA(part.c_str(), nullptr)) return fs_set_error(last_error_or(FS_ERR_ACCESS));
    }
    return 0;
}

// Finds out by creating a short-lived file in the spec's folder. Untrusted mode and URLs answer 1
// without trying; a folder that cannot be determined answers 0.
int fs_is_write_protected(FileSpec* spec) {
    if (fs_untrusted()) {
        fs_set_error(FS_ERR_UNTRUSTED);
        return 1;
    }
    if (!spec || spec->kind() == FSP_KIND_URL) return 1;
    DiskFileSpec* d = as_disk(spec);
    if (!d) return 0;
    DiskFileSpec abs;
    fsp_disk_set_path(&abs, fs_absolute_path(d).c_str());
    char folder[FSP_PATH_BUFFER] = {};
    if (abs.get_folder(folder, sizeof folder) != 0) return 0;
    char name[FSP_PATH_BUFFER] = {};
    for (unsigned n = 1; n <= 3; ++n) {
        // With a nonzero number GetTempFileNameA only forms the name and creates nothing, so the
        // loop itself looks for a free one. An emptied name means taken; if all three are taken,
        // the answer is 0.
        if (pf::GetTempFileNameA(folder, "untit", n, name) == 0) return 0;
        if (pf::GetFileAttributesA(name) == pf::INVALID_FILE_ATTRIBUTES) break;
        name[0] = 0;
    }
    if (!name[0]) return 0;
    // CREATE_NEW never opens a file that appeared in the meantime, and closing the handle deletes
    // the probe.
    pf::HANDLE h = pf::CreateFileA(name, pf::GENERIC_WRITE, 0, nullptr, pf::CREATE_NEW,
                                   pf::FILE_ATTRIBUTE_NORMAL | pf::FILE_FLAG_DELETE_ON_CLOSE, 0);
    if (h != pf::INVALID_HANDLE_VALUE) {
        pf::CloseHandle(h);
        return 0;
    }
    uint32_t err = pf::GetLastError();
    constexpr uint32_t kDriveLocked = 108;
    // Other failures, such as a missing folder, say nothing about protection and answer 0.
    return (err == pf::ERROR_ACCESS_DENIED || err == pf::ERROR_WRITE_PROTECT || err == kDriveLocked) ? 1 : 0;
}

// A volume is reachable when its free space can be asked; the figures themselves are dropped. This
// includes the remote drives for which get_free_space reports a stand-by figure.
int fs_volume_reachable(FileSpec* spec) {
    PathFileSpec* p = fsp_path_spec(spec);
    if (!p || p->kind() == FSP_KIND_URL) return 0;
    uint32_t c, s, b;
    DiskFileSpec abs;
    fsp_disk_set_path(&abs, fs_absolute_path(static_cast<DiskFileSpec*>(p)).c_str());
    return abs.get_free_space(&c, &s, &b) == 0 ? 1 : 0;
}

uint32_t fs_get_drive_type(FileSpec* spec) {
    DiskFileSpec* d = as_disk(spec);
    if (!d) return 0;
    char root[FSP_PATH_BUFFER] = {};
    d->get_volume_root(root, sizeof root);
    if (!root[0]) return 0;
    return pf::GetDriveTypeA(root);
}

// Acts on removable drives only: elsewhere it returns 0 and creates nothing, even with both flags
// set. Reachability is tested before protection, because the protection probe answers 0 for a
// volume that is not there.
int fs_prepare_removable(FileSpec* spec, int create_folders, int create_file) {
    if (fs_get_drive_type(spec) != pf::DRIVE_REMOVABLE) return 0;
    if (!fs_volume_reachable(spec)) return FS_ERR_UNREACHABLE;
    if (fs_is_write_protected(spec)) return FS_ERR_REFUSED;
    if (create_folders) {
        int err = fs_create_folders(spec);
        if (err) return err;
    }
    if (create_file) return fs_create_file(spec);
    return 0;
}

// On success the caller holds both an empty file on disk and a pooled spec naming it. On failure
// *out stays null.
int fs_create_temp_beside(FileSpec* spec, FileSpec** out) {
    *out = nullptr;
    if (fs_untrusted()) return fs_set_error(FS_ERR_UNTRUSTED);
    DiskFileSpec* d = as_disk(spec);
    if (!d) return fs_set_error(FS_ERR_ACCESS);
    if (!fsp_disk_check_name(d)) return fs_set_error(FS_ERR_BAD_NAME);
    int err = fs_create_folders(spec);
    if (err) return err;
    DiskFileSpec abs;
    fsp_disk_set_path(&abs, fs_absolute_path(d).c_str());
    char folder[FSP_PATH_BUFFER] = {};
    if (abs.get_folder(folder, sizeof folder) != 0) return fs_set_error(FS_ERR_BAD_NAME);
    char name[FSP_PATH_BUFFER] = {};
    // Number 0 makes GetTempFileNameA choose a unique name and create the file at once, so the
    // name is already claimed.
    if (pf::GetTempFileNameA(folder, "l6w", 0, name) == 0) return fs_set_error(last_error_or(FS_ERR_ACCESS));
    DiskFileSpec* temp = fsp_registry_new_disk();
    if (!temp || fsp_disk_set_path(temp, name) != 0) {
        // The file already exists by now, so it is removed when no spec can carry its name to the
        // caller.
        pf::DeleteFileA(name);
        if (temp) fsp_pool_release(temp);
        return fs_set_error(FS_ERR_NO_MEMORY);
    }
    *out = temp;
    return 0;
}

// Moves from over to, replacing an existing file. A file is not copied across volumes, since
// MOVEFILE_COPY_ALLOWED is not given; a temporary file made by fs_create_temp_beside lies in the
// target's own folder.
int fs_replace(FileSpec* from, FileSpec* to) {
    if (!from || !to) return fs_set_error(FSP_ERR_NULL);
    if (fs_untrusted()) return fs_set_error(FS_ERR_UNTRUSTED);
    DiskFileSpec* a = as_disk(from);
    DiskFileSpec* b = as_disk(to);
    if (!a || !b) return fs_set_error(FS_ERR_REFUSED);
    if (!fsp_disk_check_name(a) || !fsp_disk_check_name(b)) return fs_set_error(FS_ERR_BAD_NAME);
    if (pf::MoveFileExA(fs_absolute_path(a).c_str(), fs_absolute_path(b).c_str(), pf::MOVEFILE_REPLACE_EXISTING))
        return 0;
    return fs_set_error(last_error_or(FS_ERR_ACCESS));
}
