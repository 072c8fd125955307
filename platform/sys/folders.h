// The standard folders: the user's data and configuration folders on the
// host, and the Windows, system, temporary and application-data folders the
// engine asks for by their Windows names, plus the program's own path.
#pragma once
#include <cstdint>
#include <string>

#include "platform/sys/handle.h"

namespace pf {

using UINT = uint32_t;
using HINSTANCE = uint32_t;

// Host folder for the player's data: $L6_DATA_DIR, else
// $XDG_DATA_HOME/runl6w32, else ~/.local/share/runl6w32 (not created here).
std::string sys_data_folder();
// Host folder for the player's settings: $XDG_CONFIG_HOME/runl6w32, else
// ~/.config/runl6w32 (not created here).
std::string sys_config_folder();

// The Windows folder, "C:\WINDOWS" by default (inside drive_c), and its
// system folder "<windows>\SYSTEM32"; both are created on first use.
// sys_set_windows_folder changes it (a Windows path; "" restores the
// default).
void sys_set_windows_folder(const std::string& win_path);
UINT GetWindowsDirectoryA(char* buffer, UINT size);
UINT GetSystemDirectoryA(char* buffer, UINT size);

// The application-data shell folder: the Windows name of the host settings
// folder (created on first use).  With the default drives that is a "Z:"
// path; a drive mapped onto a folder that holds it gives a shorter name.
// "" with the last error set when no drive reaches it.
std::string sys_appdata_folder();

// The temporary folder with a trailing separator: the Windows name of
// $TMPDIR (else /tmp) when a drive reaches it, else "<windows>\TEMP\".
DWORD GetTempPathA(DWORD size, char* buffer);
// "<path>\<first three letters of prefix><hex number>.TMP".  With unique 0
// a free number is chosen and the empty file is created (the number is
// returned); otherwise the name is only built and `unique` returned.  The
// buffer must hold MAX_PATH characters.  0 on failure.
UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* buffer);

// The program's own path as a Windows path (module 0 only: other modules
// give ERROR_MOD_NOT_FOUND).  The text is cut to size - 1 characters and
// NUL-terminated when the buffer is too small (ERROR_INSUFFICIENT_BUFFER,
// returning size).
DWORD GetModuleFileNameA(HINSTANCE module, char* buffer, DWORD size);

// Forgets a changed Windows folder (part of a clean start in tests).
void folders_reset();

}  // namespace pf
