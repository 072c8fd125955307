// Scripted input for hosted runs.  An end-to-end test runs the player as a
// process of its own, so it cannot push input into it; instead it names a
// script file in L6_INPUT_SCRIPT, which the headless backend (when it is
// the process's backend chosen from the environment) reads at its start and
// plays through push_input.
//
// One command a line; blank lines and lines starting with '#' are skipped:
//   move X Y
//   down|up|click|dclick [left|right|middle] X Y      (left when not named)
//   drag X1 Y1 X2 Y2 [STEPS]       left button, STEPS moves between (default 4)
//   key NAME                       pressed and released: Return, Tab, Escape,
//   keydown NAME / keyup NAME        Space, F1..F24, arrows Left/Right/Up/Down,
//                                    A..Z, 0..9, Alt, Ctrl, Shift, with "+"
//                                    for modifiers held: Alt+Space, Ctrl+Q
//   type TEXT                      each character of TEXT (US layout keys)
//   wait MS                        the clock runs on, stopping at timers, until
//                                    MS have passed; then the next line
//   snap NAME                      NAME.png into L6_SNAPSHOT_DIR and "snap NAME"
//                                    in the step trace (the snap hook)
//   close                          WM_CLOSE posted to the main window
// X and Y are client coordinates of the main window (screen coordinates
// while it has none).  While lines are still to come, a modal dialog on the headless
// backend stays up for the script to answer (else it is cancelled at once).  A line that cannot be read is told on stderr with
// its number and skipped.
//
// When a line acts: under the virtual clock (L6_FAKE_CLOCK) a line is taken
// whenever the program has nothing left to do, before the clock moves on to
// its next timer, so each line acts at a known clock time; without it, when
// the program next blocks.  The message queue asks inscript_wait_ms and
// calls inscript_step (platform/win/queue.cpp).  After the last line the
// clock runs on as it did.
#pragma once
#include <string>

#include "platform/win/types.h"

namespace pf {

// What the script needs from the layers above: the program fills them.
struct InscriptHooks {
    // Writes NAME.png and notes it in the step trace; 1 when written.
    int (*snap)(const char* name) = nullptr;
    // The screen point of the main window's client (0, 0); 0 when there is
    // no main window.
    int (*client_origin)(POINT* at) = nullptr;
    // Posts WM_CLOSE to the main window.
    void (*close)() = nullptr;
};
void inscript_set_hooks(const InscriptHooks& hooks);
InscriptHooks inscript_get_hooks();

// Replaces the script with `text`; the number of lines rejected.
int inscript_load_text(const std::string& text);
// Reads the script file at `path`: 0, or -1 when it cannot be read.
int inscript_load_file(const char* path);
// The script that L6_INPUT_SCRIPT names, when set: as inscript_load_file.
int inscript_load_from_environment();
// -1 when no line is to come, 0 when the next line is due now, else the
// milliseconds left of a `wait`.
int inscript_wait_ms();
// Takes the next line and acts on it; false when none was due.
bool inscript_step();
// Drops the script (tests).
void inscript_reset();

}  // namespace pf
