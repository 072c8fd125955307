// The Wait icon's executor (see exnodesw.h).
#include "interact/exnodesw.h"

#include "flow/exksvc.h"
#include "flow/exobj.h"
#include "interact/exbtn.h"
#include "interact/exclock.h"
#include "script/exeval.h"

namespace {

void flush() {
    const ExkServices* s = exk_services();
    if (s && s->flush_display) s->flush_display();
}

void erase_button_and_clock(NodeId icon) {
    exobj_erase(icon, EXOBJ_SUB_WAIT);
    exobj_erase(icon, EXOBJ_SUB_CLOCK);
}

void enter(NodeId icon) {
    flush();
    const bool button = nd_get_prop(icon, EXNODES_PROP_SHOW_BUTTON) != 0;
    if (button) exbtn_create_button_object(icon, EXOBJ_SUB_WAIT, 1);
    const bool limited = nd_get_attr_size_bytes(icon, EXNODES_EXPR_TIME_LIMIT) > 0;
    if (limited) exnodes_start_wait_clock(icon);
    exk_set_state(EXK_ST_WAIT);
    flush();
    // With nothing to wait for, the flow goes straight on.
    if (!limited && !button && !nd_get_prop(icon, EXNODES_PROP_KEY) && !nd_get_prop(icon, EXNODES_PROP_CLICK))
        exnodes_end_wait(icon);
}

}  // namespace

int exnodes_wait(KernelMessage* m) {
    const NodeId icon = static_cast<NodeId>(m->icon);
    switch (m->code) {
    case EXK_ENTER: enter(icon); return 0;
    case EXK_PATH_LEAVE: {
        erase_button_and_clock(icon);
        const ExkServices* s = exk_services();
        if (s && s->sync_icon_finished) s->sync_icon_finished(ICON_WAIT, icon);
        return 0;
    }
    case EXK_MOUSE:
        if (!nd_get_prop(icon, EXNODES_PROP_CLICK)) return 0;
        exnodes_end_wait(icon);
        return 1;
    case EXK_KEY:
        // A key is always taken, even when it does not end the wait.
        if (nd_get_prop(icon, EXNODES_PROP_KEY)) exnodes_end_wait(icon);
        return 1;
    case EXK_PAUSE: exbtn_set_wait_button_enabled(icon, 0); return 0;
    case EXK_RESUME: exbtn_set_wait_button_enabled(icon, 1); return 0;
    default: return 0;
    }
}

void exnodes_start_wait_clock(NodeId icon) {
    // A limit of 0 still starts the clock: it runs out at its first tick.
    const int32_t ms = exeval_time_limit_ms(icon, EXNODES_EXPR_TIME_LIMIT);
    exclock_start_clock(icon, ms, nd_get_prop(icon, EXNODES_PROP_COUNTDOWN) ? 1 : 0, 0);
}

int exnodes_end_wait(NodeId icon) {
    if (!exk_end_wait(icon)) return 0;
    erase_button_and_clock(icon);
    return 1;
}
