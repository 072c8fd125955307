// Refusals of system functions in a non-trusting run: the alert that says
// so, and a line for it in the step trace, so that a run that writes no
// record file still shows what it refused.
#pragma once

// The refusal alert of system functions.
constexpr int SF_ALERT_REFUSED = 240;

// Shows alert `number` with its "%m" variant and notes both in the step
// trace (when one is written).
void sfalert_show(int number, int variant);
