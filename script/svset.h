// System variables: assigning, resetting and start values.  What the
// player keeps for a system variable itself lives in the variable store
// under the current file's scope.
#pragma once
#include "script/ev.h"
#include "store/nd.h"

void sysvar_set_value(NodeId scope, int id, NodeId at_icon, const ScriptValue* value);
void sysvar_reset(int id);
void sysvar_start_value(int id, ScriptValue* out);

// Owners of the assignable variables with a setter of their own; each is
// optional until its module installs it.  The value has the variable's type.
struct SysvarSetters {
    // The scoring module's chance at an assignment or reset: 1 when it took it.
    int (*score_set)(int id, const ScriptValue* value) = nullptr;
    int (*score_reset)(int id) = nullptr;
    // Resume and CMITrackAllInteractions as stored in the piece.
    int (*piece_setting)(int id) = nullptr;
    void (*tempo_changed)() = nullptr;
    void (*events_suspended)() = nullptr;
    // Initialize clears the inactivity time-out's target.
    void (*clear_timeout_target)() = nullptr;
};
void sysvar_set_setters(const SysvarSetters* setters);
// The setters now, to change one field and set them back.
const SysvarSetters* sysvar_get_setters();
