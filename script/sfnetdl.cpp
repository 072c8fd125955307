// NetDownload and NetDownloadBackground: downloads through the web host
// into local files.  A relative local path is put under the DOWNLOAD
// folder beside the program and may not leave it.
#include <string>

#include "hostlink/inet.h"
#include "script/evsf.h"
#include "script/exfsp.h"
#include "script/exvars.h"
#include "script/sffileint.h"
#include "script/sfnet.h"
#include "script/sfpath.h"
#include "script/sfstrint.h"
#include "script/svid.h"
#include "shell/str.h"
#include "store/fs.h"
#include "store/fsp.h"

namespace {

constexpr int kHostText = 512;
constexpr int kNoHost = 8006;

// The downloaded file's path in the form PathType and FileNameType ask
// for, replacing the host's text in `path` (kept when no form can be had).
void local_form(char path[kHostText]) {
    FileSpec* spec = nullptr;
    if (fsp_new_from_path(path, &spec) != 0 || !spec) return;
    char text[kHostText] = "";
    if (exfsp_get_full_path(spec, text, sizeof text) == 0 && text[0]) str_copy(path, text, kHostText);
    fsp_release(spec);
}

// True when a relative path climbs out of the folder it is put under.
bool leaves_folder(const std::string& path) {
    int depth = 0;
    size_t i = 0;
    while (i <= path.size()) {
        size_t end = path.find_first_of("\\/", i);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(i, end - i);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        i = end + 1;
    }
    return false;
}

// The spec of a relative path under DOWNLOAD beside the program.
int under_download(const char* path, FileSpec** out) {
    if (leaves_folder(path)) return FS_ERR_BAD_NAME;
    FileSpec* program = fsp_new();
    if (!program) return FS_ERR_NO_MEMORY;
    char folder[FSP_PATH_BUFFER] = "";
    int err = fs_get_program_folder(program);
    if (!err) err = fsp_get_folder(program, folder, sizeof folder);
    fsp_release(program);
    if (err) return err;
    std::string full = folder;
    if (!full.empty() && full.back() != '\\') full += '\\';
    full += path[0] == '\\' ? "DOWNLOAD" : "DOWNLOAD\\";
    full += path;
    return fsp_new_from_path(full.c_str(), out);
}

// Makes the local file ready (created empty when missing) and puts its
// full path into `path`.
int prepare_local_file(char path[FSP_PATH_BUFFER]) {
    FileSpec* spec = nullptr;
    int err = fsp_new_from_path(path, &spec);
    char root[FSP_PATH_BUFFER] = "";
    if (!err && (fsp_get_volume_root(spec, root, sizeof root) != 0 || !root[0])) {
        fsp_release(spec);
        spec = nullptr;
        err = under_download(path, &spec);
    }
    if (!err && !fsp_check_name(spec)) err = FS_ERR_BAD_NAME;
    if (!err) err = fs_prepare_removable(spec, 1, 0);
    if (!err) err = fsp_get_full_path(spec, path, FSP_PATH_BUFFER);
    if (!err) {
        FsHandle h = fs_open(spec, FS_MODE_WRITE);
        if (h)
            fs_close(h);
        else
            err = fs_create_file(spec);
    }
    fsp_release(spec);
    return err;
}

int start_background(int argc, ScriptValue* argv, int32_t* id) {
    if (inet_get_trust_mode() == 1) {
        sffile_refuse(16);
        return FS_ERR_REFUSED;
    }
    std::string url = sfstr_arg(argc, argv, 0);
    if (!inet_url_scheme_matches(url.c_str(), SFNET_SCHEMES)) return kNoHost;
    if (argc < 2) return inet_host_download_background(url.c_str(), "", id) == 0 ? 0 : kNoHost;
    char path[FSP_PATH_BUFFER];
    if (!sfpath_value_to_local(&argv[1], path, sizeof path)) return FS_ERR_NO_MEMORY;
    int err = prepare_local_file(path);
    if (err) return err;
    return inet_host_download_background(url.c_str(), path, id) == 0 ? 0 : kNoHost;
}

int32_t negative_of(int code) {
    switch (code) {
    case 2: case 3: case 1005: case 1118: return -14;
    case 5: case 108: return -9;
    case 8: return -4;
    case 8004: return -2;
    case 8005: return -11;
    case 8020: return -13;
    default: return -1;
    }
}

}  // namespace

MemHandle sfnet_download(int argc, ScriptValue* argv) {
    sfnet_report(0);
    std::string url = sfstr_arg(argc, argv, 0);
    char path[kHostText] = "";
    if (!inet_url_scheme_matches(url.c_str(), SFNET_SCHEMES) || inet_host_download(url.c_str(), path) != 0) {
        sfnet_report(FS_ERR_NO_MEMORY);
        return 0;
    }
    path[kHostText - 1] = 0;
    local_form(path);
    MemHandle block = str_dup_block(path);
    if (!block) sfnet_report(FS_ERR_NO_MEMORY);
    return block;
}

int32_t sfnet_download_background(int argc, ScriptValue* argv) {
    int32_t id = 0;
    int code = start_background(argc, argv, &id);
    return code == 0 ? id : negative_of(code);
}
