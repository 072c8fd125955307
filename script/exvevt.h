// The variable store's hooks into the external-event module, which lives
// in a layer above and keeps part of its state with the store's: its
// active Event responses are saved in the store's event record, and event
// values read back from a saved run lose their sender.  Each hook is
// optional; unset, the store saves no event record.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "shell/mem.h"

struct ExvarEventHooks {
    // At init and restore of the store, before anything is read.
    void (*init)() = nullptr;
    // The module's saved form as a new block and its size (0 and 0 when it
    // has nothing); 1, or 0 when out of memory.
    int (*save)(MemHandle* block, uint32_t* size) = nullptr;
    // The saved form read back (null and 0 when none was saved).
    int (*restore)(const uint8_t* block, uint32_t size) = nullptr;
    // An event value restored from the saved run: its sender is meaningless now.
    void (*clear_sender)(ScriptValue* event) = nullptr;
    // At close and delete of the store.
    void (*close)() = nullptr;
};

// Replaces the record (null clears it); get it first to keep the others.
void exvar_set_event_hooks(const ExvarEventHooks* hooks);
const ExvarEventHooks* exvar_get_event_hooks();

// The store's hooks into the scripting plug-in bridge, which lives in a
// layer above: the plug-in objects that scripts made are saved with the
// run state, in a record whose number the store's state keeps.  Unset, the
// store leaves that record as it found it.
struct ExvarObjectHooks {
    // The objects' saved form as a new block and its size (0 and 0 when
    // there is nothing to save).
    void (*save)(MemHandle* block, uint32_t* size) = nullptr;
    // The saved form read back, after the values.
    void (*restore)(const uint8_t* block, uint32_t size) = nullptr;
    // The run state is deleted: the objects scripts made are let go, the
    // plug-ins' own objects kept (keep_own 1).
    void (*forget)(int keep_own) = nullptr;
};
void exvar_set_object_hooks(const ExvarObjectHooks* hooks);
const ExvarObjectHooks* exvar_get_object_hooks();
