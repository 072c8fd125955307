// How much memory the machine has, for the engine's memory budget and for
// "as large a block as possible" requests.  Tests pin both figures with a
// fake so that budget and halving behaviour do not depend on the host.
#pragma once
#include <cstdint>

namespace pf {

// Total physical memory in bytes.
uint64_t sys_physical_memory();
// Bytes the process could still commit (free RAM plus free swap).
uint64_t sys_available_memory();

// Replace both figures until sys_memory_use_real() is called.
void sys_memory_use_fake(uint64_t physical, uint64_t available);
void sys_memory_use_real();

}  // namespace pf
