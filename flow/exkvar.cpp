// The kernel's system variables and the icons that variables of the
// interaction, decision, response, path, executing-icon and framework
// kinds are read for.
#include <cstring>
#include <string>

#include "flow/exkint.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/sysvar.h"
#include "shell/str.h"

namespace {

// Answers script reads and writes of the kernel's variables through a table of three functions.
// resolve picks the icon a variable's kind refers to, read uses that icon where the variable
// depends on one, and write changes the few that can be set. read and write return 1 for an id
// they handle and 0 for others. The icons and navigation values come from the shared KernelVars,
// so answers follow the flow as it moves.
KernelVars& V() { return exk_vars(); }

constexpr int TYPE_NAMES = 6972;
constexpr int TITLE_LIMIT = 410;

NodeId current_child(NodeId icon) {
    return icon && exk_svc().get_current_child ? exk_svc().get_current_child(icon) : 0;
}

NodeId resolve(int kind, int id, NodeId scope) {
    switch (kind) {
    case SVK_INTERACTION:
        return V().interaction;
    case SVK_DECISION:
        return V().decision;
    case SVK_RESPONSE:
        // A valid response icon as scope stands for itself, except for these two ids, which go by
        // the interaction's current child whatever the scope.
        if (id != SVID_ChoiceNumber && id != SVID_MatchedIconTitle && nd_is_valid(scope) && nd_is_response(scope))
            return scope;
        return current_child(V().interaction);
    case SVK_PATH:
        return current_child(V().decision);
    case SVK_EXECUTING:
        return V().current;
    case SVK_FRAMEWORK:
        return V().framework;
    default:
        return 0;
    }
}

void set_int(ScriptValue* out, int32_t v) { ev_value_set_int(v, out); }

int read(int id, NodeId icon, ScriptValue* out) {
    switch (id) {
    case SVID_Resume: set_int(out, exk_get_resume()); return 1;
    // Icon ids pass through scripts as signed numbers: 0x80000001 reads as -2147483647, and the
    // cast in write turns it back into the same id.
    case SVID_ResumeIcon: set_int(out, static_cast<int32_t>(exk_get_resume_icon())); return 1;
    case SVID_ExitIcon: set_int(out, static_cast<int32_t>(exk_get_exit_icon())); return 1;
    case SVID_IconLog: set_int(out, exk_get_icon_log_size()); return 1;
    case SVID_CalledFrom: set_int(out, static_cast<int32_t>(exk_called_from(icon))); return 1;
    case SVID_CallStackText: exk_call_stack_text(out); return 1;
    case SVID_CMITrackAllInteractions: set_int(out, exk_get_cmi_track_all()); return 1;
    case SVID_Navigating: set_int(out, V().navigating); return 1;
    case SVID_NavTo: set_int(out, V().nav_to); return 1;
    case SVID_NavFrom: set_int(out, V().nav_from); return 1;
    // Asks whether the current icon lies within the given one, not the reverse; 0 when either is
    // missing.
    case SVID_Within: set_int(out, icon && V().current && nd_is_within(V().current, icon) ? 1 : 0); return 1;
    default: return 0;
    }
}

int write(int id, NodeId, const ScriptValue* value) {
    // Ids that read knows but this switch lacks, such as SVID_NavTo, answer 0 and change nothing.
    int32_t v = ev_get_int(value);
    switch (id) {
    case SVID_Resume: exk_set_resume(v); return 1;
    case SVID_ResumeIcon: exk_set_resume_icon(static_cast<NodeId>(v)); return 1;
    case SVID_ExitIcon: exk_set_exit_icon(static_cast<NodeId>(v)); return 1;
    case SVID_IconLog: exk_set_icon_log_size(v); return 1;
    case SVID_CMITrackAllInteractions: exk_set_cmi_track_all(v); return 1;
    default: return 0;
    }
}

const SysvarOwner g_owner = {read, write, resolve};

void append_icon(std::string& s, NodeId icon) {
    char name[64];
    int type = nd_get_type(icon);
    // Types count from 1 and the names from 0, so type 1 loads entry 0. A failed load leaves the
    // name empty, and the quoted title still follows.
    if (type < 1 || !str_load(name, sizeof name, TYPE_NAMES, type - 1)) name[0] = 0;
    char title[TITLE_LIMIT + 1];
    if (nd_get_title(icon, title, sizeof title) < 0) title[0] = 0;
    s += name;
    s += " \"";
    s += title;
    s += '"';
}

}  // namespace

const SysvarOwner* exk_sysvar_owner() { return &g_owner; }

void exk_call_stack_text(ScriptValue* out) {
    std::string s;
    // Frames are numbered from 0 here, while exk_end_wait counts them from 1 to depth. Each one
    // with a caller gives a line such as Map "B" called from Map "A", ended by a carriage return,
    // the last line included; depth 0 gives an empty text.
    for (int n = 0; n < V().depth; ++n) {
        NodeId called = 0;
        NodeId caller = exk_get_frame(n, &called);
        if (!caller) continue;
        append_icon(s, called);
        s += " called from ";
        append_icon(s, caller);
        s += '\r';
    }
    if (!ev_value_set_text(out, s.c_str())) ev_value_clear(out);
}
