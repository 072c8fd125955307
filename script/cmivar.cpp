// The tracking variables: one owner answers the CMI variables of the
// system-variable table, each read and assignment becoming its operation.
#include <cstring>

#include "script/cmiint.h"
#include "script/svid.h"
#include "script/svown.h"

namespace {

enum Read : uint8_t { R_NONE, R_INT, R_TRUTH, R_TEXT, R_STORED, R_ATTEMPTS, R_OBJECTIVES };
enum Write : uint8_t {
    W_NONE,
    W_VALUE,   // the operation with the assigned value
    W_FLAG,    // true: on_true, false: on_false (0 none)
    W_KEEP,    // as W_FLAG, and the store keeps the value, which reads return
};

// One row ties a variable to its operations; 0 in an operation field means there is none. Under
// W_VALUE, on_true holds the one operation that takes the assigned value.
struct Variable {
    uint16_t id;
    Read read;
    uint8_t read_op;
    Write write;
    uint8_t on_true, on_false;
};

// CMIPassed and CMIFailed mirror each other: assigning false to one sends the operation that sets
// the other. CMICompleted and CMIStarted have no on_false, so assigning false to them sends
// nothing.
const Variable kVariables[] = {
    {SVID_CMIAttemptCount, R_INT, CMI_GetAttempt, W_NONE, 0, 0},
    {SVID_CMICompleted, R_TRUTH, CMI_IsCompleted, W_FLAG, CMI_SetCompleted, 0},
    {SVID_CMIConfig, R_TEXT, CMI_GetConfig, W_NONE, 0, 0},
    {SVID_CMICourseID, R_TEXT, CMI_GetCourseID, W_NONE, 0, 0},
    {SVID_CMIData, R_TEXT, CMI_GetData, W_VALUE, CMI_SetData, 0},
    {SVID_CMIFailed, R_TRUTH, CMI_IsFailed, W_FLAG, CMI_SetFailed, CMI_SetPassed},
    {SVID_CMILoggedOut, R_STORED, 0, W_KEEP, CMI_SetLoggedOut, 0},
    {SVID_CMIMasteryScore, R_INT, CMI_GetMasteryScore, W_NONE, 0, 0},
    {SVID_CMIObjCount, R_INT, CMI_GetObjCount, W_NONE, 0, 0},
    {SVID_CMIPassed, R_TRUTH, CMI_IsPassed, W_FLAG, CMI_SetPassed, CMI_SetFailed},
    {SVID_CMIPath, R_TEXT, CMI_GetPath, W_NONE, 0, 0},
    {SVID_CMIReadComplete, R_STORED, 0, W_KEEP, CMI_ReadComplete, 0},
    {SVID_CMIScore, R_INT, CMI_GetScore, W_VALUE, CMI_SetScore, 0},
    {SVID_CMIStarted, R_TRUTH, CMI_IsStarted, W_FLAG, CMI_SetStarted, 0},
    {SVID_CMIStatus, R_TEXT, CMI_GetStatus, W_VALUE, CMI_SetStatus, 0},
    {SVID_CMITime, R_INT, CMI_GetTime, W_VALUE, CMI_SetTime, 0},
    {SVID_CMITimedOut, R_STORED, 0, W_KEEP, CMI_SetTimedOut, 0},
    {SVID_CMIUserID, R_TEXT, CMI_GetUserID, W_NONE, 0, 0},
    {SVID_CMIUserName, R_TEXT, CMI_GetUserName, W_NONE, 0, 0},
    {SVID_CMIAttempts, R_ATTEMPTS, 0, W_NONE, 0, 0},
    {SVID_CMIObjectives, R_OBJECTIVES, 0, W_NONE, 0, 0},
};

const Variable* find(int id) {
    for (const Variable& v : kVariables)
        if (v.id == id) return &v;
    return nullptr;
}

// Answers 1 when out has been filled. For an id not in the table or an R_STORED variable it
// answers 0 and leaves out untouched.
int read_variable(int id, NodeId, ScriptValue* out) {
    const Variable* v = find(id);
    if (!v) return 0;
    switch (v->read) {
        case R_INT: ev_value_set_int(cmi_read_int(v->read_op, 0), out); return 1;
        case R_TRUTH: ev_value_set_int(cmi_read_truth(v->read_op, 0), out); return 1;
        case R_TEXT: {
            // Longer texts are cut to 1023 bytes plus the ending zero.
            char text[CMI_VARIABLE_TEXT];
            cmi_read_text(v->read_op, 0, text, sizeof text);
            ev_value_clear(out);
            ev_value_set_text(out, text);
            return 1;
        }
        case R_ATTEMPTS: cmi_get_attempts_list(out); return 1;
        case R_OBJECTIVES: cmi_get_objectives_list(out); return 1;
        default: return 0;
    }
}

// Answers 1 when the assignment is dealt with here, and 0 for an unknown id, a variable without a
// write form, or one whose value the store is to keep.
int write_variable(int id, NodeId, const ScriptValue* value) {
    const Variable* v = find(id);
    if (!v || v->write == W_NONE) return 0;
    ScriptValue arg;
    // The assigned value is const while cmi_call takes a modifiable argument array, so a copy is
    // passed. If memory runs out, nothing is sent and the assignment still counts as handled.
    if (ev_value_copy(&arg, value) == EV_ERR_NO_MEMORY) return 1;
    if (v->write == W_VALUE) {
        ScriptValue result;
        cmi_call(&result, 1, v->on_true, &arg);
        ev_value_free(&result);
        ev_value_free(&arg);
        return 1;
    }
    // The truth is taken before the copy is freed. Example: CMIPassed set to 0 is false, so op
    // becomes on_false, CMI_SetFailed (42), which is sent without arguments; the assigned value
    // itself is not passed on.
    int op = ev_value_truth(&arg) ? v->on_true : v->on_false;
    ev_value_free(&arg);
    if (op) cmi_send(op);
    // For W_KEEP the operation has already gone out, yet the answer is 0 so that the store also
    // takes the value; R_STORED reads depend on it.
    return v->write == W_KEEP ? 0 : 1;
}

// Must live as long as the program's variable table may use it, since cmi_install_variables hands
// over its address.
const SysvarOwner kOwner{read_variable, write_variable, nullptr, nullptr};

}  // namespace

void cmi_install_variables() { sysvar_add_owner(&kOwner); }
