// A testkit piece whose library list, reference table, reference title
// pool and stored library references (header words 7, 5, 6 and 36) are
// replaced by fuzzed bytes: enter it into the node world, open and resolve
// its libraries (one library file on drive C), follow every linked icon,
// ask for every library's name and file, and close everything again.  The
// input's tail is then read as a stored file reference, whose every item
// is shown and converted to each other kind, and as the stored form of an
// icon external-file reference.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib_open.h"
#include "piece_world.h"
#include "plugin/xfsp.h"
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

// What the user is shown of an item, and the items of the other kinds made
// from it, shown and written.
void exercise_item(LocationItem* item) {
    char small[6], big[600], path[FSP_PATH_BUFFER];
    item->display_text(small, sizeof small);
    item->display_text(big, sizeof big);
    xfsp_normalize_path(big, path, sizeof path);
    fref_colon_path_of(big);
    for (uint32_t kind = 0; kind < 5; ++kind) {
        LocationItem* made = item->convert(kind);
        if (!made) continue;
        made->display_text(big, sizeof big);
        std::vector<uint8_t> out(made->stored_size_for(0));
        if (!out.empty()) made->write(out.data(), 0);
        delete made;
    }
}

void exercise_tail(const uint8_t* data, size_t n) {
    const uint32_t length = static_cast<uint32_t>(n);
    if (StoredFileRef* ref = fsp_new_fileref()) {
        xfsp_fileref_read(ref, data, length);
        for (uint32_t i = 0; i < ref->items.used; ++i)
            if (LocationItem* item = xfsp_fileref_get_location(ref, i)) exercise_item(item);
        std::vector<uint8_t> out(xfsp_fileref_stored_size(ref, 0));
        xfsp_fileref_write(ref, out.data(), 0);
        fsp_free_fileref(ref);
    }
    ExtFileRef ext;
    xfsp_extfile_init(&ext, 0, XFSP_FIRST_FILE_PROPERTY);
    xfsp_extfile_form_size(data, length);
    if (xfsp_extfile_read(&ext, data, length) != 0) return;
    for (int format : {0, 1}) {
        std::vector<uint8_t> out(xfsp_extfile_stored_size(&ext, format));
        xfsp_extfile_write(&ext, out.data(), format);
    }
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
    exercise_tail(data + at, size - at);
    return 0;
}
