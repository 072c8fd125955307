// The kernel's hooks into the subsystems around it, and the answers it
// takes while a subsystem has not installed its hook: nothing to erase or
// number, no input queued, no pause, no sound playing, no trigger waiting.
#include "flow/exkint.h"

#include "shell/mainwnd.h"

ExkServices exk_svc_table;

namespace {

ExkServices& g_svc = exk_svc_table;

template <typename F>
void take(F& mine, F theirs) {
    if (theirs) mine = theirs;
}

}  // namespace

void exk_set_services(const ExkServices* s) {
    if (!s) {
        g_svc = ExkServices{};
        return;
    }
    take(g_svc.seq_assign, s->seq_assign);
    take(g_svc.seq_store_counter, s->seq_store_counter);
    take(g_svc.seq_count_up, s->seq_count_up);
    take(g_svc.seq_live_number, s->seq_live_number);
    take(g_svc.erase_children, s->erase_children);
    take(g_svc.erase_note_child, s->erase_note_child);
    take(g_svc.erase_reset, s->erase_reset);
    take(g_svc.note_entry_pane, s->note_entry_pane);
    take(g_svc.after_call, s->after_call);
    take(g_svc.input_queue_empty, s->input_queue_empty);
    take(g_svc.input_handle_next, s->input_handle_next);
    take(g_svc.create_input_queue, s->create_input_queue);
    take(g_svc.pause_applies, s->pause_applies);
    take(g_svc.create_wait_button, s->create_wait_button);
    take(g_svc.wait_button_exists, s->wait_button_exists);
    take(g_svc.erase_wait_button, s->erase_wait_button);
    take(g_svc.update_buttons, s->update_buttons);
    take(g_svc.deactivate_within, s->deactivate_within);
    take(g_svc.reset_judging, s->reset_judging);
    take(g_svc.get_current_child, s->get_current_child);
    take(g_svc.set_current_child, s->set_current_child);
    take(g_svc.note_called_child, s->note_called_child);
    take(g_svc.vea_idle, s->vea_idle);
    take(g_svc.display_idle, s->display_idle);
    take(g_svc.display_dirty, s->display_dirty);
    take(g_svc.flush_display, s->flush_display);
    take(g_svc.has_presentation, s->has_presentation);
    take(g_svc.plugin_event_pending, s->plugin_event_pending);
    take(g_svc.plugin_take_events, s->plugin_take_events);
    take(g_svc.plugin_timer_count, s->plugin_timer_count);
    take(g_svc.plugin_timer_due_in, s->plugin_timer_due_in);
    take(g_svc.sound_playing, s->sound_playing);
    take(g_svc.sound_queue, s->sound_queue);
    take(g_svc.sync_icon_finished, s->sync_icon_finished);
    take(g_svc.sync_reset, s->sync_reset);
    take(g_svc.page_reached, s->page_reached);
    take(g_svc.return_to_caller, s->return_to_caller);
    take(g_svc.save_resume_file, s->save_resume_file);
    take(g_svc.final_tracking_report, s->final_tracking_report);
    take(g_svc.trigger_fire, s->trigger_fire);
    take(g_svc.trigger_mark, s->trigger_mark);
    take(g_svc.trigger_pass, s->trigger_pass);
    take(g_svc.trigger_pending, s->trigger_pending);
    take(g_svc.trigger_mask, s->trigger_mask);
    take(g_svc.erase_range, s->erase_range);
    take(g_svc.seq_counter, s->seq_counter);
    // click tracking: clocks, time-out and response cursors.
    take(g_svc.timeout_idle, s->timeout_idle);
    take(g_svc.start_clock, s->start_clock);
    take(g_svc.response_cursor_enter, s->response_cursor_enter);
    take(g_svc.refresh_response_cursors, s->refresh_response_cursors);
    // keys and menus.
    take(g_svc.flush_input_queue, s->flush_input_queue);
    take(g_svc.input_blocked, s->input_blocked);
}

const ExkServices* exk_services() { return &g_svc; }

int exk_has_presentation() {
    if (g_svc.has_presentation) return g_svc.has_presentation() != 0;
    return main_get_window() != 0;
}

void exk_trig_fire(int code, uint32_t argument) {
    if (g_svc.trigger_fire) g_svc.trigger_fire(code, argument);
}
void exk_trig_mark(int code, uint32_t argument) {
    if (g_svc.trigger_mark) g_svc.trigger_mark(code, argument);
}
void exk_trig_pass() {
    if (g_svc.trigger_pass) g_svc.trigger_pass();
}
int exk_trig_pending() { return g_svc.trigger_pending ? g_svc.trigger_pending() : 0; }
void exk_seq_assign(NodeId icon) {
    if (g_svc.seq_assign) g_svc.seq_assign(icon);
}
void exk_erase_children(NodeId container, int level) {
    if (g_svc.erase_children) g_svc.erase_children(container, level);
}
int exk_input_queue_empty() { return g_svc.input_queue_empty ? g_svc.input_queue_empty() : 1; }
