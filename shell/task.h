// Periodic tasks polled by the idle pump: every n milliseconds of the
// player's clock a task's callback runs, in polls whose event bits share a
// bit with the task's mask.
#pragma once
#include <cstdint>

struct IdleTask;

// Callback results.
enum : int {
    kTaskGoOn = 0,
    kTaskDelete = 1,   // delete this task
    kTaskStop = 2,     // stop the current walk
};

// Called with the task's own record (the list's copy, caller's data
// included).
using IdleTaskProc = int (*)(IdleTask* task);

// The header of a caller-built record; the caller's data follows it
// (struct MyTask { IdleTask task; ... }) and `size` covers both.
struct IdleTask {
    uint16_t size;
    int32_t id;            // set by the list
    IdleTaskProc callback;
    int32_t interval;      // ms
    uint32_t next_due;     // tick of clk_get_ticks
    uint16_t event_mask;
    int32_t paused;        // never called, not active
    int32_t deleted;       // set by the list
};

// A record shorter than the header is refused.
constexpr uint16_t kTaskMinSize = sizeof(IdleTask);

// Ticks from one run of a task to its next due time: the interval less the
// 56 ms that a poll may come late, but at least 1 ms, so that a task with a
// short interval runs at most once per millisecond instead of in every poll.
uint32_t task_delay(int32_t interval);

int task_init();
void task_free_all();
int32_t task_add(const IdleTask* record);
int32_t task_set(int32_t id, IdleTask* record, uint16_t size, IdleTaskProc callback, int32_t interval,
                 uint16_t event_mask);
void task_delete(int32_t id);
int task_poll(uint16_t event_bits);

// Visits the live tasks with (record, data); see kTaskGoOn..kTaskStop.
using TaskVisitor = int (*)(IdleTask* task, void* data);
int32_t task_enumerate(TaskVisitor visit, void* data);

uint32_t task_next_due_in(int with_margin);
void task_compact();

constexpr uint32_t kTaskNoneDue = 0xFFFFFFFE;
