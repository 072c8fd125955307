// The Wait icon's executor: it shows the wait button, starts the
// countdown clock and waits for a click, a key, the button or the time.
#pragma once
#include <cstdint>

#include "flow/exk.h"

// Wait icon options and its time limit (seconds).
constexpr uint32_t EXNODES_PROP_SHOW_BUTTON = 0x2000520, EXNODES_PROP_KEY = 0x2000640,
                   EXNODES_PROP_CLICK = 0x2000780, EXNODES_PROP_COUNTDOWN = 0x2000410;
constexpr uint16_t EXNODES_EXPR_TIME_LIMIT = 1007;

int exnodes_wait(KernelMessage* message);
void exnodes_start_wait_clock(NodeId icon);
// Ends the kernel's wait in the icon (also inside a saved call frame),
// erasing the wait button and the clock: 1 when it ended one.
int exnodes_end_wait(NodeId icon);
