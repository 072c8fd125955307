// The idle pump, the run's start-up hook, quitting and restarting, and
// the once-only error boxes of a run.
#include "flow/exidle.h"
#include "hostlink/netprof.h"

#include <algorithm>

#include "flow/exkint.h"
#include "flow/exw.h"
#include "hostlink/inet.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "present/cache.h"
#include "present/scr.h"
#include "script/exrand.h"
#include "script/exstate.h"
#include "shell/clk.h"
#include "shell/mainwnd.h"
#include "shell/msg.h"
#include "shell/oserr.h"
#include "shell/quit.h"
#include "shell/task.h"
#include "store/rm.h"

namespace {

constexpr int ALERT_ICON_ERROR = 45;
constexpr int ALERT_DISPLAY_ERROR = 56;
constexpr int TITLE_LIMIT = 30;
constexpr int QUIT_RESTART_BIT = 0x10;

int g_idle = 1;
ExIdleHost g_host;

int default_arm(uint32_t delay) {
    pf::HWND main = main_get_window();
    return main && pf::SetTimer(main, EX_IDLE_TIMER, delay, nullptr) ? 1 : 0;
}

// Timer 2 repeats until killed: a pass that needs no wake-up stops it, so
// an idle player sleeps instead of waking for nothing (and a virtual clock
// does not race ahead through its ticks).
void default_disarm() {
    if (pf::HWND main = main_get_window()) pf::KillTimer(main, EX_IDLE_TIMER);
}

int host_alive() { return g_host.host_alive ? g_host.host_alive() : inet_host_alive(); }
int quit_flag() { return g_host.quit_flag ? g_host.quit_flag() : main_get_quit_flag(); }
// A presentation window: the presentation layer's answer once it has one,
// else the main window.
int presentation() {
    if (g_host.has_presentation) return g_host.has_presentation();
    return exk_has_presentation();
}
int arm(uint32_t delay) { return g_host.arm_timer ? g_host.arm_timer(delay) : default_arm(delay); }
void disarm() { g_host.disarm_timer ? g_host.disarm_timer() : default_disarm(); }
int peek() { return g_host.peek ? g_host.peek(1) : exw_peek_message(1); }

// The kernel runs while a piece runs: not suspended, with a window to show it in.
bool kernel_runs() { return !exk_get_suspended() && presentation(); }

int input_empty() { return exk_input_queue_empty(); }

// Timer 2 for the nearest due time; 1 when the tasks and plug-in timers
// are covered by it.
bool arm_for_due(bool tasks, bool plugin_timers) {
    uint32_t delay = 0xFFFFFFFF;
    // The margin keeps a timer from waking late; the virtual clock of test
    // runs lands on the due time itself, and moves only when the loop waits.
    if (tasks) delay = task_next_due_in(pf::clock_is_virtual() ? 0 : 1);
    if (plugin_timers && delay != 0 && exk_svc().plugin_timer_due_in) {
        uint32_t due = exk_svc().plugin_timer_due_in();
        due = due <= 2 ? 0 : due - 2;
        delay = std::min(delay, due);
    }
    return delay != 0 && arm(delay);
}

void quit_callback(int32_t data) { ex_do_quit(data & 0xFFEF, (data >> 4) & 1); }

}  // namespace

void ex_set_idle_host(const ExIdleHost* host) { g_host = host ? *host : ExIdleHost{}; }
int ex_get_idle_flag() { return g_idle; }

int ex_init_runtime() {
    const ExkServices& s = exk_svc();
    if (s.create_input_queue && !s.create_input_queue()) return 0;
    exrand_seed(clk_get_ticks());
    exw_locate_records_file();
    ModuleStateMessage m;
    m.operation = EXOP_STARTUP;
    ex_broadcast_module_message(&m);
    return 1;
}

void ex_post_idle_timer() {
    if (!g_idle) return;
    if (pf::HWND main = main_get_window()) pf::PostMessage(main, pf::WM_TIMER, EX_IDLE_TIMER, 0);
    g_idle = 0;
}

int ex_run_kernel_slice() {
    if (!ex_state_is_open()) return 1;
    const ExkServices& s = exk_svc();
    if (s.plugin_take_events) s.plugin_take_events();
    while (!input_empty() && s.input_handle_next) {
        if (!s.input_handle_next() || exk_wants_step()) break;
    }
    if (exk_step()) return input_empty() ? 1 : 0;
    return 0;
}

int ex_idle_pass(uint16_t event_bits) {
    const ExkServices& s = exk_svc();
    g_idle = 1;
    bool runs = kernel_runs();
    if (runs) ex_run_kernel_slice();
    else if (s.vea_idle) s.vea_idle();
    bool tasks = task_poll(event_bits) != 0;
    bool kernel_idle = !(kernel_runs() && ex_state_is_open() && exk_wants_step());
    if (kernel_idle) {
        if (s.update_buttons) s.update_buttons();
        ex_show_pending_display();
        if (s.plugin_event_pending && s.plugin_event_pending()) kernel_idle = false;
    }
    bool plugin_timers = s.plugin_timer_count && s.plugin_timer_count() > 0;
    // Input that waits for the flow keeps no pass going: the loop may
    // block, and the next message or timer tries the queue again.
    bool queued = !input_empty() && kernel_runs() && !(s.input_blocked && s.input_blocked());
    if (kernel_idle && !queued) {
        if ((tasks || plugin_timers) && arm_for_due(tasks, plugin_timers)) tasks = plugin_timers = false;
        else if (!tasks && !plugin_timers) disarm();
    }
    g_idle = kernel_idle && !queued && !tasks && !plugin_timers && !exk_trig_pending() ? 1 : 0;
    return g_idle;
}

void ex_show_pending_display() {
    const ExkServices& s = exk_svc();
    if (s.display_dirty && s.display_dirty() && presentation() && s.flush_display) s.flush_display();
}

void ex_idle_loop(uint16_t event_bits) {
    if (peek()) return;
    while (!quit_flag() && host_alive()) {
        if (ex_idle_pass(event_bits)) return;
        // The inactivity time-out starts once the learner's turn comes.
        if (exk_svc().timeout_idle) exk_svc().timeout_idle();
        if (peek()) return;
    }
}

void ex_quit(int option, int restart) {
    KernelRequest r;
    r.type = EXK_REQ_CALLBACK;
    r.callback = quit_callback;
    r.data = option | (restart ? QUIT_RESTART_BIT : 0);
    exk_post_request(&r);
}

void ex_do_quit(int option, int restart) {
    const ExkServices& s = exk_svc();
    if (s.flush_display) s.flush_display();
    if (option == 0) {
        if (s.return_to_caller && s.return_to_caller(restart)) return;
    } else if (s.save_resume_file) {
        s.save_resume_file();
    }
    if (s.final_tracking_report) s.final_tracking_report();
    if (restart) ex_restart_state();
    netprof_report();
    ex_post_close();
}

void ex_post_close() {
    if (g_host.post_close) g_host.post_close();
    else quit_post_close();
}

int ex_report_fatal_error(int alert, const char* a1, const char* a2) {
    if (ex_fatal_shown() || ex_is_saving()) return 0;
    ex_set_fatal_shown(1);
    int answer = a2 ? msg_alert(alert, a1, a2) : a1 ? msg_alert(alert, a1) : msg_alert(alert);
    if (answer == 1) ex_quit(0, 0);
    return answer;
}

void ex_report_display_error(uint32_t icon, int kind) {
    if (!host_alive()) {
        ex_quit(0, 0);
        return;
    }
    if (ex_display_error_shown() || ex_fatal_shown()) return;
    int variant;
    if (kind == 4 || kind == 8 || (kind == 15 && rm_last_error() == RM_ERR_NO_MEMORY)) variant = 1;
    else variant = kind == 15 ? 2 : 3;
    ex_set_display_error_shown(1);
    char title[TITLE_LIMIT + 1];
    if (nd_get_title(icon, title, sizeof title) < 0) title[0] = 0;
    if (msg_alert(ALERT_DISPLAY_ERROR, variant, static_cast<const char*>(title)) == 1) ex_quit(0, 0);
}

int ex_report_icon_error(uint32_t icon, int error) {
    char title[TITLE_LIMIT + 1];
    if (nd_get_title(icon, title, sizeof title) < 0) title[0] = 0;
    const char* text = oserr_get_text(error);
    return ex_report_fatal_error(ALERT_ICON_ERROR, title, text ? text : "");
}

// Bitmaps the system already dropped go first; then unused store objects;
// only when none of those could go is the whole bitmap cache given up.
int ex_free_memory_callback() {
    cache_drop_discarded();
    if (rmlru_purge_some()) return 1;
    return cache_flush() ? 1 : 0;
}

void ex_window_moved() {
    ModuleStateMessage m;
    m.operation = EXOP_WINDOW_MOVED;
    ex_broadcast_module_message(&m);
    exk_trig_mark(1, 8209);
    exk_trig_mark(1, 8307);
}

void ex_window_resized(uint32_t window) {
    // The presentation area follows the client area (a title bar hidden
    // after the window was placed makes it larger).
    const pf::HWND hwnd = static_cast<pf::HWND>(window);
    if (hwnd && hwnd == scr_get_window()) scr_update_area(hwnd);
    exk_trig_mark(1, 8235);
    exk_trig_mark(1, 8236);
}
