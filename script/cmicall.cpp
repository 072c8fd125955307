// Tracking calls: the method-name tables and the call through the
// scripting plug-in bridge, with its "not found" alert.
#include "script/cmiint.h"
#include "script/exvar.h"
#include "script/sfsvc.h"
#include "shell/msg.h"
#include "shell/str.h"

namespace {

constexpr int ALERT_NO_TRACKING = 274;
constexpr int ANSWER_SILENCE = 2;   // "Don't Show Further Errors"

// Each list entry X(n, name) becomes one string, so X(5, GetScore) gives "CMIGetScore" in one
// table and "RZGetScore" in the other. The "" at slot 0 lets an operation number index the tables
// directly.
#define CMI_PRIMARY(n, name) "CMI" #name,
#define CMI_FALLBACK(n, name) "RZ" #name,
#define CMI_NUMBER(n, name) n,
const char* const kPrimary[CMI_OPERATION_COUNT + 1] = {"", CMI_OPERATIONS(CMI_PRIMARY)};
const char* const kFallback[CMI_OPERATION_COUNT + 1] = {"", CMI_OPERATIONS(CMI_FALLBACK)};
constexpr int kNumbers[] = {0, CMI_OPERATIONS(CMI_NUMBER)};
#undef CMI_PRIMARY
#undef CMI_FALLBACK
#undef CMI_NUMBER

// Evaluated while compiling: slot i must hold number i, so an entry moved, repeated or skipped in
// CMI_OPERATIONS stops the build instead of calling the wrong method.
constexpr bool numbered_in_order() {
    for (int i = 0; i <= CMI_OPERATION_COUNT; ++i)
        if (kNumbers[i] != i) return false;
    return true;
}
static_assert(numbered_in_order(), "the name tables are indexed by operation number");

// Silences only the alert; cmi_call still tries the plug-ins on every call.
int g_show_errors = 1;

// A global method of that name exists (a descriptor that cannot be had
// finds nothing).
bool published(const SfServices& svc, const char* name) {
    // The descriptor service is optional. Without it the search runs with a null descriptor; with
    // it, a null answer counts as not found.
    QpluxMethodDesc* desc = svc.qplux_method_desc_init ? svc.qplux_method_desc_init() : nullptr;
    if (svc.qplux_method_desc_init && !desc) return false;
    // The search answers 0 for a method it found.
    bool found = svc.qplux_find_global_method(name, desc, nullptr) == 0;
    if (desc && svc.qplux_method_desc_done) svc.qplux_method_desc_done(desc);
    return found;
}

}  // namespace

const char* cmi_primary_name(int operation) {
    return operation >= 1 && operation <= CMI_OPERATION_COUNT ? kPrimary[operation] : "";
}

const char* cmi_fallback_name(int operation) {
    return operation >= 1 && operation <= CMI_OPERATION_COUNT ? kFallback[operation] : "";
}

void cmi_set_show_errors(int on) { g_show_errors = on; }

// The result is cleared before anything can return, so callers may pass an uninitialised value and
// free it afterwards on every path.
int cmi_call(ScriptValue* result, int argc, int operation, ScriptValue* argv) {
    ev_value_clear(result);
    const SfServices& svc = evsf_services();
    if (svc.qplux_find_global_method && svc.qplux_call_method) {
        // The first published name wins, the CMI one before the RZ one. An operation outside 1..59
        // yields two "" names, which are skipped, so it ends at the alert like an unserved one.
        for (const char* name : {cmi_primary_name(operation), cmi_fallback_name(operation)})
            if (*name && published(svc, name)) return svc.qplux_call_method(result, argc, 0, nullptr, name, 0, argv);
    }
    if (!g_show_errors) return 0;
    int answer = msg_alert(ALERT_NO_TRACKING, 1);
    if (answer == ANSWER_SILENCE) g_show_errors = 0;
    return answer;
}

namespace {

// The operation asked about row `index` (1 or more), or without arguments.
void ask(int operation, int32_t index, ScriptValue* result) {
    // The argument is filled in either way, but with index 0 the count passed is 0, so the
    // operation is called without arguments.
    ScriptValue arg;
    ev_value_set_int(index, &arg);
    cmi_call(result, index >= 1 ? 1 : 0, operation, &arg);
}

}  // namespace

int32_t cmi_read_int(int operation, int32_t index) {
    ScriptValue result;
    ask(operation, index, &result);
    int32_t value = ev_get_int(&result);
    ev_value_free(&result);
    return value;
}

int cmi_read_truth(int operation, int32_t index) {
    ScriptValue result;
    ask(operation, index, &result);
    int truth = ev_value_truth(&result);
    ev_value_free(&result);
    return truth;
}

// The text is copied out while the result is locked; only then is it unlocked and freed, as the
// buffer must outlive the value.
void cmi_read_text(int operation, int32_t index, char* buffer, int size) {
    ScriptValue result;
    ask(operation, index, &result);
    ev_value_convert(&result, EV_STRING);
    str_copy(buffer, exvar_lock_text(&result), size);
    exvar_unlock_text(&result);
    ev_value_free(&result);
}

void cmi_send(int operation) {
    ScriptValue result;
    cmi_call(&result, 0, operation, nullptr);
    ev_value_free(&result);
}

void cmi_send_int(int operation, int32_t value) {
    ScriptValue arg, result;
    ev_value_set_int(value, &arg);
    cmi_call(&result, 1, operation, &arg);
    ev_value_free(&result);
}
