// Inside the scripting plug-in bridge: the plug-in records, the tables and
// the strings its modules share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/qplux.h"

// Strings of the help texts and alerts.
constexpr int QPLUX_STR_NEW_HELP = 8128;      // "  -- create a new instance of Plux "
constexpr int QPLUX_STR_FORGET_HELP = 8129;   // "  -- delete an instance of Plux "
constexpr int QPLUX_STR_OBJECT = 8130;        // "object"
constexpr int QPLUX_STR_NEW_OBJECT = 9015;
constexpr int QPLUX_STR_DELETE_OBJECT = 9016;
constexpr int QPLUX_STR_CALL_OBJECT = 9017;
constexpr int QPLUX_STR_CALL_PARENT = 9018;

// An object that scripts made, known to them by its id.
struct QpluxInstance {
    int32_t id;
    VeaUnknown* object;   // the scripting interface, held
};

struct QpluxPlugin {
    VeaDict* registration = nullptr;   // held
    char path[261] = {};
    char name[256] = {};
    std::vector<QpluxMethod> methods;
    VeaGuid class_id{};
    std::vector<QpluxInstance> instances;
    uint32_t own_flag = 0;
    VeaUnknown* own = nullptr;         // the scripting interface, held
};

extern std::vector<QpluxPlugin> g_qplux_plugins;

// Shows alert 248 with the variant and its texts unless reports are off.
void qplux_alert(int variant, const char* a = nullptr, const char* b = nullptr, const char* c = nullptr);
void qplux_alert_counts(int variant, const char* name, int32_t got, int32_t wanted);
void qplux_desc_pool_free();
// The plug-in record of a name (case-insensitive), null when none.
QpluxPlugin* qplux_plugin_named(const char* name);
// The plug-in whose instance table holds the id, and the instance's slot.
QpluxPlugin* qplux_plugin_of_object(int32_t id, size_t* slot);
// A method of a plug-in by name, null when none.
const QpluxMethod* qplux_method_named(const QpluxPlugin* p, const char* name);
// The plug-in's own object, obtained now (replacing the one it had): not
// held for the caller; null when it cannot be had.
VeaUnknown* qplux_obtain_own(QpluxPlugin* p);
// A new instance of the plug-in's class with the scripting interface.
VeaUnknown* qplux_create_instance(const QpluxPlugin* p);
// A fresh object id, never one in use.
int32_t qplux_next_id();
// The msgTable header: the plug-in's name after "plux", "" without one.
std::string qplux_parse_header(const char** cursor, const char* end);
// Nothing but blank and comment lines is left.
bool qplux_text_done(const char* cursor, const char* end);
// The global method of a name and the plug-in that publishes it.
const QpluxMethod* qplux_global_named(const char* name);
const QpluxPlugin* qplux_global_publisher(const QpluxMethod* m);
// The external events' entry parser joins their host seam.
void qplux_install_parser();
// The four system functions and the tracking functions' services.
void qplux_install_functions();
// Loads a plug-in from its msgTable text (size bytes, no NUL needed).
int qplux_load_text(const char* text, uint32_t size, VeaDict* registration, const char* path,
                    const VeaGuid* class_id);
// Whether a descriptor's name is `name` (without regard to case).
int qplux_desc_name_is(const QpluxMethod* d, const char* name);
