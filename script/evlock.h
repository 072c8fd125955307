// The interpreter's assignment lock: while its count is above 0 (a run that
// may not assign, such as Eval, is in progress) every assignment fails with
// expression error 12.  Runs nest, so the lock counts.
#pragma once

constexpr int EV_ERR_IMPROPER_ASSIGNMENT = 12;   // "Improper assignment."

void ev_assign_lock();
void ev_assign_unlock();
int ev_assign_locked();
