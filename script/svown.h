// Owners of system variables: the flow modules (kernel, runtime records,
// decisions, frameworks ...) answer for the variables they keep.  Each
// installs its reader, writer and scope resolver when it starts; the
// getters and setters ask the owners before their built-in sources and
// before the value stored in the variable store.
#pragma once
#include "script/ev.h"
#include "store/nd.h"

struct SysvarOwner {
    // Reads variable `id` for its resolved icon (0 for a variable that
    // takes no icon) into `out`: 1 when this owner answers it.
    int (*read)(int id, NodeId icon, ScriptValue* out) = nullptr;
    // Takes an assignment (the value has the variable's type): 1 when taken.
    int (*write)(int id, NodeId icon, const ScriptValue* value) = nullptr;
    // Resolves an icon-argument kind (2-7) without an at-sign icon, from
    // the scope icon: the icon, or 0 when this owner does not know it.
    NodeId (*resolve)(int kind, int id, NodeId scope) = nullptr;
    // The current child of a container (an interaction's current response,
    // a decision's current path): the child, or 0 when this owner does not
    // keep it.
    NodeId (*current_child)(NodeId container) = nullptr;
};

constexpr int SYSVAR_MAX_OWNERS = 32;

// Adds an owner (the same record twice counts once): 0, or -1 when full.
int sysvar_add_owner(const SysvarOwner* owner);
void sysvar_remove_owner(const SysvarOwner* owner);

// The owners' answers, in the order they were added.
int sysvar_owner_read(int id, NodeId icon, ScriptValue* out);
int sysvar_owner_write(int id, NodeId icon, const ScriptValue* value);
NodeId sysvar_owner_resolve(int kind, int id, NodeId scope);
NodeId sysvar_owner_current_child(NodeId container);
