// The idle pump and run control.  The flowline has no loop of its own:
// every kernel step, periodic task and plug-in timer runs inside the pump,
// which the main loop calls after each dispatched message and which runs
// passes while no message waits.  With nothing due it arms timer 2 on the
// main window for the earliest due time and lets the loop block.
#pragma once
#include <cstdint>

// Event bits the main loop passes to the pump.
constexpr uint16_t EX_IDLE_ALL_EVENTS = 0x7FFF;
// The main window's timer that only wakes a blocked loop.
constexpr uintptr_t EX_IDLE_TIMER = 2;

// Start-up hook of the second init chain: 0 when the input queue cannot be
// created, else 1.
int ex_init_runtime();
void ex_post_idle_timer();
int ex_idle_pass(uint16_t event_bits);
void ex_idle_loop(uint16_t event_bits);
int ex_run_kernel_slice();
int ex_get_idle_flag();
// Paints the presentation's pending changes now, when there are any and a
// presentation window shows them: before a modal loop (an alert, a dialog,
// a menu) holds the run, the screen shows everything the flow has done.
void ex_show_pending_display();

void ex_quit(int option, int restart);
void ex_do_quit(int option, int restart);
// Asks the main window to close: the run ends without the quit's own steps.
void ex_post_close();

// The once-only boxes of a run; answers the alert's button, 0 when none shown.
int ex_report_fatal_error(int alert, const char* a1 = nullptr, const char* a2 = nullptr);
void ex_report_display_error(uint32_t icon, int kind);
int ex_report_icon_error(uint32_t icon, int error);

int ex_free_memory_callback();
void ex_window_moved();
void ex_window_resized(uint32_t window);


// What the pump asks of the program around it: the host's liveness, the
// quit flag, a presentation window, arming timer 2 on the main window
// (1 when armed), the waiting-message test and the close request.  Tests
// replace them; null restores the program's own.
struct ExIdleHost {
    int (*host_alive)() = nullptr;
    int (*quit_flag)() = nullptr;
    int (*has_presentation)() = nullptr;
    int (*arm_timer)(uint32_t delay) = nullptr;
    void (*disarm_timer)() = nullptr;
    int (*peek)(int ignore_timers) = nullptr;
    void (*post_close)() = nullptr;
};
void ex_set_idle_host(const ExIdleHost* host);
