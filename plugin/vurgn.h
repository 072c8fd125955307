// The update region class: a plug-in that draws into a display object (a
// sprite actor) reports the rectangles of the presentation it changed, so
// that only those are painted again.  The host binds an instance to the
// display object, by its id, before asking the actor to draw.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"

// Puts the class's form and the tables of its interfaces into the class
// table.
void vurgn_install();

// The changed-area flag, one for the process: set by every report, cleared
// by the sprite redraw before an actor draws, and looked at afterwards to
// tell whether the actor reported its changes itself.
bool vurgn_changed();
void vurgn_clear_changed();
