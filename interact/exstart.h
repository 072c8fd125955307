// The start-up step of the interactions subsystem: its modules join the
// module-state table and fill the hooks the layers below left for them.
#pragma once

// 1 on success.
int exstart_init();
// Buttons, clicks and the Wait icon: the button kind, the kernel's pause,
// wait-button and button-update hooks, the click hooks and variables and
// the Wait executor.  1 on success.
int exstart_buttons_and_waits();
