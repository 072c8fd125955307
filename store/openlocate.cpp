// Finding a file that a piece refers to.  The host is asked first; then the
// player's own search: the folders of the search path (only when the host
// trusts the player), the running piece's folder, the standard folders and
// the file as it is named; the host is asked again last.
#include <string>
#include <vector>

#include "hostlink/inet.h"
#include "platform/sys/path.h"
#include "shell/ini.h"
#include "shell/tagl.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/open.h"

namespace {

constexpr int32_t LOCATE_LOCAL_PATH = 10, LOCATE_URL = 11;
constexpr int32_t PHASE_BEFORE = 1, PHASE_AFTER = 0;
constexpr uint16_t ATTR_SEARCH_PATH = 38;
constexpr const char* SECTION_GENERAL = "Directory";

// The host's answer in its two ways (a local path that exists, then a
// URL), asked by the file's name.
FileSpec* ask_host(FileSpec* spec, int32_t phase) {
    if (!inet_host_alive()) return nullptr;
    char name[FSP_PATH_BUFFER] = {};
    if (fsp_get_name(spec, name, sizeof name) || !name[0]) return nullptr;
    char answer[FSP_PATH_BUFFER * 2] = {};
    FileSpec* found = nullptr;
    if (inet_host_locate(LOCATE_LOCAL_PATH, name, phase, answer, sizeof answer) == 1 &&
        fsp_new_from_path(answer, &found) == 0 && fs_file_exists(found))
        return found;
    fsp_release(found);
    found = nullptr;
    if (inet_host_locate(LOCATE_URL, name, phase, answer, sizeof answer) == 1 &&
        fsp_new_url_from_text(answer, &found) == 0)
        return found;
    fsp_release(found);
    return nullptr;
}

// The folders of the search path; only a trusting run may look outside
// the piece's own places.
FileSpec* on_search_path(FileSpec* spec) {
    if (inet_get_trust_mode() == 1 || fsp_is_url(spec)) return nullptr;
    std::vector<char> text(OPEN_SEARCH_PATH_LIMIT + 1);
    if (open_search_path(text.data(), static_cast<int>(text.size())) <= 0) return nullptr;
    FileSpec* found = nullptr;
    return fs_find_on_search_path(spec, text.data(), &found) ? found : nullptr;
}

// The spec's name in the running piece's folder, when that is another folder.
FileSpec* in_piece_folder(FileSpec* spec) {
    RunningFile* run = open_running_file();
    const std::string& folder = fsp_piece_folder();
    if (folder.empty() || (run->spec && fsp_is_url(run->spec)) || fsp_is_url(spec)) return nullptr;
    char name[FSP_PATH_BUFFER] = {};
    if (fsp_get_name(spec, name, sizeof name) || !name[0]) return nullptr;
    FileSpec* candidate = nullptr;
    if (fsp_new_from_folder(folder.c_str(), &candidate) == 0 && fsp_set_name(candidate, name) == 0 &&
        !fsp_same_folder(candidate, spec) && fs_file_exists(candidate))
        return candidate;
    fsp_release(candidate);
    return nullptr;
}

// The piece's folder, the program's, the Windows and the System folder.
FileSpec* in_standard_folders(FileSpec* spec) {
    if (fsp_is_url(spec)) return nullptr;
    FileSpec* found = nullptr;
    return fs_locate_file(spec, &found) ? found : nullptr;
}

FileSpec* as_named(FileSpec* spec) { return fsp_is_url(spec) || fs_file_exists(spec) ? fsp_dup(spec) : nullptr; }

// Appends a ';' and the text (when there is text) to the search path.
void join(std::string& path, const char* text) {
    if (!text[0]) return;
    if (!path.empty()) path += ';';
    path += text;
}

}  // namespace

int open_search_path(char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    std::vector<char> text(OPEN_SEARCH_PATH_LIMIT + 1);
    const OpenServices* services = open_get_services();
    std::string path;
    if (services->search_path && services->search_path(text.data(), static_cast<int>(text.size())) > 0) {
        path = text.data();
    } else {
        RunningFile* run = open_running_file();
        text[0] = 0;
        if (run->slot) {
            uint32_t length = 0;
            const uint8_t* list = nd_get_attr_list(nd_get_root(run->slot), &length);
            if (list)
                tagl_get_item_text(list, length, ATTR_SEARCH_PATH, text.data(), static_cast<uint32_t>(text.size()));
        }
        join(path, text.data());
        char name[FSP_PATH_BUFFER] = {};
        if (run->spec && fsp_get_name(run->spec, name, sizeof name) == 0 && name[0]) {
            ini_read_string(text.data(), static_cast<int>(text.size()), name, INI_SEARCH_PATH, "");
            join(path, text.data());
        }
        ini_read_string(text.data(), static_cast<int>(text.size()), SECTION_GENERAL, INI_SEARCH_PATH, "");
        join(path, text.data());
    }
    size_t n = path.size();
    if (n > OPEN_SEARCH_PATH_LIMIT) n = OPEN_SEARCH_PATH_LIMIT;
    if (n >= static_cast<size_t>(size)) n = static_cast<size_t>(size) - 1;
    path.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

namespace {

FileSpec* search(FileSpec* spec, bool with_host) {
    // Relative names are looked up from the running piece's folder.
    char saved[FSP_PATH_BUFFER] = {};
    pf::DWORD n = pf::GetCurrentDirectoryA(sizeof saved, saved);
    const bool restore = n > 0 && n < sizeof saved;
    const std::string& folder = fsp_piece_folder();
    if (!folder.empty()) pf::SetCurrentDirectoryA(folder.c_str());
    FileSpec* found = with_host ? ask_host(spec, PHASE_BEFORE) : nullptr;
    if (!found) found = on_search_path(spec);
    if (!found) found = in_piece_folder(spec);
    if (!found) found = in_standard_folders(spec);
    if (!found) found = as_named(spec);
    if (!found && with_host) found = ask_host(spec, PHASE_AFTER);
    if (restore) pf::SetCurrentDirectoryA(saved);
    return found;
}

}  // namespace

int open_locate_local_file(FileSpec* spec, FileSpec** out) {
    if (!out) return 0;
    *out = nullptr;
    if (!spec || fsp_is_url(spec)) return 0;
    FileSpec* found = search(spec, false);
    // as_named keeps a URL spec as it is; none may come out of here.
    if (found && fsp_is_url(found)) {
        fsp_release(found);
        found = nullptr;
    }
    *out = found;
    return found != nullptr;
}

int open_locate_file(FileSpec* spec, FileSpec** out) {
    if (!out) return 0;
    *out = nullptr;
    if (!spec) return 0;
    FileSpec* found = search(spec, true);
    *out = found;
    return found != nullptr;
}
