/*
 * Answers both memory queries in bytes from sysinfo, or from a pinned pair of figures while the
 * fake is on.
 */
#include "platform/sys/memory.h"

#include <sys/sysinfo.h>

namespace pf {
namespace {

bool g_fake = false;
uint64_t g_fake_physical = 0;
uint64_t g_fake_available = 0;

}  // namespace

uint64_t sys_physical_memory() {
    if (g_fake) return g_fake_physical;
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return 0;
    // sysinfo counts in blocks of mem_unit bytes; widening before the multiplication keeps the
    // product 64-bit even where long is 32 bits.
    return static_cast<uint64_t>(si.totalram) * si.mem_unit;
}

uint64_t sys_available_memory() {
    if (g_fake) return g_fake_available;
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return 0;
    return (static_cast<uint64_t>(si.freeram) + si.freeswap) * si.mem_unit;
}

void sys_memory_use_fake(uint64_t physical, uint64_t available) {
    g_fake_physical = physical;
    g_fake_available = available;
    g_fake = true;
}

void sys_memory_use_real() { g_fake = false; }

}  // namespace pf
