// The calling thread's last-error value, shared by every platform call that
// reports failure the platform's way (files, windows, shared memory).
#pragma once
#include <cstdint>

namespace pf {

// Reading does not clear the value, and a call that succeeds may leave an older code in place
// (FreeLibrary does), so it means something only right after a call has reported failure.
uint32_t GetLastError();
void SetLastError(uint32_t code);

// The platform's error numbers used across the layer.
constexpr uint32_t ERROR_SUCCESS = 0;
// SetCurrentDirectoryA picks this when the parent folder exists but the last name does not;
// otherwise it sets ERROR_PATH_NOT_FOUND.
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_INVALID_DRIVE = 15;
constexpr uint32_t ERROR_NO_MORE_FILES = 18;
constexpr uint32_t ERROR_WRITE_PROTECT = 19;
constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t ERROR_FILE_EXISTS = 80;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_DISK_FULL = 112;
// path_parse returns this for a path with a NUL byte inside it.
constexpr uint32_t ERROR_INVALID_NAME = 123;
constexpr uint32_t ERROR_DIR_NOT_EMPTY = 145;
constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t ERROR_NO_MORE_ITEMS = 259;
constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint32_t ERROR_BAD_FORMAT = 11;
constexpr uint32_t ERROR_NOT_SAME_DEVICE = 17;
constexpr uint32_t ERROR_GEN_FAILURE = 31;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t ERROR_BAD_NETPATH = 53;
constexpr uint32_t ERROR_BAD_NET_NAME = 67;
constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
// LoadLibraryA also sets this for a null path, a folder, or a path that cannot be mapped to the
// host.
constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;
constexpr uint32_t ERROR_NEGATIVE_SEEK = 131;
// A network path without both server and share, such as "\\server", gives this in path_parse.
constexpr uint32_t ERROR_BAD_PATHNAME = 161;
constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t ERROR_DIRECTORY = 267;
constexpr uint32_t ERROR_IO_DEVICE = 1117;
constexpr uint32_t ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr uint32_t ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr uint32_t ERROR_TIMEOUT = 1460;

}  // namespace pf
