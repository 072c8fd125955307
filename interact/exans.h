// Responses and their types: the area of a response, as the buttons, the
// click tracker and the response cursors ask for it.
#pragma once
#include "platform/gdi/gdi.h"
#include "store/nd.h"

// Response types (bits 24-27 of the node word).
enum : int {
    RESP_TEXT = 2, RESP_CLICK_AREA = 3, RESP_TARGET_AREA = 4, RESP_MENU = 5, RESP_KEY = 6, RESP_BUTTON = 7,
    RESP_CONDITIONAL = 8, RESP_TIME_LIMIT = 9, RESP_TRIES = 10, RESP_HOT_OBJECT = 11, RESP_EVENT = 12,
};

// 1 when the response has an area (*out filled).  No response is set up
// before the Interaction executor exists, so none has one yet.
int exans_get_response_rect(NodeId response, pf::RECT* out);
