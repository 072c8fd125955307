// Media synchronisation: the children of a Movie or Sound icon are entered
// while the media plays, each at a time after the parent started or when
// a condition turns true.  A small stack keeps, per running media icon,
// how many of its children have been taken in turn; the children's armed,
// branch and pause bits live in the second word of their entries of the
// per-icon flag block.  Time children run a hidden countdown clock of the
// interaction layer (through the clock hooks below); condition children a
// trigger of kind 10.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "store/nd.h"

constexpr int EXSYNC_LEVELS = 10;

// Bits of a child's second flag word.
constexpr uint16_t EXSYNC_ARMED = 0x200;
constexpr uint16_t EXSYNC_BRANCH = 0x1000;   // suspended while a child runs
constexpr uint16_t EXSYNC_PAUSE = 0x2000;    // suspended while the flow is paused

// A child's sync mode (1 at a time, else on a condition), its time in
// seconds and its condition.
constexpr uint32_t EXSYNC_PROP_MODE = 0x1000430;
constexpr uint16_t EXSYNC_EXPR_TIME = 1057;
constexpr uint16_t EXSYNC_EXPR_CONDITION = 1058;
constexpr int EXSYNC_PROP_RESPONSE_CONDITION = 1008;

// Sync message codes.
enum ExsyncCode : int32_t {
    EXSYNC_ARM = 0,
    EXSYNC_DISARM = 1,
    EXSYNC_BRANCH_START = 2,
    EXSYNC_BRANCH_END = 3,
    EXSYNC_CLOCK_EXPIRED = 9,
    EXSYNC_DISARM_ALSO = 10,
    EXSYNC_PAUSE_START = 11,
    EXSYNC_PAUSE_END = 12,
    EXSYNC_RESUME = 14,
    EXSYNC_CONDITION = 16,
};

// The message a child gets: its code, the media icon, a word the clock
// clears when it expires, and the arguments (code 16: the new truth value).
struct ExsyncMessage {
    int32_t code = 0;
    NodeId parent = 0;
    int32_t clock_word = 0;
    const int32_t* args = nullptr;
};

// The countdown clocks of time children belong to the interaction layer,
// which is above this one: its start (hidden, for a synchronised child),
// pause and resume come through these hooks.  Unset, time children wait
// for ever.  Installing keeps the hooks not given.
struct ExsyncClockHooks {
    int (*start)(NodeId child, int32_t limit_ms) = nullptr;
    void (*pause)(NodeId child) = nullptr;
    void (*resume)(NodeId child) = nullptr;
};
void exsync_set_clock_hooks(const ExsyncClockHooks* hooks);

// ---- the stack ----
int exsync_reset();
// 1, or 0 when all ten levels are in use (nothing changes).
int exsync_push();
// 0 when the stack is empty.
int exsync_pop();
// The top level's counter moves on; the child at that 1-based position,
// 0 past the end (or without a level).
NodeId exsync_next_child(NodeId media_icon);
void exsync_restart_level();
// Levels in use, 0..10.
int exsync_depth();

// A media icon's entry opens a level and its leaving closes it.  An entry
// whose push failed (the eleventh) is remembered, so that leaving it pops
// nothing and the enclosing level stays whole; 1 when this entry has a
// level of its own.
int exsync_enter_level();
void exsync_leave_level();
int exsync_entry_has_level();

// ---- the children ----
// Sends the code to every child of the media icon, in child order.
void exsync_send(NodeId media_icon, int code);
// A child's reaction; returns 1.
int exsync_handle(NodeId child, ExsyncMessage* message);
// 1 when the icon is a synchronised child (its parent a Movie or Sound).
int exsync_is_child(NodeId icon);
// Trigger kind 10.
void exsync_trigger_handler(NodeId child, int property, const ScriptValue* value, int32_t data);
// Makes the child current through the kernel.
void exsync_enter_child(NodeId child);

// An icon of the type finished: reported to a pending sync wait (an
// enter-or-finish wait first, else a finish wait).
void exsync_icon_finished(int type, NodeId icon);

// Start: trigger kind 10 and the kernel's reset and finish hooks.
void exsync_register();
void exsync_unregister();
