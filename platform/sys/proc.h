// The running process: debugger presence, the error mode for critical-error
// boxes, and the processor's identification.
#pragma once
#include <cstdint>

#include "platform/sys/handle.h"

namespace pf {

using UINT = uint32_t;

// TRUE when a debugger (a tracer) is attached to this process.
BOOL IsDebuggerPresent();
// Stops in the attached debugger; does nothing when none is attached, so a
// run without a debugger is never killed by it.
void DebugBreak();

// The process's error mode.  There are no critical-error boxes on the host;
// the mode is kept so that callers can save and restore it.
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
UINT SetErrorMode(UINT mode);

// The processor class in the platform's numbering (386, 486, 586); every
// processor the player runs on is of the 586 class or later.
constexpr DWORD PROCESSOR_INTEL_386 = 386;
constexpr DWORD PROCESSOR_INTEL_486 = 486;
constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;
DWORD sys_processor_type();
// One CPUID leaf: the four result registers; false when the processor has
// no such instruction or leaf.
bool sys_cpuid(uint32_t leaf, uint32_t out[4]);

// Tests replace the processor's answers: type 0 restores the real ones.
void sys_fake_processor(DWORD type, uint32_t max_leaf, uint32_t leaf1_edx);

}  // namespace pf
