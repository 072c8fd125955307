// Transition plug-ins: at start-up every Plux class registered under the
// transition interface as a transition ("actorType" 2) joins the
// transitions' table under its "symbolString"; the runner installed there
// creates the transition, loads its parameters, hands it a graphics
// context on the window and one on the off-screen picture, and drives its
// begin, steps and end under the transitions' pacing.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "present/fx.h"

// Makes the host's start-up fill the transitions' table and install the
// runner (a bridge of the Vea host).
void vtrans_install();

// The start-up step and its undoing (the bridge's two calls).
VeaResult vtrans_start();
void vtrans_stop();

// The runner: 1 when the transition began, 0 on any failure (the picture
// is then copied plainly).
int vtrans_run(int index, pf::HDC window, pf::HDC offscreen, const Rect& area, FxSetting* setting,
               MemHandle parameters);

// The pacing's step length: a transition is stepped about every 16 ms.
constexpr uint32_t VTRANS_FRAME_MS = 16;
