// The Interaction executor: the kernel's messages to an Interaction icon.
#include "flow/exdecis.h"
#include "flow/exdisp.h"
#include "flow/exerase.h"
#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/extextq.h"
#include "flow/exwind.h"
#include "interact/eevt.h"
#include "interact/exans.h"
#include "interact/exbtn.h"
#include "interact/exclock.h"
#include "interact/exjudge.h"
#include "interact/exmark.h"
#include "interact/exques.h"
#include "interact/exscore.h"
#include "present/dml.h"
#include "script/cmi.h"
#include "script/exbr.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/extrig.h"
#include "script/exvars.h"
#include "script/svid.h"
#include "store/experm.h"

namespace {

// Message flag bits of code 3 (from go-to flags 4, 2 and 1).
constexpr int kContinued = 1, kCountTry = 2, kEraseFirst = 4;
// Synchronisation events: the icon finishes; a response was taken.
constexpr uint32_t kSyncFinishes = 2, kSyncResponse = 3;

// The wait state belongs to the kernel as a whole, so the current icon must be checked as well.
bool waiting_in(NodeId interaction) {
    return exk_get_state() == EXK_ST_WAIT && exk_get_current_icon() == interaction;
}

// Gives 0 to 3. With 0 or 1 the display can go as soon as a response is taken, with 2 it goes only
// on leaving, and with 3 neither step erases it.
int erase_option(NodeId interaction) { return static_cast<int>(nd_get_prop(interaction, EXQUES_PROP_ERASE) & 3); }

bool cmi_tracked(NodeId interaction) {
    return exk_get_cmi_track_all() && (exdata_get_word2(interaction) & EXQUES_CMI_TRACKED);
}

// The interaction's own display and its check marks go, under its erase
// transition.
void erase_displays(NodeId interaction) {
    // The transition has to be selected before the erasures that are to run under it.
    exwind_select_transition(static_cast<int>(nd_get_prop(interaction, EXQUES_PROP_ERASE_TRANSITION)), interaction,
                             EXWIND_ATTR_DISPLAY);
    exobj_erase(interaction, EXOBJ_SUB_MAIN);
    exobj_erase(interaction, EXOBJ_SUB_PICTURE);
    exmark_erase(interaction);
}

void clear_times_matched(NodeId interaction) { exdecis_clear_visit_counts(interaction); }

// Entered, or re-entered on a jump path (then without the entry
// calculation, the display and the responses' set-up).
void enter(NodeId i, bool first) {
    // The record counts the responses when it is made.
    exbr_get_child_count(i);
    // A re-entry on a jump path keeps the tries counted so far.
    if (first) exbr_set_counter(i, 0);
    exques_finish_pending_erase();
    exscore_interaction_entered(i);
    // Having no current child marks the first wait: child_finished then applies no branch, and
    // start_waiting does not draw the display again.
    exbr_set_current_child(i, 0);
    clear_times_matched(i);
    exbr_control_entry_clock(i, kClkStart);
    exbr_reset_response_time(i);
    exjudge_forget_words(i);
    extrig_fire(EXTRIG_EVENT_INTERACTION, i);
    extrig_fire(EXTRIG_EVENT_ENTRY_TEXT, i);
    exvar_clear_response_list(i);
    if (first) {
        // The attached calculation runs before the display is shown, so values it sets are in
        // place by then.
        exeval_run_attached(i);
        exdisp_show_icon(i, EXDISP_REUSE_NUMBER | EXDISP_ERASE_FIRST);
        exmark_show(i);
        exans_dispatch(i, RMSG_ENTER);
    }
    extrig_fire(EXTRIG_EVENT_MEDIA_WAIT, i);
}

void leave(NodeId i, bool erase) {
    exques_finish_pending_erase();
    exbr_control_entry_clock(i, kClkStop);
    // The responses are told while the interaction's display still stands; it is erased only
    // afterwards.
    exans_dispatch(i, RMSG_LEAVE);
    if (erase && erase_option(i) <= 2) erase_displays(i);
    // The finishing event follows only when the response event returned nonzero.
    if (experm_sync_event(kSyncResponse, ICON_INTERACTION, i)) experm_sync_event(kSyncFinishes, ICON_INTERACTION, i);
    if (cmi_tracked(i)) cmi_add_interaction_record(i);
}

// After a try-again (or a continue without a further match): a
// tries-limit response that is due now, else the interaction waits again.
int try_again(NodeId i) {
    // Returns 1 when a due tries-limit response was entered, so the flow moves on, and 0 when the
    // interaction is to wait again.
    exjudge_forget(i);
    if (const NodeId limit = exjudge_check_tries_limit(i)) {
        exk_enter_child(i, limit, EXK_GOTO_NAVIGATE);
        return 1;
    }
    return 0;
}

// The branch of the response whose flow has finished: 1 when the flow
// goes on elsewhere, 0 when the interaction waits again.
int apply_branch(NodeId i, NodeId child) {
    const int kind = exques_branch_kind(child);
    // A response that was called but whose branch is not return must have its call wound up first,
    // since the flow stays with this interaction.
    if (kind != EXQUES_RETURN && exk_called_from(child)) exk_return_to_parent(child);
    switch (kind) {
    case EXQUES_EXIT:
        exjudge_forget(i);
        // The pause needs both the option and an interaction without any response that is not
        // perpetual.
        if (nd_get_prop(i, EXQUES_PROP_PAUSE_ON_EXIT) && exques_all_perpetual(i)) exk_pause_after(i);
        return 1;
    case EXQUES_CONTINUE:
        if (const NodeId next = exjudge_continue(i, child)) {
            // The score is noted here because chosen leaves it out for a continued response.
            exscore_response_taken(i, next);
            exk_enter_child(i, next, EXK_GOTO_NAVIGATE);
            return 1;
        }
        return try_again(i);
    case EXQUES_RETURN:
        exjudge_forget(i);
        // The kernel's result decides: 0 means that the interaction waits again.
        return exk_return_from_call(child);
    default:
        return try_again(i);
    }
}

void child_finished(NodeId i) {
    // The flag is set in advance and cleared only when the branch leads elsewhere. start_waiting
    // reads it, so without a current child the wait still begins.
    exbr_set_pass_flag(i, 1);
    const NodeId child = exbr_get_current_child(i);
    if (!child) return;
    if (apply_branch(i, child)) {
        exbr_set_pass_flag(i, 0);
        return;
    }
    // If this interaction's erase is still pending, the response displays stay up until
    // exques_finish_pending_erase runs.
    if (exques_pending_erase() != i) exerase_erase_children(i, 0);
    exeval_run_attached(i);
}

void clear_answer_variables(NodeId i) {
    // When JudgeString is switched off for the piece, the variable is left as it is.
    if (!exques_judge_string_off(i)) exvar_set_text(i, SVID_JudgeString, 0, "");
    exvar_set_text(i, SVID_PresetEntry, 0, "");
}

void chosen(NodeId i, NodeId r, int flags) {
    exques_finish_pending_erase();
    if (flags & kCountTry) exbr_add_counter(i, 1);
    // A continued response belongs to an answer already handled, so the response time is not
    // captured again and the answer variables are not cleared again.
    if (!(flags & kContinued)) {
        exbr_capture_response_time(i);
        clear_answer_variables(i);
        exmisc_set_entry_flag(1);
        exans_dispatch(i, RMSG_TAKEN);
    }
    // This runs before the response is made current and before its own flow. Options 2 and 3 keep
    // the display up here.
    if ((flags & kEraseFirst) && erase_option(i) < 2) {
        erase_displays(i);
        exans_dispatch(i, RMSG_ERASED);
    }
    ResponseMessage matched;
    matched.code = RMSG_MATCHED;
    matched.interaction = i;
    exans_send_to_response_type(r, &matched);
    eevt_suspend_for_response(r);
    // child_finished looks up this child to find which branch to apply.
    exbr_set_current_child(i, r);
    exdecis_count_visit(r);
    if (cmi_tracked(i)) exvar_append_response(i, r);
    // Only bit 12 is cleared. Flags of 0x3000 become 0x2000, and the branch bits still give 1,
    // exit, in the check below.
    exdata_set_flags(r, static_cast<uint16_t>(exdata_get_flags(r) & ~EXQUES_NOT_TAKEN));
    if (exques_branch_kind(r) == EXQUES_EXIT) {
        // The time limit stops before the response's own flow runs.
        exclock_stop_interaction_clock(i);
        exbr_control_entry_clock(i, kClkStop);
    }
    if (!(flags & kContinued)) exscore_response_taken(i, r);
    // The response's stored status fills in only a status still at 0; one already set is kept.
    if (exbr_get_response_status(i) == 0)
        exbr_set_response_status(i, static_cast<int>(nd_get_prop(r, EXQUES_PROP_STATUS) & 3));
    exmark_note_match(r, nullptr);
    experm_sync_event(kSyncResponse, ICON_INTERACTION, i);
    extrig_fire(EXTRIG_EVENT_INTERACTION, i);
}

// The judged entry text goes back into the field.
void refill_field(NodeId i) {
    uint8_t* field = exobj_find(i, EXOBJ_SUB_ENTRY);
    if (!field) return;
    const char* text = exvar_lock_entry_text(i);
    extextq_set_field_text(field, text);
    exvar_unlock_entry_text(i, text);
    // This unlock pairs with the lookup that found the field; a miss returns above without it.
    dml_unlock(exobj_display_list());
}

void start_waiting(NodeId i) {
    // The order matters: exques_judge_string can take a response and so move the flow on, so it is
    // tried last, once the other checks have passed. If it takes one, no wait begins.
    if (!exbr_get_pass_flag(i) || !exbr_get_child_count(i) || exques_all_perpetual(i) || exques_judge_string(i))
        return;
    exk_set_state(EXK_ST_WAIT);
    // On the first wait enter has already shown the display and set up the responses. The rest
    // restores them after a response has finished.
    if (!exbr_get_current_child(i)) return;
    exdisp_show_icon(i, EXDISP_REUSE_NUMBER);
    exmark_show(i);
    refill_field(i);
    exans_dispatch(i, RMSG_WAIT_AGAIN);
    extrig_fire(EXTRIG_EVENT_MEDIA_WAIT, i);
    extextq_activate_field(i, 0, 0);
}

// A second message of -1 means there is none. The messages go out only while the flow waits here,
// but the wait button is switched either way.
void pass_on(NodeId i, int first, int second, int button) {
    if (waiting_in(i)) {
        exans_dispatch(i, first);
        if (second >= 0) exans_dispatch(i, second);
    }
    exbtn_set_wait_button_enabled(i, button);
}

}  // namespace

int exques_handle_message(KernelMessage* m) {
    const NodeId i = static_cast<NodeId>(m->icon);
    switch (m->code) {
    case EXK_ENTER: enter(i, true); return 0;
    case EXK_REENTER: enter(i, false); return 0;
    case EXK_LEAVE: leave(i, true); return 0;
    case EXK_PATH_LEAVE: leave(i, false); return 0;
    case EXK_NEXT: child_finished(i); return 0;
    // The argument is the chosen response's id, not the interaction's, which is in the message's
    // icon.
    case EXK_CHILD_CHOSEN: chosen(i, static_cast<NodeId>(m->argument), m->goto_flags); return 0;
    case EXK_KEY: return 1;
    case EXK_PAUSE: pass_on(i, RMSG_PAUSE, RMSG_TAKEN, 0); return 0;
    case EXK_RESUME: pass_on(i, RMSG_RESUME_WAITING, RMSG_RESUME, 1); return 0;
    case EXK_START: start_waiting(i); return 0;
    case EXK_BRANCH_DONE: eevt_resume_for_response(static_cast<NodeId>(m->argument), 0); return 0;
    // Unlike a pause, leaving the scope sends the responses a single message; entering it again
    // likewise sends only the resume.
    case EXK_SCOPE_LEAVE: pass_on(i, RMSG_PAUSE, -1, 0); return 0;
    case EXK_SCOPE_ENTER: pass_on(i, RMSG_RESUME, -1, 1); return 0;
    default: return 0;
    }
}
