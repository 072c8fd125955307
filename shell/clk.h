// The player's one millisecond clock, and the pausable stopwatch record.
#pragma once
#include <cstdint>

// A stopwatch owned by its caller.  It is paused while a hold bit or the
// stopped flag is set; while paused `time` holds the elapsed milliseconds,
// while running the start tick.
struct Stopwatch {
    uint32_t time;
    uint8_t hold;      // bits 0 and 1: two independent holds
    uint8_t stopped;
    int32_t user_flag; // set and cleared by operations 7 and 8 only
};

// clk_control operations.
enum : int {
    kClkStart = 0,
    kClkRun = 1,
    kClkStop = 2,
    kClkHold0 = 3,
    kClkRelease0 = 4,
    kClkHold1 = 5,
    kClkRelease1 = 6,
    kClkSetUser = 7,
    kClkClearUser = 8,
};

void clk_init();
void clk_shutdown();
uint32_t clk_get_ticks();

uint32_t clk_control(Stopwatch* sw, int operation);
uint32_t clk_get_elapsed(const Stopwatch* sw);
int32_t clk_get_fraction(const Stopwatch* sw, uint32_t duration_ms);
uint32_t clk_set_elapsed(Stopwatch* sw, uint32_t ms);
// The stopwatch's stored form: 10 bytes, little-endian (time, hold,
// stopped, user flag).
void clk_put_stopwatch(uint8_t* p, const Stopwatch& sw);
void clk_get_stopwatch(const uint8_t* p, Stopwatch* sw);
int clk_get_phase(const Stopwatch* sw, uint32_t period_ms, int16_t scale, int16_t cycle_limit,
                  int16_t* phase_out);
