// Calls into scripting plug-ins: objects made, called and deleted by id,
// arguments converted by their declared types into plug-in values and the
// result back, the four system functions, and the services the tracking
// functions and loaded functions reach the bridge through.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "hostlink/inet.h"
#include "platform/sys/clock.h"
#include "plugin/qplux.h"
#include "plugin/qpluxint.h"
#include "plugin/veaiface.h"
#include "plugin/veaval.h"
#include "script/evsf.h"
#include "script/exvar.h"
#include "script/exvevt.h"
#include "script/sfsvc.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "store/fsp.h"
#include "store/openobj.h"

namespace {

constexpr int ALERT_UNTRUSTED = 240;
constexpr int UNTRUSTED_EXTERNAL_CODE = 10;
constexpr int ID_NEW_OBJECT = 31199;
constexpr int ID_DELETE_OBJECT = 31200;
constexpr int ID_CALL_OBJECT = 31201;
constexpr int ID_CALL_PARENT = 31202;
constexpr int32_t kFewValues = 8;

uint32_t g_counter = 0;

void hold(VeaUnknown* u) {
    if (u) u->vt->AddRef(u);
}
void release(VeaUnknown* u) {
    if (u) u->vt->Release(u);
}

// The declared type of position i; past the last, the last one's.
int16_t declared_type(const QpluxMethod& m, int i) {
    int n = m.arg_count;
    if (n <= 0) return QPLUX_ANY;
    return m.ops->get_arg_type(&m, i < n ? i : n - 1);
}

uint8_t conversion_of(int16_t type) {
    switch (type) {
        case QPLUX_INTEGER:
        case QPLUX_OBJECT: return EV_INT;
        case QPLUX_FLOAT: return EV_REAL;
        case QPLUX_STRING: return EV_STRING;
        case QPLUX_SYMBOL: return EV_SYMBOL;
        case QPLUX_RECT: return EV_RECT;
        case QPLUX_LIST: return EV_LIST;
        default: return EV_ANY;
    }
}

// One argument as a plug-in value: a copy of the script value, converted
// by the declared type; integer 0 when it cannot be made.
void make_argument(const ScriptValue* given, int16_t type, VeaValue* out) {
    ScriptValue v;
    if (!given || ev_value_copy(&v, given) != 0) ev_value_set_int(0, &v);
    uint8_t to = conversion_of(type);
    if (to != EV_ANY && ev_type(&v) != to) ev_value_convert(&v, to);
    vea_value_init(out);
    if (vea_value_from_runtime(&v, out, 1) != VEA_OK) {
        out->type = VEA_VALUE_INTEGER;
        out->payload = 0;
    }
    ev_value_free(&v);
}

struct Target {
    const QpluxMethod* method = nullptr;
    QpluxMethod copy{};
    VeaUnknown* object = nullptr;   // held for the call
    bool with_object = false;
};

// Finds the method and its object; the alert variant when there is none.
int find_target(int kind, const char* plugin, const char* method, int32_t id, Target* t) {
    if (kind == QPLUX_INSTANCE) {
        size_t slot = 0;
        QpluxPlugin* p = qplux_plugin_of_object(id, &slot);
        if (!p) return qplux_alert(6, method), 6;
        if (!(t->method = qplux_method_named(p, method))) return qplux_alert(5, method, p->name), 5;
        t->object = p->instances[slot].object;
        t->with_object = true;
    } else if (kind == QPLUX_PLUGIN) {
        QpluxPlugin* p = qplux_plugin_named(plugin);
        if (!p) return qplux_alert(2, plugin ? plugin : "", method), 2;
        if (!(t->method = qplux_method_named(p, method))) return qplux_alert(5, method, p->name), 5;
        if (!(t->object = qplux_obtain_own(p))) return qplux_alert(7, p->name), 7;
        t->with_object = true;
    } else {
        const QpluxMethod* m = qplux_global_named(method);
        auto* p = const_cast<QpluxPlugin*>(qplux_global_publisher(m));
        if (!m || !p || !(t->object = qplux_obtain_own(p))) return qplux_alert(7, method), 7;
        t->method = m;
    }
    // The tables may change while the plug-in runs: the call keeps its own
    // copy of the descriptor and a reference on the object.
    t->copy = *t->method;
    hold(t->object);
    return 0;
}

// The plug-in's result as a script value; a bad one is integer 0.
void take_result(VeaValue* value, ScriptValue* result) {
    if (vea_value_to_runtime(value, result, 1) != VEA_OK) {
        vea_value_free(value);
        ev_value_set_int(0, result);
    }
}

}  // namespace

int qplux_call_method(ScriptValue* result, int argc, int kind, const char* plugin, const char* method,
                      int32_t object, const ScriptValue* argv) {
    ev_value_set_int(0, result);
    if (!method) method = "";
    if (argc < 0) argc = 0;
    Target t;
    if (int variant = find_target(kind, plugin, method, object, &t)) return variant;
    const QpluxMethod& m = t.copy;
    int first = t.with_object ? 1 : 0;
    int32_t c = argc + first;
    int32_t declared = m.arg_count;
    int32_t n = qplux_desc_has_rest(&m, m.ops) ? std::max(c, declared - 1) : declared;
    if (c != n) qplux_alert_counts(4, method, c, n);
    // Most calls take a few values: those live on the stack.
    VeaValue few[2 * kFewValues];
    std::vector<VeaValue> many;
    VeaValue* values = few;
    if (n > kFewValues) {
        try {
            many.resize(2 * static_cast<size_t>(n));
        } catch (const std::bad_alloc&) {
            release(t.object);
            qplux_alert(1, method);
            return 1;
        }
        values = many.data();
    }
    VeaValue* made = values + n;
    for (int32_t i = 0; i < n; ++i) {
        if (i < first) {
            // The object's id, never its address (0 for the own object).
            values[0] = {VEA_VALUE_INTEGER, static_cast<uint32_t>(kind == QPLUX_INSTANCE ? object : 0)};
            continue;
        }
        int32_t given = i - first;
        make_argument(given < argc ? &argv[given] : nullptr, declared_type(m, i), &values[i]);
    }
    // The values are freed from the host's own copy of the records: a
    // plug-in that wrote over its array cannot make the host free another.
    for (int32_t i = 0; i < n; ++i) made[i] = values[i];
    VeaCallRecord call{};
    call.target = reinterpret_cast<IVeaScripting*>(t.object);
    call.method = m.index;
    vea_value_init(&call.result);
    call.argc = n;
    call.argv = n > 0 ? values : nullptr;
    call.target->vt->Call(call.target, &call);
    release(t.object);
    for (int32_t i = 0; i < n; ++i) vea_value_free(&made[i]);
    take_result(&call.result, result);
    vea_door_rethrow();
    return 0;
}

int32_t qplux_next_id() {
    for (;;) {
        int32_t id = static_cast<int32_t>(pf::GetTickCount() + ++g_counter);
        // Ids of restored objects came from another run's clock.
        if (id != 0 && !qplux_plugin_of_object(id, nullptr)) return id;
    }
}

int32_t qplux_new_object(const char* plugin, int argc, const ScriptValue* argv) {
    int32_t id = qplux_next_id();
    QpluxPlugin* p = qplux_plugin_named(plugin);
    if (!p) {
        char fn[64] = {};
        str_load(fn, sizeof fn, SF_NAME_STRINGS + (ID_NEW_OBJECT - SF_FIRST_ID), 0);
        qplux_alert(2, plugin ? plugin : "", fn);
        return 0;
    }
    VeaUnknown* object = qplux_create_instance(p);
    if (object) p->instances.push_back({id, object});
    ScriptValue dropped;
    qplux_call_method(&dropped, argc, QPLUX_INSTANCE, nullptr, "new", id, argv);
    ev_value_free(&dropped);
    // An object that could not be made has no id to hand out.
    return object && qplux_plugin_of_object(id, nullptr) ? id : 0;
}

void qplux_delete_object(int32_t id) {
    if (!qplux_plugin_of_object(id, nullptr)) return;
    int reports = qplux_reports();
    qplux_set_reports(0);
    ScriptValue dropped;
    qplux_call_method(&dropped, 0, QPLUX_INSTANCE, nullptr, "forget", id, nullptr);
    ev_value_free(&dropped);
    qplux_set_reports(reports);
    size_t slot = 0;
    if (QpluxPlugin* p = qplux_plugin_of_object(id, &slot)) {
        VeaUnknown* object = p->instances[slot].object;
        p->instances.erase(p->instances.begin() + static_cast<std::ptrdiff_t>(slot));
        release(object);
    }
}

void qplux_forget_all(int keep_own) {
    for (size_t k = 0; k < g_qplux_plugins.size(); ++k) {
        std::vector<int32_t> ids;
        for (const QpluxInstance& i : g_qplux_plugins[k].instances) ids.push_back(i.id);
        for (int32_t id : ids) qplux_delete_object(id);
        if (keep_own || k >= g_qplux_plugins.size()) continue;
        QpluxPlugin& p = g_qplux_plugins[k];
        VeaUnknown* own = p.own;
        p.own = nullptr;
        p.own_flag = 0;
        release(own);
    }
    vea_door_rethrow();
}

// ---- the system functions ----------------------------------------------------------------

namespace {

bool refused() {
    if (inet_get_trust_mode() != 1) return false;
    msg_alert(ALERT_UNTRUSTED, UNTRUSTED_EXTERNAL_CODE);
    return true;
}

// The text of a string argument, copied (the call may change variables).
std::string text_of(const ScriptValue* v) {
    std::string s = exvar_lock_text(v);
    exvar_unlock_text(v);
    return s;
}

int32_t sf_new_object(int argc, ScriptValue* argv) {
    if (refused() || argc < 1) return 0;
    std::string plugin = text_of(&argv[0]);
    return qplux_new_object(plugin.c_str(), argc - 1, argv + 1);
}

ScriptValue* sf_delete_object(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_set_int(0, result);
    if (refused() || argc < 1) return result;
    qplux_delete_object(ev_get_int(&argv[0]));
    return result;
}

ScriptValue* sf_call_object(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_set_int(0, result);
    if (refused() || argc < 2) return result;
    std::string method = text_of(&argv[1]);
    qplux_call_method(result, argc - 2, QPLUX_INSTANCE, nullptr, method.c_str(), ev_get_int(&argv[0]), argv + 2);
    return result;
}

ScriptValue* sf_call_parent(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_set_int(0, result);
    if (refused() || argc < 2) return result;
    std::string plugin = text_of(&argv[0]), method = text_of(&argv[1]);
    qplux_call_method(result, argc - 2, QPLUX_PLUGIN, plugin.c_str(), method.c_str(), 0, argv + 2);
    return result;
}

// ---- the tracking functions' services ------------------------------------------------------

QpluxMethodDesc* svc_desc_init() {
    auto* d = new (std::nothrow) QpluxMethodDesc;
    if (d) qplux_method_desc_init(d);
    return d;
}
void svc_desc_done(QpluxMethodDesc* d) { delete d; }
int svc_find_global(const char* name, QpluxMethodDesc* desc, void** plugin) {
    return qplux_find_global_method(name, desc, plugin);
}
int svc_call(ScriptValue* result, int argc, int kind, const char* plugin, const char* method, int32_t object,
             ScriptValue* argv) {
    return qplux_call_method(result, argc, kind, plugin, method, object, argv);
}

}  // namespace

void qplux_install_functions() {
    // The handlers need the table built (start-up step 4 comes first).
    evsf_set_handler(ID_NEW_OBJECT, SfHandler{.integer = sf_new_object});
    evsf_set_handler(ID_DELETE_OBJECT, SfHandler{.value = sf_delete_object});
    evsf_set_handler(ID_CALL_OBJECT, SfHandler{.value = sf_call_object});
    evsf_set_handler(ID_CALL_PARENT, SfHandler{.value = sf_call_parent});
    SfServices s;
    s.qplux_method_desc_init = svc_desc_init;
    s.qplux_method_desc_done = svc_desc_done;
    s.qplux_find_global_method = svc_find_global;
    s.qplux_call_method = svc_call;
    evsf_set_services(&s);
}

// ---- loaded functions ---------------------------------------------------------------------

int qplux_is_plux_function(const uint8_t* record, uint32_t size) {
    return record && size >= 1 && record[0] == QPLUX_FUNCTION_MARKER;
}

int qplux_call_loaded_function(const char* name, const uint8_t* record, uint32_t size, ScriptValue* result,
                               int argc, const ScriptValue* argv) {
    if (name && qplux_global_named(name)) {
        qplux_call_method(result, argc, QPLUX_GLOBAL, nullptr, name, 0, argv);
        return 1;
    }
    if (!qplux_is_plux_function(record, size)) return 0;
    // The plug-in's name follows the marker, up to a NUL or the record's end.
    const char* from = reinterpret_cast<const char*>(record + 1);
    const void* nul = std::memchr(from, 0, size - 1);
    std::string plugin(from, nul ? static_cast<const char*>(nul) : from + size - 1);
    if (plugin.size() > QPLUX_NAME_MAX) plugin.resize(QPLUX_NAME_MAX);
    ev_value_set_int(0, result);
    if (!qplux_plugin_named(plugin.c_str())) qplux_alert(2, plugin.c_str(), name ? name : "");
    else qplux_alert(5, name ? name : "", plugin.c_str());
    return 1;
}

int qplux_global_arg_count(const char* name) {
    const QpluxMethod* m = qplux_global_named(name);
    return m ? m->arg_count : 0;
}

int qplux_global_arg_kind(const char* name, int position) {
    const QpluxMethod* m = qplux_global_named(name);
    if (!m || position < 0 || position >= m->arg_count) return 255;
    switch (m->ops->get_arg_type(m, position)) {
        case QPLUX_INTEGER: return 8;
        case QPLUX_FLOAT: return 5;
        case QPLUX_STRING:
        case QPLUX_SYMBOL:
        case QPLUX_REST: return 18;
        case QPLUX_OBJECT:
        case QPLUX_ANY: return 11;
        case QPLUX_BOOLEAN:
        case QPLUX_RECT:
        case QPLUX_POINT:
        case QPLUX_LIST: return 0;
        default: return 255;
    }
}

FileSpec* qplux_global_file_spec(const char* name) {
    const QpluxPlugin* p = qplux_global_publisher(qplux_global_named(name));
    FileSpec* spec = nullptr;
    if (!p || !p->path[0] || fsp_new_from_path(p->path, &spec) != 0) return nullptr;
    return spec;
}

// ---- joining the engine ---------------------------------------------------------------------

void qplux_install_hooks() {
    qplux_install_functions();
    qplux_install_parser();
    ExvarObjectHooks h;
    h.save = qplux_save_objects;
    h.restore = qplux_restore_objects;
    h.forget = qplux_forget_all;
    exvar_set_object_hooks(&h);
    open_set_forget_plugin_objects([] { qplux_forget_all(1); });
}

VeaResult qplux_bridge_start() {
    qplux_install_hooks();
    return qplux_init();
}
