// The kernel's hooks into the flow modules built beside it: event
// triggers, display sequence numbers, the interactions' current children
// (runtime records), the runtime task that posts a kernel request, and
// the run layer's questions about the Resume variable; and the system
// functions' hooks into the kernel.
#include "flow/exidle.h"
#include "flow/exkint.h"
#include "flow/exseq.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "script/sfkern.h"
#include "shell/msg.h"
#include "shell/oserr.h"

namespace {

void store_number(NodeId icon, int number) {
    auto flags = static_cast<uint16_t>((exdata_get_flags(icon) & ~EXSEQ_FLAG_MASK) | (number & EXSEQ_FLAG_MASK));
    exdata_set_flags(icon, flags);
}

void seq_assign(NodeId icon) { store_number(icon, exseq_next_number()); }
void seq_store_counter(NodeId icon) { store_number(icon, exseq_get_counter()); }
void seq_count_up() { exseq_next_number(); }
int seq_live_number(NodeId icon) { return exseq_get_icon_number(icon); }
int seq_counter() { return exseq_get_counter(); }
void erase_range(int from, int to) { exseq_add_erased_range(from, to); }

void trigger_fire(int code, uint32_t argument) { extrig_fire(code, argument); }
void trigger_mark(int code, uint32_t argument) { extrig_mark_event(code, argument); }

// `callback(data)` at the end of the kernel step: the system functions'
// jumps and resumes, and task kind 3's save.
int post_callback(KernelCallback callback, int32_t data) {
    KernelRequest r;
    r.type = EXK_REQ_CALLBACK;
    r.callback = callback;
    r.data = data;
    return exk_post_request(&r);
}

void post_for_task(ExtaskRequestCallback callback, int32_t data) { post_callback(callback, data); }

void set_final_report(void (*report)()) {
    ExkServices s;
    s.final_tracking_report = report;
    exk_set_services(&s);
}

constexpr int ALERT_SAVE_FAILED = 57;

void show_save_error(int error) {
    const char* text = oserr_get_text(error);
    msg_alert(ALERT_SAVE_FAILED, text ? text : "");
}

}  // namespace

void exk_connect_flow() {
    // Saving asks the kernel's Resume variable; a failed save shows alert 57.
    ExRunServices run;
    run.resume_variable = exk_get_resume;
    run.show_save_error = show_save_error;
    ex_set_run_services(&run);
    ExkServices s;
    s.trigger_fire = trigger_fire;
    s.trigger_mark = trigger_mark;
    s.trigger_pass = extrig_run_marked;
    s.trigger_mask = extrig_get_mask;
    s.seq_assign = seq_assign;
    s.seq_store_counter = seq_store_counter;
    s.seq_count_up = seq_count_up;
    s.seq_live_number = seq_live_number;
    s.seq_counter = seq_counter;
    s.erase_range = erase_range;
    s.get_current_child = exbr_get_current_child;
    s.set_current_child = exbr_set_current_child;
    exk_set_services(&s);
    extask_set_poster(post_for_task);
    SfKernelHooks hooks;
    hooks.post_callback = post_callback;
    hooks.quit = ex_quit;
    hooks.set_final_report = set_final_report;
    sfkern_set_hooks(&hooks);
}
