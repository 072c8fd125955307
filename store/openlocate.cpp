// Finding a file that a piece refers to: the host is asked first, then the
// running piece's folder is tried with the file's name, then the file as
// it is named; the host is asked again last.
#include <string>

#include "media/link/inet.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/open.h"

namespace {

constexpr int32_t LOCATE_LOCAL_PATH = 10, LOCATE_URL = 11;

// The host's answer in its two ways (a local path, then a URL).
FileSpec* ask_host(FileSpec* spec, int32_t phase) {
    if (!inet_host_alive()) return nullptr;
    char name[FSP_PATH_BUFFER * 2] = {};
    if (fsp_get_path(spec, name, sizeof name)) return nullptr;
    char answer[FSP_PATH_BUFFER * 2] = {};
    FileSpec* found = nullptr;
    if (inet_host_locate(LOCATE_LOCAL_PATH, name, phase, answer, sizeof answer) == 0 && answer[0] &&
        fsp_new_from_path(answer, &found) == 0 && fs_file_exists(found))
        return found;
    fsp_release(found);
    found = nullptr;
    if (inet_host_locate(LOCATE_URL, name, phase, answer, sizeof answer) == 0 && answer[0] &&
        fsp_new_url_from_text(answer, &found) == 0)
        return found;
    fsp_release(found);
    return nullptr;
}

// The spec's name in the running piece's folder, when that is another folder.
FileSpec* in_piece_folder(FileSpec* spec) {
    RunningFile* run = open_running_file();
    const std::string& folder = fsp_piece_folder();
    if (folder.empty() || (run->spec && fsp_is_url(run->spec)) || fsp_is_url(spec)) return nullptr;
    char own[FSP_PATH_BUFFER] = {}, name[FSP_PATH_BUFFER] = {};
    fsp_get_folder(spec, own, sizeof own);
    if (fsp_get_name(spec, name, sizeof name) || !name[0]) return nullptr;
    FileSpec* candidate = nullptr;
    if (fsp_new_from_folder(folder.c_str(), &candidate) == 0 && fsp_set_name(candidate, name) == 0 &&
        !fsp_same_folder(candidate, spec) && fs_file_exists(candidate))
        return candidate;
    fsp_release(candidate);
    return nullptr;
}

}  // namespace

int open_locate_file(FileSpec* spec, FileSpec** out) {
    if (!out) return 0;
    *out = nullptr;
    if (!spec) return 0;
    FileSpec* found = ask_host(spec, 1);
    if (!found) found = in_piece_folder(spec);
    if (!found && (fsp_is_url(spec) || fs_file_exists(spec))) found = fsp_dup(spec);
    if (!found) found = ask_host(spec, 0);
    *out = found;
    return found != nullptr;
}
