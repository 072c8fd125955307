// Responses and their types: the handler of each response type, the
// dispatcher that sends one message to every response of an interaction,
// the list of perpetual responses and the area of a response.
#pragma once
#include <cstdint>

#include "interact/exjudge.h"
#include "platform/gdi/gdi.h"
#include "script/ev.h"
#include "store/exmsg.h"
#include "store/nd.h"

// Response types (bits 24-27 of the node word).
enum : int {
    RESP_TEXT = 2, RESP_CLICK_AREA = 3, RESP_TARGET_AREA = 4, RESP_MENU = 5, RESP_KEY = 6, RESP_BUTTON = 7,
    RESP_CONDITIONAL = 8, RESP_TIME_LIMIT = 9, RESP_TRIES = 10, RESP_HOT_OBJECT = 11, RESP_EVENT = 12,
};

// Response message codes.
enum : int32_t {
    RMSG_ENTER = 0, RMSG_LEAVE = 1, RMSG_TAKEN = 2, RMSG_WAIT_AGAIN = 3, RMSG_ACTIVE_TRUE = 4,
    RMSG_ACTIVE_FALSE = 5, RMSG_MATCH = 6, RMSG_MATCHED = 9, RMSG_ERASED = 10, RMSG_PAUSE = 11,
    RMSG_RESUME = 12, RMSG_RESUME_WAITING = 14, RMSG_AREA_CHANGED = 15, RMSG_CONDITION_CHANGED = 16,
    RMSG_DISPLAY = 17, RMSG_ERASE = 18,
};

// What a type handler receives.  For RMSG_MATCH `judge.kind` holds the
// response type being tested (already mapped by judging) and the handler
// sets `result` nonzero on a match.
struct ResponseMessage {
    int32_t code = 0;
    NodeId interaction = 0;
    JudgeRecord judge;
    int32_t result = 0;
    void* extra = nullptr;  // the dispatcher's walk context (code 0) or the new value (code 16)
};

using ExansHandler = int (*)(NodeId response, ResponseMessage* msg);

// Installs the handler of one response type (2..12); null empties the slot.
void exans_set_handler(int type, ExansHandler handler);
// Calls the handler of the response's type (for RMSG_MATCH the type in
// msg->judge.kind).  Returns the handler's answer, or 1 when the type has
// no handler.
int exans_send_to_response_type(NodeId response, ResponseMessage* msg);
// Sends the code to every response of the interaction in flowline order,
// then does the interaction-level work for that code.
int exans_dispatch(NodeId interaction, int code);

// The perpetual list (icon numbers, front first).
int exans_is_perpetual_active(NodeId response);
// Calls fn(icon number, data) from the front until it answers 0.
void exans_for_each_perpetual(int (*fn)(int icon_number, void* data), void* data);
// Deactivates every listed perpetual response that lies within the icon.
void exans_deactivate_within(NodeId icon);

// The response's *active* bit (second word of its flag block, bit 9):
// set by push buttons, target areas, menu items, conditionals, time
// limits and events while they may be taken.
constexpr uint16_t EXANS_ACTIVE = 0x0200;
int exans_is_active(NodeId response);

// 1 when the {icon number, sub-index} pair is in the response's list 30 or 39.
int exans_object_in_list(NodeId response, int prop, int icon_number, int sub);

// 1 when the response has an area (*out filled).
int exans_get_response_rect(NodeId response, pf::RECT* out);

// The same as a plain call (the system functions DisplayResponse and
// EraseResponse, the clock's "is the time limit active" question): for
// code 9 the handler's result, else its answer.
int exans_send_code(NodeId response, int code, NodeId interaction);

// The perpetual list's module-state handler (module 5); 6-byte block.
constexpr int EXANS_STATE_SIZE = 6;
int exans_state(ModuleStateMessage* message);
// The perpetual list's icon numbers, front first (tests and the fuzz target).
int exans_perpetual_count();
int exans_perpetual_at(int position);

// Evaluates the area expressions (1040-1043) of the response; *out (when
// given) gets the rectangle.  0 when it cannot be computed.
int exans_compute_area(NodeId response, pf::RECT* out);
// The bounds of the first object of list 30 that is on screen.
int exans_hot_object_rect(NodeId response, pf::RECT* out);
// The first pair of the list whose icon is valid: 1 with *icon, *sub.
int exans_first_listed_object(NodeId response, int prop, NodeId* icon, uint16_t* sub);

// Trigger kind 2 (a response's live property changed) and task kind 5 (a
// conditional polled while it is true: 0 ends the task).
void exans_trigger_handler(NodeId response, int property, const ScriptValue* value, int32_t data);
int exans_poll_condition(int32_t response, int32_t unused);

// The handlers of types 2-12, the trigger and task kinds, module 5 and the
// system functions' slot.
void exans_install();
void exans_uninstall();
