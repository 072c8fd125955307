// The interpreter's assignment lock count: see evlock.h.
#include "script/evlock.h"

namespace {
int g_assign_lock = 0;
}

void ev_assign_lock() { ++g_assign_lock; }

// An unlock without a lock leaves the count at 0.
void ev_assign_unlock() {
    if (g_assign_lock > 0) --g_assign_lock;
}

int ev_assign_locked() { return g_assign_lock > 0; }
