// Network profiling around the file layer's reads.  The statistics of each
// traffic kind count whether or not a report is wanted (a report is
// switched on only by a "NETPROF.on" marker file, netprof_init).
#pragma once
#include <cstdint>

struct NetprofMeasure {
    int32_t key = 0;
    uint32_t handle = 0;
    uint32_t start_tick = 0;
    int32_t bytes = 0;
    uint32_t elapsed = 0;   // milliseconds from start to the last count
};

void netprof_read_begin(NetprofMeasure* measure, int32_t key, uint32_t handle);
void netprof_read_add(NetprofMeasure* measure, int32_t bytes);
void netprof_read_end(NetprofMeasure* measure);

// The player's own statistic of a traffic kind (0 file reads, the key of
// #piece; 1 and 2 those of #external and #plugin): statistic 0 bytes per
// second (0 while no time was counted), 1 total bytes, 2 milliseconds
// counted; 0 for a kind without traffic and for any other statistic.
int32_t netprof_get_stat(int32_t kind, int32_t statistic);
// Starts the kind's counts afresh (zero bytes, zero time).
void netprof_reset(int32_t kind);
