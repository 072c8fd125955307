// The outside movie component some pieces ask for at start-up.  It does
// not exist on this platform: starting and releasing it do nothing.
#pragma once
#include <cstdint>

// 0; `out` (when given) gets 0.
int qtw_initialize(int32_t* out);
void qtw_terminate();
