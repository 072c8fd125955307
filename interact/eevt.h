// External events: named events that plug-ins send to the running piece.
// Each event becomes a script value of the event type (a property list
// with fixed keys) and waits in a queue of at most 100; the idle pump
// dispatches the head event once per pass to the first active Event
// response that subscribes to it.  The module also keeps the catalogue of
// event senders and the subscriptions an Event response stores (attributes
// 77 and 78), which the authoring tools reach through BackDoor 12.
//
// The plug-in host is reached only through EevtHost, which it installs;
// an unset slot answers as a run without plug-ins.  A sender is never
// handed to scripts: "__Sender" holds a checked handle of this module's
// own table.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "shell/mem.h"
#include "store/nd.h"

// The failure answer of a post (the plug-in's out-of-memory result).
constexpr int32_t EEVT_ERR_FAILED = static_cast<int32_t>(0x80040002);
constexpr int EEVT_QUEUE_MAX = 100;
constexpr int32_t EEVT_TABLE_MAX = 64000;   // bytes of a sender's event table
constexpr int32_t EEVT_NAME_MAX = 256;      // bytes of a sender's or event's name
constexpr int32_t EEVT_DESC_MAX = 4096;
constexpr int EEVT_ARG_SLOTS = 32;
constexpr uint16_t EEVT_ATTR_BY_NAME = 77;
constexpr uint16_t EEVT_ATTR_BY_ICON = 78;
constexpr int EEVT_RESPONSE_TYPE = 12;
// The Event response's suspend-events option.
constexpr uint32_t EEVT_PROP_SUSPEND = 0x1010780;

// A plug-in's 8-byte value {type, payload}, converted by the host.
struct EevtValue {
    uint32_t type = 0;
    uint32_t payload = 0;
};

// A sender object of the plug-in host; never looked into here.
struct EevtSender;

// One declared event of a sender's event table: its name, description and
// up to 32 named, typed arguments.  Filled through eevt_desc_* (the
// descriptor's function table, in slot order).
struct EventDescription {
    char name[EEVT_NAME_MAX] = {};
    char description[EEVT_DESC_MAX] = {};
    char arg_names[EEVT_ARG_SLOTS][EEVT_NAME_MAX] = {};
    int16_t arg_types[EEVT_ARG_SLOTS] = {};
    int32_t arg_count = 0;
};

// The descriptor's operations (slots 0-11).  Texts are cut to their field
// and always NUL-terminated; a null text empties the field.
void eevt_desc_set_name(EventDescription* d, const char* name);
void eevt_desc_get_name(const EventDescription* d, char* buffer, int32_t size);
void eevt_desc_set_description(EventDescription* d, const char* text);
void eevt_desc_get_description(const EventDescription* d, char* buffer, int32_t size);
int eevt_desc_set_arg_count(EventDescription* d, int32_t count);   // 1 for 0..31, else 0 (count 0)
int eevt_desc_set_arg_name(EventDescription* d, int32_t index, const char* name);   // 0 outside 0..31
void eevt_desc_get_arg_name(const EventDescription* d, int32_t index, char* buffer, int32_t size);
int eevt_desc_set_arg_type(EventDescription* d, int32_t index, int16_t type);
int16_t eevt_desc_get_arg_type(const EventDescription* d, int32_t index);   // -1 outside 0..31
int eevt_desc_is_event();                                                  // 1
void eevt_desc_get_extra(char* buffer, int32_t size);                      // ""

// The plug-in host's seam.  Results are 0 or a plug-in result code.
struct EevtHost {
    // A plug-in value into a script value of its own, and back (for a reply).
    int32_t (*value_to_runtime)(const EevtValue* value, ScriptValue* out) = nullptr;
    int32_t (*value_from_runtime)(const ScriptValue* value, EevtValue* out) = nullptr;
    // The sender's slots 3-6: the event table of its class and of its
    // instance, its name (each written into a buffer of `size` bytes), a
    // reply (event name symbol, value, reply reference).
    int32_t (*sender_class_events)(EevtSender* sender, char* buffer, int32_t size) = nullptr;
    int32_t (*sender_instance_events)(EevtSender* sender, char* buffer, int32_t size) = nullptr;
    int32_t (*sender_name)(EevtSender* sender, char* buffer, int32_t size) = nullptr;
    int32_t (*sender_reply)(EevtSender* sender, uint32_t event_symbol, const EevtValue* value,
                            int32_t reference) = nullptr;
    // Drops one reference of a sender.
    void (*sender_release)(EevtSender* sender) = nullptr;
    // The Plux classes that send events: their count, and an instance of
    // sender n (0-based; a new reference, null when it cannot be made).
    int32_t (*plux_sender_count)() = nullptr;
    EevtSender* (*plux_sender_create)(int32_t index) = nullptr;
    // A Sprite icon's sender (a new reference), null when it has none.
    EevtSender* (*sprite_sender)(NodeId icon) = nullptr;
    // Parses the table entry that starts at text[*offset] (of `length`
    // bytes) into the description and moves *offset past it: 1 when an
    // entry was read, 0 at the end or on a damaged entry.
    int (*parse_entry)(const char* text, int32_t length, int32_t* offset, EventDescription* out) = nullptr;
};

// Installs the slots that are set (null ones keep theirs); null clears all.
void eevt_set_host(const EevtHost* host);
const EevtHost* eevt_host();

// ---- posting and dispatching ------------------------------------------------

// Builds an event and queues it: 0, or EEVT_ERR_FAILED (full queue, no
// memory), or a failed conversion's result.  The call takes over one
// reference of the sender whatever it answers.
int32_t eevt_post_event(uint32_t event_symbol, EevtSender* sender, const EevtValue* args, int32_t count,
                        int32_t reply_reference, int reply_wanted, NodeId sender_icon);
// Matches the head event and takes its response: the response, or 0.
NodeId eevt_dispatch();
int eevt_has_pending();
// The event being judged by the current dispatch (lent; the empty value
// outside a dispatch), for the Event response type's test.
const ScriptValue* eevt_judged_event();

// ---- active Event responses and suspension ---------------------------------

int eevt_activate_response(NodeId response);
void eevt_deactivate_response(NodeId response);
int eevt_is_active(NodeId response);
NodeId eevt_response_matches(const ScriptValue* event, NodeId response);
void eevt_suspend_for_response(NodeId icon);
void eevt_resume_for_response(NodeId icon, int force);
void eevt_reset_suspension();
int eevt_suspended();

// ---- lifecycle (called through the variable store's hooks) ------------------

void eevt_init();
void eevt_close();
// A copy of the active list and its size (null and 0 with none); 1, or 0
// when out of memory.
int eevt_save_active(MemHandle* block, uint32_t* size);
// Replaces the active list by the saved one: 1 when one was restored.
int eevt_restore_active(const uint8_t* block, uint32_t size);
void eevt_clear_sender(ScriptValue* event);

// ---- variables, functions and the catalogue --------------------------------

void eevt_get_queue(ScriptValue* out);   // owned by the caller
void eevt_get_last_matched(NodeId icon, ScriptValue* out);   // owned by the caller
int32_t eevt_send_reply(const ScriptValue* event, const ScriptValue* value);
void eevt_flush_queue();
int32_t eevt_queue_count();
ScriptValue* eevt_catalogue(ScriptValue* result, int argc, ScriptValue* argv);
// The byte-order converter of attributes 77 and 78.
int eevt_swap_sprite_senders(uint16_t tag, uint8_t* data, int32_t length, int direction);

// Joins the run: the kernel's hooks, the variable store's hooks, the
// system functions and variables, BackDoor 12 and the byte-order
// converter.  0, or 8 when the variable owners are full.
int eevt_register();
void eevt_unregister();
