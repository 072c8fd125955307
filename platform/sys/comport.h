// Serial ports, only as far as the video setup asks: whether "COMn" can be
// opened now.  "COMn" is /dev/ttyS(n-1), opened read-write, non-blocking
// and exclusive, then closed again.
#pragma once
#include <cstdint>

namespace pf {

// 0 when the port opened; ERROR_ALREADY_EXISTS (183) when another holds it
// (EBUSY); another error code for any other failure, a name that is not
// "COM" and a number from 1 included.
uint32_t sys_probe_com_port(const char* name);

// Tests answer the probe themselves; nullptr restores the real one.
using ComProbeFn = uint32_t (*)(const char* name);
void sys_set_com_probe(ComProbeFn fn);

}  // namespace pf
