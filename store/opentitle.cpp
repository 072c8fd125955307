// The running piece's titles, the main window's title and placement, and
// where its user record file goes.
#include <cstring>
#include <string>
#include <strings.h>

#include "shell/ini.h"
#include "shell/mainwnd.h"
#include "shell/str.h"
#include "shell/tagl.h"
#include "shell/wndpt.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/open.h"

namespace {

constexpr int ERR_NO_STRING = 7004;
constexpr int TITLE_LIMIT = 410;
constexpr uint16_t ATTR_PIECE_TITLE = 20;
constexpr const char* kRecordsSubfolder = "L65W_DATA\\";
// The root icon's window options and its stored window rectangle.
constexpr uint32_t kPropSizeOption = 0x20004F0, kPropMenuBar = 0x2000204, kPropOverlayMenu = 0x2010640,
                   kPropCenter = 0x2080780, kPropWin31Metrics = 0x20A0204;
constexpr uint16_t ATTR_WINDOW_RECT = 21;

// Cuts a piece extension ("l6p", "l6r", "exe") off at its dot.
void cut_piece_extension(char* name) {
    char* dot = std::strrchr(name, '.');
    if (!dot) return;
    for (int index : {0, 1, 9}) {
        char ext[16];
        if (str_load(ext, sizeof ext, 1472, index) && strcasecmp(dot + 1, ext) == 0) {
            *dot = 0;
            return;
        }
    }
}

}  // namespace

int open_get_file_title(char* buffer, int size, int keep_extension) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    RunningFile* run = open_running_file();
    if (run->slot && nd_file_is_untitled(run->slot)) return str_load(buffer, size, 1504, 4) ? 0 : ERR_NO_STRING;
    int rc = run->spec ? fsp_get_display_name(run->spec, buffer, size, 0) : FSP_ERR_NULL;
    if (rc) {
        buffer[0] = 0;
        return rc;
    }
    if (!keep_extension) cut_piece_extension(buffer);
    return 0;
}

int open_get_piece_title(char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    RunningFile* run = open_running_file();
    if (run->slot) {
        uint32_t length = 0;
        const uint8_t* list = nd_get_attr_list(nd_get_root(run->slot), &length);
        if (list) tagl_get_item_text(list, length, ATTR_PIECE_TITLE, buffer, static_cast<uint32_t>(size));
    }
    if (buffer[0]) return 0;
    return open_get_file_title(buffer, size, 0);
}

void open_read_window_settings(int slot, WndptSettings* out) {
    *out = WndptSettings{};
    const NodeId root = nd_get_root(slot);
    if (!slot || !root) return;
    out->option = static_cast<int>(nd_get_prop(root, kPropSizeOption));
    out->title_bar = nd_get_prop(root, OPEN_PROP_TITLE_BAR) ? 1 : 0;
    out->menu_bar = nd_get_prop(root, kPropMenuBar) ? 1 : 0;
    out->overlay_menu = nd_get_prop(root, kPropOverlayMenu) ? 1 : 0;
    out->center = nd_get_prop(root, kPropCenter) ? 1 : 0;
    out->win31_metrics = nd_get_prop(root, kPropWin31Metrics) ? 1 : 0;
    int32_t rect[4] = {};
    out->has_stored = nd_get_attr_rect(root, ATTR_WINDOW_RECT, rect) ? 1 : 0;
    for (int i = 0; out->has_stored && i < 4; ++i) out->stored[i] = static_cast<int16_t>(rect[i]);
}

void open_apply_window_settings() {
    WndptSettings settings;
    open_read_window_settings(open_running_file()->slot, &settings);
    wndpt_set_settings(settings);
    wndpt_apply_win31_metrics();
}

void open_title_and_place(int flags) {
    pf::HWND main = main_get_window();
    char title[TITLE_LIMIT + 1];
    open_get_piece_title(title, sizeof title);
    if (main) {
        pf::SetWindowText(main, title);
        if (!(flags & OPEN_KEEP_PLACEMENT)) wndpt_place_window(main, 0);
        main_window_placed();
    }
    if (const OpenServices* s = open_get_services(); s->presentation_window) s->presentation_window(main);
    (void)open_window_ready(flags & OPEN_KEEP_PLACEMENT);
}

namespace {

// The piece's own settings section: its file name without any folder part.
// A name that is no file name ("", "." or "..") has none.
bool piece_section(const char* name, char* section, int size) {
    const char* base = name;
    for (const char* p = name; *p; p = str_next_char(p))
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    if (!*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) return false;
    return str_copy(section, base, size) > 0;
}

// The records folder the settings name: the piece's own section first,
// then "Directory"; "" when neither does.
void settings_folder(const char* name, char* folder, int size) {
    char section[FSP_PATH_BUFFER] = {};
    folder[0] = 0;
    if (piece_section(name, section, sizeof section))
        ini_read_string(folder, size, section, INI_RECORDS_LOCATION, "");
    if (!folder[0]) ini_read_string(folder, size, "Directory", INI_RECORDS_LOCATION, "");
}

// Without a setting: the data folder under the user's application data
// (else under the Windows folder).
void default_folder(char* folder, int size) {
    if (!ini_get_appdata_folder(folder, size, 1) && !ini_get_windows_folder(folder, size)) {
        folder[0] = 0;
        return;
    }
    str_append(folder, kRecordsSubfolder, size);
}

FileSpec* folder_spec(const char* folder) {
    FileSpec* spec = nullptr;
    if (!folder[0]) return nullptr;
    if (fsp_new_from_folder(folder, &spec)) {
        fsp_release(spec);
        return nullptr;
    }
    return spec;
}

}  // namespace

FileSpec* open_records_spec(FileSpec* piece) {
    char name[FSP_PATH_BUFFER] = {}, folder[FSP_PATH_BUFFER] = {};
    if (!piece || fsp_get_name(piece, name, sizeof name)) return nullptr;
    settings_folder(name, folder, sizeof folder);
    FileSpec* spec = folder_spec(folder);
    bool fallback = !spec;
    if (fallback) {
        default_folder(folder, sizeof folder);
        spec = folder_spec(folder);
        if (!spec) return nullptr;
    }
    // The record file is named after the whole name, however long (a
    // hosted piece's is its URL's, escapes and all).
    PathFileSpec* path = fsp_path_spec(piece);
    std::string whole = path ? path->name_string() : std::string(name);
    if (exrec_make_name(spec, whole.c_str())) {
        fsp_release(spec);
        return nullptr;
    }
    // The data folder is the player's own: made when first needed (a run
    // that may not write leaves it alone).
    if (fallback) (void)fs_create_folders(spec);
    return spec;
}
