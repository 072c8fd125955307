// The Decision, Framework and Navigate support joins the run: executors
// of kernel slots 5, 12 and 13, the Navigate support's kernel hooks, the
// title of untitled Navigate icons, and the system variables of paths and
// pages.
#pragma once
#include "script/ev.h"
#include "store/nd.h"

// Start function: installs everything above.  0 on success.
int exdvar_register();
// Undoes exdvar_register (tests, and the run's end).
void exdvar_unregister();

// The variables' owner: PathSelected, TimesSelected, SelectedEver,
// AllSelected, PageCount, CurrentPageID and CurrentPageNum for their
// resolved icon.  1 when it answered.
int exdvar_read(int id, NodeId icon, ScriptValue* out);
