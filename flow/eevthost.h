// The seam between the plug-in host and the external-event module, which
// stand side by side above the flow.  The plug-in host fills EevtHost
// (how to convert its values and ask its senders) and posts events
// through eevt_host_post; the external-event module installs the poster
// when it starts and reads the host's slots.  An unset slot answers as a
// run without the other side: no senders, no conversions, and a post that
// nobody hears.  EventDescription is the record both sides fill when an
// event table is read.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "store/nd.h"

// The failure answer of a post (the plug-in's out-of-memory result).
constexpr int32_t EEVT_ERR_FAILED = static_cast<int32_t>(0x80040002);
constexpr int32_t EEVT_NAME_MAX = 256;      // bytes of a sender's or event's name
constexpr int32_t EEVT_DESC_MAX = 4096;
constexpr int EEVT_ARG_SLOTS = 32;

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

// Installs the slots that are set (null ones keep theirs); null clears all.
void eevt_set_host(const EevtHost* host);
const EevtHost* eevt_host();

// Builds an event and queues it: 0, or EEVT_ERR_FAILED (full queue, no
// memory), or a failed conversion's result.  The call takes over one
// reference of the sender whatever it answers.
using EevtPoster = int32_t (*)(uint32_t event_symbol, EevtSender* sender, const EevtValue* args, int32_t count,
                               int32_t reply_reference, int reply_wanted, NodeId sender_icon);
// The external-event module's poster (null removes it).  Without one a
// post releases the sender and answers 0, as a piece that listens to no
// event does.
void eevt_set_poster(EevtPoster poster);
int32_t eevt_host_post(uint32_t event_symbol, EevtSender* sender, const EevtValue* args, int32_t count,
                       int32_t reply_reference, int reply_wanted, NodeId sender_icon);
// Drops one reference of a sender through the host (nothing without one).
void eevt_release_sender(EevtSender* sender);
