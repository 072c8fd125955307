// Opening and closing the running piece: its store in slot 1 and the node
// world, its libraries, its user record file and run state, the main
// window's title and placement; and the running-file record that the rest
// of the program reads.
#pragma once
#include <cstdint>

#include "platform/win/types.h"
#include "store/fspec.h"

constexpr int OPEN_PIECE_SLOT = 1;
constexpr int OPEN_ERR_LIBRARIES = 8019;
constexpr int OPEN_ERR_CANCELLED = 1223;

// open_piece flags.
constexpr int OPEN_FORCE_RESUME = 1;
constexpr int OPEN_KEEP_PLACEMENT = 2;
constexpr int OPEN_NO_RESUME_ICON = 4;

// Root icon options.
constexpr uint32_t OPEN_PROP_RESUME = 0x2000308;
constexpr uint32_t OPEN_PROP_TITLE_BAR = 0x2000102;

struct RunningFile {
    FileSpec* spec = nullptr;          // owned
    FileSpec* records = nullptr;       // the user record file's spec, owned
    uint16_t slot = 0;                 // 1 while a piece runs
    uint32_t font_map[2] = {0, 0};
    uint32_t run_flag = 0;
    uint16_t more = 0;
    int as_library = 0;
};

// What opening and closing need from the run layer and the libraries;
// each is optional until its subsystem installs it.
struct OpenServices {
    int (*open_state)(FileSpec* records, int force) = nullptr;
    int (*new_state)(FileSpec* records) = nullptr;
    void (*close_state)() = nullptr;
    int (*save_state)(int force) = nullptr;
    // 0, or nonzero when the libraries could not all be opened.
    int (*open_libraries)(int file, int allow_dialogs) = nullptr;
    void (*close_libraries)() = nullptr;
    // The main window becomes the window the presentation is painted into,
    // with the piece's background colour (0: no window).
    void (*presentation_window)(pf::HWND main) = nullptr;
    // The presentation window's part of titling and placing (WM_CREATE and
    // WM_SHOWWINDOW to its procedure).
    void (*window_ready)(int keep_placement) = nullptr;
    // The text the run assigned to the system variable SearchPath; its
    // length, 0 when none.
    int (*search_path)(char* buffer, int size) = nullptr;
    // The presentation's font map: emptied for the piece about to open, and
    // loaded for the opened piece (0 or an error that ends the open).
    void (*reset_font_map)() = nullptr;
    int (*load_font_map)(int file) = nullptr;
    // After the running piece has closed: the presentation lets go of what
    // it kept for that piece (prepared bitmaps, the saved palette).
    void (*piece_closed)() = nullptr;
    // Once the piece is open, before its window is titled and placed: the
    // program options decided once per process.
    void (*decide_options)() = nullptr;
};
void open_set_services(const OpenServices* services);
const OpenServices* open_get_services();

int open_piece(FileSpec* piece, FileSpec* records, int flags, int show_errors);
int open_store_file(RunningFile* record, int as_library, const char* name, int show_errors);
int open_try_piece(FileSpec* piece);
int open_dialog_loop();
// Opens the piece the program starts with: bound to the end of the program
// file, else named on the command line (".l6r" added when the named file
// is missing), else chosen in the Open dialog.  0 or an error; 1223 when
// the dialog was cancelled.
int open_start_piece(const char* command_line);
int open_get_file_title(char* buffer, int size, int keep_extension);
int open_get_piece_title(char* buffer, int size);
void open_title_and_place(int flags);
// The window settings of the piece in `slot` (its root icon's options and
// stored window rectangle), as the placement reads them.
struct WndptSettings;
void open_read_window_settings(int slot, WndptSettings* out);
// The running piece's window settings become the placement's, also when a
// jump keeps the window where it is; the older look of captions and frames
// comes and goes with the piece that asks for it.
void open_apply_window_settings();
// The user record file of the running piece: named after it, in the folder
// of the setting "RecordsLocation" (the section named by the piece's file
// name, without any folder part, first, then "Directory"), else in
// "L65W_DATA" under the user's application-data folder (else under the
// Windows folder), made when missing.  A new spec, or null.
FileSpec* open_records_spec(FileSpec* piece);

// Finds a file the piece refers to, the first hit ending the search: the
// host asked (before the player's own search), the folders of the search
// path (trusting runs only), the running piece's folder, the standard
// folders (piece, program, Windows, System), the spec as named, the host
// asked again.  The running piece's folder is current meanwhile.  1 with a
// new spec in *out, else 0.
int open_locate_file(FileSpec* spec, FileSpec** out);
// The player's own part of that search only, for files whose code the
// player will run: the host is not asked, and a URL finds nothing.
int open_locate_local_file(FileSpec* spec, FileSpec** out);
// The search path: the text the run assigned to SearchPath, else the
// piece's own (root attribute 38) and the setting "SearchPath" of the
// piece's section and of "Directory", joined with ';' (at most 30000
// characters).  Its length.
constexpr int OPEN_SEARCH_PATH_LIMIT = 30000;   // characters of the search path at most
int open_search_path(char* buffer, int size);

// Message 1036 from another player: whether the file at `path` is open
// here as the running piece, its user record file or an open library: 1
// writable, 0 read-only, 2 not open here; 0 for a path that makes no spec.
int open_file_open_here(const char* path);
// Start-up: the main window answers message 1036 with open_file_open_here.
void open_install_file_open_check();

void close_current_piece(int keep_plugin_objects);
void close_piece_file(RunningFile* record);
int close_save_state_of(int slot, FileSpec* spec, int force);

// Hands the presentation window its WM_CREATE and WM_SHOWWINDOW (through
// the installed service); 1 when there was one to tell.
int open_window_ready(int keep_placement);

// The running piece's slot (store slot and node-world file), 0 when none.
int open_current_slot();
RunningFile* open_running_file();
int open_is_running();
void open_set_run_flag(uint32_t value);
// 1 when the running piece's root asks to resume its run state.
int open_piece_resumes();
