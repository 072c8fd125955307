// The presentation window state's place among the modules around it: the
// module-state table (13), the kernel's flush and idle hooks, the
// registry's zoom and focus hooks, a restart's flush and reset, the
// Framework's page transitions and the KeyboardFocus variable.
#include "flow/excontxt.h"
#include "flow/exksvc.h"
#include "flow/exobj.h"
#include "flow/exwindint.h"
#include "platform/win/win.h"
#include "present/scr.h"
#include "present/ssb.h"
#include "script/exstate.h"
#include "script/svid.h"
#include "script/svown.h"

namespace {

// A restart starts the window's run data over: no selection since the
// start, no focus, nothing left to paint, and scroll bars of the modern look.
void restart_window() {
    exwind_restart_selection();
    ssb_set_old_style(0);
    exwind_focus() = ExwindFocus{};
    if (pf::HWND w = scr_get_window()) pf::ValidateRect(w, nullptr);
}

// A page became current: its transition is selected at once, so that what
// the page shows is painted under it.
void page_reached(NodeId framework) {
    const int t = excontxt_pending_transition();
    excontxt_clear_pending_transition();
    if (t) exwind_take_page_transition(t, framework);
}

int read_var(int id, NodeId, ScriptValue* out) {
    if (id != SVID_KeyboardFocus) return 0;
    ev_value_set_int(static_cast<int32_t>(exwind_focus().icon), out);
    return 1;
}

const SysvarOwner kOwner{read_var, nullptr, nullptr, nullptr};

}  // namespace

int exwind_register() {
    ex_register_module(EXMOD_WINDOW, exwind_state);
    exzoom_register();
    ExkServices k;
    k.flush_display = exwind_flush_display;
    k.display_idle = exwind_idle_broadcast;
    exk_set_services(&k);
    ExobjServices o;
    o.zoom = exzoom_run;
    o.drop_focus = exwind_drop_focus;
    exobj_set_services(&o);
    ExRunServices r;
    r.flush_display = exwind_flush_display;
    r.restart_extras = restart_window;
    ex_set_run_services(&r);
    excontxt_set_page_hook(page_reached);
    return sysvar_add_owner(&kOwner);
}

void exwind_unregister() {
    sysvar_remove_owner(&kOwner);
    excontxt_set_page_hook(nullptr);
    ex_register_module(EXMOD_WINDOW, nullptr);
}
