// The Sound icon's executor: plays the icon's sound, keeps its media-sync
// level while it runs, and waits for the sound or its synchronised
// children as the icon says.
#include "flow/exbr.h"
#include "flow/exdecis.h"
#include "flow/exerase.h"
#include "flow/exeval.h"
#include "flow/exsync.h"
#include "flow/extrig.h"
#include "interact/eevt.h"
#include "media/play/exsndint.h"
#include "shell/clk.h"

namespace {

// Turns the kernel's messages for a Sound icon into media-sync messages, sound calls and kernel
// waits. Entering opens a sync level, arms it if there are children and starts the sound;
// EXK_START then decides whether to wait, and leaving closes the level. Pause, resume and scope
// messages count only while the kernel is in its waiting state.
bool has_children(NodeId icon) { return nd_get_first_child(icon) != 0; }

bool waiting() { return exk_get_state() == EXK_ST_WAIT; }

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
    // Started last, so the children's level is already restarted and armed when the sound begins.
    exsound_play_icon(icon, 1);
}

void leave(NodeId icon) {
    // The same two conditions as for arming in enter, tested before the level is left because the
    // test asks about that level.
    if (has_children(icon) && exsync_entry_has_level()) exsync_send(icon, EXSYNC_DISARM);
    exsync_leave_level();
}

void start_waiting(NodeId icon) {
    // A child still to come takes precedence over the sound: the kernel waits for it, first ending
    // the branch of any current child.
    const NodeId next = exsync_entry_has_level() ? exsync_next_child(icon) : 0;
    if (next) {
        if (exbr_get_current_child(icon)) {
            exsync_send(icon, EXSYNC_BRANCH_END);
            extrig_fire(EXTRIG_EVENT_MEDIA_WAIT, icon);
        }
        exk_set_state(EXK_ST_WAIT);
        return;
    }
    // With no child pending, it waits only if the concurrency property is 0, the play count is at
    // least 1 and the sound is still playing.
    if (nd_get_prop(icon, EXSOUND_PROP_CONCURRENCY) == 0 && exeval_eval_int(icon, EXSOUND_EXPR_TIMES, 1) >= 1 &&
        exsound_is_playing())
        exsound_wait_for_sound();
}

}  // namespace

int exnodes_sound(KernelMessage* m) {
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
        exbr_set_current_child(icon, child);
        exsync_send(icon, EXSYNC_BRANCH_START);
        eevt_suspend_for_response(child);
        return 0;
    }
    case EXK_PAUSE:
        // EXK_RESUME undoes this pair in reverse order, the pause ending last.
        if (waiting()) send2(icon, EXSYNC_PAUSE_START, EXSYNC_BRANCH_START);
        return 0;
    case EXK_RESUME:
        if (waiting()) send2(icon, EXSYNC_RESUME, EXSYNC_PAUSE_END);
        return 0;
    case EXK_START: start_waiting(icon); return 0;
    case EXK_BRANCH_DONE: eevt_resume_for_response(static_cast<NodeId>(m->argument), 0); return 0;
    case EXK_SCOPE_LEAVE:
        if (waiting()) exsync_send(icon, EXSYNC_PAUSE_START);
        return 0;
    case EXK_SCOPE_ENTER:
        if (waiting()) exsync_send(icon, EXSYNC_PAUSE_END);
        return 0;
    default: return 0;
    }
}
