// A flowline of calculations run end to end: the built player, served by
// the stand-in host, walks the piece to its end; its step trace matches
// the golden file, and the values the calculations left are in the user
// record file for the next session.
#include "tests/e2e/e2efix.h"

#include "flow/exk.h"
#include "flow/exstate.h"
#include "media/link/inet.h"
#include "script/evsf.h"
#include "script/exarray.h"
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

namespace e2e {
namespace {

const tk::PieceFlow kFlow = {
    {{"n", 0}, {"m", 0}, {"total", 0}},
    {"n := 1", "n := n + 41", "m := n * 2", "total := m - n"},
};

std::string read_text(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

FileSpec* spec_of(const char* path) {
    FileSpec* s = nullptr;
    return fsp_new_from_path(path, &s) == 0 ? s : nullptr;
}

// What a later session finds: the piece (a copy on drive C) opened in this
// process with its record file resumed; the variables' values and whether
// the flow had ended.
struct Resumed {
    int rc = -1;
    std::vector<int32_t> values;
    bool ended = false;
};

Resumed resume_in_process(const char* piece_path, const char* records_path, int variables) {
    Resumed out;
    const int32_t budget = mem_budget;
    mem_budget = 64 << 20;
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
    exk_register();
    FileSpec* piece = spec_of(piece_path);
    FileSpec* records = spec_of(records_path);
    if (piece && records && rm_open_store(piece, OPEN_PIECE_SLOT, 0, ver_store_header, ver_code("PCRS"), 0) == 0 &&
        nd_open_file(OPEN_PIECE_SLOT, 0) == 0) {
        open_running_file()->slot = OPEN_PIECE_SLOT;
        open_running_file()->run_flag = 1;
        var_load_name_index(OPEN_PIECE_SLOT);
        out.rc = ex_open_state(records, 1);
        for (int id = 1; out.rc == 0 && id <= variables; ++id) {
            ScriptValue v;
            exvar_get_value(1u << 16, id, 0, &v);
            out.values.push_back(ev_get_int(&v));
            ev_value_free(&v);
        }
        out.ended = exk_flow_ended();
        ex_close_state();
        exarray_free();
        var_drop_name_index(OPEN_PIECE_SLOT);
        nd_close_file_and_store(OPEN_PIECE_SLOT);
        open_running_file()->slot = 0;
        open_running_file()->run_flag = 0;
    }
    for (int n = 1; n <= EX_MODULE_COUNT; ++n) ex_register_module(n, nullptr);
    exrec_reset();
    if (piece) fsp_release(piece);
    if (records) fsp_release(records);
    list_store_free();
    symd_free_global();
    evsf_free_table();
    sysvar_free_table();
    nd_world_free();
    rm_close_all();
    fs_free();
    fsp_registry_free();
    inet_test_set_trust_mode(-1);
    mem_budget = budget;
    return out;
}

TEST_F(EndToEndTest, AFlowlineOfCalculationsRunsToItsEnd) {
    tk::PieceOptions o;
    o.title = "Sums";
    std::vector<uint8_t> bytes = tk::tk_flow_piece_file(o, kFlow);
    std::string piece = served + "/sums.l6r";
    write_bytes(piece, bytes);
    write_bytes(root + "/data/drive_c/SUMS.L6R", bytes);
    std::string trace = root + "/steps.trace";
    ::setenv("L6_STEP_TRACE", trace.c_str(), 1);
    HostedRun run = run_hosted_until(piece, "Sums", [&] { return read_text(trace).find("  end 7") != std::string::npos; });
    ::unsetenv("L6_STEP_TRACE");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.title, "Sums");
    std::string golden = read_text(std::filesystem::path(__FILE__).parent_path() / "golden" / "calcs.trace");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(read_text(trace), golden);

    Resumed later = resume_in_process("C:\\SUMS.L6R", "C:\\SAVES\\sums.rec", 3);
    ASSERT_EQ(later.rc, 0);
    EXPECT_EQ(later.values, (std::vector<int32_t>{42, 84, 42}));
    EXPECT_TRUE(later.ended);
}

}  // namespace
}  // namespace e2e
