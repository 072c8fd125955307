// Fixture of the scripting bridge's tests: the Vea host started with two
// in-process providers, the calculator test Plux (tp_calc) and a spy that
// records the call records it receives; their scripting registrations
// loaded into the bridge; alerts answered and recorded with their texts.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "hostlink/inet.h"
#include "platform/sys/clock.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "platform/ui/uihook.h"
#include "plugin/include/vea.h"
#include "plugin/qplux.h"
#include "plugin/qpluxint.h"
#include "plugin/veah.h"
#include "plugin/veahost.h"
#include "plugin/veakalloc.h"
#include "plugin/veakrt.h"
#include "plugin/veaval.h"
#include "script/evsf.h"
#include "script/exvar.h"
#include "script/list.h"
#include "script/sfsvc.h"
#include "shell/dlg.h"
#include "shell/ini.h"
#include "shell/intl.h"
#include "shell/mem.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "shell/symd.h"
#include "shell/wnd.h"

extern "C" {
// Provider entry points of the calculator Plux, linked into the test program. SetUp passes the
// five DllXxx functions to vea_register_builtin_provider, and TearDown expects tp_calc_live to be
// 0 once the host has stopped.
VeaResult tp_calc_DllGetClassObject(const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult tp_calc_DllGetInterface(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult tp_calc_DllGetClassForm(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy);
VeaResult tp_calc_DllCanUnloadNow(void);
VeaResult tp_calc_DllGetClassInfo(VeaAllocator* allocator, VeaClassInfo** out);
int tp_calc_forgets(void);
int tp_calc_live(void);
}

namespace qpluxtest {

// ---- the spy: records what each call hands it -----------------------------------

inline const VeaGuid kSpyClass = VEA_GUID_INIT(0x7E1A0021u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);
// Two ids that differ in their last byte. This one names the class that spy_class_object answers
// for, whose factory hands out the registration; kSpyClass names the class whose instances take
// the calls, known to spy_form and spy_interface.
inline const VeaGuid kSpyReg = VEA_GUID_INIT(0x7E1A0021u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x02);
// The first line names the plug-in and each later line declares one method. A leading "*" makes a
// method global, while no marker makes it an instance method whose first argument is the object.
inline const char kSpyTable[] =
    "plux spy\n"
    "new me\n"
    "forget me\n"
    "look me, point p, rect r\n"
    "*three integer a, integer b, integer c\n"
    "*bad\n"
    "*rest integer a, * more\n";
// The values follow the order of the entries in kSpyTable, because a method's index is its place
// in the table: "new" is 0 and "rest" is 5. An entry inserted there needs its name at the same
// place here.
enum { SPY_NEW, SPY_FORGET, SPY_LOOK, SPY_THREE, SPY_BAD, SPY_REST };

// One call as spy_call saw it, kept so that a test can look at it after the call has returned. The
// -1 defaults cannot be taken for a real method index or argument count.
struct SpyCall {
    int32_t method = -1;
    int32_t argc = 0;
    std::vector<VeaValue> argv;
    int reports = -1;     // the bridge's reports while the call ran
    // True when the record's target is the very interface pointer the call came through and its
    // reserved field is 0.
    bool target_ok = false;
};
// Grows by one entry per call, in call order, and is cleared in SetUp. As an inline variable it is
// one object for the whole test program, whichever source file includes the fixture.
inline std::vector<SpyCall> g_spy_calls;

struct Spy;
// The scripting interface as it lies inside a Spy. vt must stay first, since a pointer to this
// struct is used as an IVeaScripting*; owner leads from that pointer back to the instance around
// it.
struct SpyScript {
    const IVeaScriptingVtbl* vt;
    Spy* owner;
};
// header must stay first: spy_init and spy_interface turn a VeaClassInstance* into a Spy* by a
// plain cast.
struct Spy {
    VeaClassInstance header;
    SpyScript script;
};

// The interface keeps no reference count of its own. Query, add and release all go from the
// interface to its owner and on to the instance header, so the instance has one count however it
// is reached.
inline VeaUnknown* spy_unknown(IVeaScripting* s) { return reinterpret_cast<VeaUnknown*>(&reinterpret_cast<SpyScript*>(s)->owner->header); }
inline VeaResult spy_query(IVeaScripting* s, const VeaGuid* iid, void** out) {
    return spy_unknown(s)->vt->QueryInterface(spy_unknown(s), iid, out);
}
inline uint32_t spy_add_ref(IVeaScripting* s) { return spy_unknown(s)->vt->AddRef(spy_unknown(s)); }
inline uint32_t spy_release(IVeaScripting* s) { return spy_unknown(s)->vt->Release(spy_unknown(s)); }
// Records the call and reports success for all methods. Apart from SPY_BAD the result field is
// left as it came in, so what the bridge then returns is not the spy's doing.
inline VeaResult spy_call(IVeaScripting* s, VeaCallRecord* call) {
    SpyCall c;
    c.method = call->method;
    c.argc = call->argc;
    c.argv.assign(call->argv, call->argv + call->argc);
    // Has to be read here, while the call is running; a test looking afterwards would not learn
    // what the setting was during the call.
    c.reports = qplux_reports();
    c.target_ok = call->target == s && call->reserved == 0;
    g_spy_calls.push_back(c);
    // A forged string handle: the host must not take it.
    if (call->method == SPY_BAD) call->result = {VEA_VALUE_STRING, 0xDEADBEEFu};
    return VEA_OK;
}
inline const IVeaScriptingVtbl kSpyScript = {spy_query, spy_add_ref, spy_release, spy_call};

// Fills in the part behind the header and leaves the header alone. Without owner the first AddRef
// or Release through the scripting interface would follow an unset pointer.
inline VeaResult spy_init(VeaClassInstance* i) {
    auto* s = reinterpret_cast<Spy*>(i);
    s->script.vt = &kSpyScript;
    s->script.owner = s;
    return VEA_OK;
}
// Nothing to free: the table is static and owner points into the same block.
inline void spy_destroy(VeaClassInstance*) {}

// Hands out self without counting, because the registration is a static object whose AddRef and
// Release are both spy_one and return 1. A refused id sets the result to null.
inline VeaResult spy_reg_query(VeaRegistration* self, const VeaGuid* iid, void** out) {
    const VeaGuid unknown = VEA_IID_UNKNOWN, reg = VEA_IID_REGISTRATION;
    if (veak_guid_equal(iid, &unknown) || veak_guid_equal(iid, &reg)) {
        *out = self;
        return VEA_OK;
    }
    *out = nullptr;
    return VEA_E_NO_INTERFACE;
}
inline uint32_t spy_one(VeaRegistration*) { return 1; }
// Adds a registration for kSpyClass under the scripting interface and stores the method table in
// it as "msgTable". sizeof takes the closing NUL along; a table stored without it is passed over
// when the bridge loads it. A failure of either step is returned, and reg is used only after the
// first has succeeded.
inline VeaResult spy_register(VeaRegistration*, VeaPluxManager* m, VeaDict* plux) {
    const VeaGuid scripting = VEA_IID_SCRIPTING;
    VeaDict* reg = nullptr;
    VeaResult r = m->vt->AddRegistration(m, plux, &kSpyClass, &scripting, &reg);
    if (r == VEA_OK) r = reg->vt->Put(reg, VEA_TYPE_TEXT, kSpyTable, sizeof kSpyTable, "msgTable");
    return r;
}
inline const VeaRegistrationVtbl kSpyRegTable = {spy_reg_query, spy_one, spy_one, spy_register};
inline VeaRegistration g_spy_reg = {&kSpyRegTable};

inline VeaResult spy_f_query(VeaClassFactory* self, const VeaGuid* iid, void** out) {
    const VeaGuid unknown = VEA_IID_UNKNOWN, factory = VEA_IID_CLASS_FACTORY;
    if (veak_guid_equal(iid, &unknown) || veak_guid_equal(iid, &factory)) {
        *out = self;
        return VEA_OK;
    }
    *out = nullptr;
    return VEA_E_NO_INTERFACE;
}
inline uint32_t spy_f_one(VeaClassFactory*) { return 1; }
// Creates nothing: each request is answered with the one static registration, provided the
// interface id is one that spy_reg_query knows.
inline VeaResult spy_f_create(VeaClassFactory*, VeaUnknown*, const VeaGuid* iid, void** out) {
    return spy_reg_query(&g_spy_reg, iid, out);
}
inline VeaResult spy_f_lock(VeaClassFactory*, int32_t) { return VEA_OK; }
inline VeaResult spy_f_vea(VeaClassFactory*, VeaUnknown*, const VeaGuid*, void** out, VeaRuntimeCallback*) {
    *out = nullptr;
    return VEA_E_NOT_OFFERED;
}
inline const VeaClassFactoryVtbl kSpyFactory = {spy_f_query, spy_f_one, spy_f_one, spy_f_create, spy_f_lock, spy_f_vea};
inline VeaClassFactory g_spy_factory = {&kSpyFactory};

// Answers for the registration's class alone. The spy's instances do not come from this factory;
// spy_form describes how they are built.
inline VeaResult spy_class_object(const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    *out = nullptr;
    if (!veak_guid_equal(class_id, &kSpyReg)) return VEA_E_NO_CLASS;
    return spy_f_query(&g_spy_factory, iid, out);
}
// Both the class and the interface must match, and the result is null on any refusal.
inline VeaResult spy_interface(VeaClassInstance* i, const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    const VeaGuid scripting = VEA_IID_SCRIPTING;
    *out = nullptr;
    if (!veak_guid_equal(class_id, &kSpyClass) || !veak_guid_equal(iid, &scripting)) return VEA_E_NO_INTERFACE;
    // The pointer handed out is a reference to the instance. Its holder gives it back through
    // spy_release, which ends at the header's Release.
    ++i->refs;
    *out = &reinterpret_cast<Spy*>(i)->script;
    return VEA_OK;
}
// Describes an instance by its size and its two hooks. The size is that of the whole Spy, so the
// block has room for the scripting part behind the header that spy_init writes to.
inline VeaResult spy_form(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    if (!veak_guid_equal(class_id, &kSpyClass)) return VEA_E_NO_CLASS;
    *size = sizeof(Spy);
    *init = spy_init;
    *destroy = spy_destroy;
    return VEA_OK;
}
// The spy's code and static objects are part of the test program, so they are reported as in use
// at all times.
inline VeaResult spy_can_unload() { return VEA_E_STILL_IN_USE; }
// Lists which interfaces the two classes have. No count is returned, so the empty last row marks
// the end. The copy comes from the caller's allocator and is the caller's to free; the local rows
// end with this function.
inline VeaResult spy_info(VeaAllocator* a, VeaClassInfo** out) {
    const VeaGuid factory = VEA_IID_CLASS_FACTORY, scripting = VEA_IID_SCRIPTING, reg = VEA_IID_REGISTRATION;
    const VeaClassInfo rows[] = {{kSpyClass, 0, factory, 0}, {kSpyClass, 0, scripting, 0},
                                 {kSpyReg, 0, factory, 0},   {kSpyReg, 0, reg, 0}, {}};
    auto* t = static_cast<VeaClassInfo*>(a->vt->Alloc(a, sizeof rows));
    if (!t) return VEA_E_OUT_OF_MEMORY;
    std::memcpy(t, rows, sizeof rows);
    *out = t;
    return VEA_OK;
}

// ---- alerts ---------------------------------------------------------------------------

struct Alert {
    int number, variant;
};
// Two hooks fill these lists: the shown function records number and variant, the modal hook
// records the text. SetUp clears both, so a test starts from empty lists.
inline std::vector<Alert> g_alerts;
inline std::vector<std::string> g_alert_texts;
// The result with which the modal hook ends a dialog. A test may change it before the call that
// raises the alert; SetUp puts it back to 1.
inline int g_answer = 1;

// Loads every scripting registration the host knows, as the folder walk
// would for Plux on disk.
inline void load_registrations() {
    VeaPluxManager* m = vea_get_plux_manager();
    m->vt->EnumRegistrations(
        m,
        [](VeaDict* reg, const VeaGuid* class_id, const VeaGuid* iid, void*) -> int32_t {
            qplux_load_plugin(reg, "", class_id, iid);
            return 0;
        },
        nullptr);
    // Runs once, after the last registration has been loaded, so the sort covers them all.
    qplux_sort_plugins();
}

// Builds a whole bridge for each test and takes it down again, so that no object, alert or setting
// passes from one test to the next.
class Bridge : public ::testing::Test {
protected:
    std::string ini_, dir_;
    // The count of live values once the host is up and the tables are loaded. TearDown compares
    // against it, so what the host itself holds does not count as a leak.
    int32_t refs_ = 0;

    void SetUp() override {
        char tmpl[] = "/tmp/l6qpluxXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ::setenv("L6_RUNTIME_DIR", (dir_ + "/rt").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        // Comes after the two variables are set, so that paths are worked out from the temporary
        // folder. TearDown resets them again after unsetting the variables.
        pf::sys_path_reset();
        pf::clock_use_fake(5000);
        ini_init();
        // Lies outside dir_, so TearDown removes it separately. The process id keeps test programs
        // that run side by side from sharing the file.
        ini_ = ::testing::TempDir() + "l6_qplux_" + std::to_string(::getpid()) + ".ini";
        std::ofstream(ini_) << "[intl]\n";
        pf::profile_set_file(ini_);
        intl_init();
        str_init(0, 7);
        mem_init_budget();
        ASSERT_EQ(symd_create_global(), 0);
        ASSERT_EQ(list_store_init(), 1);
        ASSERT_EQ(evsf_init_table(), 1);
        ASSERT_EQ(wnd_registry_init(), 1);
        ASSERT_EQ(dlg_register_classes(), 1);
        g_alerts.clear();
        g_alert_texts.clear();
        g_answer = 1;
        g_spy_calls.clear();
        msg_set_shown_fn([](int number, int variant) { g_alerts.push_back({number, variant}); });
        // Answers modal dialogs without a user, who would otherwise have to close them. The text
        // is read before EndDialog, while the dialog is still there.
        pf::ui_set_modal_hook(
            [](pf::HWND dlg, const pf::UiShown& shown, void*) {
                g_alert_texts.push_back(shown.item_text(MSG_ITEM_TEXT));
                pf::EndDialog(dlg, g_answer);
            },
            nullptr);
        inet_test_set_trust_mode(1);   // no cache file
        ASSERT_EQ(vea_register_builtin_provider(tp_calc_DllGetClassObject, tp_calc_DllGetInterface,
                                                tp_calc_DllGetClassForm, tp_calc_DllCanUnloadNow,
                                                tp_calc_DllGetClassInfo),
                  VEA_OK);
        ASSERT_EQ(vea_register_builtin_provider(spy_class_object, spy_interface, spy_form, spy_can_unload, spy_info),
                  VEA_OK);
        // Providers are registered before the host starts, and the registrations are loaded after
        // it, since they are read from the running host's manager.
        ASSERT_EQ(vea_start_host(), 0);
        load_registrations();
        // If a table was refused, the test stops here instead of failing later on calls that find
        // no method.
        ASSERT_EQ(qplux_find_plugin("tcalc", nullptr), VEA_OK);
        ASSERT_EQ(qplux_find_plugin("spy", nullptr), VEA_OK);
        // Scripts call the bridge from a trusting run.
        inet_test_set_trust_mode(0);
        refs_ = veah_live();
        qplux_set_reports(1);
    }
    // Objects go first, while the host can still release them. The value count is compared before
    // the host stops, the calculator count after it, and then the services are freed in the
    // reverse order of their setup.
    void TearDown() override {
        qplux_forget_all(0);
        EXPECT_EQ(veah_live(), refs_) << "values left";
        vea_stop_host();
        vea_clear_builtin_providers();
        EXPECT_EQ(tp_calc_live(), 0) << "calculators left";
        inet_test_set_trust_mode(-1);
        msg_set_shown_fn(nullptr);
        pf::ui_set_modal_hook(nullptr, nullptr);
        pf::ui_clear_shown();
        wnd_registry_free();
        evsf_free_table();
        list_store_free();
        symd_free_global();
        pf::profile_set_file("");
        intl_init();
        std::remove(ini_.c_str());
        ini_close();
        pf::clock_use_real();
        for (const char* v : {"L6_RUNTIME_DIR", "XDG_CONFIG_HOME"}) ::unsetenv(v);
        pf::sys_path_reset();
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The variants of the bridge's own alerts, in the order they were shown. Alerts with another
    // number are left out, so an empty result does not mean that no alert came up at all.
    static std::vector<int> variants() {
        std::vector<int> out;
        for (const Alert& a : g_alerts)
            if (a.number == QPLUX_ALERT) out.push_back(a.variant);
        return out;
    }
    static ScriptValue integer(int32_t v) {
        ScriptValue s;
        ev_value_set_int(v, &s);
        return s;
    }
    static ScriptValue text(const char* t) {
        ScriptValue s;
        ev_value_set_text(&s, t);
        return s;
    }
    static std::string text_of(const ScriptValue* v) {
        // The text is copied into s before the unlock, so the result stays valid afterwards.
        std::string s = exvar_lock_text(v);
        exvar_unlock_text(v);
        return s;
    }
    // A call on an object whose integer result is wanted.
    static int32_t call_int(int32_t id, const char* method, std::vector<ScriptValue> args = {}) {
        ScriptValue r;
        qplux_call_method(&r, static_cast<int>(args.size()), QPLUX_INSTANCE, nullptr, method, id, args.data());
        // A result that is not an integer becomes -999, which tests can tell from the 0 that a
        // call on an unknown object gives.
        int32_t v = ev_type(&r) == EV_INT ? ev_get_int(&r) : -999;
        ev_value_free(&r);
        // The arguments are freed here along with the result, so a caller must not use the values
        // it passed in again.
        for (ScriptValue& a : args) ev_value_free(&a);
        return v;
    }
    // Creates a calculator whose total begins at start and returns its object id: after
    // make_calc(5), "total" gives 5.
    static int32_t make_calc(int32_t start) {
        ScriptValue s = integer(start);
        return qplux_new_object("tcalc", 1, &s);
    }
};

}  // namespace qpluxtest
