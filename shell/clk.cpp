// The millisecond clock and stopwatches.  All tick arithmetic is modulo
// 2^32, so differences stay right across the wrap of the tick count.
#include "shell/clk.h"

#include "platform/sys/clock.h"
#include "shell/fix.h"
#include "shell/mem.h"

namespace {

// Whether the multimedia timer is in use.  The platform layer always has
// timeGetTime, so there is no library to look it up in.
bool g_use_mm_timer = false;

bool paused(const Stopwatch* sw) { return sw->hold != 0 || sw->stopped != 0; }

}  // namespace

void clk_init() { g_use_mm_timer = true; }
void clk_shutdown() { g_use_mm_timer = false; }

uint32_t clk_get_ticks() { return g_use_mm_timer ? pf::timeGetTime() : pf::GetTickCount(); }

uint32_t clk_control(Stopwatch* sw, int operation) {
    uint32_t now = clk_get_ticks();
    if (operation == kClkStart) {
        sw->hold = 0;
        sw->stopped = 0;
        sw->time = now;
        return now;
    }
    bool was = paused(sw);
    switch (operation) {
    case kClkRun: sw->stopped = 0; break;
    case kClkStop: sw->stopped = 1; break;
    case kClkHold0: sw->hold |= 1; break;
    case kClkRelease0: sw->hold &= ~1u; break;
    case kClkHold1: sw->hold |= 2; break;
    case kClkRelease1: sw->hold &= ~2u; break;
    case kClkSetUser: sw->user_flag = 1; break;
    case kClkClearUser: sw->user_flag = 0; break;
    default: break;
    }
    bool is = paused(sw);
    if (was == is) return is ? 1 : 0;
    // A start tick becomes the elapsed time, or the elapsed time becomes the
    // start tick that yields it.
    sw->time = now - sw->time;
    return sw->time;
}

uint32_t clk_get_elapsed(const Stopwatch* sw) {
    return paused(sw) ? sw->time : clk_get_ticks() - sw->time;
}

int32_t clk_get_fraction(const Stopwatch* sw, uint32_t duration_ms) {
    if (duration_ms == 0) return 0x10000;
    return fix_div(static_cast<Fixed>(clk_get_elapsed(sw)), static_cast<Fixed>(duration_ms));
}

uint32_t clk_set_elapsed(Stopwatch* sw, uint32_t ms) {
    if (paused(sw)) {
        sw->time = ms;
        return 0;
    }
    sw->time = clk_get_ticks() - ms;
    return sw->time;
}

int clk_get_phase(const Stopwatch* sw, uint32_t period_ms, int16_t scale, int16_t cycle_limit,
                  int16_t* phase_out) {
    uint32_t d = clk_get_elapsed(sw);
    uint32_t p = period_ms;
    int32_t n = 0, fraction = 0;
    if (p == 0) {
        n = 1;
    } else {
        // Whole chunks first, so that the fixed-point division cannot
        // overflow.
        uint16_t g = static_cast<uint16_t>((p | 0x7FFFu) / p);
        uint32_t chunk = p * g;
        while (d > chunk) {
            d -= chunk;
            n += g;
        }
        Fixed q = fix_div(static_cast<Fixed>(d), static_cast<Fixed>(p));
        n += q / 65536;
        fraction = q % 65536;
    }
    if (cycle_limit != 0 && n >= cycle_limit) return 1;
    if (phase_out) *phase_out = static_cast<int16_t>((static_cast<int64_t>(fraction) * scale) / 65536);
    return 0;
}

void clk_put_stopwatch(uint8_t* p, const Stopwatch& w) {
    mem_put_u32(p, w.time);
    p[4] = w.hold;
    p[5] = w.stopped;
    mem_put_u32(p + 6, static_cast<uint32_t>(w.user_flag));
}

void clk_get_stopwatch(const uint8_t* p, Stopwatch* w) {
    w->time = mem_get_u32(p);
    w->hold = p[4];
    w->stopped = p[5];
    w->user_flag = static_cast<int32_t>(mem_get_u32(p + 6));
}
