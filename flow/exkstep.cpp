// One kernel step: the trigger pass, the deferred request, or the work of
// the current state.  Icons are entered depth-first from the root; a
// container is asked which child comes next; leaving the root ends the
// flow.
#include "flow/exidle.h"
#include "flow/exkint.h"
#include "flow/exq.h"
#include "script/exeval.h"
#include "script/exstate.h"

namespace {

KernelVars& V() { return exk_vars(); }

bool sends_start(int t) {
    return t == ICON_INTERACTION || t == ICON_DECISION || t == ICON_MOVIE || t == ICON_SOUND ||
           t == ICON_FRAMEWORK;
}

void seq_store_counter(NodeId icon) {
    if (exk_svc().seq_store_counter) exk_svc().seq_store_counter(icon);
}

// Entered: the container asks itself what comes next (code 2).
void after_enter(NodeId icon, int type) {
    V().state = EXK_ST_ENTERED;
    if (type != ICON_CALC) exk_send(EXK_NEXT, icon, 0, 0);
    int s = V().state;
    if (s == EXK_ST_DRAWING || s == EXK_ST_SYNC_WAIT || s == EXK_ST_SOUND_WAIT) V().state = EXK_ST_LEAVE;
}

void enter_numbered(NodeId icon, int type) {
    exk_seq_assign(icon);
    exk_note_container(icon, type);
}

void step_enter(NodeId icon, int type) {
    if (V().log_size > 0) exk_log_icon(icon);
    exk_fire_watched(icon);
    V().state = EXK_ST_ENTERED;
    switch (type) {
    case ICON_INTERACTION:
    case ICON_DECISION:
    case ICON_FRAMEWORK:
        enter_numbered(icon, type);
        exk_send(EXK_ENTER, icon, 0, 0);
        after_enter(icon, type);
        break;
    case ICON_SOUND:
        if (exk_svc().sound_playing && exk_svc().sound_playing() && nd_get_prop(icon, EXK_PROP_SOUND_WAIT)) {
            V().state = EXK_ST_SOUND_WAIT;
            if (exk_svc().sound_queue) exk_svc().sound_queue(icon);
            break;
        }
        [[fallthrough]];
    case ICON_MOVIE:
        exk_send(EXK_ENTER, icon, 0, 0);
        enter_numbered(icon, type);
        after_enter(icon, type);
        break;
    default:
        seq_store_counter(icon);
        exeval_run_attached(icon);
        break;
    }
}

// The parent takes a finished child through code 2 after asking whether
// the flow stops (code 12).
int branch_parent(NodeId icon, NodeId parent, int ptype, bool ask) {
    if (exk_svc().erase_note_child) exk_svc().erase_note_child(parent, icon);
    if (ask && exk_send(EXK_BRANCH_DONE, parent, static_cast<int>(icon), 0) == 3) {
        V().state = EXK_ST_STOPPED;
        return 1;
    }
    exk_make_current(parent, EXK_ST_ENTERED);
    exk_note_container(parent, ptype);
    exk_send(EXK_NEXT, parent, 0, 0);
    if (ask) {
        if (V().state == EXK_ST_DRAWING) V().state = EXK_ST_LEAVE;
        else if (V().state == EXK_ST_SYNC_WAIT) V().state = EXK_ST_ENTERED;
    }
    return 0;
}

void leave_done(NodeId icon, int type) {
    exk_fire_watched(icon);
    if ((type == ICON_MAP || type == ICON_WAIT || type == ICON_CALC || type == ICON_KNOWLEDGE) &&
        exk_svc().sync_icon_finished)
        exk_svc().sync_icon_finished(type, icon);
}

// Leaving the current icon (also after a released pause).  1 when the
// kernel has nothing more to do.
int end_on_missing_icon(NodeId icon);

// Icons that never hold others: one named as a parent is a damaged link,
// and climbing to it would stop the flow where nothing is waiting.
bool holds_no_icons(int type) {
    return type == ICON_DISPLAY || type == ICON_MOTION || type == ICON_ERASE || type == ICON_WAIT ||
           type == ICON_CALC || type == ICON_NAVIGATE;
}

// Whether the parent holds the icon in one of its lists.  An icon is
// reached only through its parent's lists, so a parent link naming an
// icon that does not list it is damaged, and climbing it would go on
// somewhere the flow never was.
bool lists(NodeId parent, int ptype, NodeId icon) {
    if (nd_list_contains(parent, 2, icon)) return true;
    return ptype == ICON_FRAMEWORK && (nd_list_contains(parent, 3, icon) || nd_list_contains(parent, 4, icon));
}

int step_leave_after_pause(NodeId icon, int type) {
    if (sends_start(type)) {
        exk_erase_children(icon, 2);
        exk_send(EXK_LEAVE, icon, 0, 0);
    }
    if (exk_is_root(icon)) {
        V().state = EXK_ST_ENDED;
        exk_trace_note("end", icon, EXK_ST_ENDED);
        return 1;
    }
    // One read of the icon's record gives both its parent and its next sibling.
    NodeRecord rec = nd_read_record(icon);
    NodeId parent = rec.parent ? (icon & 0xFFFF0000u) | rec.parent : 0;
    NodeId next = rec.next ? (icon & 0xFFFF0000u) | rec.next : 0;
    int ptype = exk_type_of(parent);
    if (parent && holds_no_icons(ptype)) return end_on_missing_icon(icon);
    bool branches = ptype == ICON_INTERACTION || ptype == ICON_DECISION ||
                    (ptype == ICON_FRAMEWORK && nd_list_contains(parent, 2, icon));
    // Where the parent link decides the way on, it must be sound: the icon
    // climbs, its parent branches, or it is a branch itself (it carries a
    // response part, which only a branch of an Interaction or Decision
    // has).  An icon that simply goes on to its next sibling does not
    // follow it (and a long flowline is not walked again at every icon).
    const bool branch = ((rec.word >> 24) & 0xF) != 0;
    const bool climbs = branches || branch || ptype == ICON_MOVIE || ptype == ICON_SOUND || !next;
    if (parent && climbs && !lists(parent, ptype, icon)) return end_on_missing_icon(icon);
    if (branches) {
        if (branch_parent(icon, parent, ptype, true)) return 1;
    } else if (ptype == ICON_MOVIE || ptype == ICON_SOUND) {
        branch_parent(icon, parent, ptype, false);
    } else if (next) {
        exk_make_current(next, EXK_ST_ENTER);
    } else if (ptype == ICON_FRAMEWORK) {
        int answer = exk_send(EXK_PANE_DONE, parent, static_cast<int>(icon), 0);
        if (answer == 1) return 0;
        if (answer == 2) {
            exk_run_queue();
            return 0;
        }
        if (answer == 3) {
            V().state = EXK_ST_STOPPED;
            return 1;
        }
    } else {
        // The parent is left next: it becomes current with the state kept.
        V().current = parent;
        V().type = static_cast<int16_t>(ptype);
        V().last_entered = parent;
    }
    leave_done(icon, type);
    return 0;
}

int step_leave(NodeId icon, int type) {
    exdata_set_flags(icon, static_cast<uint16_t>(exdata_get_flags(icon) | EXK_FLAG_LEFT));
    exk_trig_fire(EXK_EV_LEAVE, icon);
    // Without the input layer's pause test no pause applies, so the
    // option is not even read.
    if (exk_svc().pause_applies && nd_get_prop(icon, EXK_PROP_PAUSE) && exk_pause_applies(icon)) {
        exk_pause_after(icon);
        return 1;
    }
    return step_leave_after_pause(icon, type);
}

int step_idle() {
    if (exk_input_queue_empty()) {
        if (exk_svc().display_idle) exk_svc().display_idle();
        if (exk_svc().vea_idle) exk_svc().vea_idle();
    }
    return 1;
}

// States whose step works on the current icon.
bool works_on_icon(int state) {
    return state == EXK_ST_ENTER || state == EXK_ST_LEAVE || state == EXK_ST_ENTERED ||
           state == EXK_ST_PAUSE_DONE || state == EXK_ST_WAIT;
}

// A damaged link or record can make an icon current that the piece does
// not hold (stepping it would climb through icon 0 for good), or name as an
// icon's parent one that holds no icons.  The error is reported (once per
// run) and the flow ends there.
int end_on_missing_icon(NodeId icon) {
    V().state = EXK_ST_ENDED;
    exk_trace_note("end", icon, EXK_ST_ENDED);
    ex_report_icon_error(icon, EXK_ERR_MISSING_ICON);
    return 1;
}

int dispatch() {
    NodeId icon = V().current;
    int type = V().type;
    if (works_on_icon(V().state) && !nd_is_valid(icon)) return end_on_missing_icon(icon);
    switch (V().state) {
    case EXK_ST_ENTER:
        step_enter(icon, type);
        return 0;
    case EXK_ST_ENTERED:
        V().state = EXK_ST_LEAVE;
        exk_send(sends_start(type) ? EXK_START : EXK_ENTER, icon, 0, 0);
        return 0;
    case EXK_ST_LEAVE:
        return step_leave(icon, type);
    case EXK_ST_PAUSE_DONE:
        return step_leave_after_pause(icon, type);
    case EXK_ST_WAIT:
        if (type == ICON_DECISION) {
            // Between its passes a Decision is polled here rather than
            // through the input it waits for.
            exk_send(EXK_START, icon, 0, 0);
            return 0;
        }
        return step_idle();
    case EXK_ST_DRAWING:
    case EXK_ST_SYNC_WAIT:
    case EXK_ST_SOUND_WAIT:
        return 1;
    default:
        return step_idle();
    }
}

}  // namespace

int exk_pause_applies(NodeId icon) {
    if (exk_is_root(icon)) return 0;
    // The pause's wait button and its test belong to the input layer:
    // without it a pause could never end, so none applies.
    return exk_svc().pause_applies ? exk_svc().pause_applies(icon) : 0;
}

int exk_step() {
    // Without a way to ask, the pass runs every step (it returns at once
    // when nothing waits for it).
    if (!exk_svc().trigger_pending || exk_trig_pending()) exk_trig_pass();
    // Only steps that work are traced, so that a trace does not depend on
    // how often an idle run was pumped.
    if (exk_trace_on() && exk_wants_step()) exk_trace_step();
    if (V().request.type != EXK_REQ_NONE) {
        exk_run_request();
        return 0;
    }
    int idle = dispatch();
    if (V().request.type != EXK_REQ_NONE) {
        exk_run_request();
        return 0;
    }
    return idle;
}

// The next step works exactly when a request is pending, or the state is
// one whose step does something: enter (0), leave (1), entered (4), leave
// after a pause (6), or a Decision polled while it waits (2).  Every other
// state's step only answers that there is nothing to do.
int exk_wants_step() {
    if (exk_request_pending()) return 1;
    int s = V().state;
    if (s == EXK_ST_ENTER || s == EXK_ST_LEAVE || s == EXK_ST_ENTERED || s == EXK_ST_PAUSE_DONE) return 1;
    return s == EXK_ST_WAIT && V().type == ICON_DECISION;
}

void exk_enter_child(NodeId container, NodeId child, int flags) {
    NodeId last = V().last_entered;
    if (flags & EXK_GOTO_ERASE) exk_erase_children(container, 1);
    exk_send(EXK_CHILD_CHOSEN, container, static_cast<int>(child), flags);
    exk_make_current(child, EXK_ST_ENTER);
    if (!nd_is_within(last, child)) exk_fire_watched(last);
}

int exk_end_wait(NodeId icon) {
    if (V().current == icon && V().state == EXK_ST_WAIT) {
        V().state = EXK_ST_LEAVE;
        return 1;
    }
    for (int d = V().depth; d >= 1; --d) {
        KernelFrame f;
        if (!exk_frame_get(d, &f)) continue;
        if (f.current == icon && f.state == EXK_ST_WAIT) {
            f.state = EXK_ST_LEAVE;
            exk_frame_put(d, f);
            return 1;
        }
    }
    return 0;
}

void exk_pause_after(NodeId icon) {
    NodeId previous = V().last_entered;
    exk_make_current(icon, EXK_ST_PAUSED);
    if (!nd_is_within(previous, icon)) {
        exk_fire_watched(previous);
        exk_fire_watched(icon);
    }
    if (exk_type_of(icon) == ICON_INTERACTION && !nd_get_prop(icon, EXK_PROP_WAIT_BUTTON)) return;
    if (exk_svc().create_wait_button) exk_svc().create_wait_button(icon);
}

int exk_continue_from_pause(int force) {
    if (V().state != EXK_ST_PAUSED) return 0;
    NodeId icon = V().current;
    bool button = exk_svc().wait_button_exists && exk_svc().wait_button_exists(icon);
    if (!force && button) return 0;
    if (exk_svc().erase_wait_button) exk_svc().erase_wait_button(icon);
    V().state = EXK_ST_PAUSE_DONE;
    return 1;
}

int exk_send_input_to_icon(const KernelMouseEvent* mouse, int32_t key) {
    if (V().state != EXK_ST_WAIT) return 0;
    KernelMessage m;
    m.icon = static_cast<int32_t>(V().current);
    if (mouse) {
        m.code = EXK_MOUSE;
        m.mouse = *mouse;
    } else {
        m.code = EXK_KEY;
        m.key = key;
    }
    return exk_send_to_icon(&m);
}

int exk_send_key_when_stopped(int32_t key) {
    if (V().state != EXK_ST_STOPPED) return 0;
    KernelMessage m;
    m.code = EXK_KEY;
    m.icon = static_cast<int32_t>(V().current);
    m.key = key;
    exk_send_to_icon(&m);
    return 1;
}
