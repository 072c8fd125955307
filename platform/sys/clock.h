// The one millisecond clock behind GetTickCount and timeGetTime.  Tests
// replace it with a fake clock that only moves when told to, so that timers,
// stopwatches and periodic tasks are tested without sleeping.
#pragma once
#include <cstdint>

namespace pf {

uint32_t GetTickCount();
uint32_t timeGetTime();

// Switch to a fake clock starting at `start` ms (wraps like the real one).
void clock_use_fake(uint32_t start = 0);
// Back to the real monotonic clock.
void clock_use_real();
bool clock_is_fake();
// Move the fake clock forward; ignored for the real clock.
void clock_advance(uint32_t ms);
void clock_set(uint32_t ms);

}  // namespace pf
