#include "platform/sys/clock.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace pf {
namespace {

std::atomic<bool> g_fake{false};
std::atomic<uint32_t> g_fake_now{0};
// Only the GUI thread reads and moves the virtual clock's stops.
bool g_virtual = false;
std::vector<uint32_t> g_stops;
ClockStopHook g_stop_hook = nullptr;
int g_held = 0;

std::chrono::steady_clock::time_point origin() {
    static const auto at = std::chrono::steady_clock::now();
    return at;
}

// Milliseconds of the monotonic clock since the origin, started away from
// zero so that code treating 0 as "never" behaves as on a machine that has
// been up for a while.
uint32_t ms_since_origin(std::chrono::steady_clock::time_point t) {
    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(t - origin()).count();
    return static_cast<uint32_t>(std::max<int64_t>(ms, 0)) + 100000u;
}

uint32_t real_ms() { return ms_since_origin(std::chrono::steady_clock::now()); }

// The same clock read at the system timer's resolution: the kernel hands
// the time of its last tick without reading the processor's counter.
uint32_t coarse_ms() {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return real_ms();
    const auto since_boot = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    return ms_since_origin(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(since_boot)));
}

}  // namespace

uint32_t GetTickCount() { return g_fake ? g_fake_now.load() : real_ms(); }
uint32_t timeGetTime() { return GetTickCount(); }
uint32_t clock_coarse_ms() { return g_fake ? g_fake_now.load() : coarse_ms(); }

void clock_use_fake(uint32_t start) {
    g_fake_now = start;
    g_fake = true;
    g_virtual = false;
}
void clock_use_real() {
    g_fake = false;
    g_virtual = false;
    g_stops.clear();
    g_stop_hook = nullptr;
    g_held = 0;
}
bool clock_is_fake() { return g_fake; }
void clock_advance(uint32_t ms) { g_fake_now += ms; }
void clock_set(uint32_t ms) { g_fake_now = ms; }

void clock_use_virtual(uint32_t start) {
    clock_use_fake(start);
    g_virtual = true;
}
bool clock_is_virtual() { return g_fake && g_virtual; }

void clock_set_stops(const std::vector<uint32_t>& stops, ClockStopHook hook) {
    g_stops = stops;
    g_stop_hook = hook;
}

void clock_hold_virtual(bool hold) {
    if (hold) ++g_held;
    else if (g_held > 0) --g_held;
}
bool clock_virtual_held() { return g_held > 0; }

void clock_virtual_advance(uint32_t ms) {
    while (ms > 0) {
        uint32_t now = g_fake_now, step = ms;
        bool at_stop = false;
        for (uint32_t s : g_stops) {
            // Stops ahead of the clock only, in the clock's wrapping order.
            uint32_t ahead = s - now;
            if (ahead != 0 && ahead < 0x80000000u && ahead <= step) {
                step = ahead;
                at_stop = true;
            }
        }
        g_fake_now += step;
        ms -= step;
        if (at_stop && g_stop_hook) g_stop_hook();
    }
}

}  // namespace pf
