/*
 * Resolves library names to files, loads them and looks up entry points, either through plain
 * handles or through counted objects. On the plain path dll_load finds the file, checks its header
 * and calls the loader, then dll_get_proc fills a binding; failures of both are left in one shared
 * error value. On the object path a DllLibrary is loaded first, and each DllEntry taken from it
 * holds a reference. Releasing the last entry unloads and deletes the library. The object
 * functions report through their results and leave the shared error alone.
 */
#include "shell/dll.h"

#include <cstring>

#include "platform/sys/file.h"
#include "platform/sys/folders.h"
#include "platform/sys/lasterror.h"
#include "platform/sys/proc.h"
#include "shell/str.h"

namespace {

// Written on failure and cleared only by dll_reset. A successful call leaves the old value, so it
// means something only right after a failure.
int g_last_error = 0;

constexpr int kMaxPath = 260;

// A colon counts too, so a name with just a drive letter is taken as a path and not joined to the
// program's folder.
bool has_folder(const char* name) {
    return std::strchr(name, '\\') || std::strchr(name, '/') || std::strchr(name, ':');
}

// The ELF machine number of this build (0: not checked).
constexpr unsigned kThisMachine =
#if defined(__x86_64__)
    62;
#elif defined(__aarch64__)
    183;
#elif defined(__i386__)
    3;
#else
    0;
#endif

// True when the file starts as an ELF shared object of this build's word
// size and machine; read with the platform's file calls, never trusting
// its length.
bool is_loadable_image(const char* path) {
    pf::HANDLE h = pf::CreateFileA(path, pf::GENERIC_READ, pf::FILE_SHARE_READ, nullptr,
                                   pf::OPEN_EXISTING, 0, 0);
    if (h == pf::INVALID_HANDLE_VALUE) return false;
    // Twenty bytes reach exactly to the end of the ELF machine field. Zeroing them keeps the
    // checks below defined when the read fails or comes up short.
    unsigned char head[20] = {};
    pf::DWORD got = 0;
    bool ok = pf::ReadFile(h, head, sizeof head, &got, nullptr) && got == sizeof head;
    pf::CloseHandle(h);
    const unsigned char word_class = sizeof(void*) == 8 ? 2 : 1;
    // The low byte comes first: bytes 62 and 0 give 62.
    const unsigned machine = head[18] | (head[19] << 8);
    return ok && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F' &&
           head[4] == word_class && (kThisMachine == 0 || machine == kThisMachine);
}

// Loads with critical-error boxes off, as the loader may touch removable
// drives; the previous mode is restored.
pf::HMODULE load_quietly(const char* path) {
    pf::UINT old = pf::SetErrorMode(pf::SEM_FAILCRITICALERRORS);
    pf::HMODULE m = pf::LoadLibraryA(path);
    pf::SetErrorMode(old);
    return m;
}

}  // namespace

int dll_find(const char* name, char* found, int size) {
    if (!name || !*name || !found || size <= 0) return DLL_ERR_MISSING;
    char path[kMaxPath + 1] = {};
    if (has_folder(name)) {
        // A copy shorter than the name means it was cut, and a cut path could name a different
        // file.
        if (str_copy(path, name, sizeof path) < static_cast<int>(std::strlen(name))) return DLL_ERR_MISSING;
    } else {
        char program[kMaxPath + 1] = {};
        pf::DWORD n = pf::GetModuleFileNameA(0, program, sizeof program);
        if (n == 0 || n >= sizeof program) return DLL_ERR_MISSING;
        char* cut = const_cast<char*>(str_find_last_char(program, '\\'));
        if (!cut) return DLL_ERR_MISSING;
        cut[1] = 0;
        if (std::strlen(program) + std::strlen(name) > kMaxPath) return DLL_ERR_MISSING;
        str_copy(path, program, sizeof path);
        str_append(path, name, sizeof path);
    }
    pf::DWORD attr = pf::GetFileAttributesA(path);
    if (attr == pf::INVALID_FILE_ATTRIBUTES || (attr & pf::FILE_ATTRIBUTE_DIRECTORY)) return DLL_ERR_MISSING;
    // The result is refused rather than cut: a path of 20 characters needs a size of at least 21.
    if (static_cast<int>(std::strlen(path)) >= size) return DLL_ERR_MISSING;
    str_copy(found, path, size);
    return 0;
}

pf::HMODULE dll_load(const char* path) {
    char found[kMaxPath + 1];
    if (dll_find(path, found, sizeof found) != 0) {
        g_last_error = DLL_ERR_MISSING;
        return 0;
    }
    if (!is_loadable_image(found)) {
        g_last_error = DLL_ERR_BAD_IMAGE;
        return 0;
    }
    pf::HMODULE m = load_quietly(found);
    // This is the system's error number, not one of the DLL_ERR_ codes.
    if (!m) g_last_error = static_cast<int>(pf::GetLastError());
    return m;
}

void dll_free(pf::HMODULE module) {
    if (module) pf::FreeLibrary(module);
}

// On failure the binding keeps its former contents.
int dll_get_proc(DllBinding* binding, pf::HMODULE module, const char* name) {
    void* p = pf::GetProcAddress(module, name);
    if (!p) {
        g_last_error = DLL_ERR_NO_ENTRY;
        return DLL_ERR_NO_ENTRY;
    }
    binding->module = module;
    binding->address = p;
    return 0;
}

void* dll_get_binding_address(const DllBinding* binding) { return binding->address; }

int dll_last_error() { return g_last_error; }

void dll_reset() { g_last_error = 0; }

void dll_lib_init(DllLibrary* lib) {
    lib->refs = 0;
    lib->module = 0;
}

DllLibrary* dll_lib_new() {
    auto* lib = new DllLibrary;
    dll_lib_init(lib);
    return lib;
}

// Must not be called while entries are still held, since each keeps a pointer to the library and
// its release would use freed memory.
void dll_lib_delete(DllLibrary* lib) {
    if (!lib) return;
    dll_lib_unload(lib);
    delete lib;
}

int dll_lib_load(DllLibrary* lib, const char* path) {
    char found[kMaxPath + 1];
    if (dll_find(path, found, sizeof found) != 0) return DLL_ERR_MISSING;
    lib->module = load_quietly(found);
    return lib->module ? 0 : DLL_ERR_BAD_IMAGE;
}

void dll_lib_unload(DllLibrary* lib) {
    if (lib->module) pf::FreeLibrary(lib->module);
    // Clearing the handle makes a second unload do nothing and makes later lookups return null.
    lib->module = 0;
}

DllEntry* dll_lib_get_proc(DllLibrary* lib, const char* name) {
    if (!lib->module) return nullptr;
    void* p = pf::GetProcAddress(lib->module, name);
    if (!p) return nullptr;
    // Counted only once the entry point is found, so a failed lookup holds nothing. The caller
    // owns the new entry and gives it back with dll_proc_release.
    ++lib->refs;
    return new DllEntry{0, p, lib};
}

void* dll_proc_get_address(const DllEntry* entry) { return entry->address; }

void dll_proc_release(DllEntry* entry) {
    if (!entry) return;
    DllLibrary* lib = entry->library;
    delete entry;
    // With two entries the count goes 2, 1, 0, and the second release deletes the library. It must
    // therefore come from dll_lib_new, and its pointer and addresses are dead afterwards.
    if (lib && --lib->refs == 0) dll_lib_delete(lib);
}
