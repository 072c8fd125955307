// Loading user code libraries, the list of loaded ones, their headers, and
// the reports of alert 115.
#include <cstring>
#include <string>
#include <vector>

#include "playback/ucdhost.h"
#include "playback/ucdint.h"
#include "playback/ucdproto.h"
#include "shell/dll.h"
#include "shell/msg.h"
#include "store/fsp.h"
#include "store/open.h"

namespace {

constexpr int kAnswerSilence = 2;   // "&Don't Show Further Errors"
constexpr int kPathSize = 520;

struct Loaded {
    FileSpec* spec;   // owned: the library as the piece named it
    pf::HMODULE module;
};

std::vector<Loaded> g_loaded;
bool g_silenced = false;
int g_load_error = 0;   // the last failed load's DLL error

std::string name_of(FileSpec* spec) {
    char name[kPathSize] = {};
    if (spec) fsp_get_name(spec, name, sizeof name);
    return name;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// A file name with a ".u32" ending for a ".ucd" one, so that twins meet.
std::string twin_key(FileSpec* spec) {
    std::string n = upper(name_of(spec));
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".UCD") == 0) n.replace(n.size() - 4, 4, ".U32");
    return n;
}

pf::HMODULE listed(FileSpec* spec) {
    const std::string key = twin_key(spec);
    for (size_t i = g_loaded.size(); i-- > 0;) {
        if (twin_key(g_loaded[i].spec) != key) continue;
        if (g_loaded[i].module) return g_loaded[i].module;
        // An entry without its module is stale.
        fsp_release(g_loaded[i].spec);
        g_loaded.erase(g_loaded.begin() + static_cast<long>(i));
    }
    return 0;
}

bool list(FileSpec* spec, pf::HMODULE module) {
    FileSpec* copy = fsp_dup(spec);
    if (!copy) return false;
    g_loaded.push_back({copy, module});
    return true;
}

// Loads the file the player's own search finds for the spec.
pf::HMODULE load_found(FileSpec* spec) {
    FileSpec* found = nullptr;
    if (!open_locate_local_file(spec, &found)) {
        g_load_error = DLL_ERR_MISSING;
        return 0;
    }
    char path[kPathSize] = {};
    pf::HMODULE module = 0;
    if (fsp_get_full_path(found, path, sizeof path) == 0) {
        dll_reset();
        module = dll_load(path);
        g_load_error = module ? 0 : dll_last_error();
    } else {
        g_load_error = DLL_ERR_MISSING;
    }
    fsp_release(found);
    return module;
}

bool has_ucd_extension(FileSpec* spec) {
    char ext[16] = {};
    return fsp_get_extension(spec, ext, sizeof ext) == 0 && upper(ext) == "UCD";
}

// The same spec ending in ".u32".  A twin that is missing too leaves the
// first failure as the one to report.
pf::HMODULE load_twin(FileSpec* spec) {
    const int first = g_load_error;
    FileSpec* twin = fsp_dup(spec);
    pf::HMODULE module = 0;
    if (twin && fsp_set_extension(twin, "u32") == 0) module = load_found(twin);
    fsp_release(twin);
    if (!module && g_load_error == DLL_ERR_MISSING && first) g_load_error = first;
    return module;
}

void report_load_failure(FileSpec* spec) {
    const std::string name = name_of(spec);
    switch (g_load_error) {
        case 0:
        case DLL_ERR_MISSING: ucdint::report(2, name.c_str()); break;
        case DLL_ERR_BAD_IMAGE: ucdint::report_number(11, static_cast<int32_t>(8 * sizeof(void*)), name.c_str()); break;
        default: ucdint::report(3, name.c_str(), g_load_error); break;
    }
}

}  // namespace

namespace ucdint {

void report(int variant) {
    if (!g_silenced && msg_alert(UCD_ALERT, variant) == kAnswerSilence) g_silenced = true;
}
void report(int variant, const char* text) {
    if (!g_silenced && msg_alert(UCD_ALERT, variant, text) == kAnswerSilence) g_silenced = true;
}
void report(int variant, const char* text, int32_t value) {
    if (!g_silenced && msg_alert(UCD_ALERT, variant, text, value) == kAnswerSilence) g_silenced = true;
}
void report_number(int variant, int32_t number, const char* text) {
    if (!g_silenced && msg_alert(UCD_ALERT, variant, number, text) == kAnswerSilence) g_silenced = true;
}

void report_store_error(int error) {
    if (error == 0) report(4);
    else if (error == 8) report(1, "");
    else if (!g_silenced && msg_alert(UCD_ALERT, 5, static_cast<int32_t>(error)) == kAnswerSilence)
        g_silenced = true;
}

pf::HMODULE library_for_function(int file, int id) {
    FileSpec* spec = ucd_resolve_dll_spec(file, id);
    if (!spec) {
        g_load_error = DLL_ERR_MISSING;
        report(2, "");
        return 0;
    }
    pf::HMODULE module = listed(spec);
    if (!module) {
        module = ucd_load_library(spec);
        if (!module) module = load_twin(spec);
        if (!module) {
            report_load_failure(spec);
        } else if (!list(spec, module)) {
            dll_free(module);
            module = 0;
            report(1, name_of(spec).c_str());
        }
    }
    fsp_release(spec);
    return module;
}

pf::HMODULE library_by_path(const char* path) {
    FileSpec* spec = nullptr;
    if (!path || fsp_new_from_path(path, &spec) != 0 || !spec) return 0;
    pf::HMODULE module = listed(spec);
    if (!module) {
        module = ucd_load_library(spec);
        if (module && !list(spec, module)) {
            dll_free(module);
            module = 0;
        }
    }
    fsp_release(spec);
    return module;
}

const uint8_t* header_data(pf::HMODULE module, const char* name, size_t* size) {
    char symbol[UCD_NAME_MAX * 2 + 16];
    *size = 0;
    if (ucd_header_symbol(name, symbol, sizeof symbol) != 0) return nullptr;
    return static_cast<const uint8_t*>(pf::sys_module_data(module, symbol, size));
}

std::string header_prototype(pf::HMODULE module, const char* name) {
    size_t size = 0;
    const uint8_t* data = header_data(module, name, &size);
    UcdHeaderFunction f;
    if (!data || ucd_header_function(data, size, &f) != 0) return {};
    return f.proto;
}

}  // namespace ucdint

pf::HMODULE ucd_load_library(FileSpec* spec) {
    // Code runs only from a disk file the player found itself: never from
    // a URL, nor from a place that only the host named.
    if (!spec || fsp_is_url(spec)) {
        g_load_error = DLL_ERR_MISSING;
        return 0;
    }
    pf::HMODULE module = load_found(spec);
    if (!module && has_ucd_extension(spec)) module = load_twin(spec);
    return module;
}

void* ucd_entry_address(pf::HMODULE module, const char* name) {
    char symbol[kPathSize];
    if (!module || ucd_entry_symbol(name, symbol, sizeof symbol) != 0) return nullptr;
    DllBinding binding{};
    return dll_get_proc(&binding, module, symbol) == 0 ? dll_get_binding_address(&binding) : nullptr;
}

MemHandle ucd_take_string_result(MemHandle handle, const char* function) {
    if (!handle) return 0;
    const char* name = function ? function : "";
    // Only a block user code holds is its to give; any other number is
    // not a handle it may return.
    char* p = ucdhost_holds(handle) ? static_cast<char*>(mem_lock(handle)) : nullptr;
    if (!p) {
        if (ucdhost_holds(handle) && mem_is_discarded(handle)) {
            ucdhost_take(handle);
            mem_free(handle);
        }
        ucdint::report(8, name);
        return 0;
    }
    mem_set_discardable(handle, 0);
    const int32_t size = mem_get_size(handle);
    const int32_t scan = size < UCD_STRING_LIMIT + 1 ? size : UCD_STRING_LIMIT + 1;
    const bool ended = scan > 0 && std::memchr(p, 0, static_cast<size_t>(scan));
    if (!ended && scan > 0) p[scan - 1] = 0;
    mem_unlock(handle);
    ucdhost_take(handle);
    if (!ended) {
        if (size >= UCD_STRING_LIMIT + 1) ucdint::report(9, name, UCD_STRING_LIMIT);
        else ucdint::report(10, name);
    }
    return handle;
}

void ucd_unload_all() {
    for (size_t i = g_loaded.size(); i-- > 0;) {
        dll_free(g_loaded[i].module);
        fsp_release(g_loaded[i].spec);
    }
    g_loaded.clear();
    // Blocks user code kept belong to libraries that are gone now.
    ucdhost_free_all();
}

void ucd_reset_reports() { g_silenced = false; }
