// The Movie icon's executor: plays the icon's movie, keeps its media-sync
// level while it runs, and waits for the movie or its synchronised
// children as the icon says.
#include "flow/exbr.h"
#include "flow/exdecis.h"
#include "flow/exerase.h"
#include "flow/exeval.h"
#include "flow/exmovint.h"
#include "flow/exsync.h"
#include "flow/extrig.h"

namespace {

ExmovieInputHooks g_input;

bool has_children(NodeId icon) { return nd_get_first_child(icon) != 0; }
bool waiting() { return exk_get_state() == EXK_ST_WAIT; }

void finish_response_erase() {
    if (g_input.finish_response_erase) g_input.finish_response_erase();
}

void send2(NodeId icon, int a, int b) {
    exsync_send(icon, a);
    exsync_send(icon, b);
}

void enter(NodeId icon) {
    exeval_run_attached(icon);
    const int level = exsync_enter_level();
    // An entry whose level could not be opened leaves its children
    // unsynchronised rather than counting them in the enclosing level.
    if (level && has_children(icon)) {
        exbr_set_counter(icon, 0);
        exsync_restart_level();
        exbr_set_current_child(icon, 0);
        exdecis_clear_visit_counts(icon);
        exbr_control_entry_clock(icon, kClkStart);
        exsync_send(icon, EXSYNC_ARM);
    }
    exmovie_play(icon);
}

void leave(NodeId icon) {
    finish_response_erase();
    if (has_children(icon) && exsync_entry_has_level()) exsync_send(icon, EXSYNC_DISARM);
    exsync_leave_level();
}

void start_waiting(NodeId icon) {
    const NodeId next = exsync_entry_has_level() ? exsync_next_child(icon) : 0;
    if (next) {
        if (exbr_get_current_child(icon)) {
            exsync_send(icon, EXSYNC_BRANCH_END);
            extrig_fire(EXTRIG_EVENT_MEDIA_WAIT, icon);
        }
        exk_set_state(EXK_ST_WAIT);
        return;
    }
    if (nd_get_prop(icon, EXMOVIE_PROP_CONCURRENCY) == 0 && exeval_eval_int(icon, EXMOVIE_EXPR_TIMES, 1) >= 1 &&
        exmovie_is_playing(icon))
        exk_set_state(EXK_ST_WAIT);
}

}  // namespace

void exmovie_set_input_hooks(const ExmovieInputHooks* hooks) { g_input = hooks ? *hooks : ExmovieInputHooks{}; }

int exnodes_movie(KernelMessage* m) {
    const NodeId icon = static_cast<NodeId>(m->icon);
    switch (m->code) {
    case EXK_ENTER: enter(icon); return 0;
    case EXK_LEAVE:
    case EXK_PATH_LEAVE: leave(icon); return 0;
    case EXK_NEXT:
        exbr_set_pass_flag(icon, 0);
        exerase_erase_children(icon, 0);
        if (has_children(icon)) exbr_set_pass_flag(icon, 1);
        return 0;
    case EXK_CHILD_CHOSEN: {
        const NodeId child = static_cast<NodeId>(m->argument);
        finish_response_erase();
        exbr_set_current_child(icon, child);
        exsync_send(icon, EXSYNC_BRANCH_START);
        if (g_input.suspend_events) g_input.suspend_events(child);
        return 0;
    }
    case EXK_PAUSE:
        if (waiting()) send2(icon, EXSYNC_PAUSE_START, EXSYNC_BRANCH_START);
        return 0;
    case EXK_RESUME:
        if (waiting()) send2(icon, EXSYNC_RESUME, EXSYNC_PAUSE_END);
        return 0;
    case EXK_START: start_waiting(icon); return 0;
    case EXK_BRANCH_DONE:
        if (g_input.resume_events) g_input.resume_events(static_cast<NodeId>(m->argument), 0);
        return 0;
    case EXK_SCOPE_LEAVE:
        if (waiting()) exsync_send(icon, EXSYNC_PAUSE_START);
        return 0;
    case EXK_SCOPE_ENTER:
        if (waiting()) exsync_send(icon, EXSYNC_PAUSE_END);
        return 0;
    default: return 0;
    }
}
