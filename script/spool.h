// Slot pool: fixed-size records in one movable block, numbered from 1,
// each {i32 next, i32 previous, data}.  The pool keeps its block locked
// (unlocking it only to grow it), so a record is reached through `base`
// without a lock per access.  Free records form a chain through
// their next field; used records are linked into chains of their owner's
// choosing.  The first 16-bit word of a used record's data is never 0.  The
// pool grows by zero-filled records, doubling from 128, never beyond 32767.
#pragma once
#include <cstdint>

#include "shell/mem.h"

constexpr int32_t SPOOL_MAX_RECORDS = 32767;

struct SlotPool {
    MemHandle block = 0;
    uint8_t* base = nullptr;   // the locked block's data
    uint32_t data_size = 0;
    int32_t records = 0;     // records in the block
    int32_t free_head = 0;   // first free record, 0 = none
};

int spool_create(SlotPool* pool, uint32_t data_size);   // 1, or 0 when out of memory
void spool_free(SlotPool* pool);
// Takes the first free record and links it after the predecessor (0: the
// record starts a chain of its own).  The data is written from `data`.
// Returns the record, 0 when the pool is full or out of memory.
int32_t spool_take(SlotPool* pool, int32_t predecessor, const void* data);
// Unlinks the record, clears its data and frees it; returns the first record
// of the chain it was in (0 when that chain is now empty).
int32_t spool_release(SlotPool* pool, int32_t record);
// The same for a caller that knows the chain's first record: returns the
// chain's first record after the release without walking the chain.
int32_t spool_release_in(SlotPool* pool, int32_t first, int32_t record);
// 1 when the record exists and is in use.
int spool_is_used(const SlotPool* pool, int32_t record);
int spool_read(const SlotPool* pool, int32_t record, void* data);
int spool_write(SlotPool* pool, int32_t record, const void* data);
// The data of a record in use, to read or write where it is (valid until
// the pool next takes a record); null for a record not in use.
uint8_t* spool_data(SlotPool* pool, int32_t record);
int32_t spool_next(const SlotPool* pool, int32_t record);
