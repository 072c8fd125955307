// The program's presentation wiring: the "present" start-up step (palette,
// painting, the main window's painting messages and the hooks the flow,
// the scripting language and the piece layer take from the presentation),
// its shut-down, and the end-to-end snapshots that L6_SNAPSHOT_DIR asks for.
#pragma once

int winpres_start();
void winpres_free();
// The end of a run: end.png when snapshots are asked for, then no
// presentation window.
void winpres_end_run();
// Writes <name>.png of the presentation window's client area into
// L6_SNAPSHOT_DIR after a flush (nothing when unset); 1 when written.
int winpres_snapshot(const char* name);
