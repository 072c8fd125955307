// The system variables kept in the per-icon runtime records, answered for
// the icon the variable resolved to, and the module's start function.
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/title.h"

namespace {

// Reads arrive as a variable id and an icon, go through one switch to the record accessors, and
// leave an integer, real or text in the caller's value. A result of 1 means the id was handled
// here; 0 means it was not, which includes a read without an icon. Registration enters the
// module's state handler first and then the constant owner table that leads to the read and write
// functions.
constexpr int TITLE_SIZE = 410;

void set_title(NodeId icon, ScriptValue* out) {
    char title[TITLE_SIZE];
    title[0] = 0;
    if (icon) title_get_icon_title(icon, title, sizeof title);
    ev_value_clear(out);
    if (!ev_value_set_text(out, title)) ev_set_error(EV_ERR_OUT_OF_MEMORY);
}

// The position of a framework's current page among its pages, 0 for none.
int page_number(NodeId framework) {
    NodeId page = exbr_get_current_child(framework);
    // The parent check makes a recorded child that now sits under another parent count as no page.
    return page && nd_get_parent(page) == framework ? nd_get_child_index(page) : 0;
}

int read(int id, NodeId icon, ScriptValue* out) {
    if (!icon) return 0;
    switch (id) {
        case SVID_RepCount:
        case SVID_Tries: ev_value_set_int(exbr_get_counter(icon), out); return 1;
        case SVID_ResponseStatus: ev_value_set_int(exbr_get_response_status(icon), out); return 1;
        case SVID_ForceCaps: ev_value_set_int(exbr_get_force_caps(icon), out); return 1;
        case SVID_TimeExpired: ev_value_set_int(exbr_get_time_expired(icon), out); return 1;
        // Unlike the other reads here, this one may create the icon's record.
        case SVID_PathCount: ev_value_set_int(exbr_get_child_count(icon), out); return 1;
        case SVID_ObjectMatchedID: ev_value_set_int(static_cast<int32_t>(exbr_get_matched_object(icon)), out); return 1;
        case SVID_ObjectMatched: set_title(exbr_get_matched_object(icon), out); return 1;
        // Dividing by 1000.0 keeps the fraction: 1500 milliseconds read as 1.5 seconds.
        case SVID_TimeInInteraction: ev_value_set_real(exbr_get_time_in_icon(icon) / 1000.0, out); return 1;
        case SVID_ResponseTime: ev_value_set_real(exbr_get_response_time(icon) / 1000.0, out); return 1;
        case SVID_PreviousMatch: {
            NodeId parent = nd_get_parent(icon);
            ev_value_set_int(parent && exbr_get_current_child(parent) == icon ? 1 : 0, out);
            return 1;
        }
        case SVID_CurrentPageID: ev_value_set_int(static_cast<int32_t>(exbr_get_current_child(icon)), out); return 1;
        case SVID_CurrentPageNum: ev_value_set_int(page_number(icon), out); return 1;
        default: return 0;
    }
}

int write(int id, NodeId icon, const ScriptValue* value) {
    // Other ids are declined with 0, even those that can be read here.
    if (id != SVID_ForceCaps) return 0;
    // A variable that resolved to no icon ignores the assignment.
    if (icon) exbr_set_force_caps(icon, ev_get_int(value) != 0);
    return 1;
}

const SysvarOwner kOwner{read, write, nullptr, exbr_get_current_child};

}  // namespace

int exbr_register() {
    int rc = ex_register_module(EXMOD_ICON_RECORDS, exbr_state);
    if (rc) return rc;
    // A nonzero answer from adding the owner is reported as error 8, whatever its value.
    return sysvar_add_owner(&kOwner) ? 8 : 0;
}
