// Loaded functions of a scripting plug-in share the user code tables: the
// prototype "X" and the plug-in's name.  Their counts come from the
// plug-in's method table, one whose last argument takes any number of
// values accepts any argument list, and a call reaches the plug-in.
#include "plugin/include/vea.h"
#include "plugin/qplux.h"
#include "plugin/veahost.h"
#include "ucdfix.h"

extern "C" {
VeaResult tp_calc_DllGetClassObject(const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult tp_calc_DllGetInterface(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult tp_calc_DllGetClassForm(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy);
VeaResult tp_calc_DllCanUnloadNow(void);
VeaResult tp_calc_DllGetClassInfo(VeaAllocator* allocator, VeaClassInfo** out);
}

namespace plux_test_t {

using namespace ucdtest;

class UserCodePlux : public UserCodeTest {
protected:
    void SetUp() override {
        UserCodeTest::SetUp();
        ASSERT_EQ(evsf_init_table(), 1);
        // Started without trust, the host keeps no cache file.
        inet_test_set_trust_mode(1);
        ASSERT_EQ(vea_register_builtin_provider(tp_calc_DllGetClassObject, tp_calc_DllGetInterface,
                                                tp_calc_DllGetClassForm, tp_calc_DllCanUnloadNow,
                                                tp_calc_DllGetClassInfo),
                  VEA_OK);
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
        open_with({{1, "sum", "", "Xtcalc", ""}, {2, "concat", "", "Xtcalc", ""}, {3, "addup", "uc_sum", "LLL", "C:\\UCTEST.UCD"}});
    }
    void TearDown() override {
        qplux_forget_all(0);
        vea_stop_host();
        vea_clear_builtin_providers();
        UserCodeTest::TearDown();
    }
};

TEST_F(UserCodePlux, PluginFunctionsTakeTheirShapeFromThePlugin) {
    int count = -1;
    EXPECT_EQ(ucd_get_arg_count(0, OPEN_PIECE_SLOT, 1, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ucd_accepts_any_args(OPEN_PIECE_SLOT, 1), 0);
    EXPECT_EQ(ucd_accepts_any_args(OPEN_PIECE_SLOT, 2), 1) << "its last argument takes the rest";
    EXPECT_EQ(ucd_accepts_any_args(OPEN_PIECE_SLOT, 3), 0) << "user code fixes its count";
    ScriptValue r = call("sum", {integer(2), integer(3)});
    ASSERT_EQ(ev_type(&r), EV_INT);
    EXPECT_EQ(ev_get_int(&r), 5);
    EXPECT_TRUE(shown().empty());
}

}  // namespace plux_test_t
