// The run's pseudo-random generator (see exrand.h).
#include "script/exrand.h"

namespace {

uint32_t g_state = 1;   // the C run-time's state before any seeding
int (*g_source)() = nullptr;

}  // namespace

void exrand_seed(uint32_t seed) { g_state = seed; }

int exrand_next() {
    if (g_source) return g_source() & EXRAND_MAX;
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & EXRAND_MAX);
}

void exrand_set_source(int (*next)()) { g_source = next; }
