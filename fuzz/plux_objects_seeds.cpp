// Seeds of the plug-in object state target, saved by the bridge itself:
// nothing, the calculator's own object only, three instances, and a save
// whose plug-in is missing in the fuzzed world.
#include <string>

#include "plux_objects_world.h"
#include "seedfile.h"

namespace {

void call(int kind, const char* plugin, const char* method, int32_t id, int32_t a, int32_t b) {
    ScriptValue args[2], r;
    ev_value_set_int(a, &args[0]);
    ev_value_set_int(b, &args[1]);
    qplux_call_method(&r, 2, kind, plugin, method, id, args);
    ev_value_free(&r);
}

int32_t make(const char* plugin, int32_t start) {
    ScriptValue s;
    ev_value_set_int(start, &s);
    return qplux_new_object(plugin, 1, &s);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pluxobjects;
    const std::string dir = argc > 1 ? argv[1] : ".";
    start_world();
    seed_write(dir, 0, save());
    call(QPLUX_PLUGIN, "tcalc", "count", 0, 0, 0);
    seed_write(dir, 1, save());
    fresh_world();
    for (int32_t k = 1; k <= 3; ++k) call(QPLUX_INSTANCE, nullptr, "add", make("tcalc", 10 * k), k, k);
    seed_write(dir, 2, save());
    fresh_world();
    // The same class under another name, which the fuzzed world lacks.
    const char table[] = "plux gone\nnew me, integer start\n";
    const VeaGuid cls = g_qplux_plugins[0].class_id;
    qplux_load_text(table, sizeof table - 1, g_qplux_plugins[0].registration, "", &cls);
    make("gone", 5);
    make("tcalc", 6);
    seed_write(dir, 3, save());
    fresh_world();
    stop_world();
    return 0;
}
