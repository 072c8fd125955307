// Resolving the variables other programs name.
#include "script/lmwpost.h"

#include "script/evname.h"
#include "script/evrun.h"
#include "store/open.h"

NodeId lmwpost_scope_icon() {
    if (NodeId icon = ev_get_run_icon()) return icon;
    const int file = open_current_slot();
    return file ? nd_get_root(file) : 0;
}

// Scope and reference are written before the record is checked, so the early errors leave a zero
// reference beside the scope icon.
int lmwpost_resolve_variable(const LmwVariableRecord* record, NodeId* scope, EvVarRef* ref) {
    *ref = EvVarRef{0, 0, 0};
    *scope = lmwpost_scope_icon();
    if (!record || !record->name) return EVN_ERR_UNDEFINED_VAR;
    // A title wins over an id: with both given, the id is not checked and by_id stays false.
    const bool by_id = !record->title && record->icon != 0;
    if (by_id && !nd_is_valid(record->icon)) return EVN_ERR_NO_ICON;
    return ev_resolve_var_ref(*scope, record->name, record->title, by_id ? 1 : 0, ref);
}

NodeId lmwpost_ref_icon(const LmwVariableRecord* record, NodeId scope, const EvVarRef& ref) {
    if (ref.flag) return record ? record->icon : 0;
    // The index is combined with the scope's file, so pass the scope that was resolved together
    // with ref.
    if (ref.icon_index) return nd_make_id(nd_file_of(scope), ref.icon_index);
    return 0;
}
