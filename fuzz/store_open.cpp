// Any bytes as a store file: open it (read-only or writable, with or
// without the version header check), walk the directory, load every
// object, save a writable one, close.  The file is a memory file, so
// nothing touches the disk.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostlink/inet.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/rm.h"
#include "store/ver.h"

namespace {

int load_one(uint32_t id, void*, const StoreDirEntry*) {
    if (rm_load_object(id)) rm_unlock_object(id, 0);
    return 0;
}

void shut_down() {
    rm_close_all();
    fsp_registry_free();
}

bool init_once() {
    fsp_registry_create();
    std::atexit(shut_down);
    inet_test_set_trust_mode(0);
    rm_startup();
    mem_budget = 256 << 20;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = init_once();
    (void)ready;
    if (size > (8u << 20)) return 0;
    fs_init();   // memory files keep their slots until the table goes
    const uint8_t mode = size ? data[size - 1] : 0;
    FileSpec* spec = fsp_new_memory();
    MemHandle contents = mem_alloc_copy(data, static_cast<int32_t>(size));
    fsp_memory_set(spec, contents, static_cast<uint32_t>(size), static_cast<uint32_t>(size));
    mem_free(contents);
    const int flags = (mode & 2) ? RM_OPEN_WRITABLE | ((mode & 8) ? RM_OPEN_WRITE_THROUGH : 0) : 0;
    RmHeaderCallback cb = (mode & 1) ? ver_store_header : nullptr;
    if (rm_open_store(spec, 1, flags, cb, VER_ANY, 0) == 0) {
        rmdir_enumerate(1, load_one, nullptr);
        if (flags) {
            MemHandle b = mem_alloc_copy(data, static_cast<int32_t>(size < 64 ? size : 64));
            if (rm_store_object(rm_make_id(1, 7), 5, b, static_cast<int32_t>(size < 64 ? size : 64)) == 0)
                rm_unlock_object(rm_make_id(1, 7), 0);
            else
                mem_free(b);
            rm_save_store(1, (mode >> 4) & 3);
            rmdir_enumerate(1, load_one, nullptr);
        }
        rm_close_store(1);
    }
    fsp_release(spec);
    fs_free();
    return 0;
}
