// The run's pseudo-random generator: the C run-time's linear congruential
// generator, 15-bit results (0..32767).  The runtime seeds it from the
// tick count when a run starts; tests seed it with a fixed value or put a
// scripted source in its place.
#pragma once
#include <cstdint>

constexpr int EXRAND_MAX = 32767;

void exrand_seed(uint32_t seed);
// The next number, 0..32767.
int exrand_next();
// Replaces the generator by a source of numbers (each taken modulo 32768);
// null puts the generator back.
void exrand_set_source(int (*next)());
