// Network profiling hooks.  Nothing switches profiling on yet (the marker
// file is read by netprof_init, which comes with the profiler), so a read
// only fills its measure record and nothing is logged.
#include "media/link/netprof.h"

void netprof_read_begin(NetprofMeasure* measure, int32_t key, uint32_t handle) {
    if (!measure) return;
    *measure = NetprofMeasure{};
    measure->key = key;
    measure->handle = handle;
}

void netprof_read_add(NetprofMeasure* measure, int32_t bytes) {
    if (measure && bytes > 0) measure->bytes += bytes;
}

void netprof_read_end(NetprofMeasure* /*measure*/) {}
