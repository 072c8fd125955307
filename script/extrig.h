// Event triggers: live icon properties re-evaluated when the events they
// listen to are raised.  Each trigger is a packed record of one list for
// the whole run; it names the icon, the property, the kind of executor
// that applies a new value, and the events (from the icon's trigger
// attribute, property id + 2000) on which the property's expression runs
// again.  Raising an event first tests the combined event mask (the OR of
// the masks of all live triggers), so an event that no trigger listens to
// costs one bit test.  The list is module 4 of the module-state table and
// lives in its own record of the user record file.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "store/exmsg.h"
#include "store/nd.h"

// Trigger kinds: the executor whose handler applies a changed value.
enum TriggerKind : int32_t {
    EXTRIG_KIND_FREE = 0,          // a removed record
    EXTRIG_KIND_END = 1,           // the end record of the list
    EXTRIG_KIND_RESPONSE = 2,      // interaction responses
    EXTRIG_KIND_DISPLAY = 3,       // Display icon objects
    EXTRIG_KIND_MOVIE = 4,         // Movie icon
    EXTRIG_KIND_SOUND = 5,         // Sound icon
    EXTRIG_KIND_ANIMATION = 6,     // animation of display objects
    EXTRIG_KIND_VIDEO = 7,         // Video icon
    EXTRIG_KIND_MEDIA_OBJECT = 8,  // imported-media display objects
    EXTRIG_KIND_ASSET = 9,         // asset plug-ins
    EXTRIG_KIND_SYNC = 10,         // synchronisation children of media icons
};
constexpr int EXTRIG_KIND_COUNT = 11;

// Event codes (0..31: the low 5 bits select the bit of an event mask).
enum TriggerEvent : int {
    EXTRIG_EVENT_VARIABLE = 1,       // a variable was assigned: variable id
    EXTRIG_EVENT_LEAVE = 2,          // the kernel leaves an icon: icon
    EXTRIG_EVENT_MOTION = 4,         // a display object's motion changed: icon
    EXTRIG_EVENT_DISPLAY = 5,        // an icon's display changed: icon
    EXTRIG_EVENT_MOUSE_BUTTON = 6,   // mouse button down or up: 0
    EXTRIG_EVENT_MOUSE_MOVE = 7,     // mouse moved: 0
    EXTRIG_EVENT_KEY = 8,            // key down (not a repeat) or up: key word
    EXTRIG_EVENT_KEY_DOWN = 9,       // key down, or focus moved (0): key word
    EXTRIG_EVENT_INTERACTION = 12,   // interaction context changed: icon or 0
    EXTRIG_EVENT_ENTRY_TEXT = 13,    // an Interaction's entry text changed: icon
    EXTRIG_EVENT_DECISION = 14,      // a Decision chose a path or was left: icon or 0
    EXTRIG_EVENT_MEDIA_WAIT = 15,    // media back from a child, interaction waits: icon
    EXTRIG_EVENT_WATCHED = 16,       // a watched icon was entered or left: icon
    EXTRIG_EVENT_FUNCTION = 17,      // a system function's value changed: function id
    EXTRIG_EVENT_FRAMEWORK = 18,     // the Framework page context changed: icon or 0
    EXTRIG_EVENT_JUMP_PATH = 19,     // moving along a jump path: 0
    EXTRIG_EVENT_HISTORY = 20,       // the navigation history changed: 0
    EXTRIG_EVENT_MEDIA_STEP = 21,    // a movie step or a sound poll: icon
    EXTRIG_EVENT_MEDIA_START = 22,   // a sound or movie started, stopped or ended: icon
    EXTRIG_EVENT_NAVIGATE = 23,      // a navigation was requested: 0
    EXTRIG_EVENT_PLAY_STATE = 24,    // play state of a medium changed: icon
    EXTRIG_EVENT_MOVIE_SOURCE = 25,  // a Movie icon's source changed: icon
};

// Bit of the per-icon flag block's second word: some trigger listens to
// event 16 naming this icon, so the kernel raises it on entry and exit.
constexpr uint16_t EXTRIG_WATCHED_BIT = 0x100;

// Record flags: bits 0-3 are the module's own, bits 4-15 the caller's.
constexpr uint16_t EXTRIG_FLAG_HAS_VALUE = 0x01;
constexpr uint16_t EXTRIG_FLAG_MARKED = 0x02;
constexpr uint16_t EXTRIG_FLAG_RUNNING = 0x04;
constexpr uint16_t EXTRIG_FLAG_SUSPENDED = 0x40;
constexpr uint16_t EXTRIG_FLAG_TRUTH = 0x80;

// Layout of the list: records of 46 bytes + 10 per event entry, the end
// record last; the block never grows beyond 32767 bytes.
constexpr int EXTRIG_RECORD_SIZE = 46;
constexpr int EXTRIG_ENTRY_SIZE = 10;
constexpr int EXTRIG_ATTR_HEADER = 12;
constexpr int EXTRIG_ATTR_OFFSET = 2000;   // attribute tag = property id + 2000
constexpr int EXTRIG_STATE_SIZE = 14;
constexpr int32_t EXTRIG_MAX_BYTES = 32767;

// A kind's handler: (icon the trigger belongs to, property id, the new
// value, the trigger's data word).  The value is lent for the call.
using ExtrigHandler = void (*)(NodeId icon, int property, const ScriptValue* value, int32_t data);
// Installs (or with null removes) the handler of kind 2..10.
void extrig_set_handler(int kind, ExtrigHandler handler);

// ---- registration ------------------------------------------------------------

// Registers the trigger of (icon, property) for `kind` with the caller's
// flags (bits 4-15 kept) and data word.  1 when registered or already
// present; 0 when the icon has no trigger attribute or the list cannot grow.
int extrig_add(int32_t kind, NodeId icon, int property, uint16_t flags, int32_t data);
void extrig_remove_kind(NodeId icon, int32_t kind);
void extrig_remove_property(NodeId icon, int property);
// Moves the live records down over the removed ones (not under a walk).
void extrig_compact();

// ---- per-trigger state -------------------------------------------------------

// A copy of the last value's 16 bytes (still owned by the record) and 1,
// or the empty value and 0.
int extrig_get_value(NodeId icon, int property, ScriptValue* out);
// The record takes the value (the old one is released).
void extrig_set_value(NodeId icon, int property, const ScriptValue* value);
uint16_t extrig_get_flags(NodeId icon, int property);
void extrig_set_flags(NodeId icon, int property, uint16_t flags);
void extrig_mark(NodeId icon, int property);

// ---- events ----------------------------------------------------------------------

// Evaluates the matching triggers now.
void extrig_fire(int code, uint32_t argument);
// Marks the matching triggers for the next pass; a variable event (code 1)
// records the variable as changed instead.
void extrig_mark_event(int code, uint32_t argument);
// A variable was assigned or a list it holds changed: recorded as changed
// when some trigger listens to code 1, else nothing happens.
void extrig_note_variable_changed(uint32_t scope_icon, uint16_t variable_id);
// The trigger pass: evaluates the marked triggers and those whose
// variables changed.  Run by the kernel at the start of a step.
void extrig_run_marked();
// Task kind 0: evaluates the trigger of (icon, property, data 0) now; 0
// when there is none (the task then ends).
int extrig_task_evaluate(int32_t icon, int32_t property);

// ---- the combined mask and the variable store's changed sets ---------------------

uint32_t extrig_get_mask();
void extrig_set_mask(uint32_t mask);
// Where changed variables are recorded for the next trigger pass (the
// variable store's changed-variable sets).
using ExtrigChangeRecorder = void (*)(uint32_t scope_icon, uint16_t variable_id);
void extrig_set_change_recorder(ExtrigChangeRecorder recorder);

// ---- module state, byte order, start-up -------------------------------------------

// Module 4 of the module-state table.
int extrig_module_state(ModuleStateMessage* message);
// Converts a trigger attribute (tags 3000-4999) between byte orders in
// place; 0, or 5000 when it is damaged (nothing changed).
int extrig_swap_attribute(uint8_t* data, int32_t length, int direction);
// Joins the record converters for attributes 3000-4999.
void extrig_swap_install();
// Start function: joins the module-state table, the record converters,
// the task kinds and the icon-expression pass; 0 on success.
int extrig_register();

// Records in the list (live and removed), for tests and diagnostics.
int extrig_count_live();
int32_t extrig_bytes_used();
int32_t extrig_bytes_allocated();
