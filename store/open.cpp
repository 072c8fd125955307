// Opening the running piece in the Overview's order -- store as "PCRS",
// node world, mode flags, libraries, user record file and run state,
// window title and placement -- and closing it again in a fixed order.
#include "store/open.h"
#include "store/openobj.h"

#include <cctype>
#include <cstring>
#include <string>

#include "shell/mainwnd.h"
#include "shell/mode.h"
#include "shell/msg.h"
#include "shell/oserr.h"
#include "shell/therm.h"
#include "shell/wndpt.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/rm.h"
#include "store/ver.h"

namespace {

// A "file:" URL's path, its escapes decoded; empty for any other text.
std::string file_url_path(const char* url) {
    static const char kScheme[] = "file://";
    for (size_t i = 0; i + 1 < sizeof kScheme; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return {};
    std::string path;
    for (const char* p = url + sizeof kScheme - 1; *p; ++p) {
        auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        if (*p == '%' && hex(p[1]) && hex(p[2])) {
            path += static_cast<char>(std::stoi(std::string(p + 1, 2), nullptr, 16));
            p += 2;
        } else {
            path += *p;
        }
    }
    // Only a path from the root names a file here ("file://host/..." does not).
    return !path.empty() && path[0] == '/' ? path : std::string();
}

// The folder relative names of the piece are taken against: a disk
// piece's own, or that of the local file a "file:" URL names.  A piece
// served from anywhere else has none.
bool local_folder_of(FileSpec* piece, char* folder, int size) {
    if (fsp_get_kind(piece) == FSP_KIND_DISK) return fsp_get_folder(piece, folder, size) == 0;
    char url[FSP_PATH_BUFFER * 2] = {};
    if (fsp_get_full_path(piece, url, sizeof url) != 0) return false;
    const std::string path = file_url_path(url);
    FileSpec* local = nullptr;
    const bool ok = !path.empty() && fsp_new_from_path(path.c_str(), &local) == 0 &&
                    fsp_get_kind(local) == FSP_KIND_DISK && fsp_get_folder(local, folder, size) == 0;
    fsp_release(local);
    return ok;
}

RunningFile g_run;
OpenServices g_services;
void (*g_forget_plugin_objects)() = nullptr;
void (*g_unload_user_code)() = nullptr;

constexpr int ERR_PATH_NOT_FOUND = 3;
constexpr int ERR_NO_STAMP = 5001;
constexpr int ERR_NO_DIRECTORY = 5002;

void show_open_error(const char* name, int error) {
    msg_alert(15, 1, name, oserr_get_text(error));
}

void display_name(FileSpec* spec, char* buffer, int size) {
    if (fsp_get_display_name(spec, buffer, size, 0)) fsp_get_path(spec, buffer, size);
}

void apply_mode_flags(int slot) {
    uint32_t id = rm_make_id(slot, 1);
    MemHandle header = rm_load_object(id);
    if (header) {
        const uint8_t* p = static_cast<const uint8_t*>(mem_lock(header));
        int32_t size = rm_get_object_size(id, 1);
        if (size > mem_get_size(header)) size = mem_get_size(header);
        mode_set_from_piece(p, p ? size : 0);
        if (p) mem_unlock(header);
        rm_unlock_object(id, 0);
    } else {
        mode_set_from_piece(nullptr, 0);
    }
    mode_mark_opened();
}

// Errors of the saved run state that mean "start afresh": the state is
// missing or of another piece, or writing is refused.
bool start_afresh(int error) {
    return error == ERR_PATH_NOT_FOUND || error == ERR_NO_STAMP || error == ERR_NO_DIRECTORY ||
           error == FS_ERR_UNTRUSTED;
}

// Any other error of the file's own contents is damage.
bool damaged(int error) { return exrec_is_damage(error) && !start_afresh(error); }

int new_state(FileSpec* records) { return g_services.new_state ? g_services.new_state(records) : 0; }

// A new run state in the record file, or without a file when writing it is refused.
int new_state_in_file() {
    int e = new_state(g_run.records);
    return e == FS_ERR_UNTRUSTED ? new_state(nullptr) : e;
}

// A damaged record file is never deleted: it is moved aside under a name
// that says so, the learner is told, and the run starts afresh in a new
// file.  A file that cannot be moved stays where it is, and this run goes
// on without a file.
int replace_damaged() {
    FileSpec* kept = nullptr;
    int not_moved = exrec_keep_damaged(g_run.records, &kept);
    char name[FSP_PATH_BUFFER];
    if (fsp_get_display_name(kept ? kept : g_run.records, name, sizeof name, 1)) name[0] = 0;
    fsp_release(kept);
    show_open_error(name, RM_ERR_DAMAGED);
    return not_moved ? new_state(nullptr) : new_state_in_file();
}

// The run state of the piece being opened.  A record file that is missing
// or of another piece is replaced, a damaged one kept aside and replaced.
// A file that cannot be read just now (open in another player, a busy or
// full disk) is never touched: a resuming piece then does not open and
// says why; a piece that does not resume runs without it.  A cancel (1223)
// stays silent.
int open_run_state(int flags) {
    if (!g_services.open_state) return 0;
    const bool resumes = open_piece_resumes() || (flags & OPEN_FORCE_RESUME);
    int e = g_services.open_state(g_run.records, flags & OPEN_FORCE_RESUME);
    if (e == 0) return 0;
    if (damaged(e)) return g_run.records ? replace_damaged() : new_state(nullptr);
    if (!start_afresh(e)) return resumes ? e : new_state(nullptr);
    // A piece that does not resume still keeps its record file on disk, so
    // that its session data can carry over (the run state's own rule).
    fs_delete(g_run.records);
    return new_state_in_file();
}

}  // namespace

void open_set_forget_plugin_objects(void (*forget)()) { g_forget_plugin_objects = forget; }
void open_set_unload_user_code(void (*unload)()) { g_unload_user_code = unload; }

void open_set_services(const OpenServices* services) { g_services = services ? *services : OpenServices{}; }
const OpenServices* open_get_services() { return &g_services; }

RunningFile* open_running_file() { return &g_run; }
int open_current_slot() { return g_run.slot; }
int open_is_running() { return g_run.run_flag && g_run.slot; }
void open_set_run_flag(uint32_t value) { g_run.run_flag = value; }

int open_piece_resumes() {
    return g_run.slot && nd_get_prop(nd_get_root(g_run.slot), OPEN_PROP_RESUME) != 0;
}

int open_store_file(RunningFile* record, int as_library, const char* name, int show_errors) {
    // A missing file takes the failure path too, so that a piece the user
    // asked for is not refused without a word.
    int rc = !fsp_is_url(record->spec) && !fs_file_exists(record->spec) ? FS_ERR_NOT_FOUND : 0;
    if (!rc) rc = fs_is_open_elsewhere(record->spec, 0);
    if (!rc) {
        rc = rm_open_store(record->spec, record->slot, RM_OPEN_WRITE_THROUGH, ver_store_header,
                           as_library ? ver_code("PLIB") : ver_code("PCRS"), 0);
        if (rc == RM_ERR_TEXT_FILE) record->slot = 0;
    }
    if (!rc) rc = nd_open_file(record->slot, 0);
    if (!rc) {
        apply_mode_flags(record->slot);
        return 0;
    }
    if (show_errors && (!as_library || (rc != FS_ERR_NOT_FOUND && rc != ERR_PATH_NOT_FOUND && rc != FS_ERR_UNREACHABLE)))
        show_open_error(name, rc);
    close_piece_file(record);
    return rc;
}

int open_piece(FileSpec* piece, FileSpec* records, int flags, int show_errors) {
    waitcurs_begin();
    close_current_piece(1);
    g_run.spec = fsp_dup(piece);
    g_run.font_map[0] = g_run.font_map[1] = 0;
    if (g_services.reset_font_map) g_services.reset_font_map();
    g_run.slot = OPEN_PIECE_SLOT;
    g_run.as_library = 0;
    char name[FSP_PATH_BUFFER];
    display_name(piece, name, sizeof name);
    char folder[FSP_PATH_BUFFER];
    if (local_folder_of(piece, folder, sizeof folder)) fsp_set_piece_folder(folder);
    else fsp_set_piece_remote(1);

    int e = g_run.spec ? open_store_file(&g_run, 0, name, show_errors) : RM_ERR_NO_MEMORY;
    const bool store_failed = e != 0;
    bool libraries_failed = false;
    if (!e) {
        if (g_services.open_libraries) libraries_failed = g_services.open_libraries(g_run.slot, show_errors) != 0;
        g_run.run_flag = 1;
        g_run.records = records ? fsp_dup(records) : open_records_spec(g_run.spec);
        e = g_run.records || !records ? open_run_state(flags) : RM_ERR_NO_MEMORY;
        // The record file's own trouble (a file another player holds, a
        // disk without room) is told with the record file's name: that is
        // what the learner must look at, not the piece.
        if (e && e != OPEN_ERR_CANCELLED && g_run.records) display_name(g_run.records, name, sizeof name);
    }
    if (!e && g_services.load_font_map) e = g_services.load_font_map(g_run.slot);
    if (!e) {
        open_apply_window_settings();
        if (g_services.decide_options) g_services.decide_options();
        open_title_and_place(flags);
        if (!nd_get_prop(nd_get_root(g_run.slot), OPEN_PROP_TITLE_BAR) && main_get_window())
            wndpt_set_title_bar(main_get_window(), 0);
    }
    waitcurs_end();
    if (e) {
        if (g_services.close_state) g_services.close_state();
        close_piece_file(&g_run);
        // A file that is no store leaves the slot cleared, which
        // close_piece_file takes for a record already closed.
        fsp_release(g_run.spec);
        fsp_release(g_run.records);
        g_run = RunningFile{};
        fsp_set_piece_folder("");
        fsp_set_piece_remote(0);
        if (!store_failed && e != OPEN_ERR_CANCELLED) show_open_error(name, e);
        return e;
    }
    return libraries_failed && !show_errors ? OPEN_ERR_LIBRARIES : 0;
}

int open_window_ready(int keep_placement) {
    if (!g_services.window_ready) return 0;
    g_services.window_ready(keep_placement);
    return 1;
}

int open_try_piece(FileSpec* piece) { return open_piece(piece, nullptr, 0, 1) == 0; }

void close_piece_file(RunningFile* record) {
    if (!record->slot) return;
    if (record == &g_run) {
        if (g_services.close_state) g_services.close_state();
        g_run.run_flag = 0;
    }
    if (nd_file_is_open(record->slot)) {
        nd_close_file_and_store(record->slot);
    } else if (rm_get_flags(record->slot)) {
        rm_close_store(record->slot);
    }
    fsp_release(record->spec);
    fsp_release(record->records);
    *record = RunningFile{};
}

void close_current_piece(int keep_plugin_objects) {
    if (g_unload_user_code) g_unload_user_code();
    if (g_services.close_state) g_services.close_state();
    if (!keep_plugin_objects && g_forget_plugin_objects) g_forget_plugin_objects();
    if (g_services.close_libraries) g_services.close_libraries();
    close_piece_file(&g_run);
    fsp_set_piece_folder("");
    fsp_set_piece_remote(0);
    if (g_services.piece_closed) g_services.piece_closed();
}

int close_save_state_of(int slot, FileSpec*, int force) {
    if (slot && slot == g_run.slot && g_services.save_state) g_services.save_state(force);
    return 1;
}
