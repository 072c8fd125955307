// The Framework icon's executor.
#include "flow/excontxt.h"

#include "flow/exdecis.h"
#include "flow/exerase.h"
#include "flow/exhylk.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exseq.h"
#include "script/exbr.h"
#include "script/exeval.h"
#include "script/extrig.h"
#include "shell/clk.h"

namespace {

// Runs a Framework icon by answering the kernel's messages: entering resets its counters, starting
// runs the entry pane or the first page, and leaving stops its clock and fires its triggers. When
// the kernel reports a page as chosen, the page becomes current and its transition is kept in two
// variables, one for the presentation to take and one that lasts until the page finishes. The
// numbers returned for finished lists tell the kernel how to go on.
int g_pending_transition = 0;
void (*g_page_hook)(NodeId framework) = nullptr;
int g_remembered_transition = 0;

void deactivate_within(NodeId icon) {
    const ExkServices* s = exk_services();
    if (icon && s && s->deactivate_within) s->deactivate_within(icon);
}

// The state is reset before the attached calculation runs, so the calculation sees a counter of 0
// and no current page. Re-entering resets the same state but skips the calculation.
void enter(NodeId f, bool run_calculation) {
    exbr_set_counter(f, 0);
    exbr_set_current_child(f, 0);
    exdecis_clear_visit_counts(f);
    exbr_control_entry_clock(f, kClkStart);
    if (run_calculation) exeval_run_attached(f);
}

void leave(NodeId f) {
    exbr_control_entry_clock(f, kClkStop);
    extrig_fire(EXTRIG_EVENT_FRAMEWORK, f);
    deactivate_within(f);
}

// Only a page changes the current child, the counter and the transition; a pane's child just marks
// the trigger event.
void chosen(NodeId f, NodeId child) {
    if (nd_get_child_branch(f, child) == EXCONTXT_PAGES) {
        // The outgoing page must be deactivated before the next line overwrites which page is
        // current.
        deactivate_within(exbr_get_current_child(f));
        exbr_set_current_child(f, child);
        exdecis_count_visit(child);
        exbr_add_counter(f, 1);
        g_pending_transition = static_cast<int>(nd_get_prop(f, EXCONTXT_PROP_TRANSITION));
        g_remembered_transition = g_pending_transition;
        // The hook runs after the pending transition is set, so it can read it through
        // excontxt_pending_transition.
        if (g_page_hook) g_page_hook(f);
    }
    extrig_mark_event(EXTRIG_EVENT_FRAMEWORK, f);
}

// Enters the first page, reached without a link: 1, or 0 without pages.
int enter_first_page(NodeId f) {
    NodeId first = nd_get_branch_first(f, EXCONTXT_PAGES);
    if (!first) return 0;
    exk_enter_child(f, first, EXK_GOTO_CALL);
    exhylk_page_entered(first, 0);
    return 1;
}

// When an entry pane was entered, the first page waits until pane_done hears that the pane has
// finished.
void start(NodeId f) {
    if (!exk_enter_entry_pane(f)) enter_first_page(f);
}

// The last icon of a list finished.
int pane_done(NodeId f, NodeId child) {
    switch (nd_get_child_branch(f, child)) {
        case EXCONTXT_PAGES:
            return 1;
        case EXCONTXT_EXIT_PANE:
            return 2;   // the queued operations of the leave go on
        case EXCONTXT_ENTRY_PANE: {
            // The jump that ran the entry pane goes on to its page.
            NodeId to = static_cast<NodeId>(exk_get_nav_to());
            // A jump target directly under this Framework is left to the queued jump; entering the
            // first page here as well would compete with it.
            if (to && nd_get_parent(to) == f) return 2;
            // Without pages the answer is 3, the same one that a finished page gives to stop the
            // flow.
            return enter_first_page(f) ? 1 : 3;
        }
        default:
            return 0;
    }
}

}  // namespace

int excontxt_handler(KernelMessage* m) {
    NodeId f = static_cast<NodeId>(m->icon);
    switch (m->code) {
        case EXK_ENTER: enter(f, true); return 0;
        case EXK_REENTER: enter(f, false); return 0;
        case EXK_LEAVE:
        case EXK_PATH_LEAVE: leave(f); return 0;
        case EXK_CHILD_CHOSEN: chosen(f, static_cast<NodeId>(m->argument)); return 0;
        case EXK_START: start(f); return 0;
        case EXK_BRANCH_DONE:
            // A finished page stops the flow until the learner navigates.
            g_remembered_transition = 0;
            return 3;
        case EXK_PANE_DONE: return pane_done(f, static_cast<NodeId>(m->argument));
        default: return 0;
    }
}

int excontxt_pending_transition() { return g_pending_transition; }
// Clears the pending value only; the remembered transition stays until the page finishes.
void excontxt_clear_pending_transition() { g_pending_transition = 0; }
void excontxt_set_page_hook(void (*hook)(NodeId framework)) { g_page_hook = hook; }
int excontxt_remembered_transition() { return g_remembered_transition; }

void excontxt_note_entry_pane(NodeId framework) {
    const NodeId first = nd_get_branch_first(framework, EXCONTXT_ENTRY_PANE);
    // Nothing is added when the pane is empty or its first icon has no display number.
    if (int n = first ? exseq_get_icon_number(first) : 0) exerase_add_entry(framework, n, 2);
}
