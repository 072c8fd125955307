// The program's entry: start-up in its fixed order, the message loop, and
// the shut-down of every subsystem once in a second fixed order.
//
// Each subsystem takes part with its own init step in one of the chains and
// its own free step in the shut-down list; a subsystem joins when it
// exists.  Steps are named so that a run can be traced and a step made to
// fail (fault injection in tests).
#pragma once
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "shell/quit.h"

// Returns the exit code: WM_QUIT's wParam after a normal run, 0 after a
// start-up failure or an internal error.
int WinMain(pf::HINSTANCE instance, pf::HINSTANCE previous, const char* command_line, int show_command);

// The command line WinMain reads, made from the process's arguments
// (UTF-8 host texts): the options the player knows, then the piece's
// Windows name in quotes.
std::string main_command_line(int argc, char** argv);

int init_early();
int init_subsystems(char* command_line);
int init_application(int show_command);

void quit_close_all_files();

// The QuickTime option of the settings ("Options", "QuickTime"): decided
// once per process, "no" (any case) turns it off, anything else starts the
// component; released at shut-down when started.  The state is 0
// undecided, 1 off, 2 started; the reset is for tests.
void init_quicktime_option();
void quit_quicktime_option();
int quicktime_option_state();
void quicktime_option_reset();

// Opens the piece the run starts with: the one the host serves, one bound
// to the program, the one named on the command line, or one chosen in the
// Open dialog.  0 or the open error.
int main_open_start_piece(const char* command_line);
// The message loop of a run, until WM_QUIT; its wParam.
int main_run_loop();

// ---- tracing and fault injection ----

// Every init ("+name") and free ("-name") step run since the last clear,
// and the loop's milestones ("loop", "teardown", "host-closed").
const std::vector<std::string>& winmain_trace();
void winmain_clear_trace();
// Makes the named init step fail ("" for none).
void winmain_fail_step(const char* name);
