// Network profiling hooks around the file layer's reads.  Profiling is
// switched on only by a "NETPROF.on" marker file (netprof_init); while it
// is off the hooks do nothing.
#pragma once
#include <cstdint>

struct NetprofMeasure {
    int32_t key = 0;
    uint32_t handle = 0;
    uint32_t start_tick = 0;
    int32_t bytes = 0;
};

void netprof_read_begin(NetprofMeasure* measure, int32_t key, uint32_t handle);
void netprof_read_add(NetprofMeasure* measure, int32_t bytes);
void netprof_read_end(NetprofMeasure* measure);
