// The program's presentation wiring: the "present" start-up step (palette,
// painting, the main window's painting messages and the hooks the flow,
// the scripting language and the piece layer take from the presentation),
// its shut-down, and the end-to-end snapshots that L6_SNAPSHOT_DIR asks for.
#pragma once

int winpres_start();
void winpres_free();
// The test switches of the clock: L6_FAKE_CLOCK=<ms> runs the program on
// the virtual clock starting there, and L6_SNAPSHOT_TIMES=<ms>,<ms>...
// asks for t<ms>.png when the clock has gone that far past its start (the
// virtual clock stops at each).  Read once at the program's start.
void winpres_start_clock();
// Writes the snapshots whose time has come (after each dispatched message).
void winpres_snapshot_times();
// Writes <name>.png of the presentation window's client area into
// L6_SNAPSHOT_DIR after a flush (nothing when unset); 1 when written.
int winpres_snapshot(const char* name);
