// The world of the plug-in object state target: the Vea host started
// with the calculator test Plux registered as an in-process provider and
// its scripting registration loaded into the bridge; the bridge's reports
// are off.  A fresh world has no objects, and no own object kept by the
// registration either, as a new run finds it.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostlink/inet.h"
#include "platform/sys/clock.h"
#include "plugin/pluxcache.h"
#include "plugin/qplux.h"
#include "plugin/qpluxint.h"
#include "plugin/veahost.h"
#include "script/list.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/symd.h"

extern "C" {
VeaResult tp_calc_DllGetClassObject(const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult tp_calc_DllGetInterface(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult tp_calc_DllGetClassForm(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy);
VeaResult tp_calc_DllCanUnloadNow(void);
VeaResult tp_calc_DllGetClassInfo(VeaAllocator* allocator, VeaClassInfo** out);
}

namespace pluxobjects {

inline void start_world() {
    str_init(0, 7);
    mem_init_budget();
    symd_create_global();
    list_store_init();
    pf::clock_use_fake(1000);
    inet_test_set_trust_mode(1);   // no cache file
    vea_register_builtin_provider(tp_calc_DllGetClassObject, tp_calc_DllGetInterface, tp_calc_DllGetClassForm,
                                  tp_calc_DllCanUnloadNow, tp_calc_DllGetClassInfo);
    vea_start_host();
    VeaPluxManager* m = vea_get_plux_manager();
    if (!m) std::abort();
    m->vt->EnumRegistrations(
        m,
        [](VeaDict* reg, const VeaGuid* class_id, const VeaGuid* iid, void*) -> int32_t {
            qplux_load_plugin(reg, "", class_id, iid);
            return 0;
        },
        nullptr);
    qplux_sort_plugins();
    if (qplux_find_plugin("tcalc", nullptr) != VEA_OK) std::abort();
    qplux_set_reports(0);
}

inline void stop_world() {
    vea_stop_host();
    vea_clear_builtin_providers();
    list_store_free();
    symd_free_global();
}

inline void fresh_world() {
    qplux_forget_all(0);
    for (QpluxPlugin& p : g_qplux_plugins)
        if (p.registration) p.registration->vt->Remove(p.registration, pluxkey::Saved);
}

inline std::vector<uint8_t> save() {
    MemHandle b = 0;
    uint32_t n = 0;
    qplux_save_objects(&b, &n);
    std::vector<uint8_t> out;
    if (b) {
        auto* p = static_cast<const uint8_t*>(mem_lock(b));
        out.assign(p, p + n);
        mem_unlock(b);
        mem_free(b);
    }
    return out;
}

}  // namespace pluxobjects
