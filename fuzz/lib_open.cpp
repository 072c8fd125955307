// A testkit piece whose library list, reference table, reference title
// pool and stored library references (header words 7, 5, 6 and 36) are
// replaced by fuzzed bytes: enter it into the node world, open and resolve
// its libraries (one library file on drive C), follow every linked icon,
// ask for every library's name and file, and close everything again.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib_open.h"
#include "piece_world.h"
#include "platform/sys/path.h"
#include "shell/mem.h"
#include "store/clib.h"
#include "store/fs.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/storeimg.h"

namespace {

std::string g_root;

int nobody_has_it(const char*, int) { return 0; }

int visit(int number, void*) {
    char name[300];
    libs_get_name(number, name, sizeof name);
    FileSpec* file = nullptr;
    libs_get_file(number, &file);
    fsp_release(file);
    ClibLibrary lib;
    libs_get(number, &lib);
    return 1;
}

}  // namespace

// The tables that live for the whole run, and the library file, are made
// before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/l6libfuzzXXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    g_root = tmpl;
    ::setenv("L6_DATA_DIR", (g_root + "/data").c_str(), 1);
    ::setenv("L6_RUNTIME_DIR", (g_root + "/rt").c_str(), 1);
    pf::sys_path_reset();
    std::string drive = pf::sys_drive_root('C');
    mem_budget = 256 << 20;
    piece_world_store_up();
    std::atexit(clib_free);
    clib_create();
    clib_install_services();
    fs_set_other_players_query(nobody_has_it);
    std::vector<uint8_t> library = tk::tk_library_file(lib_fuzz_library());
    FILE* f = std::fopen((drive + "/LIB.L6L").c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(library.data(), 1, library.size(), f);
    std::fclose(f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const uint8_t replace = data[1];
    size_t at = 2;
    tk::IconTree tree = lib_fuzz_tree(data[0] & 1);
    tk::StoreImage image = tk::tk_tree_image(tree, false);
    for (size_t i = 0; i < sizeof kLibFuzzObjects / sizeof kLibFuzzObjects[0]; ++i) {
        if (!(replace & (1u << i))) continue;
        size_t n = at + 2 <= size ? static_cast<size_t>(data[at] | (data[at + 1] << 8)) : 0;
        at = at + 2 <= size ? at + 2 : size;
        n = n < size - at ? n : size - at;
        for (tk::StoreObject& o : image.objects)
            if (o.number == kLibFuzzObjects[i]) o.data.assign(data + at, data + at + n);
        at += n;
    }
    std::vector<uint8_t> bytes = tk::tk_store_build(image);

    piece_world_open(bytes, OPEN_PIECE_SLOT, 0, [] {}, [] {
        clib_open_libraries(OPEN_PIECE_SLOT, 0, 1, 0);
        for (uint16_t n = 1; n < 40; ++n) {
            NodeId id = nd_make_id(OPEN_PIECE_SLOT, n);
            clib_resolve_icon(id);
            clib_get_content_id(id);
            clib_resolve_for_property(id, 1600);
        }
        for (uint16_t ref = 0; ref < 8; ++ref) clib_map_ref(OPEN_PIECE_SLOT, ref);
        libs_enumerate(visit, nullptr);
        FileSpec* lib = nullptr;
        if (fsp_new_from_path(kLibFuzzLibrary, &lib) == 0) clib_library_of_file(lib);
        fsp_release(lib);
        clib_close_libraries();
    });
    return 0;
}
