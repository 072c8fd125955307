// CMIAttempts and CMIObjectives: the attempts and objectives of the
// learner, asked once per run and kept until the final report, so that
// every read gives the same contents.  Each read hands out a list of its
// own, which the reader may change without touching the cache.
#include <vector>

#include "script/cmiint.h"
#include "script/list.h"
#include "shell/symd.h"

namespace {

enum Form : uint8_t { F_INT, F_TRUTH, F_TEXT };

struct Field {
    const char* key;
    uint8_t operation;
    Form form;
};

const Field kAttemptFields[] = {
    {"Score", CMI_GetAttemptScore, F_INT},        {"Status", CMI_GetAttemptStatus, F_TEXT},
    {"Completed", CMI_IsAttemptCompleted, F_TRUTH}, {"Failed", CMI_IsAttemptFailed, F_TRUTH},
    {"Passed", CMI_IsAttemptPassed, F_TRUTH},     {"Started", CMI_IsAttemptStarted, F_TRUTH},
};
const Field kObjectiveFields[] = {
    {"ID", CMI_GetObjID, F_TEXT},           {"Score", CMI_GetObjScore, F_INT},
    {"Status", CMI_GetObjStatus, F_TEXT},   {"Completed", CMI_IsObjCompleted, F_TRUTH},
    {"Failed", CMI_IsObjFailed, F_TRUTH},   {"Passed", CMI_IsObjPassed, F_TRUTH},
    {"Started", CMI_IsObjStarted, F_TRUTH},
};

// One list's cache: the values of its rows, field after field.
struct Cache {
    bool built = false;
    std::vector<ScriptValue> values;
};
Cache g_attempts, g_objectives;

void drop(Cache& c) {
    for (ScriptValue& v : c.values) ev_value_free(&v);
    c = Cache{};
}

ScriptValue field_value(const Field& f, int32_t row) {
    ScriptValue v;
    if (f.form == F_INT) {
        ev_value_set_int(cmi_read_int(f.operation, row), &v);
    } else if (f.form == F_TRUTH) {
        ev_value_set_int(cmi_read_truth(f.operation, row), &v);
    } else {
        char text[CMI_LIST_TEXT];
        cmi_read_text(f.operation, row, text, sizeof text);
        ev_value_clear(&v);
        ev_value_set_text(&v, text);
    }
    return v;
}

template <size_t N>
void build(Cache& c, int count_operation, const Field (&fields)[N]) {
    if (c.built) return;
    c.built = true;
    int32_t count = cmi_read_int(count_operation, 0);
    for (int32_t row = 1; row <= count && row <= LIST_MAX_ELEMENTS; ++row)
        for (const Field& f : fields) c.values.push_back(field_value(f, row));
}

// A property list of one row, appended to `list`.
template <size_t N>
void append_row(const ScriptValue* list, const ScriptValue* row, const Field (&fields)[N]) {
    ScriptValue props;
    if (!list_value_new(EV_PROPLIST, 0, &props)) return;
    for (size_t i = 0; i < N; ++i) {
        ScriptValue key;
        ev_value_set_symbol(symd_string_to_symbol(fields[i].key, 1), &key);
        list_value_add_prop(&props, &key, &row[i]);
    }
    list_value_append(list, &props);
    ev_value_free(&props);
}

template <size_t N>
void hand_out(Cache& c, int count_operation, const Field (&fields)[N], ScriptValue* out) {
    build(c, count_operation, fields);
    if (!list_value_new(EV_LIST, 0, out)) return;
    for (size_t at = 0; at + N <= c.values.size(); at += N) append_row(out, &c.values[at], fields);
}

}  // namespace

void cmi_get_attempts_list(ScriptValue* out) { hand_out(g_attempts, CMI_GetAttempt, kAttemptFields, out); }

void cmi_get_objectives_list(ScriptValue* out) {
    hand_out(g_objectives, CMI_GetObjCount, kObjectiveFields, out);
}

void cmi_drop_lists() {
    drop(g_attempts);
    drop(g_objectives);
}
