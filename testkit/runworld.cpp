// The engine without windows: start-up's tables in start-up order, and
// their release in the reverse.
#include "testkit/runworld.h"

#include "flow/exk.h"
#include "hostlink/inet.h"
#include "script/evsf.h"
#include "script/exarray.h"
#include "script/exstate.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/sysvar.h"
#include "script/uvar.h"
#include "shell/mem.h"
#include "shell/symd.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/ver.h"

namespace tk {

namespace {

// Room for one saved budget: a second tk_world_up before tk_world_down would overwrite the value
// to be restored.
int32_t g_saved_budget = 0;
bool g_running = false;

// The running file over the store just opened in the piece's slot.
int open_opened_store() {
    // If the node world refuses the piece, the store is closed again, so a failed open leaves the
    // slot free and g_running false.
    if (int rc = nd_open_file(OPEN_PIECE_SLOT, 0)) {
        rm_close_store(OPEN_PIECE_SLOT);
        return rc;
    }
    open_running_file()->slot = OPEN_PIECE_SLOT;
    open_running_file()->run_flag = 1;
    var_load_name_index(OPEN_PIECE_SLOT);
    g_running = true;
    return 0;
}

}  // namespace

void tk_world_up(std::initializer_list<TkModuleStart> flow_modules, int32_t budget) {
    g_saved_budget = mem_budget;
    mem_budget = budget;
    fsp_registry_create();
    fs_init();
    inet_test_set_trust_mode(0);
    rm_startup();
    nd_world_create();
    sysvar_init_table();
    evsf_init_table();
    symd_create_global();
    list_store_init();
    ex_register_builtin_modules();
    exvar_register();
    // The modules' return values are not looked at, so a failing start doesn't stop the set-up.
    for (TkModuleStart start : flow_modules) start();
    exk_register();
}

void tk_world_down() {
    // A piece still open is closed first, while the tables it was opened over still exist.
    if (g_running) tk_close_running();
    // Module numbers start at 1. Clearing the whole range also removes the flow modules handed to
    // tk_world_up, without a list of them being kept.
    for (int n = 1; n <= EX_MODULE_COUNT; ++n) ex_register_module(n, nullptr);
    exrec_reset();
    list_store_free();
    symd_free_global();
    evsf_free_table();
    sysvar_free_table();
    nd_world_free();
    rm_close_all();
    fs_free();
    fsp_registry_free();
    inet_test_set_trust_mode(-1);
    mem_budget = g_saved_budget;
}

int tk_open_running(FileSpec* piece) {
    int rc = rm_open_store(piece, OPEN_PIECE_SLOT, 0, ver_store_header, ver_code("PCRS"), 0);
    return rc ? rc : open_opened_store();
}

int tk_open_store_bytes(const std::vector<uint8_t>& bytes, int slot) {
    FileSpec* spec = fsp_new_memory();
    if (!spec) return 8;
    MemHandle contents = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    fsp_memory_set(spec, contents, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
    // The handle is released here and the spec below, whether or not the store opened, so the
    // caller has nothing to free but the store.
    mem_free(contents);
    int rc = rm_open_store(spec, slot, 0, ver_store_header, ver_code("PCRS"), 0);
    fsp_release(spec);
    return rc;
}

int tk_open_running_bytes(const std::vector<uint8_t>& bytes) {
    int rc = tk_open_store_bytes(bytes, OPEN_PIECE_SLOT);
    if (rc) return rc;
    return open_opened_store();
}

// Goes from the run state down to the store: state and arrays, the name index, then nodes and
// store together. Clearing g_running keeps tk_world_down from closing the piece a second time, and
// another piece can then be opened in the same world.
void tk_close_running() {
    ex_close_state();
    exarray_free();
    var_drop_name_index(OPEN_PIECE_SLOT);
    nd_close_file_and_store(OPEN_PIECE_SLOT);
    open_running_file()->slot = 0;
    open_running_file()->run_flag = 0;
    g_running = false;
}

}  // namespace tk
