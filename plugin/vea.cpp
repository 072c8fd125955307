// The Vea host's start-up and shut-down, host folders, the Plux folder
// walks, and the result-code maps.
#include "plugin/veahost.h"

#include <cstring>
#include <string>
#include <vector>

#include "hostlink/inet.h"
#include "platform/sys/file.h"
#include "plugin/lminet.h"
#include "plugin/pluxcache.h"
#include "plugin/pluxlib.h"
#include "plugin/veabridge.h"
#include "plugin/veah.h"
#include "plugin/veaiface.h"
#include "plugin/veakalloc.h"
#include "plugin/veakfind.h"
#include "plugin/veakreg.h"
#include "plugin/veakrt.h"
#include "plugin/vgctx.h"
#include "plugin/vtrans.h"
#include "plugin/vurgn.h"
#include "plugin/xnotify.h"
#include "shell/ini.h"
#include "shell/msg.h"
#include "shell/str.h"

namespace {

// Opens and closes the plug-in host and answers questions about what it has loaded. Start-up
// installs the hooks, creates the runtime, scans the Plux folder, gives each registered
// interrogate class one call and then starts the bridges; shut-down stops the bridges before it
// takes the host apart. The runtime and manager sit in one shared record, which the folder walks,
// file-name lookups and object creation read, so these depend on a host that is open. The
// object-data functions turn a plug-in's state into a memory block and back through a stream
// object made by that same runtime.
constexpr int kPathMax = 260;
// The start-up scan and the later registration walks pass the same depth, so both ask for the same
// folder levels.
constexpr int kFolderDepth = 5;
constexpr int kStringGroup = 7856;

// One set of entry points for classes built into the player. vea_register_builtin_provider refuses
// a set with a null member, so add_providers can pass these on unchecked.
struct Provider {
    VeaGetClassObjectFn class_object;
    VeaGetInterfaceFn get_interface;
    VeaGetClassFormFn class_form;
    VeaCanUnloadNowFn can_unload;
    VeaGetClassInfoFn class_info;
};

// The state of the open host. `interrogated` is 1 only after the interrogate pass has run, and
// close_host reads it so that the terminate pass is not made for a host that never got that far.
struct HostRecord {
    VeaRuntime* runtime = nullptr;
    VeaPluxManager* manager = nullptr;
    uint32_t interrogated = 0;
};

HostRecord g_host;
// Outlives the host: vea_stop_host leaves it alone, so a later start adds the same providers again
// until vea_clear_builtin_providers empties it.
std::vector<Provider> g_providers;

const VeaGuid kHostClass = VEA_CLSID_HOST_CALLBACK;
const VeaGuid kIidFactory = VEA_IID_CLASS_FACTORY;

// Trust mode 1 makes vea_get_host_path refuse the cache path, and open_host then creates the
// runtime with a null cache file.
bool trusting() { return inet_get_trust_mode() != 1; }

// The cache folder: the settings' "VEACacheFiles", else the user's
// application-data folder, else the Windows folder.
bool cache_folder(char* out) {
    char dir[kPathMax] = {};
    ini_read_string(dir, sizeof dir, INI_DIRECTORY, INI_VEA_CACHE_FILES, "");
    if (dir[0]) {
        // The whole buffer is copied, not just the text, so `out` must have room for kPathMax
        // bytes.
        std::memcpy(out, dir, sizeof dir);
        return true;
    }
    if (ini_get_appdata_folder(out, kPathMax, 1) > 0) return true;
    return ini_get_windows_folder(out, kPathMax) > 0;
}

// Drops one trailing backslash, respecting double-byte characters.
void drop_backslash(char* path) {
    size_t n = std::strlen(path);
    if (n == 0) return;
    // In a double-byte code page the second byte of a character can have the value of a backslash.
    // Stepping back one whole character tells the two apart: for such a character `last` points
    // one byte before the end, and the path is left as it is.
    const char* last = str_is_dbcs_code_page() ? str_prev_char(path, path + n, 0) : path + n - 1;
    if (last && *last == '\\' && last == path + n - 1) path[n - 1] = '\0';
}

// Cuts a text to fit `size` bytes with its NUL, at a character boundary.
void cut_to(char* text, size_t size) {
    // A text of exactly `size` bytes is already too long, as its NUL needs one more.
    if (std::strlen(text) < size) return;
    size_t at = 0;
    while (text[at]) {
        size_t step = str_is_dbcs_code_page() ? static_cast<size_t>(str_next_char(text + at) - (text + at)) : 1;
        // With size 260 at most 259 bytes of text may stay. If a two-byte character starts at
        // offset 258, 258 + 2 exceeds 259, so the cut falls at 258 and the character goes as a
        // whole.
        if (at + step > size - 1) break;
        at += step;
    }
    text[at] = '\0';
}

// The cache file's folder chain, made when missing: the user's data folder
// may not exist before the player first writes there.
void make_folders_of(const char* file) {
    std::string path(file);
    // Starting at 3 passes over a drive root such as "C:\". For "C:\a\b\file" the loop makes
    // "C:\a" and then "C:\a\b", parents first, and leaves the last part alone because no backslash
    // follows it. Results are ignored, since a folder that already exists also makes the call
    // fail.
    for (size_t i = 3; i < path.size(); ++i)
        if (path[i] == '\\') pf::CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
}

// ---- the folder walk -------------------------------------------------------------------

struct Walk {
    // The caller's function and pointer, carried through the manager's single data argument to
    // on_registration.
    VeaPluxEnumFn fn;
    void* user;
};

// Turns the manager's callback into the simpler VeaPluxEnumFn: the Plux's library object is looked
// up in its dictionary, and the two time halves and the type are packed into one array. The
// library is null when there is no Plux dictionary, so callbacks must allow for that. The array
// lives only for the call.
int32_t on_registration(VeaDict*, const char* path, uint32_t time_low, uint32_t time_high, int32_t type,
                        VeaDict* plux, VeaDict* reg, const VeaGuid* class_id, const VeaGuid* iid, void* data) {
    auto* w = static_cast<Walk*>(data);
    auto* library = static_cast<PluxLibrary*>(plux ? plux_get_object(plux, pluxkey::PluxRef) : nullptr);
    const uint32_t file_data[3] = {time_low, time_high, static_cast<uint32_t>(type)};
    return w->fn(library, path, file_data, plux, reg, class_id, iid, w->user);
}

// What one pass looks for: the interface a registration must offer, and the flag that marks the
// registration as done.
struct Pass {
    VeaGuid iid;
    const char* flag;
};

// Creates the registered class, calls it once and lets it go. It returns 0 on each path, so one
// registration that does not fit or cannot be created gives the same answer to the walk as one
// that worked.
int32_t interrogate_one(PluxLibrary*, const char*, const uint32_t*, VeaDict*, VeaDict* reg, const VeaGuid* class_id,
                        const VeaGuid* iid, void* user) {
    auto* pass = static_cast<Pass*>(user);
    if (!reg || !class_id || !veak_guid_equal(iid, &pass->iid)) return 0;
    // The flag is written only after the call was made. A registration whose object could not be
    // created stays unmarked and is tried again by a later pass.
    if (plux_get_flag(reg, pass->flag)) return 0;
    void* call = nullptr;
    if (veak_create_instance(g_host.runtime, class_id, &pass->iid, &call) != VEA_OK || !call) return 0;
    auto* once = static_cast<IVeaOnceCall*>(call);
    once->vt->Call(once);
    once->vt->Release(once);
    plux_put_flag(reg, pass->flag, 1);
    vea_door_rethrow();
    return 0;
}

// ---- opening and closing the host ---------------------------------------------------------

VeaResult add_providers(VeaRuntime* rt) {
    // The player's own classes go in first, then the registered providers in the order they were
    // registered. The first failure ends the loop and is the result.
    VeaResult r = veak_add_builtin_provider(rt, vea_builtin_class_object, vea_builtin_interface,
                                            vea_builtin_class_form, vea_builtin_can_unload, vea_builtin_class_info);
    for (const Provider& p : g_providers) {
        if (r != VEA_OK) break;
        r = veak_add_builtin_provider(rt, p.class_object, p.get_interface, p.class_form, p.can_unload, p.class_info);
    }
    return r;
}

// Brings the runtime up in a fixed order: create, begin the scan, add providers, walk the Plux
// folder, end the scan, fetch the manager, interrogate. Failure of the first two steps returns at
// once; after that the remaining steps still run and the results are weighed together at the end.
VeaResult open_host() {
    char cache[kPathMax] = {};
    bool has_cache = vea_get_host_path(cache, VEA_PATH_CACHE) == VEA_OK;
    if (has_cache) make_folders_of(cache);
    VeaRuntime* rt = nullptr;
    VeaResult r = veak_runtime_create(nullptr, has_cache ? cache : nullptr, &kHostClass, VEAK_NO_PROGRESS, &rt);
    if (r == VEA_OK) {
        // Stored before the scan begins, so that close_host can destroy the runtime even when a
        // later step fails.
        g_host.runtime = rt;
        r = veak_begin_scan(rt);
    }
    if (r != VEA_OK) {
        msg_alert(23, 2);
        return r;
    }
    VeaResult step4 = add_providers(rt);
    if (step4 == VEA_OK) {
        char plux[kPathMax] = {};
        if (vea_get_host_path(plux, VEA_PATH_PLUX) == VEA_OK)
            veak_scan_folder(rt, plux, kFolderDepth, nullptr, nullptr);   // a failed walk is no failure
    }
    // The scan was begun, so it is ended even if the providers failed and the folder walk was left
    // out.
    VeaResult step5 = veak_end_scan(rt, 0, nullptr);
    g_host.manager = veak_get_plux_manager(rt);
    VeaResult step6 = VEA_OK;
    if (!g_host.manager) {
        step6 = VEA_E_NOT_READY;
    } else {
        // The manager must already be in g_host here, because vea_enum_plux_folders quietly does
        // nothing without one. Flags 3 ask for both folder kinds, and value 1 picks the
        // interrogate pass.
        vea_interrogate_all(3, 1);
        g_host.interrogated = 1;
        if (veak_check_duplicates(rt) == VEA_E_DUPLICATE) msg_alert(23, 1);
    }
    // A Plux that failed its scan in this run is named on the error output
    // by the scan; the learner is told once that Plux failed to load.
    if (step4 != VEA_OK || step5 != VEA_OK || step6 != VEA_OK || rt->scan_bad) msg_alert(23, 2);
    // A failed close of the scan alone lets start-up go on.
    return step4 != VEA_OK ? step4 : step6;
}

// The terminate pass comes first because it needs both the manager to walk and the runtime to
// create objects. The manager is released next, and the runtime that supplied it goes last.
void close_host() {
    if (g_host.interrogated == 1) {
        vea_interrogate_all(3, 0);
        g_host.interrogated = 0;
    }
    if (VeaPluxManager* m = g_host.manager) {
        // Cleared before the release, so anything that asks for the manager meanwhile gets null.
        g_host.manager = nullptr;
        m->vt->Release(m);
    }
    veak_runtime_destroy(&g_host.runtime);
}

}  // namespace

// ---- start-up and shut-down ----------------------------------------------------------------

VeaResult vea_start_host() {
    // The graphics contexts, masks and update regions in the class table,
    // and the transition plug-ins' bridge.
    vgctx_install();
    vurgn_install();
    vtrans_install();
    lminet_status_install();
    // The hooks go in before open_host, because opening the host already runs plug-in code through
    // the interrogate pass.
    vea_host_install_hooks();
    // A non-zero result is a failure here and in the next two steps, and ends start-up at once
    // without undoing the steps before it.
    if (VeaResult r = xnotify_init()) return r;
    if (VeaResult r = open_host()) return r;
    return vea_bridges_start();
}

void vea_stop_host() {
    // The bridges stop while the runtime and manager still exist, so their stop functions can
    // still use plug-ins.
    vea_bridges_stop();
    xnotify_free();
    close_host();
    vea_host_remove_hooks();
    // Values plug-ins held die with them.
    veah_clear();
}

VeaRuntime* vea_get_callback() { return g_host.runtime; }
VeaPluxManager* vea_get_plux_manager() { return g_host.manager; }

// Only stores the entry points. The runtime gets them in open_host, so a provider registered after
// vea_start_host has to wait for the next start.
VeaResult vea_register_builtin_provider(VeaGetClassObjectFn class_object, VeaGetInterfaceFn get_interface,
                                        VeaGetClassFormFn class_form, VeaCanUnloadNowFn can_unload,
                                        VeaGetClassInfoFn class_info) {
    if (!class_object || !get_interface || !class_form || !can_unload || !class_info) return VEA_E_INVALID_ARG;
    g_providers.push_back({class_object, get_interface, class_form, can_unload, class_info});
    return VEA_OK;
}

void vea_clear_builtin_providers() { g_providers.clear(); }

// Builds folder plus a tail text from the string table. `buffer` must hold kPathMax bytes, and it
// is written only on success. Kinds other than the Plux and cache paths give VEA_E_NOT_FOUND.
VeaResult vea_get_host_path(char* buffer, int kind) {
    if (!buffer) return VEA_E_INVALID_ARG;
    // Twice the final size, so that the folder and the tail can be joined first and then cut at a
    // character boundary by cut_to.
    char path[kPathMax * 2] = {};
    if (kind == VEA_PATH_PLUX) {
        if (ini_get_program_folder(path, kPathMax, 1) <= 0) return VEA_E_NOT_FOUND;
    } else if (kind == VEA_PATH_CACHE) {
        if (!trusting() || !cache_folder(path)) return VEA_E_NOT_FOUND;
    } else {
        return VEA_E_NOT_FOUND;
    }
    drop_backslash(path);
    char tail[64] = {};
    if (!str_load(tail, sizeof tail, kStringGroup, kind == VEA_PATH_PLUX ? 11 : 12) || !tail[0])
        return VEA_E_NOT_FOUND;
    std::strncat(path, tail, sizeof path - std::strlen(path) - 1);
    cut_to(path, kPathMax);
    std::memcpy(buffer, path, std::strlen(path) + 1);
    return VEA_OK;
}

// ---- the Plux folders ------------------------------------------------------------------------

VeaResult vea_enum_plux_folders(VeaPluxEnumFn fn, void* user, uint32_t flags) {
    if (!fn || !g_host.manager) return VEA_OK;
    Walk w{fn, user};
    // Folder kind 1 first; the player never has one.
    const int kinds[2] = {VEA_PATH_SECOND, VEA_PATH_PLUX};
    // Bit 2 stands for the first kind and bit 1 for the second, so flags 3 select both. A kind
    // without a path is passed over.
    const uint32_t bits[2] = {2, 1};
    for (int i = 0; i < 2; ++i) {
        if (!(flags & bits[i])) continue;
        char folder[kPathMax];
        if (vea_get_host_path(folder, kinds[i]) != VEA_OK) continue;
        VeaPluxManager* m = g_host.manager;
        m->vt->EnumFolderRegistrations(m, folder, kFolderDepth, on_registration, &w);
    }
    // Success even if nothing was walked: the manager's own result is dropped, so callers must
    // judge by what their callback received.
    return VEA_OK;
}

// A non-zero value runs the interrogate pass, zero the terminate pass. Each has its own flag, so
// having been interrogated does not keep a registration from being terminated.
VeaResult vea_interrogate_all(uint32_t flags, int value) {
    Pass pass{value ? VeaGuid(VEA_IID_INTERROGATE) : VeaGuid(VEA_IID_TERMINATE),
              value ? "_rt_WasInterrogated" : "_rt_WasTerminated"};
    return vea_enum_plux_folders(interrogate_one, &pass, flags);
}

VeaResult vea_get_plux_file_name(PluxLibrary* library, char* buffer, int size) {
    if (!buffer || size <= 0) return VEA_E_INVALID_ARG;
    // Emptied before the library is checked, so a caller with a usable buffer finds an empty text
    // when the library is null or unknown.
    buffer[0] = '\0';
    VeaPluxManager* m = g_host.manager;
    if (!library || !m) return VEA_E_INVALID_ARG;
    struct Find {
        PluxLibrary* library;
        VeaDict* file;
    } find{library, nullptr};
    // Libraries hang below files: each file's dictionary holds a list of Plux entries, and the
    // file sought is the one with an entry whose object is this very library, compared by address.
    m->vt->EnumFiles(
        m,
        [](VeaDict* file, const char*, uint32_t, uint32_t, int32_t, void* data) -> int32_t {
            auto* f = static_cast<Find*>(data);
            VeaList* list = plux_get_list(file, pluxkey::PluxList);
            if (!list) return 0;
            VeaListIter it{};
            for (VeaResult r = list->vt->First(list, &it); r == VEA_OK && it.current; r = list->vt->Next(list, &it))
                if (plux_get_object(it.current, pluxkey::PluxRef) == f->library) {
                    f->file = file;
                    return 1;
                }
            return 0;
        },
        &find);
    if (!find.file) return VEA_E_INVALID_ARG;
    return m->vt->GetFilePath(m, find.file, buffer, static_cast<uint32_t>(size));
}

// Answers 0 for success and 1 for failure, unlike the functions here that return a VeaResult. The
// id comes as 16 raw bytes and is put together field by field, so the caller's array needs no
// alignment.
int vea_plux_file_of_type(const uint8_t class_id[16], char* buffer, int size) {
    if (!class_id || !buffer || size <= 0 || !g_host.runtime) return 1;
    buffer[0] = '\0';
    VeaGuid id;
    id.data1 = mem_get_u32(class_id);
    id.data2 = mem_get_u16(class_id + 4);
    id.data3 = mem_get_u16(class_id + 6);
    std::memcpy(id.data4, class_id + 8, 8);
    VeaClassRegistry* reg = veak_runtime_registry(g_host.runtime);
    PluxLibrary* library = reg ? veak_reg_lookup(reg, &id, &kIidFactory, nullptr) : nullptr;
    if (!library) return 1;
    return vea_get_plux_file_name(library, buffer, size) == VEA_OK ? 0 : 1;
}

// On success the caller holds two references to one object and must release both. On failure both
// pointers are null and nothing is left to release.
VeaResult vea_create_and_query(const VeaGuid* class_id, const VeaGuid* iid, void** first, const VeaGuid* second_iid,
                               void** second) {
    if (!first || !second) return VEA_E_INVALID_ARG;
    *first = *second = nullptr;
    void* a = nullptr;
    VeaResult r = veak_create_instance(g_host.runtime, class_id, iid, &a);
    if (r == VEA_OK && a) {
        auto* u = static_cast<VeaUnknown*>(a);
        r = u->vt->QueryInterface(u, second_iid, second);
        if (r == VEA_OK && *second) {
            *first = a;
            return VEA_OK;
        }
        *second = nullptr;
        // The object exists but lacks the second interface, so the reference from its creation is
        // given back here.
        u->vt->Release(u);
    }
    vea_door_rethrow();
    // Creation or the query may report success and still give a null pointer; that becomes
    // VEA_E_NO_INTERFACE, so VEA_OK always means two usable pointers.
    return r != VEA_OK ? r : VEA_E_NO_INTERFACE;
}

// ---- result codes ------------------------------------------------------------------------------

int vea_map_error(VeaResult result) {
    // Several codes share one error number, so the way back through vea_result_from_error loses
    // detail: 0x80040005 becomes 8011, which comes back as VEA_E_NOT_READY. 0x800413CC and 5003 do
    // survive the round trip.
    switch (static_cast<uint32_t>(result)) {
        case 0: return 0;
        case 0x80040002u: return 8;
        case 0x80040004u:
        case 0x80040005u:
        case 0x80040007u:
        case 0x800407D3u:
        case 0x800412C0u:
        case 0x800412C1u: return 8011;
        case 0x80040006u:
        case 0x80041045u: return 2;
        case 0x80040389u: return 1118;
        case 0x800412C2u: return 8012;
        case 0x800412C4u: return 8004;
        case 0x800413CCu: return 5003;
        default: return 8008;
    }
}

VeaResult vea_result_from_error(int error) {
    switch (error) {
        case 0: return VEA_OK;
        case 2: return VEA_E_NOT_FOUND;
        case 8: return VEA_E_OUT_OF_MEMORY;
        case 5003: return static_cast<VeaResult>(0x800413CCu);
        case 8004: return VEA_E_INVALID_ARG;
        case 8012: return static_cast<VeaResult>(0x800412C2u);
        default: return VEA_E_NOT_READY;
    }
}

VeaResult vea_map_script_error(int error) {
    if (error == 0) return VEA_OK;
    // Error 11 has a code of its own, and the base drops by one after it so that the codes run on
    // without a gap: 10 gives 0x8004136E and 12 gives 0x8004136F.
    if (error >= 1 && error <= 10) return static_cast<VeaResult>(0x80041364u + static_cast<uint32_t>(error));
    if (error == 11) return VEA_E_OUT_OF_MEMORY;
    if (error >= 12 && error <= 46) return static_cast<VeaResult>(0x80041363u + static_cast<uint32_t>(error));
    // Negative numbers and those above 46 share this code with error 18, as 0x80041363 + 18 is the
    // same value.
    return static_cast<VeaResult>(0x80041375u);
}

// ---- object data ---------------------------------------------------------------------------------

namespace {

const VeaGuid kStreamClass = VEA_CLSID_STREAM;
const VeaGuid kIidStream = VEA_IID_STREAM;
const VeaGuid kIidMemory = VEA_IID_MEMORY_STREAM;
const VeaGuid kIidPersist = VEA_IID_PERSIST;

void release(void* p) {
    if (p) static_cast<VeaUnknown*>(p)->vt->Release(static_cast<VeaUnknown*>(p));
}

}  // namespace

// Hands the caller a block it then owns. An object that cannot persist, or reports size 0, is no
// error: the result is VEA_OK with block and size left at 0.
VeaResult vea_save_object_data(VeaUnknown* object, MemHandle* block, uint32_t* size) {
    if (block) *block = 0;
    if (size) *size = 0;
    if (!object || !block || !size) return VEA_E_INVALID_ARG;
    void* p = nullptr;
    VeaResult r = object->vt->QueryInterface(object, &kIidPersist, &p);
    if (r == VEA_E_NO_INTERFACE || (r == VEA_OK && !p)) return VEA_OK;
    if (r != VEA_OK) return r;
    auto* persist = static_cast<IVeaPersist*>(p);
    int32_t want = 0;
    r = persist->vt->GetSize(persist, &want);
    if (r == VEA_OK && want != 0) {
        void* s = nullptr;
        void* ms = nullptr;
        r = vea_create_and_query(&kStreamClass, &kIidStream, &s, &kIidMemory, &ms);
        if (r == VEA_OK) {
            auto* stream = static_cast<IVeaStream*>(s);
            auto* memory = static_cast<IVeaMemoryStream*>(ms);
            // -1: the size is not known, the block grows.
            uint32_t initial = want == -1 ? 0 : static_cast<uint32_t>(want);
            r = want < -1 ? VEA_E_INVALID_ARG : memory->vt->OpenOnMemory(memory, initial, 1, 0, 0, 1024);
            if (r == VEA_OK) r = stream->vt->Open(stream, 1, 1);
            if (r == VEA_OK) r = persist->vt->Save(persist, stream);
            if (r == VEA_OK) {
                // Closed only after a successful save and before the block is taken. TakeBlock
                // moves the block out to the caller, so releasing the stream afterwards does not
                // end its life.
                stream->vt->Close(stream);
                r = memory->vt->TakeBlock(memory, block, size);
            }
            release(memory);
            release(stream);
        }
    }
    release(persist);
    vea_door_rethrow();
    return r;
}

// Takes over the block whatever happens: it goes to the stream or is freed at the end, so the
// caller must not use or free it afterwards. An object without the persist interface, or an empty
// block, gives VEA_OK without a load.
VeaResult vea_load_object_data(VeaUnknown* object, MemHandle block, uint32_t size) {
    void* p = nullptr;
    VeaResult r = VEA_OK;
    if (object && object->vt->QueryInterface(object, &kIidPersist, &p) == VEA_OK && p) {
        auto* persist = static_cast<IVeaPersist*>(p);
        if (block && size) {
            void* s = nullptr;
            void* ms = nullptr;
            r = vea_create_and_query(&kStreamClass, &kIidStream, &s, &kIidMemory, &ms);
            if (r == VEA_OK) {
                auto* stream = static_cast<IVeaStream*>(s);
                auto* memory = static_cast<IVeaMemoryStream*>(ms);
                r = memory->vt->OpenOnMemory(memory, size, 0, block, size, 1024);
                // Clearing the handle keeps the mem_free below from freeing it a second time. If
                // opening on the memory fails, the handle stays set and is freed there.
                if (r == VEA_OK) block = 0;   // the stream's now
                if (r == VEA_OK) r = stream->vt->Open(stream, 0, 1);
                if (r == VEA_OK) r = persist->vt->Load(persist, stream);
                release(memory);
                release(stream);
            }
        }
        release(persist);
    }
    if (block) mem_free(block);
    vea_door_rethrow();
    return r;
}

