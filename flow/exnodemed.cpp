// The media icons' shared executor column: the media-sync level opened on
// entry and closed on leaving, the synchronised children's branches,
// pauses and scope changes, and the wait at the start message.
#include "flow/exnodemed.h"

#include "flow/exdecis.h"
#include "flow/exerase.h"
#include "flow/exsync.h"
#include "script/exbr.h"
#include "script/exeval.h"
#include "script/extrig.h"
#include "shell/clk.h"

namespace {

// Turns each kernel message into media-sync messages and calls on the icon kind's own hooks.
// Entering opens a sync level and starts the media; each start message then chooses between
// waiting for the next synchronised child and waiting for the media; leaving disarms the children
// and closes the level. Pause, resume and scope messages have an effect only in the kernel's wait
// state. Nothing is stored here: the current child, pass flag and level are kept behind the exbr
// and exsync calls.
bool has_children(NodeId icon) { return nd_get_first_child(icon) != 0; }

bool waiting() { return exk_get_state() == EXK_ST_WAIT; }

void finish_response_erase(const ExnodesMediaOps& ops) {
    if (ops.finish_response_erase) ops.finish_response_erase();
}

void send2(NodeId icon, int a, int b) {
    exsync_send(icon, a);
    exsync_send(icon, b);
}

void enter(NodeId icon, const ExnodesMediaOps& ops) {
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
    // Reached on every entry, with or without a level or children, and after the arming, so the
    // children are set up before the media starts.
    ops.play(icon);
}

void leave(NodeId icon, const ExnodesMediaOps& ops) {
    finish_response_erase(ops);
    // The disarm has to go out while the entry's level still exists, hence before
    // exsync_leave_level.
    if (has_children(icon) && exsync_entry_has_level()) exsync_send(icon, EXSYNC_DISARM);
    exsync_leave_level();
}

void start_waiting(NodeId icon, const ExnodesMediaOps& ops) {
    const NodeId next = exsync_entry_has_level() ? exsync_next_child(icon) : 0;
    if (next) {
        // A current child of 0 means no branch has run since the entry, so there is no branch end
        // to send.
        if (exbr_get_current_child(icon)) {
            exsync_send(icon, EXSYNC_BRANCH_END);
            extrig_fire(EXTRIG_EVENT_MEDIA_WAIT, icon);
        }
        exk_set_state(EXK_ST_WAIT);
        return;
    }
    ops.wait_while_playing(icon);
}

void child_chosen(NodeId icon, NodeId child, const ExnodesMediaOps& ops) {
    finish_response_erase(ops);
    exbr_set_current_child(icon, child);
    exsync_send(icon, EXSYNC_BRANCH_START);
    if (ops.suspend_events) ops.suspend_events(child);
}

}  // namespace

int exnodes_media(KernelMessage* m, const ExnodesMediaOps& ops) {
    const NodeId icon = static_cast<NodeId>(m->icon);
    switch (m->code) {
    case EXK_ENTER: enter(icon, ops); return 0;
    case EXK_LEAVE:
    case EXK_PATH_LEAVE: leave(icon, ops); return 0;
    case EXK_NEXT:
        exbr_set_pass_flag(icon, 0);
        exerase_erase_children(icon, 0);
        // The flag stays 0 while the children are erased and returns to 1 only for an icon that
        // has children.
        if (has_children(icon)) exbr_set_pass_flag(icon, 1);
        return 0;
    case EXK_CHILD_CHOSEN: child_chosen(icon, static_cast<NodeId>(m->argument), ops); return 0;
    case EXK_PAUSE:
        if (waiting()) send2(icon, EXSYNC_PAUSE_START, EXSYNC_BRANCH_START);
        return 0;
    case EXK_RESUME:
        if (waiting()) send2(icon, EXSYNC_RESUME, EXSYNC_PAUSE_END);
        return 0;
    case EXK_START: start_waiting(icon, ops); return 0;
    case EXK_BRANCH_DONE:
        if (ops.resume_events) ops.resume_events(static_cast<NodeId>(m->argument), 0);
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
