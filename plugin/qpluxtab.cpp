// The scripting plug-in bridge's tables: every scripting Plux's method
// table read at start-up into a plug-in record, the global methods of all
// plug-ins in one table, and the bridge's alert.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "flow/eevthost.h"
#include "plugin/qplux.h"
#include "plugin/qpluxint.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakalloc.h"
#include "plugin/veakrt.h"
#include "shell/msg.h"
#include "shell/str.h"

// Keeps the list of scripting plug-ins and a list of their global methods, filled at start-up and
// then searched by name, object id or index. The folder enumeration passes each registration to
// qplux_load_plugin, which reads its msgTable text; qplux_load_text parses that into a record and
// appends it, and the list is sorted at the end. Lookups return pointers into the vectors, so a
// later load or sort can make them invalid or leave them on another record. Alerts from all these
// steps pass one switch that the user can turn off.
std::vector<QpluxPlugin> g_qplux_plugins;

namespace {

constexpr int ANSWER_SILENCE = 2;   // "Don't Show Further Errors"
constexpr int FOLDERS_BOTH = 3;

// Holds copies of the method descriptions in the order the plug-ins were loaded. Sorting the
// plug-ins does not reorder it, so of two globals with one name the first loaded stays.
std::vector<QpluxMethod> g_globals;
// A silencing answer sets this to 0 until qplux_set_reports turns it on again; qplux_init leaves
// it as it is.
int g_reports = 1;

const VeaGuid kIidScripting = VEA_IID_SCRIPTING;

void release(VeaUnknown* u) {
    if (u) u->vt->Release(u);
}

// The plug-in that published a global method.
const QpluxPlugin* publisher(const QpluxMethod& m) {
    // Matches by the registration's address, which stays valid because the record holds a
    // reference taken in qplux_load_text.
    for (const QpluxPlugin& p : g_qplux_plugins)
        if (p.registration == m.registration) return &p;
    return nullptr;
}

const QpluxMethod* global_named(const char* name) {
    for (const QpluxMethod& m : g_globals)
        if (qplux_desc_name_is(&m, name)) return &m;
    return nullptr;
}

// Enters a global method unless one of that name exists (variant 11).
void add_global(const QpluxMethod& m, const char* plugin) {
    char name[QPLUX_NAME_MAX + 1];
    qplux_desc_name(&m, name, sizeof name);
    if (const QpluxMethod* old = global_named(name)) {
        // The plug-in being loaded is not in the list yet, so when the older method came from the
        // same table there may be no publisher, and the alert gets an empty name.
        const QpluxPlugin* p = publisher(*old);
        qplux_alert(11, name, p ? p->name : "", plugin);
        return;
    }
    g_globals.push_back(m);
}

// Parses a whole msgTable into the plug-in's method table; false when the
// text is refused.
bool parse_table(const char* text, size_t size, VeaDict* reg, QpluxPlugin* p) {
    const char* cursor = text;
    const char* end = text + size;
    std::string name = qplux_parse_header(&cursor, end);
    if (name.empty()) {
        qplux_alert(13, "");
        return false;
    }
    // The comparison ignores case, so "Clock" and "CLOCK" cannot both be loaded and a lookup by
    // name has one possible match.
    if (qplux_plugin_named(name.c_str())) {
        qplux_alert(10, name.c_str());
        return false;
    }
    std::memcpy(p->name, name.c_str(), name.size() + 1);
    // Globals are gathered aside and entered after the whole table has passed. A text refused at
    // its fifth entry thus leaves nothing in g_globals, and qplux_load_text drops the half-filled
    // record.
    std::vector<QpluxMethod> globals;
    for (int16_t index = 0;; ++index) {
        QpluxMethod m;
        qplux_method_desc_init(&m);
        if (qplux_text_done(cursor, end)) break;
        // A refused entry before the end refuses the text.
        if (!qplux_parse_method_entry(&cursor, end, &m, reg, p->name, 1)) return false;
        m.index = index;
        // The first entry must be named "new", in any case, with QPLUX_OBJECT as the type of
        // argument 0; otherwise the whole table is refused.
        if (index == 0) {
            char n[QPLUX_NAME_MAX + 1];
            qplux_desc_name(&m, n, sizeof n);
            if (str_compare_nocase(n, "new") != 0 || m.ops->get_arg_type(&m, 0) != QPLUX_OBJECT) return false;
        }
        p->methods.push_back(m);
        if (m.kind == QPLUX_GLOBAL) globals.push_back(m);
    }
    if (p->methods.empty()) return false;
    for (const QpluxMethod& m : globals) add_global(m, p->name);
    return true;
}

int32_t on_registration(PluxLibrary*, const char* path, const uint32_t*, VeaDict*, VeaDict* reg,
                        const VeaGuid* class_id, const VeaGuid* iid, void*) {
    qplux_load_plugin(reg, path, class_id, iid);
    return 0;
}

// The external events' table entries: parsed without markers into the
// event description through its own operations.
void ev_set_name(void* d, const char* t) { eevt_desc_set_name(static_cast<EventDescription*>(d), t); }
void ev_get_name(const void* d, char* b, int32_t n) {
    eevt_desc_get_name(static_cast<const EventDescription*>(d), b, n);
}
void ev_set_help(void* d, const char* t) { eevt_desc_set_description(static_cast<EventDescription*>(d), t); }
void ev_get_help(const void* d, char* b, int32_t n) {
    eevt_desc_get_description(static_cast<const EventDescription*>(d), b, n);
}
int ev_set_count(void* d, int32_t n) { return eevt_desc_set_arg_count(static_cast<EventDescription*>(d), n); }
int ev_set_arg_name(void* d, int32_t i, const char* t) {
    return eevt_desc_set_arg_name(static_cast<EventDescription*>(d), i, t);
}
void ev_get_arg_name(const void* d, int32_t i, char* b, int32_t n) {
    eevt_desc_get_arg_name(static_cast<const EventDescription*>(d), i, b, n);
}
int ev_set_arg_type(void* d, int32_t i, int16_t t) {
    return eevt_desc_set_arg_type(static_cast<EventDescription*>(d), i, t);
}
int16_t ev_get_arg_type(const void* d, int32_t i) {
    auto* e = static_cast<const EventDescription*>(d);
    // With two arguments, indexes 0 and 1 are read and index 2 gives -1 without reaching the
    // event's accessor.
    return i < e->arg_count ? eevt_desc_get_arg_type(e, i) : -1;
}
// The setter ignores the text and returns 0; the getter ignores the index and fills the buffer
// from eevt_desc_get_extra.
int ev_set_string(void*, int32_t, const char*) { return 0; }
void ev_get_string(const void*, int32_t, char* b, int32_t n) { eevt_desc_get_extra(b, n); }
const QpluxDescOps kEventOps = {ev_set_name,     ev_get_name,     ev_get_name,    ev_set_help,
                                ev_get_help,     ev_set_count,    ev_set_arg_name, ev_get_arg_name,
                                ev_set_arg_type, ev_get_arg_type, ev_set_string,  ev_get_string};

// Parses one entry from *offset, which may equal length but not pass it. Bad arguments give 0 and
// leave the offset alone; otherwise it moves to where the parser stopped, whatever the result. An
// entry of 30 characters read from offset 12 leaves 42.
int parse_event_entry(const char* text, int32_t length, int32_t* offset, EventDescription* out) {
    if (!text || !offset || !out || *offset < 0 || *offset > length) return 0;
    const char* cursor = text + *offset;
    int r = qplux_parse_entry(&cursor, text + length, out, &kEventOps, "", 0, nullptr);
    *offset = static_cast<int32_t>(cursor - text);
    return r;
}

}  // namespace

// ---- alerts ---------------------------------------------------------------------------

void qplux_alert(int variant, const char* a, const char* b, const char* c) {
    if (!g_reports) return;
    // The last text that is not null decides how many are passed. An empty string still counts, so
    // parse_table's alert 13 goes out with one empty argument.
    int answer = c   ? msg_alert(QPLUX_ALERT, variant, a, b, c)
                 : b ? msg_alert(QPLUX_ALERT, variant, a, b)
                 : a ? msg_alert(QPLUX_ALERT, variant, a)
                     : msg_alert(QPLUX_ALERT, variant);
    if (answer == ANSWER_SILENCE) g_reports = 0;
}

void qplux_alert_counts(int variant, const char* name, int32_t got, int32_t wanted) {
    if (!g_reports) return;
    if (msg_alert(QPLUX_ALERT, variant, name, got, wanted) == ANSWER_SILENCE) g_reports = 0;
}

void qplux_set_reports(int on) { g_reports = on ? 1 : 0; }
int qplux_reports() { return g_reports; }

// ---- start-up and shut-down -----------------------------------------------------------

VeaResult qplux_init() {
    g_qplux_plugins.clear();
    g_globals.clear();
    g_qplux_plugins.reserve(8);
    vea_enum_plux_folders(on_registration, nullptr, FOLDERS_BOTH);
    qplux_sort_plugins();
    return VEA_OK;
}

void qplux_shutdown() {
    // Objects are forgotten while the plug-in records still exist. The descriptor pool is freed
    // last, after both tables that hold descriptions are gone.
    qplux_forget_all(0);
    for (QpluxPlugin& p : g_qplux_plugins)
        if (p.registration) p.registration->vt->Release(p.registration);
    std::vector<QpluxPlugin>().swap(g_qplux_plugins);
    std::vector<QpluxMethod>().swap(g_globals);
    qplux_desc_pool_free();
}

int qplux_load_plugin(VeaDict* reg, const char* path, const VeaGuid* class_id, const VeaGuid* iid) {
    if (!reg || !class_id || !iid || !veak_guid_equal(iid, &kIidScripting)) return 0;
    int32_t type = 0, size = 0;
    if (reg->vt->GetInfo(reg, &type, &size, "msgTable") != VEA_OK || type != VEA_TYPE_TEXT || size <= 0) return 0;
    std::vector<char> text(static_cast<size_t>(size));
    if (reg->vt->Get(reg, VEA_TYPE_TEXT, text.data(), static_cast<uint32_t>(size), "msgTable") != VEA_OK) return 0;
    // A text without its NUL inside its stored size is not a C string.
    const void* nul = std::memchr(text.data(), 0, text.size());
    if (!nul) return 0;
    // The length stops before the NUL: with 200 bytes stored and the first NUL at offset 150, the
    // parser sees 150 characters.
    return qplux_load_text(text.data(), static_cast<uint32_t>(static_cast<const char*>(nul) - text.data()), reg, path,
                           class_id);
}

int qplux_load_text(const char* text, uint32_t size, VeaDict* reg, const char* path, const VeaGuid* class_id) {
    QpluxPlugin p;
    if (!text || !class_id || !parse_table(text, size, reg, &p)) return 0;
    // The reference is taken after the parse has succeeded, so a refused text has nothing to give
    // back. reg may be null, and the record then holds none.
    p.registration = reg;
    if (reg) reg->vt->AddRef(reg);
    // The path is cut to 260 bytes.
    std::strncpy(p.path, path ? path : "", sizeof p.path - 1);
    p.class_id = *class_id;
    g_qplux_plugins.push_back(std::move(p));
    return 1;
}

// Records change places here, so an index from qplux_find_plugin does not outlast a sort.
void qplux_sort_plugins() {
    std::stable_sort(g_qplux_plugins.begin(), g_qplux_plugins.end(), [](const QpluxPlugin& a, const QpluxPlugin& b) {
        return str_compare_nocase(a.name, b.name) < 0;
    });
}

void qplux_install_parser() {
    EevtHost h;
    h.parse_entry = parse_event_entry;
    eevt_set_host(&h);
}

// ---- lookups ----------------------------------------------------------------------------

QpluxPlugin* qplux_plugin_named(const char* name) {
    if (!name) return nullptr;
    for (QpluxPlugin& p : g_qplux_plugins)
        if (str_compare_nocase(p.name, name) == 0) return &p;
    return nullptr;
}

// Id 0 matches no object. slot is written on a hit alone, and may be null when just the plug-in is
// wanted, as in restore_record.
QpluxPlugin* qplux_plugin_of_object(int32_t id, size_t* slot) {
    if (id == 0) return nullptr;
    for (QpluxPlugin& p : g_qplux_plugins)
        for (size_t k = 0; k < p.instances.size(); ++k)
            if (p.instances[k].id == id) {
                if (slot) *slot = k;
                return &p;
            }
    return nullptr;
}

const QpluxMethod* qplux_method_named(const QpluxPlugin* p, const char* name) {
    for (const QpluxMethod& m : p->methods)
        if (m.index >= 0 && qplux_desc_name_is(&m, name)) return &m;
    return nullptr;
}

// Asks the plug-in manager for the registration's instance on each call and makes it the record's
// own object. The result is borrowed: a later call releases it, so a caller that keeps it must
// AddRef it. On failure the former object is released too and own_flag becomes 0.
VeaUnknown* qplux_obtain_own(QpluxPlugin* p) {
    VeaPluxManager* m = vea_get_plux_manager();
    void* out = nullptr;
    if (!m || m->vt->GetRegistrationInstance(m, p->registration, &kIidScripting, &out) != VEA_OK) out = nullptr;
    vea_door_rethrow();
    // The new reference is in hand before the old one goes, so if both are the same object its
    // count does not reach zero in between.
    release(p->own);
    p->own = static_cast<VeaUnknown*>(out);
    p->own_flag = out ? 1 : 0;
    return p->own;
}

// The object is not noted in the record; the caller owns the reference, and restore_record puts it
// among the instances itself.
VeaUnknown* qplux_create_instance(const QpluxPlugin* p) {
    void* out = nullptr;
    if (veak_create_instance(vea_get_callback(), &p->class_id, &kIidScripting, &out) != VEA_OK) out = nullptr;
    vea_door_rethrow();
    return static_cast<VeaUnknown*>(out);
}

// VEA_OK means that the method was found, not that its object was obtained: *plugin stays null
// when qplux_obtain_own fails, so a caller must test it.
VeaResult qplux_find_global_method(const char* name, QpluxMethod* desc, void** plugin) {
    if (plugin) *plugin = nullptr;
    const QpluxMethod* m = name ? global_named(name) : nullptr;
    if (!m) return VEA_E_NO_ENTRY;
    if (desc) *desc = *m;
    if (plugin) {
        for (QpluxPlugin& p : g_qplux_plugins)
            if (p.registration == m->registration) {
                if (VeaUnknown* own = qplux_obtain_own(&p)) {
                    // The caller gets a reference beside the record's, so the object survives the
                    // next qplux_obtain_own.
                    own->vt->AddRef(own);
                    *plugin = own;
                }
                break;
            }
    }
    return VEA_OK;
}

VeaResult qplux_find_plugin(const char* name, int* index) {
    for (size_t k = 0; k < g_qplux_plugins.size(); ++k)
        if (name && str_compare_nocase(g_qplux_plugins[k].name, name) == 0) {
            if (index) *index = static_cast<int>(k);
            return VEA_OK;
        }
    return VEA_E_NO_ENTRY;
}

int qplux_plugin_count() { return static_cast<int>(g_qplux_plugins.size()); }
const char* qplux_plugin_name(int i) {
    return i >= 0 && i < qplux_plugin_count() ? g_qplux_plugins[static_cast<size_t>(i)].name : "";
}
int qplux_plugin_method_count(int i) {
    return i >= 0 && i < qplux_plugin_count() ? static_cast<int>(g_qplux_plugins[static_cast<size_t>(i)].methods.size())
                                              : 0;
}
const QpluxMethod* qplux_plugin_method(int i, int m) {
    // The count is 0 for a bad plug-in index, so this test covers both: with three plug-ins, i = 7
    // and m = 0 fails because 0 >= 0.
    if (m < 0 || m >= qplux_plugin_method_count(i)) return nullptr;
    return &g_qplux_plugins[static_cast<size_t>(i)].methods[static_cast<size_t>(m)];
}

const QpluxMethod* qplux_global_named(const char* name) { return name ? global_named(name) : nullptr; }
const QpluxPlugin* qplux_global_publisher(const QpluxMethod* m) { return m ? publisher(*m) : nullptr; }
