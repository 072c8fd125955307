// Variables named by other programs: the window-message interface's
// variable record (a name, and the icon whose variable is meant, by title
// or by id) resolved as an expression would resolve the name.  The plug-in
// host reads and writes variables for plug-ins the same way.
#pragma once
#include <cstdint>

#include "script/evtok.h"
#include "store/nd.h"

struct LmwVariableRecord {
    const char* name = nullptr;
    const char* title = nullptr;   // the icon's title, or null
    uint32_t icon = 0;             // the icon's id when no title is given, or 0
};

// The scope of such names: the icon of the expression that runs now, else
// the running piece's root icon (0 when no piece runs).
NodeId lmwpost_scope_icon();
// Resolves the record's variable in that scope: 0 with the scope and the
// reference, else the expression error (22 unknown variable, 23 an icon id
// that is not an icon, 24, 25, 27, 31, 32).
int lmwpost_resolve_variable(const LmwVariableRecord* record, NodeId* scope, EvVarRef* ref);
// The icon a resolved reference names ("@" part), 0 for the scope's own.
NodeId lmwpost_ref_icon(const LmwVariableRecord* record, NodeId scope, const EvVarRef& ref);
