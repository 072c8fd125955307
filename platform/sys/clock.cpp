#include "platform/sys/clock.h"

#include <atomic>
#include <chrono>

namespace pf {
namespace {

std::atomic<bool> g_fake{false};
std::atomic<uint32_t> g_fake_now{0};

uint32_t real_ms() {
    using namespace std::chrono;
    static const auto origin = steady_clock::now();
    // Start away from zero so code that treats 0 as "never" behaves as on a
    // machine that has been up for a while.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - origin).count()) +
           100000u;
}

}  // namespace

uint32_t GetTickCount() { return g_fake ? g_fake_now.load() : real_ms(); }
uint32_t timeGetTime() { return GetTickCount(); }

void clock_use_fake(uint32_t start) {
    g_fake_now = start;
    g_fake = true;
}
void clock_use_real() { g_fake = false; }
bool clock_is_fake() { return g_fake; }
void clock_advance(uint32_t ms) { g_fake_now += ms; }
void clock_set(uint32_t ms) { g_fake_now = ms; }

}  // namespace pf
