// System variables: resolving the icon a variable is read for, and reading.
#include <cstring>

#include "script/exvars.h"
#include "script/svown.h"
#include "script/svid.h"
#include "script/sysvar.h"
#include "shell/msg.h"

namespace {

constexpr int ALERT_UNAVAILABLE = 48;

bool is_type(NodeId icon, int type) { return nd_is_valid(icon) && nd_get_type(icon) == type; }

// An icon under icon 2 of its file (a library's icons) stands for the
// binding icon while one is set: the icon a library's code runs for.
NodeId bound(NodeId icon) {
    NodeId binding = exvar_get_binding_icon();
    if (!binding || !nd_is_valid(icon)) return icon;
    return nd_is_within(icon, nd_make_id(nd_file_of(icon), 2)) ? binding : icon;
}

// The current child of an interaction (its current response) or of a
// decision (its current path), as the per-icon runtime records keep it.
NodeId current_child_of(NodeId icon) {
    NodeId child = sysvar_owner_current_child(icon);
    return nd_is_valid(child) ? child : 0;
}

// With an at-sign icon: the icon itself when it is of the kind wanted; an
// interaction gives its current response and a decision its current path.
NodeId resolve_at_sign(int kind, NodeId icon) {
    if (!nd_is_valid(icon)) return 0;
    icon = bound(icon);
    switch (kind) {
        case SVK_INTERACTION: return is_type(icon, ICON_INTERACTION) ? icon : 0;
        case SVK_DECISION: return is_type(icon, ICON_DECISION) ? icon : 0;
        case SVK_FRAMEWORK: return is_type(icon, ICON_FRAMEWORK) ? icon : 0;
        case SVK_KNOWLEDGE_OBJECT: return is_type(icon, ICON_KNOWLEDGE) ? icon : 0;
        case SVK_RESPONSE:
            if (nd_is_response(icon)) return icon;
            return is_type(icon, ICON_INTERACTION) ? current_child_of(icon) : 0;
        case SVK_PATH:
            if (nd_is_decision_path(icon)) return icon;
            return is_type(icon, ICON_DECISION) ? current_child_of(icon) : 0;
        default: return icon;   // any icon, the executing icon, optional
    }
}

// Without one: from the scope icon.  The most recently entered interaction,
// decision and framework, their current children and the executing icon
// are the flow kernel's to tell, through its owner's resolver.
NodeId resolve_from_scope(int id, int kind, NodeId scope) {
    scope = bound(scope);
    if (NodeId owned = sysvar_owner_resolve(kind, id, scope)) return owned;
    switch (kind) {
        case SVK_ANY_ICON:
        case SVK_OPTIONAL: return scope;
        case SVK_KNOWLEDGE_OBJECT: return is_type(scope, ICON_KNOWLEDGE) ? scope : 0;
        case SVK_RESPONSE:
            // ChoiceNumber and MatchedIconTitle always name the current
            // response of the current interaction.
            if (id == SVID_ChoiceNumber || id == SVID_MatchedIconTitle) return 0;
            return nd_is_valid(scope) && nd_is_response(scope) ? scope : 0;
        default: return 0;
    }
}

// The default case of every getter: the value stored for the variable in
// the current file's scope, converted to the variable's type; a variable
// with nothing stored reads as when nothing was assigned to it.
void read_stored(int id, const SystemVariableEntry& e, ScriptValue* out) {
    ScriptValue stored;
    if (exvar_get_stored_value(0, id, &stored) && !ev_value_is_empty(&stored) &&
        ev_value_copy(out, &stored) != EV_ERR_NO_MEMORY) {
        uint8_t type = e.type == SV_LOGICAL ? EV_INT : e.type;
        if (!ev_type_is_list(type)) ev_value_convert(out, type);
        return;
    }
    if (id == SVID_GlobalTempo) {
        ev_value_set_real(15.0, out);
    } else if (e.type == EV_LIST || e.type == EV_EVENT) {
        ev_value_clear(out);
    }
}

}  // namespace

NodeId sysvar_resolve_icon(int id, NodeId scope, NodeId at_icon) {
    int kind = sysvar_icon_kind(id);
    if (kind == SVK_NONE) return 0;
    return at_icon ? resolve_at_sign(kind, at_icon) : resolve_from_scope(id, kind, scope);
}

void sysvar_get_value(NodeId scope, int id, NodeId at_icon, ScriptValue* out) {
    ev_value_set_int(0, out);
    SystemVariableEntry e;
    if (!sysvar_get_entry(id, &e)) return;
    if (e.category == SVC_UNAVAILABLE) {
        msg_alert(ALERT_UNAVAILABLE);
        return;
    }
    if (e.type == EV_STRING) ev_value_clear(out);
    if (e.type == EV_REAL) ev_value_set_real(0.0, out);
    int kind = e.flags & SV_KIND_MASK;
    NodeId icon = 0;
    if (kind != SVK_NONE) {
        icon = sysvar_resolve_icon(id, scope, at_icon);
        if (!icon && kind != SVK_OPTIONAL) return;
    }
    // The modules that keep a variable answer first; the scoring module
    // answers for the judging counters once it exists.
    if (sysvar_owner_read(id, icon, out)) return;
    if (sysvar_read_source(id, icon, out)) return;
    read_stored(id, e, out);
}
