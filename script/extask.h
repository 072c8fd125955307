// Runtime tasks: periodic work that belongs to the run.  Each is a task of
// the idle pump's list (shell/task.h) with one common callback, extask_run,
// and a kind that selects its handler.  They stop while the run is
// suspended, and a resumed run gets them back from its user record file
// (module 3 of the module-state table).
#pragma once
#include <cstdint>

#include "shell/task.h"
#include "store/exmsg.h"

// Task kinds: the handler a task's callback calls.
enum ExtaskKind : int32_t {
    EXTASK_TRIGGER = 0,    // evaluate a live property: a = icon, b = property id
    EXTASK_VIDEO = 1,      // video polling
    EXTASK_MOTION = 2,     // motion step
    EXTASK_SAVE = 3,       // periodic save; goes on while a is not 0
    EXTASK_CLOCK = 4,      // countdown and time-out clock
    EXTASK_RESPONSE = 5,   // response polling
};
constexpr int EXTASK_KIND_COUNT = 6;

// Runtime tasks run in the polls whose event bits include this one.
constexpr uint16_t EXTASK_EVENT_MASK = 4;
// Bytes of one task as saved: the task header, then kind, a and b.
constexpr int EXTASK_SAVED_SIZE = 40;
// Bytes of the module's state block: the number of its record.
constexpr int EXTASK_STATE_SIZE = 2;

// A runtime task as the task list holds it.
struct ExtaskRecord {
    IdleTask task;
    int32_t kind;
    int32_t a;
    int32_t b;
};

// A kind's handler, called with the task's (a, b); 0 ends the task.
using ExtaskHandler = int (*)(int32_t a, int32_t b);
// Installs (or with null removes) the handler of a kind 0..5.  A kind
// without a handler keeps its tasks without doing anything.
void extask_set_handler(int kind, ExtaskHandler handler);

// Kind 3 posts a deferred kernel request that calls `callback`(data) at the
// end of the kernel step; the kernel installs the poster.
using ExtaskRequestCallback = void (*)(int32_t data);
using ExtaskPoster = void (*)(ExtaskRequestCallback callback, int32_t data);
void extask_set_poster(ExtaskPoster poster);
// The callback that kind 3 posts: saves the run state with force.
void extask_save_callback(int32_t data);

// Adds a runtime task unless one with the same kind, a and b exists; it
// starts paused while the run is suspended.  1 when added or present, 0 on
// failure.  extask_ensure is the same.
int extask_add(int32_t kind, int32_t a, int32_t b, int32_t period);
int extask_ensure(int32_t kind, int32_t a, int32_t b, int32_t period);
void extask_remove(int32_t kind, int32_t a, int32_t b);
// Pauses (0) or resumes (1) every runtime task.
void extask_set_enabled(int flag);
int extask_exists(int32_t kind, int32_t a, int32_t b);
// The common callback: runs the kind's handler and asks the list to delete
// the task when the handler answers 0.
int extask_run(IdleTask* record);

// Module 3 of the module-state table.
int extask_state(ModuleStateMessage* message);
// Joins the module-state table; 0 on success.
int extask_register();
