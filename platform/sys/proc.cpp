/*
 * Answers questions about the process from three sources: the kernel's status text, a saved error
 * mode and the CPUID instruction. Once sys_fake_processor stores a nonzero type, both processor
 * queries answer from the stored values instead. That state sits in plain globals with no lock.
 */
#include "platform/sys/proc.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace pf {
namespace {

UINT g_error_mode = 0;
DWORD g_fake_type = 0;
uint32_t g_fake_max_leaf = 0;
uint32_t g_fake_edx = 0;

}  // namespace

BOOL IsDebuggerPresent() {
    FILE* f = std::fopen("/proc/self/status", "r");
    // When the status text cannot be opened, the answer is that no debugger is attached, so
    // DebugBreak stays quiet.
    if (!f) return 0;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return tracer != 0;
}

void DebugBreak() {
    if (IsDebuggerPresent()) std::raise(SIGTRAP);
}

UINT SetErrorMode(UINT mode) {
    UINT old = g_error_mode;
    g_error_mode = mode;
    return old;
}

DWORD sys_processor_type() {
    if (g_fake_type) return g_fake_type;
    return PROCESSOR_INTEL_PENTIUM;
}

bool sys_cpuid(uint32_t leaf, uint32_t out[4]) {
    // With a faked maximum leaf of 1, leaf 0 returns 1 in out[0], leaf 1 returns the faked EDX in
    // out[3], and leaf 2 fails with `out` untouched.
    if (g_fake_type) {
        if (leaf > g_fake_max_leaf) return false;
        out[0] = leaf == 0 ? g_fake_max_leaf : 0;
        out[1] = out[2] = 0;
        out[3] = leaf == 1 ? g_fake_edx : 0;
        return true;
    }
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(leaf, &a, &b, &c, &d)) return false;
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
    return true;
#else
    (void)leaf;
    (void)out;
    return false;
#endif
}

void sys_fake_processor(DWORD type, uint32_t max_leaf, uint32_t leaf1_edx) {
    g_fake_type = type;
    g_fake_max_leaf = max_leaf;
    g_fake_edx = leaf1_edx;
}

}  // namespace pf
