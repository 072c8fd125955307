// Windows paths over the host file system.
//
// The engine speaks Windows paths: drive letters, backslashes (forward
// slashes are accepted too), any letter case, "\\server\share" network
// forms, relative paths against a current folder that is itself kept as a
// Windows path, and "D:name" forms against a per-drive current folder.
//
// Each drive letter maps onto a host folder.  By default "C:" is the folder
// "drive_c" in the user's data folder (created on first use) and "Z:" is the
// host's "/", so that every host path has a Windows name.  Other drives come
// from sys_map_drive or from the environment (L6_DRIVE_D=/some/folder; an
// empty value unmaps the drive).  Network roots map through sys_map_share.
//
// On the way to the host, "." and ".." are resolved on the text and ".."
// stops at the drive (or share) root, as the platform does, so no path
// leaves its root that way.  Each component then matches the host folder's
// entries: the exact name when it exists, else the one entry that equals it
// ignoring case, by the code page's case rules (CharUpperA's: accented
// letters of 1252, full-width Latin letters of 932; the lowest in byte
// order when several do).  Short
// (8.3) names are the long names.
//
// Windows paths are text of the system code page (codepage.h); host names
// are UTF-8.  Each component becomes its UTF-8 form on the way to the host
// (a component with no such form is an invalid name), and host names come
// back in the code page.  A host name the code page cannot hold (or holding
// a character no Windows name may hold) has no spelling of its own: it gets
// a stable alias in the code page (path_host_alias), which is its one name
// in the engine, in listings and in paths, and which leads back to it.
//
// All of this state belongs to the GUI thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/handle.h"

namespace pf {

using UINT = uint32_t;

constexpr DWORD MAX_PATH = 260;

// Drive types as GetDriveTypeA reports them.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;

// ---- configuration ---------------------------------------------------------

// Maps a drive letter (either case) onto a host folder; an empty folder
// unmaps it.  A relative host folder is taken against the process's folder.
void sys_map_drive(char letter, const std::string& host_folder);
void sys_unmap_drive(char letter);
// The host folder of a mapped drive ("" when unmapped).  The default "C:"
// folder is created here when it does not exist yet.
std::string sys_drive_root(char letter);
// Maps a network root "\\server\share" (either slash) onto a host folder;
// an empty folder removes it.
void sys_map_share(const std::string& unc_root, const std::string& host_folder);
// Overrides the type GetDriveTypeA reports for a mapped drive (tests use
// DRIVE_REMOVABLE); DRIVE_UNKNOWN restores the default (DRIVE_FIXED).
void sys_set_drive_type(char letter, UINT type);
UINT sys_drive_type(char letter);
// Forgets every mapping, drive type, pretended free space, changed Windows
// folder and current folder; the next use reads the environment again.  For tests and for a clean start.
void sys_path_reset();

// ---- Windows path syntax ---------------------------------------------------

// A full path split into its root ("C:" or "\\server\share") and its
// components, "." and ".." already resolved.
struct WinPath {
    std::string root;
    std::vector<std::string> parts;
    bool trailing_sep = false;   // the text ended with a separator
    char drive() const { return root.size() == 2 ? root[0] : 0; }
};

// Makes a path full against the current folders (GetFullPathNameA's rule);
// 0 or a platform error number.
uint32_t path_parse(const std::string& path, WinPath& out);
// The text of a full path: "C:\A\B", "C:\" for a root, "\\srv\share\A".
std::string path_text(const WinPath& p, bool with_trailing_sep = true);
// The index of the last separator ('\' or '/') of a path, or npos.  Paths
// are text of the system code page: a double-byte character's trail byte
// is never a separator.
size_t path_last_sep(const std::string& text);

// ---- mapping to and from the host -------------------------------------------

// The alias of a host name (UTF-8) that has no Windows spelling of its own:
// the characters the code page holds, '_' for each other one, then "~" and
// eight hex digits of a hash of the whole name, then the extension when the
// code page holds it ("Дом.l6r" -> "___~1A2B3C4D.l6r").  "" for a
// name that is its own Windows spelling.
std::string path_host_alias(const std::string& host_name);
// The engine's name of a host entry: its alias, else its code-page form.
std::string path_engine_name(const std::string& host_name);
// Text of the system code page to show a person, in UTF-8, with every alias
// given out in this run shown as the host name it stands for; "" when the
// text holds no such alias (it is then shown as it is).
std::string path_display_text(const std::string& text);

struct HostPath {
    std::string host;        // absolute host path
    WinPath win;             // the full Windows path it came from
    char drive = 0;          // 'A'..'Z', or 0 for a network path
    bool exists = false;     // the whole path names an existing entry
    bool parent_exists = false;   // the folder holding the last part exists
};

// Maps a Windows path onto the host; 0 or a platform error number (also set
// as the last error).  The path need not exist; `exists` tells.
uint32_t path_to_host(const std::string& path, HostPath& out);
// The Windows path of an absolute host path: the drive (or share) with the
// longest root that holds it; 0 or a platform error number.
uint32_t path_from_host(const std::string& host, std::string& win);
// The platform error for an errno from an operation on `p`: a missing entry
// is ERROR_FILE_NOT_FOUND when its folder exists, else ERROR_PATH_NOT_FOUND.
uint32_t path_error_from_errno(int err, const HostPath& p);
// The platform error for an errno where no path is involved.
uint32_t sys_error_from_errno(int err);
// True when a host path is a folder (following symbolic links).
bool sys_host_is_folder(const std::string& host);
// Creates a host folder and its missing parents; true when it exists after.
bool sys_make_host_folders(const std::string& host);

// Copies a result into a caller's buffer the platform's way: the length
// without the NUL when it fits, else the size needed with the NUL (the
// buffer is left alone).
DWORD sys_copy_out(const std::string& text, char* buffer, DWORD size);

// ---- current folders -----------------------------------------------------------

DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
BOOL SetCurrentDirectoryA(const char* path);
// The current folder of one drive (the current drive's is the process's
// current folder; a drive never set is its root); ERROR_INVALID_DRIVE for an
// unmapped drive, 0 otherwise.
uint32_t sys_drive_current_folder(char letter, std::string& out);
// Forgets the current folders (part of sys_path_reset).
void path_forget_current();

DWORD GetFullPathNameA(const char* name, DWORD size, char* buffer, char** file_part);
// Short names are the long names: both give the path back as it was given
// when the entry exists (ERROR_FILE_NOT_FOUND/PATH_NOT_FOUND otherwise).
DWORD GetShortPathNameA(const char* long_path, char* buffer, DWORD size);
DWORD GetLongPathNameA(const char* short_path, char* buffer, DWORD size);

}  // namespace pf
