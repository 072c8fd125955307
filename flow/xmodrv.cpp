// The driver list: every "*.xmo" library beside the program (and the
// default driver in its own folder) is asked once for its movie types,
// and each type becomes a 142-byte record.  Libraries are loaded again
// only while a movie uses one of their types.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "flow/xmoint.h"
#include "media/imfilter.h"
#include "platform/sys/file.h"
#include "shell/dll.h"
#include "shell/ini.h"
#include "shell/str.h"
#include "store/fspec.h"

namespace {

// Room for five records of 142 bytes. append_record grows the list one record at a time, so a
// single step always covers the shortfall.
constexpr int kGrowStep = 5 * XMO_DRV_RECORD;   // 710 bytes
constexpr int kDefaultFolderString = 8240, kDefaultFileString = 8241;

MemHandle g_list = 0;
int g_count = 0;
// Set as soon as a scan has been tried, whether or not it gave a list, so xmo_ensure_drivers scans
// again only after xmo_free_driver_list has cleared it.
bool g_made = false;

// The entry points of bound records, by record index; records hold only
// the bound flag.
struct Binding {
    DllEntry* entry = nullptr;
    uint32_t caps = 0;   // what xmo_host answered
};

// A driver that exports xmo_host gets the player's services each time it
// is loaded; its answer says what it does with them.
uint32_t attach_host(DllLibrary* lib) {
    DllEntry* e = dll_lib_get_proc(lib, XMO_HOST_NAME);
    if (!e) return 0;
    auto hook = reinterpret_cast<XmoHostEntry>(dll_proc_get_address(e));
    const uint32_t caps = hook ? hook(xmo_host_services()) : 0;
    dll_proc_release(e);   // the entry point's own hold keeps the library
    return caps;
}
// Runs parallel to the records of g_list: the same index names a record and its binding. A null
// entry means the library is not held at the moment.
std::vector<Binding> g_bindings;

uint8_t* record_at(uint8_t* base, int index) { return base + static_cast<size_t>(index) * XMO_DRV_RECORD; }

// Appends one record (the end record when name is null); false without memory.
bool append_record(const char* path, const char* name, int16_t id, uint32_t value, const char* filter) {
    const int32_t need = (g_count + 1) * XMO_DRV_RECORD;
    int32_t have = g_list ? mem_get_size(g_list) : 0;
    // With a 710-byte block, the sixth record needs 852 bytes, so the block grows to 1420. If that
    // fails, the old list and its count stay as they were.
    if (need > have) {
        const int32_t grown = have + kGrowStep;
        MemHandle h = g_list ? mem_realloc(g_list, grown, MEM_MOVEABLE | MEM_ZEROINIT)
                             : mem_alloc(grown, MEM_MOVEABLE | MEM_ZEROINIT);
        if (!h) return false;
        g_list = h;
    }
    MemHandle path_block = 0;
    if (path) {
        path_block = mem_alloc_copy(path, static_cast<int32_t>(std::strlen(path) + 1));
        if (!path_block) return false;
    }
    auto* r = record_at(static_cast<uint8_t*>(mem_lock(g_list)), g_count);
    // Clears the use count, the bound flag and the reserved text as well. xmo_bind_driver refuses
    // to load a record whose reserved text is not empty.
    std::memset(r, 0, XMO_DRV_RECORD);
    // The record owns this copy of the path; xmo_free_driver_list frees it.
    mem_put_u32(r + XMO_DRV_PATH, path_block);
    if (name) {
        xmo_copy_bounded(reinterpret_cast<char*>(r + XMO_DRV_NAME), name, XMO_DRV_NAME_SIZE);
        mem_put_u16(r + XMO_DRV_ID, static_cast<uint16_t>(id));
        mem_put_u32(r + XMO_DRV_VALUE, value);
        xmo_copy_bounded(reinterpret_cast<char*>(r + XMO_DRV_FILTER), filter, XMO_DRV_FILTER_SIZE);
        // The end record is written at index g_count but not counted, so loops up to g_count never
        // reach it.
        ++g_count;
    }
    mem_unlock(g_list);
    return true;
}

// Asks a driver for its types, from the count down to 1.  False only when
// a record could not be added.
bool discover_types(XmoEntry entry, const char* path, int* was_driver) {
    *was_driver = 0;
    XmoInfo info{};
    if (xmo_call_entry(entry, XMO_CMD_INFO, reinterpret_cast<intptr_t>(&info)) != 0) return true;
    // A library that refuses the info command or reports another version is simply not a driver.
    // That is no memory failure, hence true with was_driver left at 0.
    if (info.version != XMO_INFO_VERSION) return true;
    *was_driver = 1;
    // A driver with three types is recorded in the order 3, 2, 1. The order matters because
    // xmo_find_driver takes the first record whose filter matches, so the higher type number wins
    // within one driver.
    for (int index = info.type_count; index >= 1; --index) {
        XmoTypeRecord type{};
        type.index = static_cast<int16_t>(index);
        // The status is not looked at. If the driver leaves the zeroed record untouched, its name
        // stays empty and the type is skipped below.
        xmo_call_entry(entry, XMO_CMD_TYPE, reinterpret_cast<intptr_t>(&type));
        XmoFilterRecord filter{};
        filter.index = static_cast<int16_t>(index);
        xmo_call_entry(entry, XMO_CMD_FILTER, reinterpret_cast<intptr_t>(&filter));
        // The driver's texts are taken only up to their fields' ends.
        char name[XMO_DRV_NAME_SIZE], text[XMO_DRV_FILTER_SIZE];
        xmo_copy_bounded(name, type.name, static_cast<int>(sizeof name));
        xmo_copy_bounded(text, filter.filter, static_cast<int>(sizeof text));
        if (!name[0]) continue;   // an empty name would end the list early
        if (!append_record(path, name, type.index, type.value, text)) return false;
    }
    return true;
}

void scan_program_folder() {
    char folder[FSP_PATH_BUFFER];
    if (ini_get_program_folder(folder, sizeof folder, 1) <= 0) return;
    // The paths are gathered first and the search is closed before any library is loaded, so no
    // driver code runs while the search handle is open.
    std::vector<std::string> found;
    pf::WIN32_FIND_DATAA data;
    pf::HANDLE h = pf::FindFirstFileA((std::string(folder) + "*.xmo").c_str(), &data);
    if (h == pf::INVALID_HANDLE_VALUE) return;
    do {
        if (!(data.dwFileAttributes & pf::FILE_ATTRIBUTE_DIRECTORY)) found.push_back(std::string(folder) + data.cFileName);
    } while (pf::FindNextFileA(h, &data));
    pf::FindClose(h);
    for (const std::string& path : found) xmo_discover_library(path.c_str());
}

void discover_default_driver() {
    char folder[FSP_PATH_BUFFER], sub[64], file[64];
    if (ini_get_program_folder(folder, sizeof folder, 1) <= 0) return;
    if (str_load(sub, sizeof sub, kDefaultFolderString, 0) <= 0) return;
    if (str_load(file, sizeof file, kDefaultFileString, 0) <= 0) return;
    const std::string path = std::string(folder) + sub + "\\" + file;
    const pf::DWORD attributes = pf::GetFileAttributesA(path.c_str());
    // A missing file, or a folder of that name, ends the attempt before any library load is tried.
    if (attributes == pf::INVALID_FILE_ATTRIBUTES || (attributes & pf::FILE_ATTRIBUTE_DIRECTORY)) return;
    xmo_discover_library(path.c_str());
}

}  // namespace

// Copies at most size - 1 characters and always terminates: with size 4, "movie" becomes "mov". A
// null source gives an empty string, and a size of 0 or less leaves dest untouched.
void xmo_copy_bounded(char* dest, const char* src, int size) {
    if (size <= 0) return;
    int n = 0;
    while (src && n < size - 1 && src[n]) {
        dest[n] = src[n];
        ++n;
    }
    dest[n] = '\0';
}

// For questions asked before any movie exists, so the driver gets a null context. Calls on behalf
// of an open movie go through xmo_call, which passes the handle's own context.
int16_t xmo_call_entry(XmoEntry entry, int32_t command, intptr_t argument) {
    return entry ? entry(nullptr, command, argument) : -1;
}

// Holds the library only while its types are read; xmo_bind_driver loads it again from the stored
// path. The result is 1 once the library has answered as a driver, even if none of its types was
// recorded.
int xmo_discover_library(const char* path) {
    DllLibrary* lib = dll_lib_new();
    if (dll_lib_load(lib, path) != 0) {
        dll_lib_delete(lib);
        return 0;
    }
    DllEntry* e = dll_lib_get_proc(lib, XMO_ENTRY_NAME);
    if (!e) {
        dll_lib_delete(lib);
        return 0;
    }
    int was_driver = 0;
    discover_types(reinterpret_cast<XmoEntry>(dll_proc_get_address(e)), path, &was_driver);
    dll_proc_release(e);   // the last entry unloads the library
    return was_driver;
}

int xmo_ensure_drivers() {
    if (g_made) return g_list != 0;
    g_made = true;
    scan_program_folder();
    discover_default_driver();
    if (!append_record(nullptr, nullptr, 0, 0, nullptr)) {
        xmo_free_driver_list();
        // xmo_free_driver_list has just cleared the flag. Setting it again makes later calls
        // return 0 at once instead of repeating the scan.
        g_made = true;
        return 0;
    }
    g_bindings.assign(static_cast<size_t>(g_count), Binding{});
    return 1;
}

MemHandle xmo_driver_list() { return g_list; }
int xmo_driver_count() { return g_list ? g_count : 0; }

// Copies the record out, so the caller holds no lock on the list. The false result past the last
// record is also what ends the loops in xmo_all_filters and xmo_find_driver.
bool xmo_driver_info(int index, XmoDriverInfo* out) {
    if (!g_list || index < 0 || index >= g_count) return false;
    const auto* r = record_at(static_cast<uint8_t*>(mem_lock(g_list)), index);
    xmo_copy_bounded(out->name, reinterpret_cast<const char*>(r + XMO_DRV_NAME), XMO_DRV_NAME_SIZE);
    out->id = static_cast<int16_t>(mem_get_u16(r + XMO_DRV_ID));
    out->value = mem_get_u32(r + XMO_DRV_VALUE);
    xmo_copy_bounded(out->filter, reinterpret_cast<const char*>(r + XMO_DRV_FILTER), XMO_DRV_FILTER_SIZE);
    out->uses = mem_get_u32(r + XMO_DRV_USES);
    out->bound = mem_get_u32(r + XMO_DRV_BOUND);
    mem_unlock(g_list);
    return true;
}

int xmo_all_filters(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    int used = 0;
    XmoDriverInfo d;
    for (int i = 0; xmo_driver_info(i, &d); ++i) {
        const int n = static_cast<int>(std::strlen(d.filter));
        // Only filters ending in '|' can be joined end to end. The >= keeps a byte for the
        // terminator: an empty buffer of 10 takes a filter of 9 characters but not one of 10. A
        // filter that does not fit is passed over, and a shorter one after it may still go in.
        if (n == 0 || d.filter[n - 1] != '|' || used + n >= size) continue;
        std::memcpy(buffer + used, d.filter, static_cast<size_t>(n) + 1);
        used += n;
    }
    return used > 0;
}

// The first use of a record loads its library; later uses share that entry and only raise the
// count. Each success adds one use and xmo_release_driver takes back one per bound handle, so
// release a handle before binding it again.
int xmo_bind_driver(MemHandle handle, int index) {
    if (!handle || !g_list || index < 0 || index >= g_count) return 0;
    if (static_cast<size_t>(index) >= g_bindings.size()) g_bindings.resize(static_cast<size_t>(g_count));
    auto* r = record_at(static_cast<uint8_t*>(mem_lock(g_list)), index);
    int ok = 1;
    if (!g_bindings[index].entry) {
        // Records of drivers found elsewhere than the scan carry a name in
        // the reserved text and are never loaded here.
        const auto* path = r[XMO_DRV_RESERVED] ? nullptr : static_cast<const char*>(mem_peek(mem_get_u32(r + XMO_DRV_PATH)));
        DllLibrary* lib = dll_lib_new();
        DllEntry* e = nullptr;
        if (path && dll_lib_load(lib, path) == 0) e = dll_lib_get_proc(lib, XMO_ENTRY_NAME);
        if (!e) {
            dll_lib_delete(lib);
            ok = 0;
        } else {
            g_bindings[index].entry = e;
            g_bindings[index].caps = attach_host(lib);
            mem_put_u32(r + XMO_DRV_BOUND, 1);
        }
    }
    // Counted only after a successful load, so a failed bind leaves the record and the handle
    // unchanged.
    if (ok) mem_put_u32(r + XMO_DRV_USES, mem_get_u32(r + XMO_DRV_USES) + 1);
    mem_unlock(g_list);
    if (!ok) return 0;
    auto* h = static_cast<uint8_t*>(mem_lock(handle));
    mem_put_u32(h + XMO_H_DRIVER, static_cast<uint32_t>(index));
    mem_put_u32(h + XMO_H_BOUND, 1);
    mem_unlock(handle);
    return 1;
}

// The first record with a matching filter decides. If its library cannot be bound the result is 0,
// and later records are not tried.
int xmo_find_driver(MemHandle handle, DiskFileSpec* spec) {
    if (!handle || !spec || !xmo_ensure_drivers()) return 0;
    char ext[FSP_PATH_BUFFER] = {};
    if (spec->get_extension(ext, sizeof ext) != 0 || !ext[0]) return 0;
    XmoDriverInfo d;
    for (int i = 0; xmo_driver_info(i, &d); ++i)
        if (media_imported_filter_matches(spec, d.filter)) return xmo_bind_driver(handle, i);
    return 0;
}

void xmo_release_driver(MemHandle handle) {
    if (!handle || !g_list) return;
    auto* h = static_cast<uint8_t*>(mem_lock(handle));
    const uint32_t index = mem_get_u32(h + XMO_H_DRIVER);
    const bool bound = mem_get_u32(h + XMO_H_BOUND) != 0;
    // Clearing the flag before anything else makes a second release of the same handle do nothing,
    // so one movie cannot give back two uses.
    mem_put_u32(h + XMO_H_BOUND, 0);
    mem_unlock(handle);
    if (!bound || index >= static_cast<uint32_t>(g_count)) return;
    auto* r = record_at(static_cast<uint8_t*>(mem_lock(g_list)), static_cast<int>(index));
    uint32_t uses = mem_get_u32(r + XMO_DRV_USES);
    if (uses > 0) --uses;
    mem_put_u32(r + XMO_DRV_USES, uses);
    // With two movies on one record the count goes 2, 1, 0, and only the last step lets go of the
    // entry point. Resetting the binding also drops the stored caps, which attach_host asks for
    // again at the next load.
    if (uses == 0 && g_bindings[index].entry) {
        dll_proc_release(g_bindings[index].entry);
        g_bindings[index] = Binding{};
        mem_put_u32(r + XMO_DRV_BOUND, 0);
    }
    mem_unlock(g_list);
}

// 0 covers a handle that is too small or not bound as well as a driver without the xmo_host
// export.
uint32_t xmo_driver_caps(MemHandle handle) {
    if (!handle || mem_get_size(handle) < XMO_HANDLE_SIZE) return 0;
    auto* h = static_cast<const uint8_t*>(mem_lock(handle));
    const uint32_t index = mem_get_u32(h + XMO_H_DRIVER);
    const bool bound = mem_get_u32(h + XMO_H_BOUND) != 0;
    mem_unlock(handle);
    return bound && index < g_bindings.size() && g_bindings[index].entry ? g_bindings[index].caps : 0;
}

// Returns the driver's status, or -1 without calling it when the handle has no bound driver.
int xmo_call(MemHandle handle, int32_t command, intptr_t argument) {
    if (!handle || !g_list) return -1;
    auto* h = static_cast<uint8_t*>(mem_lock(handle));
    const uint32_t index = mem_get_u32(h + XMO_H_DRIVER);
    const bool bound = mem_get_u32(h + XMO_H_BOUND) != 0;
    XmoContext context{};
    // The driver works on a local copy, so the handle is not locked during the call and may be
    // freed by it. Changes to the context reach the handle only through the copy back below.
    std::memcpy(&context, h + XMO_H_CONTEXT, sizeof context);
    mem_unlock(handle);
    if (!bound || index >= g_bindings.size() || !g_bindings[index].entry) return -1;
    auto entry = reinterpret_cast<XmoEntry>(dll_proc_get_address(g_bindings[index].entry));
    const int16_t status = entry(&context, command, argument);
    // The driver may have let go of the movie inside the call (the handle
    // freed by a nested close): only a live handle gets the context back.
    if (mem_get_size(handle) >= XMO_HANDLE_SIZE) {
        h = static_cast<uint8_t*>(mem_lock(handle));
        std::memcpy(h + XMO_H_CONTEXT, &context, sizeof context);
        mem_unlock(handle);
    }
    return status;
}

void xmo_free_driver_list() {
    // Done first, while the drivers' entry points are still held and their libraries therefore
    // still loaded.
    xmo_close_driver_voices();
    for (size_t i = 0; i < g_bindings.size(); ++i)
        if (g_bindings[i].entry) dll_proc_release(g_bindings[i].entry);
    g_bindings.clear();
    if (g_list) {
        auto* base = static_cast<uint8_t*>(mem_lock(g_list));
        // The path blocks must go before the list, since their handles are stored only in its
        // records.
        for (int i = 0; i < g_count; ++i) mem_free(mem_get_u32(record_at(base, i) + XMO_DRV_PATH));
        mem_unlock(g_list);
        mem_free(g_list);
    }
    g_list = 0;
    g_count = 0;
    g_made = false;
}
