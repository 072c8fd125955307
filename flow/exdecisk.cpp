// The Decision icon's executor: passes, their yields, and the time limit.
#include "flow/exdecis.h"
#include "flow/exidle.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exobj.h"
#include "flow/exw.h"
#include "script/exbr.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/extrig.h"
#include "shell/clk.h"

namespace {

NodeId g_leaving_on_time = 0;

int repeat_kind(NodeId icon) { return static_cast<int>(nd_get_prop(icon, EXDECIS_PROP_REPEAT)); }

// Entered (or re-entered on a jump path): a new round of passes.  A
// Decision re-entered by its own expired time limit keeps its state, so
// that the next pass test ends it.
void enter(NodeId d) {
    if (!exbr_get_child_count(d) || d == g_leaving_on_time) return;
    if (nd_get_prop(d, EXDECIS_PROP_RESET)) exdecis_mark_all_untaken(d);
    exbr_set_counter(d, 0);
    exbr_set_current_child(d, 0);
    exbr_set_time_expired(d, 0);
    exdecis_clear_visit_counts(d);
    exbr_control_entry_clock(d, kClkStart);
    exdecis_start_time_limit(d);
    if (repeat_kind(d) == EXDECIS_UNTIL_CLICK) exk_set_decision_interrupt(d);
}

void leave(NodeId d) {
    exobj_erase(d, EXOBJ_SUB_CLOCK);
    exbr_control_entry_clock(d, kClkStop);
    extrig_fire(EXTRIG_EVENT_DECISION, d);
    if (repeat_kind(d) == EXDECIS_UNTIL_CLICK) exk_set_decision_interrupt(0);
    // A SyncWait may wait for this Decision to finish.
    const ExkServices* s = exk_services();
    if (s && s->sync_icon_finished) s->sync_icon_finished(ICON_DECISION, d);
}

// A child finished, or the Decision was just entered: is another pass due?
// The attached calculation runs before each pass.
void next(NodeId d) {
    exbr_set_pass_flag(d, 0);
    if (d == g_leaving_on_time) {
        g_leaving_on_time = 0;
        return;
    }
    if (!exbr_get_child_count(d) || exdecis_repeat_finished(d)) return;
    exbr_set_pass_flag(d, 1);
    exeval_run_attached(d);
}

void chosen(NodeId d, NodeId path) {
    exbr_set_current_child(d, path);
    exdata_set_flags(path, static_cast<uint16_t>(exdata_get_flags(path) & ~EXDECIS_UNTAKEN));
    exdecis_count_visit(path);
    exbr_add_counter(d, 1);
    extrig_fire(EXTRIG_EVENT_DECISION, d);
}

// Between passes the Decision yields to input and window messages: it
// waits (state 2) while any is queued, and the kernel asks again.
bool may_choose_now(NodeId d) {
    if (repeat_kind(d) == EXDECIS_ONE_PASS) return true;
    if (exk_get_state() == EXK_ST_WAIT && exk_get_current_icon() == d) {
        exk_end_wait(d);
        return true;
    }
    const ExkServices* s = exk_services();
    bool input_queued = s && s->input_queue_empty && !s->input_queue_empty();
    if (!input_queued && !exw_peek_message(0)) {
        if (s && s->flush_display) s->flush_display();
        return true;
    }
    exk_set_state(EXK_ST_WAIT);
    return false;
}

void start(NodeId d) {
    if (!may_choose_now(d)) return;
    if (!exbr_get_pass_flag(d)) return;
    if (NodeId path = exdecis_choose_path(d)) exk_enter_child(d, path, EXK_GOTO_ERASE);
}

}  // namespace

int exdecis_repeat_finished(NodeId icon) {
    switch (repeat_kind(icon)) {
        case EXDECIS_ONE_PASS: return exbr_get_counter(icon) > 0;
        case EXDECIS_UNTIL_ALL_TAKEN: return exdecis_all_taken(icon);
        case EXDECIS_FIXED_PASSES: return exbr_get_counter(icon) >= exeval_eval_int(icon, EXDECIS_EXPR_PASSES, 1);
        case EXDECIS_UNTIL_CLICK: return exk_decision_interrupted();
        case EXDECIS_UNTIL_TRUE: return exeval_eval_bool(icon, EXDECIS_EXPR_UNTIL, 1) != 0;
        default: return 1;
    }
}

int32_t exdecis_start_time_limit(NodeId icon) {
    const int32_t ms = exeval_time_limit_ms(icon, EXDECIS_EXPR_TIME);
    // A limit of 0 is no limit: no clock starts.
    const ExkServices* s = exk_services();
    if (ms && s->start_clock) s->start_clock(icon, ms, nd_get_prop(icon, EXDECIS_PROP_SHOW_CLOCK) ? 1 : 0);
    return ms;
}

void exdecis_time_expired(NodeId icon) {
    exbr_set_time_expired(icon, 1);
    g_leaving_on_time = icon;
    exk_jump_to_icon(icon, EXK_GOTO_ERASE);
}

NodeId exdecis_leaving_on_time() { return g_leaving_on_time; }

int exdecis_handler(KernelMessage* m) {
    NodeId d = static_cast<NodeId>(m->icon);
    switch (m->code) {
        case EXK_ENTER:
        case EXK_REENTER: enter(d); break;
        case EXK_LEAVE:
        case EXK_PATH_LEAVE: leave(d); break;
        case EXK_NEXT: next(d); break;
        case EXK_CHILD_CHOSEN: chosen(d, static_cast<NodeId>(m->argument)); break;
        case EXK_START: start(d); break;
        default: break;
    }
    return 0;
}
