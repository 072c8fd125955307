// The kernel's hooks into the subsystems around it, and the answers it
// takes while a subsystem has not installed its hook: nothing to erase or
// number, no input queued, no pause, no sound playing, no trigger waiting.
#include "flow/exkint.h"

#include "shell/hook.h"
#include "shell/mainwnd.h"

// Holds one table of function pointers that the flow kernel calls through, filled piecemeal by the
// subsystems. Each installer passes an ExkServices with just its own hooks set, and these are
// merged into whatever is already there. The wrappers further down test their pointer at every
// call, so a hook takes effect from the next call on, and clearing the table brings the default
// answers back at once.
ExkServices exk_svc_table;

namespace {

// An alias, not a copy: what is installed here is seen at once by code that reads exk_svc_table
// directly.
ExkServices& g_svc = exk_svc_table;

}  // namespace

void exk_set_services(const ExkServices* s) {
    if (!s) {
        // A fresh table has null in every member, so this drops the hooks of all installers
        // together; each has to install its own again.
        g_svc = ExkServices{};
        return;
    }
    // Merging is what lets exk_connect_flow install its twelve hooks and set_final_report later
    // add final_tracking_report alone without losing them. A single hook therefore cannot be
    // removed by passing null for it. A member added to ExkServices needs its own line here, or
    // installing it has no effect.
    hook_take(g_svc.seq_assign, s->seq_assign);
    hook_take(g_svc.seq_store_counter, s->seq_store_counter);
    hook_take(g_svc.seq_count_up, s->seq_count_up);
    hook_take(g_svc.seq_live_number, s->seq_live_number);
    hook_take(g_svc.erase_children, s->erase_children);
    hook_take(g_svc.erase_note_child, s->erase_note_child);
    hook_take(g_svc.erase_reset, s->erase_reset);
    hook_take(g_svc.note_entry_pane, s->note_entry_pane);
    hook_take(g_svc.after_call, s->after_call);
    hook_take(g_svc.input_queue_empty, s->input_queue_empty);
    hook_take(g_svc.input_handle_next, s->input_handle_next);
    hook_take(g_svc.create_input_queue, s->create_input_queue);
    hook_take(g_svc.pause_applies, s->pause_applies);
    hook_take(g_svc.create_wait_button, s->create_wait_button);
    hook_take(g_svc.wait_button_exists, s->wait_button_exists);
    hook_take(g_svc.erase_wait_button, s->erase_wait_button);
    hook_take(g_svc.update_buttons, s->update_buttons);
    hook_take(g_svc.deactivate_within, s->deactivate_within);
    hook_take(g_svc.reset_judging, s->reset_judging);
    hook_take(g_svc.get_current_child, s->get_current_child);
    hook_take(g_svc.set_current_child, s->set_current_child);
    hook_take(g_svc.note_called_child, s->note_called_child);
    hook_take(g_svc.vea_idle, s->vea_idle);
    hook_take(g_svc.display_idle, s->display_idle);
    hook_take(g_svc.display_dirty, s->display_dirty);
    hook_take(g_svc.flush_display, s->flush_display);
    hook_take(g_svc.has_presentation, s->has_presentation);
    hook_take(g_svc.plugin_event_pending, s->plugin_event_pending);
    hook_take(g_svc.plugin_take_events, s->plugin_take_events);
    hook_take(g_svc.plugin_timer_count, s->plugin_timer_count);
    hook_take(g_svc.plugin_timer_due_in, s->plugin_timer_due_in);
    hook_take(g_svc.sound_playing, s->sound_playing);
    hook_take(g_svc.sound_queue, s->sound_queue);
    hook_take(g_svc.sync_icon_finished, s->sync_icon_finished);
    hook_take(g_svc.sync_reset, s->sync_reset);
    hook_take(g_svc.page_reached, s->page_reached);
    hook_take(g_svc.return_to_caller, s->return_to_caller);
    hook_take(g_svc.save_resume_file, s->save_resume_file);
    hook_take(g_svc.final_tracking_report, s->final_tracking_report);
    hook_take(g_svc.trigger_fire, s->trigger_fire);
    hook_take(g_svc.trigger_mark, s->trigger_mark);
    hook_take(g_svc.trigger_pass, s->trigger_pass);
    hook_take(g_svc.trigger_pending, s->trigger_pending);
    hook_take(g_svc.trigger_mask, s->trigger_mask);
    hook_take(g_svc.erase_range, s->erase_range);
    hook_take(g_svc.seq_counter, s->seq_counter);
    // click tracking: clocks, time-out and response cursors.
    hook_take(g_svc.timeout_idle, s->timeout_idle);
    hook_take(g_svc.start_clock, s->start_clock);
    hook_take(g_svc.response_cursor_enter, s->response_cursor_enter);
    hook_take(g_svc.refresh_response_cursors, s->refresh_response_cursors);
    // keys and menus.
    hook_take(g_svc.flush_input_queue, s->flush_input_queue);
    hook_take(g_svc.input_blocked, s->input_blocked);
    hook_take(g_svc.remove_interaction_menu, s->remove_interaction_menu);
}

// Points at the live table, so a caller that keeps the pointer also sees hooks installed later.
const ExkServices* exk_services() { return &g_svc; }

int exk_has_presentation() {
    // An installed hook has the last word: its 0 is returned even while a main window exists.
    if (g_svc.has_presentation) return g_svc.has_presentation() != 0;
    return main_get_window() != 0;
}

// Without the hook the event is dropped, not kept for a later installer.
void exk_trig_fire(int code, uint32_t argument) {
    if (g_svc.trigger_fire) g_svc.trigger_fire(code, argument);
}
void exk_trig_mark(int code, uint32_t argument) {
    if (g_svc.trigger_mark) g_svc.trigger_mark(code, argument);
}
void exk_trig_pass() {
    if (g_svc.trigger_pass) g_svc.trigger_pass();
}
// This 0 can also mean that there is nobody to ask. exk_step therefore tests the hook itself first
// and runs the pass when it is null; exk_connect_flow installs trigger_pass without
// trigger_pending, and trusting this 0 would leave marked events waiting.
int exk_trig_pending() { return g_svc.trigger_pending ? g_svc.trigger_pending() : 0; }
void exk_seq_assign(NodeId icon) {
    if (g_svc.seq_assign) g_svc.seq_assign(icon);
}
void exk_erase_children(NodeId container, int level) {
    if (g_svc.erase_children) g_svc.erase_children(container, level);
}
// The default has to be 1: step_idle does its display and plug-in idle work just when the queue is
// empty.
int exk_input_queue_empty() { return g_svc.input_queue_empty ? g_svc.input_queue_empty() : 1; }
