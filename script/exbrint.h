// Inside the per-icon runtime records: the record in memory, its 46-byte
// form in the table, and the table itself (shared by the accessors and the
// module-state handler).
#pragma once
#include <cstdint>

#include "script/exbr.h"

struct ExbrRecord {
    NodeId icon = 0;
    NodeId child = 0;
    int16_t counter = 0;
    uint16_t child_count = 0;
    uint16_t flags = 0;
    Stopwatch entry{};
    Stopwatch response{};
    int32_t response_time = 0;
    KeySet erase = 0;        // in the table: the handle; stored: 1 when there is a list
    NodeId matched = 0;
};

// Field offsets of the 46-byte form.
constexpr int EXBR_AT_ICON = 0;
constexpr int EXBR_AT_CHILD = 4;
constexpr int EXBR_AT_COUNTER = 8;
constexpr int EXBR_AT_CHILDREN = 10;
constexpr int EXBR_AT_FLAGS = 12;
constexpr int EXBR_AT_ENTRY = 14;
constexpr int EXBR_AT_RESPONSE = 24;
constexpr int EXBR_AT_TIME = 34;
constexpr int EXBR_AT_ERASE = 38;
constexpr int EXBR_AT_MATCHED = 42;

void exbr_encode(const ExbrRecord& record, uint8_t out[EXBR_RECORD_SIZE]);
void exbr_decode(const uint8_t in[EXBR_RECORD_SIZE], ExbrRecord* record);

// The table: the block of records in creation order and their count.
struct ExbrTable {
    MemHandle block = 0;
    int count = 0;
    uint16_t table_record = 0;   // user records of the table and the erase lists
    uint16_t lists_record = 0;
};
ExbrTable* exbr_table();

// Writes the current record back into the table and forgets it, so that
// the table alone holds every record.
void exbr_flush_current();
// The current record, or null when there is none.
const ExbrRecord* exbr_current();
// Frees every erase list and the table; no current record is left.
void exbr_drop_all();
// Calls `visit` on every record of the table (after flushing the current
// one); the visitor may change the record but not its icon.
void exbr_for_each(void (*visit)(ExbrRecord* record, void* data), void* data);
