// Session data and the sync clock (module 2 of the module-state table):
// how many sessions a user had with a piece, when they began and how long
// they lasted, kept across every run that resumes from the same record
// file; and the pausable millisecond clock behind SyncPoint and SyncWait.
#pragma once
#include <cstdint>

#include "store/exmsg.h"

constexpr int EXPERM_STATE_SIZE = 38;

struct SessionRecord {
    uint16_t count = 0;
    uint32_t first_date = 0;
    uint32_t previous_date = 0;
    uint32_t current_date = 0;
    uint32_t start_tick = 0;
    uint32_t pause_tick = 0;     // tick of the last save, 0 while running
    uint32_t total_seconds = 0;  // of the earlier sessions
    uint32_t sync_base = 0;      // B
    uint32_t awaited_target = 0; // icon id, 0 none
    uint32_t awaited_kind = 0;   // 0 none, 1 enters or finishes, 2 finishes, 3 response taken
};

int experm_state(ModuleStateMessage* message);
// The 38-byte stored form of the record.
void experm_get_session_data(uint8_t out[EXPERM_STATE_SIZE]);
SessionRecord experm_get_record();
uint32_t experm_get_total_seconds();
void experm_set_awaited(uint32_t kind, uint32_t target);
// 0 when the event matched what was awaited (the clock restarts).
int experm_sync_event(uint32_t kind, int icon_type, uint32_t icon);
int experm_sync_clock_stopped();
uint32_t experm_sync_elapsed();
int experm_sync_reached(double seconds);
void experm_restart_sync_clock();

// The session record's byte form (little-endian, fields in order).
void experm_write_record(const SessionRecord& r, uint8_t out[EXPERM_STATE_SIZE]);
SessionRecord experm_read_record(const uint8_t in[EXPERM_STATE_SIZE]);
