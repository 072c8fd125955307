// The settings module's folders set into file specs, and libraries loaded
// from specs: only the specs' own (virtual) operations are used.
#include "store/fspsys.h"

#include <cstring>

#include "shell/dll.h"
#include "shell/ini.h"
#include "store/fspec.h"

namespace {

int set_spec_folder(PathFileSpec* spec, const char* folder, int length) {
    if (!spec || length == 0) return 8;
    return spec->set_folder(folder);
}

}  // namespace

int ini_set_appdata_folder(PathFileSpec* spec, int with_subfolder) {
    char folder[FSP_PATH_BUFFER];
    return set_spec_folder(spec, folder, ini_get_appdata_folder(folder, sizeof folder, with_subfolder));
}

int ini_set_program_folder(PathFileSpec* spec) {
    char folder[FSP_PATH_BUFFER];
    return set_spec_folder(spec, folder, ini_get_program_folder(folder, sizeof folder, 1));
}

int ini_set_windows_folder(PathFileSpec* spec) {
    char folder[FSP_PATH_BUFFER];
    return set_spec_folder(spec, folder, ini_get_windows_folder(folder, sizeof folder));
}

int ini_set_system_folder(PathFileSpec* spec) {
    char folder[FSP_PATH_BUFFER];
    return set_spec_folder(spec, folder, ini_get_system_folder(folder, sizeof folder));
}

int dll_lib_load_from(DllLibrary* lib, FileSpec* spec) {
    char path[FSP_MAX_PATH + 2] = {};
    // Form 2 is the full path; one that would not fit is not a path to load.
    if (!spec || spec->display_text(path, sizeof path, 2) != 0 || std::strlen(path) > FSP_MAX_PATH)
        return DLL_ERR_MISSING;
    return dll_lib_load(lib, path);
}
