// Folder listings, current folders, the program's path and file searches.
#include <cstring>
#include <string>

#include "platform/sys/folders.h"
#include "platform/sys/lasterror.h"
#include "store/fs.h"
#include "store/fsint.h"
#include "store/fsp.h"
#include "store/fspint.h"

namespace {

// The module's one folder listing.
struct Listing {
    DiskFileSpec* spec = nullptr;   // folder of the listing, the pattern as its name
    pf::HANDLE search = pf::INVALID_HANDLE_VALUE;
    // Runs one entry ahead: it holds the entry that the next fs_find_next hands out.
    pf::WIN32_FIND_DATAA data;
    bool ended = true;
};
// Starting a listing ends the one before it, so two listings cannot be walked side by side or
// nested. A caller that goes down into subfolders has to collect the names first.
Listing g_list;

// Can be called in any state, even twice in a row, because the search and the spec are each tested
// before release and then reset.
void end_listing() {
    if (g_list.search != pf::INVALID_HANDLE_VALUE) pf::FindClose(g_list.search);
    g_list.search = pf::INVALID_HANDLE_VALUE;
    if (g_list.spec) fsp_pool_release(g_list.spec);
    g_list.spec = nullptr;
    g_list.ended = true;
}

DiskFileSpec* as_disk(FileSpec* s) {
    return (s && s->kind() == FSP_KIND_DISK) ? static_cast<DiskFileSpec*>(s) : nullptr;
}

}  // namespace

// The previous listing is ended even when the new one is refused. On success the first match has
// already been read into g_list.data and the result is 0.
int fs_find_first(FileSpec* folder, int /*ignored*/, const char* pattern) {
    end_listing();
    DiskFileSpec* d = as_disk(folder);
    if (!d) return fs_set_error(FS_ERR_NOT_FOUND);
    g_list.spec = fsp_registry_new_disk();
    if (!g_list.spec) return fs_set_error(FS_ERR_NO_MEMORY);
    // The folder is copied, so the caller may change or release its own spec while the listing
    // runs.
    fsp_disk_copy(g_list.spec, d);
    g_list.spec->set_name(pattern ? pattern : "");
    if (!fsp_disk_check_name(g_list.spec)) {
        end_listing();
        return fs_set_error(FS_ERR_BAD_NAME);
    }
    std::string path = fs_absolute_path(g_list.spec);
    g_list.search = pf::FindFirstFileA(path.c_str(), &g_list.data);
    // A folder without a match gives the same code 2 as a folder that does not exist.
    if (g_list.search == pf::INVALID_HANDLE_VALUE) {
        end_listing();
        return fs_set_error(FS_ERR_NOT_FOUND);
    }
    g_list.ended = false;
    return 0;
}

// The spec's own name serves as the pattern, and a spec without a name lists everything with
// "*.*".
int fs_find_first_name(FileSpec* spec, int ignored) {
    PathFileSpec* p = fsp_path_spec(spec);
    std::string name = p ? p->name_string() : std::string();
    return fs_find_first(spec, ignored, name.empty() ? "*.*" : name.c_str());
}

// Returns 1 for an entry and 0 at the end, but 2 for a URL spec, so callers should test for 1.
// With matches a and b, the first call hands out a and reads b, the second hands out b and finds
// no more, and the third releases the folder spec and returns 0.
int fs_find_next(FileSpec* out, int* is_folder) {
    if (out && out->kind() == FSP_KIND_URL) return FS_ERR_NOT_FOUND;
    if (g_list.ended || !g_list.spec) {
        end_listing();
        return 0;
    }
    // A null or memory spec receives no name, but the listing still moves on by one entry.
    if (DiskFileSpec* d = as_disk(out)) {
        fsp_disk_copy(d, g_list.spec);
        d->set_name(g_list.data.cFileName);
    }
    if (is_folder) *is_folder = (g_list.data.dwFileAttributes & pf::FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
    // Must come after the name and attributes are used, since it overwrites them.
    if (!pf::FindNextFileA(g_list.search, &g_list.data)) {
        pf::FindClose(g_list.search);
        g_list.search = pf::INVALID_HANDLE_VALUE;
        g_list.ended = true;
    }
    return 1;
}

void fs_find_end() { end_listing(); }

int fs_get_current_folder(char drive, FileSpec* out) {
    PathFileSpec* p = fsp_path_spec(out);
    if (!p || p->kind() == FSP_KIND_URL) return FS_ERR_NOT_FOUND;
    std::string folder;
    // The last-error value is put back afterwards, so a failed query shows up only as an empty
    // folder.
    uint32_t saved = pf::GetLastError();
    if (drive) {
        if (pf::sys_drive_current_folder(drive, folder) != 0) folder.clear();
    } else {
        char buf[FSP_PATH_BUFFER] = {};
        pf::DWORD n = pf::GetCurrentDirectoryA(sizeof buf, buf);
        // A length as large as the buffer or larger means that the path did not fit, so the buffer
        // is not used.
        if (n > 0 && n < sizeof buf) folder = buf;
    }
    pf::SetLastError(saved);
    // Folders are stored with a closing separator: C:\work becomes C:\work\.
    if (!folder.empty() && !fsp_is_sep(folder.back())) folder += '\\';
    return p->set_folder(folder.c_str());
}

int fs_set_current_folder(FileSpec* spec) {
    PathFileSpec* p = fsp_path_spec(spec);
    if (!p || p->kind() == FSP_KIND_URL) return FS_ERR_NOT_FOUND;
    char folder[FSP_PATH_BUFFER] = {};
    p->get_folder(folder, sizeof folder);
    if (pf::SetCurrentDirectoryA(folder)) return 0;
    uint32_t e = pf::GetLastError();
    return e ? static_cast<int>(e) : FS_ERR_NOT_FOUND;
}

int fs_get_program_path(FileSpec* out) {
    char path[FSP_PATH_BUFFER] = {};
    pf::DWORD n = pf::GetModuleFileNameA(0, path, sizeof path);
    // A path that fills the buffer may have been cut, so it is refused with -1 rather than used.
    if (n == 0 || n >= sizeof path) return -1;
    return fsp_set_path(out, path) == 0 ? 0 : -1;
}

int fs_get_program_folder(FileSpec* out) {
    int err = fs_get_program_path(out);
    if (err) return err;
    // Emptying the name leaves only the folder part of the program's path.
    return fsp_set_name(out, "");
}

// Tries the file's name in each folder of a list separated by semicolons and returns 1 at the
// first hit. The spec in *out then belongs to the caller; otherwise *out is null and the result 0.
int fs_find_on_search_path(FileSpec* spec, const char* list, FileSpec** out) {
    *out = nullptr;
    DiskFileSpec* d = as_disk(spec);
    if (!d || !list) return 0;
    DiskFileSpec* copy = fsp_registry_new_disk();
    if (!copy) return 0;
    fsp_disk_copy(copy, d);
    std::string folders = list;
    size_t at = 0;
    // For "C:\a;;D:\b" the pieces start at 0, 5 and 6; the empty one at 5 is skipped, and after
    // the last one at becomes 11, past the length of 10, which ends the loop.
    while (at <= folders.size()) {
        size_t end = folders.find(';', at);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(at, end - at);
        at = end + 1;
        if (folder.empty()) continue;
        copy->set_folder(folder.c_str());
        if (fs_file_exists(copy)) {
            fsp_resolve_to_piece_folder(copy);
            *out = copy;
            return 1;
        }
    }
    fsp_pool_release(copy);
    return 0;
}

// Looks in the piece folder, the program's folder, the Windows folder and the system folder, in
// that order, and the first hit wins. On success the caller owns *out.
int fs_locate_file(FileSpec* spec, FileSpec** out) {
    *out = nullptr;
    DiskFileSpec* d = as_disk(spec);
    if (!d) return 0;
    DiskFileSpec* copy = fsp_registry_new_disk();
    if (!copy) return 0;
    fsp_disk_copy(copy, d);
    // Four entries match the four additions below, so a further place needs a larger array.
    std::string places[4];
    int n = 0;
    if (!fsp_piece_folder().empty()) places[n++] = fsp_piece_folder();
    char buf[FSP_PATH_BUFFER] = {};
    DiskFileSpec program;
    if (fs_get_program_folder(&program) == 0) {
        program.get_folder(buf, sizeof buf);
        places[n++] = buf;
    }
    if (pf::GetWindowsDirectoryA(buf, sizeof buf)) places[n++] = buf;
    if (pf::GetSystemDirectoryA(buf, sizeof buf)) places[n++] = buf;
    for (int i = 0; i < n; ++i) {
        if (places[i].empty()) continue;
        copy->set_folder(places[i].c_str());
        if (fs_file_exists(copy)) {
            *out = copy;
            return 1;
        }
    }
    fsp_pool_release(copy);
    return 0;
}
