// The process-wide state of a run that every layer may touch: the program
// instance, the one-time shut-down and the orderly close request.  The
// shut-down steps themselves belong to the program entry (app/), which
// installs them; layers below it only ask for the shut-down to happen.
#pragma once
#include "platform/win/types.h"

pf::HINSTANCE main_get_instance();
void main_set_instance(pf::HINSTANCE instance);

// Runs the installed shut-down steps once; later calls do nothing.
// Returns `code` unchanged.
int quit_shutdown_all(int code);
int quit_shutdown_done();
// The steps quit_shutdown_all runs (null: none).
void quit_set_shutdown_steps(void (*steps)());
// Makes the next quit_shutdown_all run the steps again (a new run).
void quit_clear_shutdown_done();
// The orderly end of a run: WM_CLOSE to the main window.
void quit_post_close();
// The session is ending (WM_ENDSESSION, or a signal that ends the
// process): the run is to be ended, saved and shut down as soon as the
// message in hand has been dispatched, and the process then ends.
void quit_request_session_end();
int quit_session_ending();
