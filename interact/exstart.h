// The start-up step of the interactions subsystem: its modules join the
// module-state table and fill the hooks the layers below left for them.
#pragma once

// 1 on success.
int exstart_init();
