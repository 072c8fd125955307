// Inside the trigger list: the list's state, the record layout and the
// walk.  Records are addressed by their offset in the list block, never by
// a pointer kept across a call out: a handler or an expression may
// register a trigger, which can move the block when it grows.
#pragma once
#include <cstdint>

#include "script/extrig.h"
#include "shell/mem.h"

// Record fields (offsets from the record's start).
constexpr int TR_LENGTH = 0;    // i16
constexpr int TR_KIND = 2;      // i32
constexpr int TR_EXPR = 6;      // i32 icon holding the expression
constexpr int TR_PROPERTY = 10; // i16
constexpr int TR_FLAGS = 12;    // u16
constexpr int TR_VALUE = 14;    // 16-byte last value
constexpr int TR_DATA = 30;     // i32
constexpr int TR_ICON = 34;     // i32 icon the trigger belongs to
constexpr int TR_PERIOD = 38;   // i32
constexpr int TR_MASK = 42;     // u32
constexpr int TR_ENTRIES = 46;  // 10 bytes each: u16 code, u32 first, u32 second

// A fresh list: this many zero bytes with the end record at the start.
constexpr int32_t TR_INITIAL_BYTES = 528;
// Growth adds this much beyond what is needed.
constexpr int32_t TR_GROWTH = 528;
// Free bytes the pass keeps before it runs handlers.
constexpr int32_t TR_PASS_RESERVE = 264;

struct TrigList {
    MemHandle block = 0;
    uint16_t record = 0;      // its record in the user record file
    int32_t used = 0;         // bytes up to the end of the end record
    int32_t allocated = 0;
    bool dirty = false;       // removed records wait for compaction
    bool marked = false;      // some record waits for the pass
    int depth = 0;            // walks in progress (no compaction meanwhile)
    uint32_t generation = 0;  // changes whenever the list is replaced
};
TrigList& trig_list();

// The block locked for one short access; p is null without a list.
class TrigLock {
public:
    TrigLock();
    ~TrigLock();
    TrigLock(const TrigLock&) = delete;
    TrigLock& operator=(const TrigLock&) = delete;
    uint8_t* p;

private:
    MemHandle block_;
};

// The fixed part of a record, read field by field.
struct TrigHeader {
    int32_t length = 0;
    int32_t kind = 0;
    uint32_t expr = 0;
    int property = 0;
    uint16_t flags = 0;
    int32_t data = 0;
    uint32_t icon = 0;
    int32_t period = 0;
    uint32_t mask = 0;
};
// False when no record of at least the fixed size lies at `at`.
bool trig_read(int32_t at, TrigHeader* out);
void trig_put_flags(int32_t at, uint16_t flags);
bool trig_is_live(int32_t kind);

// Visits the records before the end record in order; `visit` answers
// true to stop.  Each step re-reads the block.
using TrigVisit = bool (*)(int32_t at, void* argument);
void trig_walk(TrigVisit visit, void* argument);
// The first live record of (icon, property), or -1.
int32_t trig_find(uint32_t icon, int property);

// Removal keeps the record (kind 0) until the next compaction.
void trig_remove_at(int32_t at);
// Frees the last value a record holds and clears bit 0.
void trig_drop_value(int32_t at);
// Rebuilds the combined mask from the live records.
void trig_rebuild_mask();
// Grows the block so that `extra` bytes fit after the used ones.
bool trig_reserve(int32_t extra);
// Removes every live record and forgets the list (values released).
void trig_free_list();
// A fresh list holding the end record alone; false without memory.
bool trig_new_list();
// Runs the record's expression and, on a new value, its kind's handler.
void extrig_evaluate(int32_t at);
