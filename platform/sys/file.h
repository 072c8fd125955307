// Files over the host file system, with Windows paths (see path.h), the
// platform's calls, flags and error numbers (GetLastError).
//
// Share modes: opening a file that another handle holds without sharing
// the needed access, or that another handle holds with an access this open
// does not share, fails with ERROR_SHARING_VIOLATION, whether that handle
// is this process's or another's (see filelock.cpp).  Deleting or renaming
// a file held without FILE_SHARE_DELETE fails the same way, but only for
// the handles of this process; the players also ask each other whether a
// file is open through their own messages.
//
// The read-only attribute is the host's owner-write permission bit.  It is
// enforced here, not only by the host, so that a read-only file refuses
// writes and deletion the same way whatever user the player runs as.
#pragma once
#include <cstdint>
#include <string>

#include "platform/sys/handle.h"
#include "platform/sys/path.h"

namespace pf {

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0;
    DWORD dwReserved1 = 0;
    char cFileName[MAX_PATH] = {};
    char cAlternateFileName[14] = {};   // always empty: short names are the long ones
};

// ---- open files (file.cpp) --------------------------------------------------------

// `security` and `template_file` are accepted and ignored.  A new file made
// with FILE_ATTRIBUTE_READONLY is read-only.  On success the last error is
// ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS found the file,
// else 0.  FILE_FLAG_DELETE_ON_CLOSE removes the file when this handle is
// closed.
HANDLE CreateFileA(const char* name, DWORD access, DWORD share, const void* security,
                   DWORD disposition, DWORD flags, HANDLE template_file);
// `overlapped` must be null (no asynchronous I/O).
BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE h, const void* data, DWORD count, DWORD* written, void* overlapped);
// With `high` the distance is the 64-bit value high:low and *high receives
// the new position's high word; without it the distance is a signed 32-bit
// value.  INVALID_SET_FILE_POINTER with the last error on failure (a valid
// position whose low word is 0xFFFFFFFF leaves the last error 0).
DWORD SetFilePointer(HANDLE h, LONG distance, LONG* high, DWORD method);
DWORD GetFileSize(HANDLE h, DWORD* high);
BOOL SetEndOfFile(HANDLE h);
BOOL FlushFileBuffers(HANDLE h);
// The creation time is the host's birth time where it keeps one, else the
// last-write time.  SetFileTime changes the access and write times (a null
// or zero FILETIME leaves one unchanged); the creation time cannot be set
// on the host and is ignored.
BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* access, FILETIME* write);
BOOL SetFileTime(HANDLE h, const FILETIME* creation, const FILETIME* access, const FILETIME* write);

// Conversions between FILETIME and host time (seconds and nanoseconds
// since 1970); times before 1601 become 0.
FILETIME sys_filetime_from_unix(int64_t seconds, int64_t nanoseconds);
void sys_filetime_to_unix(const FILETIME& ft, int64_t& seconds, int64_t& nanoseconds);

// True when a handle of this process holds the host file without sharing
// deletion (used by DeleteFileA and MoveFileA).
bool file_held_without_delete_share(const std::string& host);

// ---- share modes between processes (filelock.cpp) ---------------------------------

// Marks the open of descriptor `fd` with what it holds and denies, and
// checks the marks of every other open of the file: ERROR_SHARING_VIOLATION
// on a clash (the caller then closes `fd`, which drops its marks), else 0.
// `lock_fd` receives a descriptor to close with the handle when the marks
// needed one of their own (-1 otherwise).
uint32_t filelock_take(int fd, DWORD access, DWORD share, int& lock_fd);

// ---- files and folders by name (fileops.cpp) ---------------------------------------

BOOL DeleteFileA(const char* name);
// Moves a file or folder; a file moves across drives by copy and delete,
// a folder fails with ERROR_NOT_SAME_DEVICE.  An existing target gives
// ERROR_ALREADY_EXISTS, except the source itself in another letter case,
// which renames it.
BOOL MoveFileA(const char* existing, const char* new_name);
// Copies contents, write time and the read-only attribute.
BOOL CopyFileA(const char* existing, const char* new_name, BOOL fail_if_exists);
BOOL CreateDirectoryA(const char* name, const void* security);
BOOL RemoveDirectoryA(const char* name);
// FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY, else
// FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES on failure.
DWORD GetFileAttributesA(const char* name);
// Only FILE_ATTRIBUTE_READONLY has a host meaning (on files); the other
// bits are accepted and dropped.
BOOL SetFileAttributesA(const char* name, DWORD attributes);

// The target of a shortcut: a ".lnk" path whose host file is a symbolic
// link resolves to the Windows path of the link's target.  "" with the last
// error set when the path is missing (2/3), is not a link (ERROR_BAD_FORMAT)
// or points where no drive reaches.
std::string sys_resolve_shortcut(const char* path);

// ---- folder listings (filefind.cpp) -----------------------------------------------

// The last component of the pattern may hold '*' and '?', matched with the
// platform's rules, ignoring case ("*.*" also matches names without a dot,
// "*." only those, '?' also matches nothing at a dot or at the end).  A
// listing is taken when the search starts, "." and ".." first (not in a
// drive root), then the names in case-insensitive order.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE h, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE h);
// The platform's name match, exposed for the listing's tests.
bool sys_wildcard_match(const std::string& pattern, const std::string& name);

// ---- volumes (filedisk.cpp) ---------------------------------------------------------

// `root` is a drive root ("C:\"), a network root or null (the current
// folder's volume).  Numbers come from statvfs of the mapped host folder:
// 512-byte sectors, sectors per cluster from the host block size, counts
// capped at 0xFFFFFFFF clusters.
BOOL GetDiskFreeSpaceA(const char* root, DWORD* sectors_per_cluster, DWORD* bytes_per_sector,
                       DWORD* free_clusters, DWORD* total_clusters);
// Any folder of the volume may be given.
BOOL GetDiskFreeSpaceExA(const char* folder, uint64_t* free_to_caller, uint64_t* total_bytes,
                         uint64_t* total_free);
// Tests can pretend a drive has only so many free bytes; UINT64_MAX goes
// back to the host's figure.
void sys_set_drive_free_bytes(char letter, uint64_t bytes);
// Drops every pretended figure (part of sys_path_reset).
void filedisk_reset();
UINT GetDriveTypeA(const char* root);
// Bit 0 for A: ... bit 25 for Z: of the mapped drives.
DWORD GetLogicalDrives();
// Volume name "" , serial from the host file system id, the host's
// longest name, case-preserving flags and the file system name "NTFS".
BOOL GetVolumeInformationA(const char* root, char* volume_name, DWORD volume_name_size,
                           DWORD* serial, DWORD* max_component, DWORD* flags,
                           char* fs_name, DWORD fs_name_size);

}  // namespace pf
