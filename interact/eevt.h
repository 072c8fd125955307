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

#include "flow/eevthost.h"
#include "script/ev.h"
#include "shell/mem.h"
#include "store/nd.h"

constexpr int EEVT_QUEUE_MAX = 100;
constexpr int32_t EEVT_TABLE_MAX = 64000;   // bytes of a sender's event table
constexpr uint16_t EEVT_ATTR_BY_NAME = 77;
constexpr uint16_t EEVT_ATTR_BY_ICON = 78;
constexpr int EEVT_RESPONSE_TYPE = 12;
// The Event response's suspend-events option.
constexpr uint32_t EEVT_PROP_SUSPEND = 0x1010780;

// ---- posting and dispatching ------------------------------------------------

// Builds an event and queues it (the poster of flow/eevthost.h).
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
