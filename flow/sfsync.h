// SyncPoint and SyncWait: synchronisation points of the media clock.  A
// SyncWait runs a nested pump until the sync clock reaches its time, so the
// program keeps running while the expression waits.
#pragma once
#include <cstdint>

void sfsync_install();

// What a SyncWait asks of the program around it; tests replace them (null
// members keep the program's own; null restores them all).
struct SfSyncHost {
    int (*pump_one)() = nullptr;                   // main_pump_one_message
    int (*idle_pass)(uint16_t bits) = nullptr;     // ex_idle_pass
    void (*wait)(uint32_t timeout_ms) = nullptr;   // block until a message or the time-out
    int (*quit_flag)() = nullptr;
    int (*host_alive)() = nullptr;
};
void sfsync_set_host(const SfSyncHost* host);

// 1 while a SyncWait runs its pump.
int sfsync_waiting();
