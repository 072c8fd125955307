// Asking the user for a file: the player's Open dialog with a title, a
// filter, a default extension and the folder remembered in the section
// "Directory" of the settings file.  The caller fills a request and gets a
// file spec back.
#pragma once
#include <cstdint>
#include <string>

#include "platform/ui/filedlg.h"
#include "platform/win/win.h"
#include "shell/lmpr.h"

class FileSpec;

// String groups of the request's indexes.
constexpr int STDFIL_TITLE_GROUP = 1264;    // titles, 1-based
constexpr int STDFIL_FILTER_GROUP = 6758;   // filter texts
constexpr int STDFIL_EXT_GROUP = 1472;      // default extensions
constexpr int STDFIL_FOLDER_GROUP = 6796;   // keys of the section "Directory"

// Folder keys.
constexpr int STDFIL_FOLDER_NONE = 0, STDFIL_FOLDER_COURSES = 1, STDFIL_FOLDER_PACKAGES = 2;
constexpr int STDFIL_FOLDER_LIBRARIES = 3, STDFIL_FOLDER_MOVIES = 4, STDFIL_FOLDER_PROGRAM = 11;

// Forms of the dialog: the general one and "Find Library", which also
// shows "Where is library %s:" with the title's arguments.
constexpr int STDFIL_TEMPLATE_GENERAL = 1000, STDFIL_TEMPLATE_FIND_LIBRARY = 1001;

// The file dialog's kind in the window registry.
constexpr uint16_t STDFIL_WINDOW_KIND = 228;

struct StdFileRequest {
    int32_t template_id = 0;            // 0 means 1000; 1001 is "Find Library"
    int32_t title_index = 0;            // in STDFIL_TITLE_GROUP, or 0
    const char* title_format = nullptr; // used when the index is 0; null for no title
    int32_t filter_index = 0;           // in STDFIL_FILTER_GROUP, or 0
    const char* filter_text = nullptr;  // used when the index is 0; its last character separates
    const char* initial_name = nullptr;
    pf::LPOFNHOOKPROC hook = nullptr;   // null for stdfil_default_hook
    int32_t folder_key = 0;             // STDFIL_FOLDER_...
    FileSpec** result = nullptr;        // where the chosen file's spec goes
    void* caller_data = nullptr;        // for the caller's hook
    int32_t default_ext_flag = 0;
    int32_t default_ext_index = 0;      // in STDFIL_EXT_GROUP
};

// Runs the Open dialog; 1 when a file was chosen and its spec stored in
// *request->result (the caller releases it), else 0 with *result untouched.
// The arguments fill the title's placeholders.
int stdfil_open_file_dialog_args(StdFileRequest* request, const LmprArg* args, int count);
template <class... A>
int stdfil_open_file_dialog(StdFileRequest* request, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return stdfil_open_file_dialog_args(request, nullptr, 0);
    } else {
        const LmprArg list[] = {LmprArg(args)...};
        return stdfil_open_file_dialog_args(request, list, static_cast<int>(sizeof...(A)));
    }
}

// The request of the open dialog (the innermost when dialogs nest), or
// null; for hook procedures.
StdFileRequest* stdfil_get_request(pf::HWND dialog);
// A hook may hand over the spec itself instead of the typed path; the
// dialog takes it (and releases it when refused).
void stdfil_supply_spec(pf::HWND dialog, FileSpec* spec);
// The default hook; a caller's hook passes on what it does not handle.
uintptr_t stdfil_default_hook(pf::HWND dialog, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp);

// The texts of the request's indexes ("" when there is none).
const char* stdfil_filter_text(int index);
const char* stdfil_title_text(int index);
// The filter as the dialog takes it: every separator (the text's last
// character) turned into NUL.  Empty for an empty text.
std::string stdfil_build_filter(const char* text);
// The default extension of a request: string 1472 + index when the flag is
// set and it exists (3 characters at most), else the first pattern's
// extension unless it starts with '*' or '?'.  Written to ext (4 bytes).
void stdfil_default_extension(const StdFileRequest* request, const std::string& filter, char* ext);

// A key of the section "Directory" (group STDFIL_FOLDER_GROUP, key 1-4):
// the length read, or 0 (also for an unknown key).
int stdfil_read_folder(int group, int key_index, char* buffer, int size);
// 1 when written.
int stdfil_write_folder(int group, int key_index, const char* text);
