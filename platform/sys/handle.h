// One table of 32-bit kernel-object handles for the whole platform layer.
// Files, folder searches, network enumerations, shared-memory mappings and
// (later) processes and events all register their objects here, each with
// a kind and a close function, so that CloseHandle closes any of them and a
// handle stays 32 bits wide in every record that holds one.
#pragma once
#include <cstdint>

namespace pf {

using DWORD = uint32_t;
using BOOL = int32_t;
using LONG = int32_t;
using HANDLE = uint32_t;

constexpr HANDLE INVALID_HANDLE_VALUE = 0xFFFFFFFFu;

enum class HandleKind : uint32_t {
    None = 0,
    File,
    FindFile,
    NetEnum,
    FileMapping,
    Process,
    Event,
    Other,
};

// Releases the object behind a handle; returns 0 or a platform error number
// (the handle is gone either way).
using HandleCloseFn = uint32_t (*)(void* object);

// Registers an object and returns its new handle, or 0 when the table is
// full (ERROR_NOT_ENOUGH_MEMORY set).  Handles are never 0 nor
// INVALID_HANDLE_VALUE, and a closed handle's number is not handed out again
// until its slot has been reused many times, so stale handles are caught.
HANDLE handle_register(HandleKind kind, void* object, HandleCloseFn close_fn);

// The object of a live handle of the given kind (HandleKind::None accepts
// any kind); null when the handle is unknown or of another kind.
void* handle_object(HANDLE h, HandleKind kind);
HandleKind handle_kind(HANDLE h);

// Removes the handle without calling its close function; returns the object
// (null when unknown).  For owners that tear an object down themselves.
void* handle_unregister(HANDLE h);

// Number of live handles (for leak checks in tests).
uint32_t handle_count();

// Closes a handle of any kind: removes it from the table, then calls its
// close function.  FALSE with ERROR_INVALID_HANDLE for an unknown handle;
// FALSE with the close function's error when closing failed.
BOOL CloseHandle(HANDLE h);

}  // namespace pf
