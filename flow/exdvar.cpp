// The Decision, Framework and Navigate support joins the run (exdvar.h).
// The per-path answers come from the per-icon flag block: bit 9 of the
// flag word is set when the kernel leaves an icon, so a path that was
// taken reads as selected; the low byte of the second word counts visits.
#include "flow/exdvar.h"

#include "flow/excontxt.h"
#include "flow/exdecis.h"
#include "flow/exhylk.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/svid.h"
#include "script/svown.h"
#include "store/open.h"

namespace {

constexpr uint16_t FLAG_SELECTED = 0x200;

bool in_running_file(NodeId icon) { return nd_file_of(icon) == open_current_slot(); }

// 1 when every path of the Decision was selected; icons of other files
// count as all selected.
int all_selected(NodeId decision) {
    if (!in_running_file(decision)) return 1;
    // The walk stops at a sibling chain that loops back (a damaged piece).
    auto unselected = [](NodeId c, void*) { return exdata_get_flags(c) & FLAG_SELECTED ? 1 : 0; };
    return nd_walk(decision, 0, unselected, nullptr) ? 0 : 1;
}

int read_value(int id, NodeId icon, int32_t* v) {
    switch (id) {
        case SVID_PathSelected: *v = nd_get_child_index(icon); return 1;
        case SVID_TimesSelected: *v = in_running_file(icon) ? exdecis_visit_count(icon) : 0; return 1;
        case SVID_SelectedEver:
            *v = in_running_file(icon) && (exdata_get_flags(icon) & FLAG_SELECTED) ? 1 : 0;
            return 1;
        case SVID_AllSelected: *v = all_selected(icon); return 1;
        case SVID_PageCount: *v = icon ? nd_count_children(icon, EXCONTXT_PAGES) : 0; return 1;
        case SVID_CurrentPageID: *v = static_cast<int32_t>(exbr_get_current_child(icon)); return 1;
        case SVID_CurrentPageNum: {
            NodeId page = exbr_get_current_child(icon);
            *v = page ? nd_get_child_index(page) : 0;
            return 1;
        }
        default: return 0;
    }
}

const SysvarOwner kOwner{exdvar_read, nullptr, nullptr};

void page_reached(NodeId page, int goto_flags) { exhylk_page_entered(page, goto_flags); }

}  // namespace

int exdvar_read(int id, NodeId icon, ScriptValue* out) {
    int32_t v = 0;
    if (!read_value(id, icon, &v)) return 0;
    ev_value_set_int(v, out);
    return 1;
}

int exdvar_register() {
    exk_set_executor(ICON_DECISION, exdecis_handler);
    exk_set_executor(ICON_FRAMEWORK, excontxt_handler);
    exk_set_executor(ICON_NAVIGATE, exhylk_navigate_handler);
    ExkServices s;
    s.page_reached = page_reached;
    exk_set_services(&s);
    nd_set_navigate_title(hyperlk_describe);
    return sysvar_add_owner(&kOwner);
}

void exdvar_unregister() {
    sysvar_remove_owner(&kOwner);
    nd_set_navigate_title(nullptr);
    for (int kind : {ICON_DECISION, ICON_FRAMEWORK, ICON_NAVIGATE}) exk_set_executor(kind, nullptr);
}
