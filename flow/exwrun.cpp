// The window-level services around the presentation window's procedure:
// the waiting-message test, discarding queued input, the end of a run, the
// active-window test, the user record file's location, and the piece
// layer's and the main window's hooks.
#include "flow/exw.h"

#include "flow/exidle.h"
#include "flow/exk.h"
#include "present/scr.h"
#include "script/exstate.h"
#include "shell/mainwnd.h"
#include "store/fsp.h"
#include "store/open.h"

using namespace pf;

namespace {

int g_last_message = -1;
void (*g_end_run_hook)() = nullptr;
void (*g_window_ready_before)(int keep_placement) = nullptr;

HWND presentation_window() {
    HWND w = scr_get_window();
    return w ? w : main_get_window();
}

void drop_queued(HWND w, UINT first, UINT last) {
    MSG m;
    while (PeekMessage(&m, w, first, last, PM_REMOVE)) {
    }
}

}  // namespace

int exw_peek_message(int ignore_timers) {
    MSG m;
    if (!PeekMessage(&m, 0, 0, 0, PM_NOREMOVE)) {
        g_last_message = -1;
        return 0;
    }
    bool repeat = ignore_timers && m.message == WM_TIMER && g_last_message == static_cast<int>(WM_TIMER);
    g_last_message = static_cast<int>(m.message);
    return repeat ? 0 : 1;
}

void exw_reset_peek() { g_last_message = -1; }

void exw_discard_input(int flags) {
    HWND w = presentation_window();
    if (!w) return;
    if (flags & 1) drop_queued(w, WM_MOUSEFIRST, WM_MBUTTONDBLCLK);
    if (flags & 2) drop_queued(w, WM_KEYFIRST, WM_KEYLAST);
}

void exw_set_end_run_hook(void (*hook)()) { g_end_run_hook = hook; }

void exw_end_run(HWND main) {
    if (open_current_slot()) {
        exk_run_exit_icon();
        ex_save_state(0);
        // The hook has the last look at the presentation as the run left
        // it: the modules' run end takes the menu bar off the window.
        if (g_end_run_hook) g_end_run_hook();
        ModuleStateMessage m;
        m.operation = EXOP_RUN_ENDS;
        ex_broadcast_module_message(&m);
        scr_clear_window();
        close_current_piece(0);
    }
    DestroyWindow(main);
}

int exw_is_window_active() {
    HWND active = GetActiveWindow();
    return active && active == presentation_window() ? 1 : 0;
}

int exw_locate_records_file() {
    RunningFile* run = open_running_file();
    fsp_release(run->records);
    run->records = run->spec ? open_records_spec(run->spec) : nullptr;
    return run->records ? 1 : 0;
}

void exw_window_ready(int keep_placement) {
    // The presentation window of the run is made and shown.
    ModuleStateMessage m;
    m.operation = EXOP_SHOWN_AGAIN;
    ex_broadcast_module_message(&m);
    if (g_window_ready_before) g_window_ready_before(keep_placement);
}

void exw_register() {
    main_set_window_handler(exw_handle_window_message);
    OpenServices o = *open_get_services();
    if (o.window_ready == exw_window_ready) return;
    // Whoever heard of the window before still does, after the modules.
    g_window_ready_before = o.window_ready;
    o.window_ready = exw_window_ready;
    open_set_services(&o);
}
