// Finding the piece the program starts with: one bound to the end of the
// program file, the one named on the command line, or one chosen in the
// Open dialog until a piece opens or the user cancels.
#include <string>
#include <vector>

#include "hostlink/inet.h"
#include "shell/mainwnd.h"
#include "shell/quit.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/open.h"
#include "store/stdfil.h"
#include "store/ver.h"

namespace {

// The program file when a piece is bound to its end, else null.
FileSpec* bound_piece() {
    FileSpec* program = fsp_new();
    if (!program) return nullptr;
    if (fs_get_program_path(program) == 0 && ver_get_exe_piece_offset(program, 0) != 0) return program;
    fsp_release(program);
    return nullptr;
}

// The piece named on the command line; a name without its file gets the
// packaged-piece extension.
FileSpec* named_piece(const char* command_line) {
    char name[FSP_PATH_BUFFER * 2];
    if (!main_start_piece_name(command_line, name, sizeof name)) return nullptr;
    FileSpec* spec = nullptr;
    if (fsp_new_from_path(name, &spec)) {
        fsp_release(spec);
        return nullptr;
    }
    if (!fs_file_exists(spec)) {
        FileSpec* with_ext = nullptr;
        if (fsp_new_from_path((std::string(name) + ".l6r").c_str(), &with_ext) == 0 && fs_file_exists(with_ext)) {
            fsp_release(spec);
            return with_ext;
        }
        fsp_release(with_ext);
    }
    return spec;
}

}  // namespace

int open_dialog_loop() {
    for (;;) {
        FileSpec* chosen = nullptr;
        StdFileRequest request;
        request.template_id = 1000;
        request.filter_text = "Pieces (*.l6r;*.l6p)|*.l6r;*.l6p|All files (*.*)|*.*|";
        request.folder_key = STDFIL_FOLDER_COURSES;
        request.default_ext_index = 1;
        request.result = &chosen;
        if (!stdfil_open_file_dialog(&request)) {
            quit_post_close();
            return OPEN_ERR_CANCELLED;
        }
        int opened = open_try_piece(chosen);
        fsp_release(chosen);
        if (opened) return 0;
    }
}

namespace {

// Bytes of the location the host gives at most: its channel's whole text
// area.  Any URL the host can serve is taken whole; one cut short would
// name another file, or none.
constexpr int32_t HOSTED_LOCATION_MAX = 65536;

// The piece the host serves, at the location it gives.
int open_hosted_piece() {
    std::vector<char> location(HOSTED_LOCATION_MAX, 0);
    FileSpec* piece = nullptr;
    int rc = inet_get_piece_location(location.data(), HOSTED_LOCATION_MAX);
    if (rc == 0) rc = fsp_new_url_from_text(location.data(), &piece);
    if (rc == 0) rc = open_piece(piece, nullptr, 0, 1);
    fsp_release(piece);
    if (rc) quit_post_close();
    return rc;
}

}  // namespace

int open_start_piece(const char* command_line) {
    if (inet_host_alive()) return open_hosted_piece();
    if (FileSpec* bound = bound_piece()) {
        int rc = open_piece(bound, nullptr, 0, 1);
        fsp_release(bound);
        if (rc == 0) return 0;
        // The close request ends the run once the loop runs; the command
        // line is still looked at, as a bound piece that fails is not the
        // end of the search.
        quit_post_close();
    }
    FileSpec* piece = named_piece(command_line);
    if (!piece) return open_dialog_loop();
    int rc = open_piece(piece, nullptr, 0, 1);
    fsp_release(piece);
    // A piece that cannot be opened ends the run without another prompt.
    if (rc) quit_post_close();
    return rc;
}
