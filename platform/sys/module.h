// Dynamic modules: shared objects loaded at run time (plug-ins, drivers,
// user code).  A module handle is a 32-bit number, so records that hold one
// keep their stored size; the same library loaded twice gives the same
// handle and is unloaded when every load has been freed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sys/handle.h"

namespace pf {

using HMODULE = uint32_t;
using FARPROC = void*;

// Loads the shared object at a Windows path (mapped onto the host, see
// path.h).  0 with the last error set on failure: ERROR_MOD_NOT_FOUND for a
// missing file, ERROR_BAD_FORMAT for one the host loader refuses.  The
// loader's own message is kept for diagnostics (sys_module_last_message).
HMODULE LoadLibraryA(const char* path);
// A library of the system by its run-time name (its soname, such as
// "libsndfile.so.1"), looked for where the system's loader looks: for the
// decoders the player opens only when a medium first needs them.  It stays
// open for the process's life, outside the module table (no handle, no
// FreeLibrary: a reset of the platform's objects never unloads it under
// those who took its functions).  Null when it cannot be opened.
void* sys_open_system_library(const char* soname);
// A function of such a library by name; null when it has none.
void* sys_system_library_symbol(void* library, const char* name);
// Drops one load; the object is unloaded with the last.  FALSE with
// ERROR_INVALID_HANDLE for an unknown handle.
BOOL FreeLibrary(HMODULE module);
// The address of an exported symbol, or null (ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE module, const char* name);
// The handle of a library that is loaded now, by the Windows path it was
// loaded with (compared without case), or 0.
HMODULE GetModuleHandleA(const char* path);

// The address and byte size of a data object the module exports, or null
// (ERROR_PROC_NOT_FOUND) when the name is not an exported data object.
// The size is the object's own, as its symbol records it, so a reader of
// data a library describes itself with stays inside it.
const void* sys_module_data(HMODULE module, const char* name, size_t* size);

// The host loader's text for the last failed load ("" when none).
const char* sys_module_last_message();

constexpr uint32_t ERROR_PROC_NOT_FOUND = 127;

}  // namespace pf
