// The one millisecond clock behind GetTickCount and timeGetTime.  Tests
// replace it with a fake clock that only moves when told to, so that timers,
// stopwatches and periodic tasks are tested without sleeping.
#pragma once
#include <cstdint>
#include <vector>

namespace pf {

uint32_t GetTickCount();
uint32_t timeGetTime();
// The same clock at the system timer's resolution (a few milliseconds,
// behind GetTickCount by less than that), for stamping uses rather than
// timing waits: a precise read stalls the processor's pipeline, this one
// does not.  The fake and virtual clocks answer as GetTickCount does.
uint32_t clock_coarse_ms();

// Switch to a fake clock starting at `start` ms (wraps like the real one).
void clock_use_fake(uint32_t start = 0);
// Back to the real monotonic clock.
void clock_use_real();
bool clock_is_fake();
// Move the fake clock forward; ignored for the real clock.
void clock_advance(uint32_t ms);
void clock_set(uint32_t ms);

// The virtual clock of end-to-end runs: a fake clock starting at `start`
// that the message queue moves on when the program would otherwise wait
// (to the next due timer, or to the end of a timed wait), so a run takes
// no real time for its timers and is repeatable.  A move never passes a
// stop time (absolute clock values): it lands on it and calls the stop
// hook there, then goes on.
void clock_use_virtual(uint32_t start);
bool clock_is_virtual();
using ClockStopHook = void (*)();
void clock_set_stops(const std::vector<uint32_t>& stops, ClockStopHook hook);
// Moves the virtual clock `ms` forward, stopping at each stop on the way.
void clock_virtual_advance(uint32_t ms);
// While a wait for another process's answer runs, the virtual clock holds
// still and waits block for real, so the run's time does not depend on
// how fast the peer answers.  Calls nest.
void clock_hold_virtual(bool hold);
bool clock_virtual_held();

}  // namespace pf
