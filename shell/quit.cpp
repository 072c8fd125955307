// The one-time shut-down flag, the program instance and the close request.
#include "shell/quit.h"

#include "platform/win/win.h"
#include "shell/mainwnd.h"

using namespace pf;

namespace {

HINSTANCE g_instance = 0;
int g_shutdown_done = 0;
int g_session_ending = 0;
void (*g_steps)() = nullptr;

}  // namespace

HINSTANCE main_get_instance() { return g_instance; }
void main_set_instance(HINSTANCE instance) { g_instance = instance; }

int quit_shutdown_all(int code) {
    // The flag is set before the steps run, so that a step reaching this
    // again (a nested loop, WM_ENDSESSION) does nothing.
    if (g_shutdown_done) return code;
    g_shutdown_done = 1;
    if (g_steps) g_steps();
    return code;
}

int quit_shutdown_done() { return g_shutdown_done; }
void quit_set_shutdown_steps(void (*steps)()) { g_steps = steps; }
void quit_clear_shutdown_done() {
    g_shutdown_done = 0;
    g_session_ending = 0;
}

void quit_request_session_end() {
    g_session_ending = 1;
    main_set_quit_flag();
}

int quit_session_ending() { return g_session_ending; }

void quit_post_close() {
    if (main_get_window()) PostMessage(main_get_window(), WM_CLOSE, 0, 0);
}
