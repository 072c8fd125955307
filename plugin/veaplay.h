// The host callback class's player services: the piece that runs and its
// sound (IVeaPlayer), texts about the host (IVeaHostInfo), an alert box
// (IVeaAlert), and the program's one progress window (IVeaProgress).
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"

// Start-up: fills the class table's rows of these interfaces.
void veaplay_install();

// The progress bar's position for done of total, on a scale of 1000; 0
// when the total is 0.  Computed in 64 bits: done × 1000 overflows 32
// bits from 4,294,968 on.
int32_t veaplay_progress_value(uint32_t done, uint32_t total);
