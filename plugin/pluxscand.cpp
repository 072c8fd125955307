// The Plux scanner's own process (see pluxscan.h): each file it is given
// is loaded and registered by a Vea runtime of its own, exactly as the
// player's runtime would, and what the file gave goes back on the answer
// pipe.  Only files of its own Plux folder are loaded.  Nothing is ever
// unloaded: the process ends without running any Plux's exit code.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/helper.h"
#include "plugin/pluxcache.h"
#include "plugin/pluxlib.h"
#include "plugin/pluxscan.h"
#include "plugin/pluxwire.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakrt.h"
#include "shell/mem.h"
#include "shell/str.h"

namespace {

const VeaGuid kHostClass = VEA_CLSID_HOST_CALLBACK;

bool send(const std::vector<uint8_t>& bytes) { return pf::helper_child_write(bytes.data(), bytes.size()); }

// A path of a file inside the Plux folder: the folder's text, then no
// step up anywhere after it.
bool inside(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return path.find("\\..\\", folder.size() - 1) == std::string::npos && path.find("/../") == std::string::npos;
}

// The file's record in the runtime's cache tree (the only file there).
VeaDict* the_file(VeaRuntime* rt) {
    auto* m = reinterpret_cast<PluxCacheManager*>(rt->manager);
    VeaDict* found = nullptr;
    plux_each(m->root, [&](VeaDict* folder) {
        plux_each(plux_get_list(folder, pluxkey::FileList), [&](VeaDict* file) {
            int32_t type = 0, size = 0;
            // The built-in classes' file record is the one without a name.
            if (!found && file->vt->GetInfo(file, &type, &size, pluxkey::FileName) == VEA_OK && size > 1)
                found = file;
        });
    });
    return found;
}

// Loads and registers one file; the status (0, or the result that kept it
// from loading) and the answer bytes.  The runtime is kept for good.
uint32_t scan_one(const std::string& path, std::vector<uint8_t>* answer) {
    answer->clear();
    VeaRuntime* rt = nullptr;
    if (VeaResult r = veak_runtime_create(nullptr, nullptr, &kHostClass, VEAK_NO_PROGRESS, &rt)) return r;
    if (VeaResult r = veak_begin_scan(rt)) return r;
    if (VeaResult r = veak_add_builtin_provider(rt, vea_builtin_class_object, vea_builtin_interface,
                                                vea_builtin_class_form, vea_builtin_can_unload, vea_builtin_class_info))
        return r;
    VeaDict* added = nullptr;
    if (VeaResult r = rt->manager->vt->AddFile(rt->manager, path.c_str(), 0, 0, 0, &added)) return r;
    if (VeaResult r = veak_end_scan(rt, 0, nullptr)) return r;
    VeaDict* file = the_file(rt);
    if (!file) return VEA_E_NOT_FOUND;
    // A Plux whose class-info table could not be had did not load.
    VeaList* pluxes = plux_get_list(file, pluxkey::PluxList);
    VeaListIter it{};
    if (!pluxes) return VEA_E_LOAD_FAILED;
    for (pluxes->vt->First(pluxes, &it); it.current; pluxes->vt->Next(pluxes, &it)) {
        auto* node = static_cast<PluxLibrary*>(plux_get_object(it.current, pluxkey::PluxRef));
        if (!node || !node->class_table) return VEA_E_LOAD_FAILED;
    }
    return static_cast<uint32_t>(pluxwire_encode(file, answer));
}

// The files a fed scanner reads from its input; false when the input ends
// early or breaks a limit.
bool read_fed_files(std::vector<std::string>* files) {
    uint8_t b[4];
    if (!pf::helper_child_read(b, 4)) return false;
    const uint32_t count = mem_get_u32(b);
    if (count > PLUXSCAN_MAX_FILES) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!pf::helper_child_read(b, 4)) return false;
        const uint32_t length = mem_get_u32(b);
        if (length == 0 || length > PLUXSCAN_MAX_PATH) return false;
        std::string path(length, '\0');
        if (!pf::helper_child_read(path.data(), length) || path.find('\0') != std::string::npos) return false;
        files->push_back(std::move(path));
    }
    return true;
}

}  // namespace

int pluxscan_child_main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], PLUXSCAN_SWITCH) != 0) return 2;
    char* end = nullptr;
    long parent = std::strtol(argv[2], &end, 10);
    if (!end || *end || parent <= 1 || !pf::helper_child_setup(static_cast<int>(parent))) return 2;
    mem_init_budget();
    str_init(0, 7);
    char folder[260] = {};
    if (vea_get_host_path(folder, VEA_PATH_PLUX) != VEA_OK) _exit(2);
    std::vector<uint8_t> out;
    out.push_back('H');
    pluxscan_put_u32(&out, PLUXSCAN_MAGIC);
    pluxscan_put_u32(&out, PLUXSCAN_VERSION);
    if (!send(out)) _exit(2);
    std::vector<std::string> files;
    if (argc == 4 && std::strcmp(argv[3], PLUXSCAN_FED) == 0) {
        if (!read_fed_files(&files)) _exit(0);
    } else {
        files.assign(argv + 3, argv + argc);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        out.clear();
        out.push_back('B');
        pluxscan_put_u32(&out, index);
        if (!send(out)) _exit(2);
        std::vector<uint8_t> answer;
        uint32_t status = inside(files[i], folder) ? scan_one(files[i], &answer) : VEA_E_NOT_FOUND;
        if (status != 0) answer.clear();
        out.clear();
        out.push_back('R');
        pluxscan_put_u32(&out, index);
        pluxscan_put_u32(&out, status);
        pluxscan_put_u32(&out, static_cast<uint32_t>(answer.size()));
        out.insert(out.end(), answer.begin(), answer.end());
        if (!send(out)) _exit(2);
    }
    out.assign(1, 'E');
    send(out);
    // No Plux's exit code runs here.
    _exit(0);
}
