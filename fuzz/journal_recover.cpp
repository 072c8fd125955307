// A user record file and its save journal, both from the input: the store
// is opened writable as a record file is, which first plays the journal
// back.  Recovery must never read or write outside what it was given, and
// must leave a store that either opens cleanly (and again after it is
// closed) or is refused as damaged.
//
// Input: u16 length of the store's bytes, the store, then the journal (an
// empty rest means no journal file at all).  The files live in a folder of
// their own under TMPDIR (best on a tmpfs).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostlink/inet.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/rm.h"
#include "store/ver.h"

namespace {

std::string g_folder;

void shut_down() {
    rm_close_all();
    fs_free();
    fsp_registry_free();
    std::remove((g_folder + "/rec.rec").c_str());
    std::remove((g_folder + "/rec.rec.jnl").c_str());
    ::rmdir(g_folder.c_str());
}

bool init_once() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/l6-journal-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    g_folder = tmpl;
    ::setenv("L6_DRIVE_J", g_folder.c_str(), 1);
    fsp_registry_create();
    fs_init();
    std::atexit(shut_down);
    inet_test_set_trust_mode(0);
    rm_startup();
    mem_budget = 256 << 20;
    return true;
}

void write_all(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size)) std::abort();
    std::fclose(f);
}

int open_records(FileSpec* spec) {
    return rm_open_store(spec, RM_SLOT_USER_RECORDS, RM_OPEN_WRITABLE, ver_store_header, VER_USER_RECORDS, 1);
}

int load_one(uint32_t id, void*, const StoreDirEntry*) {
    if (rm_load_object(id)) rm_unlock_object(id, 0);
    return 0;
}

// The outcomes a record file may have: open, damaged, or short of memory.
bool acceptable(int rc) { return rc == 0 || (rc >= 5000 && rc < 6000) || rc == RM_ERR_NO_MEMORY; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = init_once();
    (void)ready;
    if (size < 2 || size > (1u << 20)) return 0;
    size_t store = data[0] | (data[1] << 8);
    if (store > size - 2) store = size - 2;
    write_all(g_folder + "/rec.rec", data + 2, store);
    std::remove((g_folder + "/rec.rec.jnl").c_str());
    if (size - 2 - store) write_all(g_folder + "/rec.rec.jnl", data + 2 + store, size - 2 - store);
    FileSpec* spec = nullptr;
    if (fsp_new_from_path("J:\\rec.rec", &spec)) std::abort();
    int rc = open_records(spec);
    if (!acceptable(rc)) std::abort();
    if (rc == 0) {
        rmdir_enumerate(RM_SLOT_USER_RECORDS, load_one, nullptr);
        rm_close_store(RM_SLOT_USER_RECORDS);
        struct stat st;
        if (::stat((g_folder + "/rec.rec.jnl").c_str(), &st) == 0) std::abort();   // played back and gone
        if (open_records(spec) != 0) std::abort();   // and it opens again
        rm_close_store(RM_SLOT_USER_RECORDS);
    }
    fsp_release(spec);
    return 0;
}
