// The settings file: "L65W.INI" ("L65WIZARD.INI" when the player was started
// for a target icon), looked for in the user's application-data folder
// (with the product's sub-folder), then the program's folder, then the
// Windows folder.  When none exists, reads give their defaults and the first
// write creates the file in the application-data sub-folder.
#pragma once

// Sections and keys the player uses.
constexpr const char* INI_DEBUG = "Debug";                  // "ShowErrors"
constexpr const char* INI_SHOW_ERRORS = "ShowErrors";
constexpr const char* INI_MMX = "MMXTechnology";            // "MMXEnableCheck"
constexpr const char* INI_MMX_ENABLE_CHECK = "MMXEnableCheck";
constexpr const char* INI_OPTIONS = "Options";              // "QuickTime"
constexpr const char* INI_QUICKTIME = "QuickTime";
constexpr const char* INI_DIRECTORY = "Directory";
constexpr const char* INI_VEA_CACHE_FILES = "VEACacheFiles";
constexpr const char* INI_COURSES = "Courses";
constexpr const char* INI_PACKAGES = "Packages";
constexpr const char* INI_LIBRARIES = "Libraries";
constexpr const char* INI_MOVIES = "Movies";
constexpr const char* INI_RECORDS_LOCATION = "RecordsLocation";   // piece's section, then "Directory"
constexpr const char* INI_SEARCH_PATH = "SearchPath";             // piece's section, then "Directory"
constexpr const char* INI_VIDEO = "Video";
constexpr const char* INI_PORT = "Port";
constexpr const char* INI_PLAYER = "Player";
constexpr const char* INI_OVERLAY = "Overlay";
constexpr const char* INI_PLAYER_DRIVER32 = "PlayerDriver32";
constexpr const char* INI_OVERLAY_DRIVER32 = "OverlayDriver32";

// Start-up step: finds the file.  Always 1 (the file is optional).
int ini_init();
// Releases the file's place (shut-down step).
void ini_close();
// Started for a target icon: the file is "L65WIZARD.INI".  Set before
// ini_init.
void ini_set_target_icon(int on);

// The full path of the settings file's place: the first of the three
// places holding the file, else the application-data one.  The length, or
// 0 when no place can be named.
int ini_locate_file(char* path, int size);
// The file in use now ("" when none).
const char* ini_current_file();

// The value, or the default when there is no settings file or key; returns
// the length copied (cut to size - 1 bytes).
int ini_read_string(char* buffer, int size, const char* section, const char* key, const char* def);
// Writes a value, creating the file on the first write when there is none;
// 0 on failure (a failed creation is not tried again).
int ini_write_string(const char* section, const char* key, const char* value);
// The same with section and key names from the string table (group base
// plus index, at most 200 characters each).
int ini_read_by_id(char* buffer, int size, int group, int section_index, int key_index, const char* def);
int ini_write_by_id(int group, int section_index, int key_index, const char* value);

// Folders, as Windows paths ending with a backslash; the length, 0 when
// unknown.  store/fspsys.h points a file spec's folder at them.
int ini_get_appdata_folder(char* buffer, int size, int with_subfolder);
int ini_get_program_folder(char* buffer, int size, int with_backslash);
int ini_get_windows_folder(char* buffer, int size);
int ini_get_system_folder(char* buffer, int size);
