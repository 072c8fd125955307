// Owners of system variables: a short table of records that modules add
// at start-up.
#include "script/svown.h"

namespace {

// Entries 0 to g_count - 1 are filled without gaps, in the order added. Only pointers are kept, so
// a record must outlive its stay here.
const SysvarOwner* g_owners[SYSVAR_MAX_OWNERS];
int g_count = 0;

}  // namespace

int sysvar_add_owner(const SysvarOwner* owner) {
    // Looked up before the limit test, so adding a present record again gives 0 even when the
    // table is full.
    for (int i = 0; i < g_count; ++i)
        if (g_owners[i] == owner) return 0;
    if (!owner || g_count >= SYSVAR_MAX_OWNERS) return -1;
    g_owners[g_count++] = owner;
    return 0;
}

void sysvar_remove_owner(const SysvarOwner* owner) {
    for (int i = 0; i < g_count; ++i) {
        if (g_owners[i] != owner) continue;
        // Shifting keeps the order, and so who is asked first: removing B from A, B, C leaves A,
        // C.
        for (int j = i + 1; j < g_count; ++j) g_owners[j - 1] = g_owners[j];
        --g_count;
        return;
    }
}

int sysvar_owner_read(int id, NodeId icon, ScriptValue* out) {
    for (int i = 0; i < g_count; ++i)
        if (g_owners[i]->read && g_owners[i]->read(id, icon, out)) return 1;
    return 0;
}

int sysvar_owner_write(int id, NodeId icon, const ScriptValue* value) {
    // The first writer to take the value ends the search; later owners never see it.
    for (int i = 0; i < g_count; ++i)
        if (g_owners[i]->write && g_owners[i]->write(id, icon, value)) return 1;
    return 0;
}

NodeId sysvar_owner_resolve(int kind, int id, NodeId scope) {
    for (int i = 0; i < g_count; ++i) {
        if (!g_owners[i]->resolve) continue;
        NodeId icon = g_owners[i]->resolve(kind, id, scope);
        if (icon) return icon;
    }
    return 0;
}

NodeId sysvar_owner_current_child(NodeId container) {
    for (int i = 0; i < g_count; ++i) {
        if (!g_owners[i]->current_child) continue;
        // A 0 passes the question to the next owner.
        NodeId child = g_owners[i]->current_child(container);
        if (child) return child;
    }
    return 0;
}
