// Run-time libraries: plug-ins, drivers and user code are shared objects
// loaded through here.  The file is looked for first, so that a missing
// library is reported as missing rather than as a load failure, and its
// image is checked before the loader sees it.
//
// A bare name (no folder) is looked for in the program's folder only;
// anything else is taken as the path it is.  The current folder, which is
// usually the piece's folder, is never searched for a bare name, so a file
// planted beside a piece cannot stand in for a library.
#pragma once
#include <cstdint>

#include "platform/sys/module.h"

// Last DLL error codes.
constexpr int DLL_ERR_MISSING = 1;     // the file does not exist
constexpr int DLL_ERR_NO_ENTRY = 2;    // the entry point is missing
constexpr int DLL_ERR_BAD_IMAGE = 3;   // not a loadable image of this build

// Module handle and entry-point address, filled by dll_get_proc.
struct DllBinding {
    pf::HMODULE module;
    void* address;
};

// A library shared by reference-counted entry-point objects.
struct DllLibrary {
    int16_t refs;
    pf::HMODULE module;
};

// An entry point holding one reference on its library.
struct DllEntry {
    int32_t reserved;
    void* address;
    DllLibrary* library;
};

// Plain functions.
pf::HMODULE dll_load(const char* path);
void dll_free(pf::HMODULE module);
int dll_get_proc(DllBinding* binding, pf::HMODULE module, const char* name);
void* dll_get_binding_address(const DllBinding* binding);
int dll_last_error();

// The full path that a library name resolves to (bare names in the program's
// folder); 0, or DLL_ERR_MISSING when no such file exists.
int dll_find(const char* name, char* found, int size);

// Objects.  dll_lib_new makes a library object on the heap (deleted by the
// release of its last entry point, or by dll_lib_delete).
void dll_lib_init(DllLibrary* lib);
DllLibrary* dll_lib_new();
void dll_lib_delete(DllLibrary* lib);
int dll_lib_load(DllLibrary* lib, const char* path);   // 0, 1 missing, 3 load failed
void dll_lib_unload(DllLibrary* lib);
DllEntry* dll_lib_get_proc(DllLibrary* lib, const char* name);
void* dll_proc_get_address(const DllEntry* entry);
void dll_proc_release(DllEntry* entry);

// Clears the last DLL error (a clean start in tests).
void dll_reset();
