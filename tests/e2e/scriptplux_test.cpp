// Scripting plug-ins end to end: the built player, with the calculator
// test Plux in its Plux folder, runs calculations that make an object and
// call it; the record file then holds the object's data, which a later
// session restores under the same id.  A run that does not trust its host
// refuses the calls (alert 240) and gives zeros.
#include <cstdlib>
#include <fstream>

#include "hostlink/inet.h"
#include "plugin/qplux.h"
#include "plugin/veahost.h"
#include "tests/e2e/calcrun.h"

extern "C" {
VeaResult tp_calc_DllGetClassObject(const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult tp_calc_DllGetInterface(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult tp_calc_DllGetClassForm(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy);
VeaResult tp_calc_DllCanUnloadNow(void);
VeaResult tp_calc_DllGetClassInfo(VeaAllocator* allocator, VeaClassInfo** out);
}

namespace e2e {
namespace scriptplux_t {

class ScriptPlux : public EndToEndTest {
protected:
    const tk::PieceFlow flow = {
        {{"obj", 0}, {"a", 0}, {"s", 0}, {"c", 0}, {"i", 0}},
        {"obj := NewObject(\"tcalc\", 5)", "a := CallObject(obj, \"add\", 2, 3)",
         "s := CallObject(obj, \"settotal\", 20)", "c := CallParentObject(\"tcalc\", \"count\")",
         "i := CallObject(obj, \"items\", [1, 2, 3])"},
    };
};

// The calculator's in-process twin, for the later session in this process.
void start_calculators() {
    inet_test_set_trust_mode(1);
    vea_register_builtin_provider(tp_calc_DllGetClassObject, tp_calc_DllGetInterface, tp_calc_DllGetClassForm,
                                  tp_calc_DllCanUnloadNow, tp_calc_DllGetClassInfo);
    ASSERT_EQ(vea_start_host(), 0);
    VeaPluxManager* m = vea_get_plux_manager();
    m->vt->EnumRegistrations(
        m,
        [](VeaDict* reg, const VeaGuid* class_id, const VeaGuid* iid, void*) -> int32_t {
            qplux_load_plugin(reg, "", class_id, iid);
            return 0;
        },
        nullptr);
    qplux_sort_plugins();
    inet_test_set_trust_mode(0);
}

void stop_calculators() {
    vea_stop_host();
    vea_clear_builtin_providers();
    inet_test_set_trust_mode(-1);
}

int32_t call(int kind, const char* plugin, const char* method, int32_t id) {
    ScriptValue r;
    qplux_call_method(&r, 0, kind, plugin, method, id, nullptr);
    int32_t v = ev_get_int(&r);
    ev_value_free(&r);
    return v;
}

TEST_F(ScriptPlux, ObjectsAreCalledAndKeepTheirDataAcrossASession) {
    use_player_folder({{"tp_calc", "tcalc.p32"}});
    std::string trace = run_calculations("calc.l6r", "Calc", flow);
    const std::string golden_path = std::string(L6_E2E_GOLDEN) + "/scriptplux.trace";
    if (std::getenv("L6_UPDATE_GOLDEN")) {
        std::ofstream(golden_path) << trace;
        FAIL() << "rewrote " << golden_path << "; look at it, then run again without L6_UPDATE_GOLDEN";
    }
    std::string golden = read_text(golden_path);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(trace, golden);
    EXPECT_EQ(trace.find("alert"), std::string::npos) << trace;

    tk::tk_world_up();
    start_calculators();
    FileSpec* piece = spec_of("C:\\CALC.L6R");
    FileSpec* records = spec_of("C:\\SAVES\\calc.rec");
    ASSERT_TRUE(piece && records);
    ASSERT_EQ(tk::tk_open_running(piece), 0);
    ASSERT_EQ(ex_open_state(records, 1), 0);
    std::vector<int32_t> values = saved_integers(5);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_NE(values[0], 0);
    EXPECT_EQ(std::vector<int32_t>(values.begin() + 1, values.end()), (std::vector<int32_t>{10, 20, 1, 6}));
    // The object came back under its id with its total, and the plug-in's
    // own object with its count.
    EXPECT_EQ(call(QPLUX_INSTANCE, nullptr, "total", values[0]), 20);
    EXPECT_EQ(call(QPLUX_PLUGIN, "tcalc", "count", 0), 2);
    fsp_release(piece);
    fsp_release(records);
    stop_calculators();
    tk::tk_world_down();
}

TEST_F(ScriptPlux, AnUntrustingRunRefusesTheCalls) {
    // The run writes no record file, so only its trace tells: each call is
    // refused with alert 240 and the flow runs on to its end.
    untrusted = true;
    use_player_folder({{"tp_calc", "tcalc.p32"}});
    std::string trace = run_calculations("calc.l6r", "Calc", flow);
    size_t n = 0;
    for (size_t at = trace.find("alert 240 variant 10"); at != std::string::npos;
         at = trace.find("alert 240 variant 10", at + 1))
        ++n;
    EXPECT_EQ(n, 5u) << trace;
    EXPECT_EQ(trace.find("alert 248"), std::string::npos) << trace;
    EXPECT_NE(trace.find("  end 7"), std::string::npos) << trace;
}

}  // namespace scriptplux_t
}  // namespace e2e
