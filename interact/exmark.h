// Check marks: a small symbol at the left of each marked click area that
// shows whether the response has been matched yet; one display object of
// the interaction draws them all.
#pragma once
#include "platform/gdi/gdi.h"
#include "present/dobj.h"
#include "store/nd.h"

constexpr uint32_t EXMARK_HANDLER = 56;
constexpr int EXMARK_KIND = 8;
constexpr uint32_t EXMARK_PROP_MARK = 0x10b0308;   // a click area's mark option
constexpr int EXMARK_SYMBOL_MATCHED = 52, EXMARK_SYMBOL_OPEN = 53;
constexpr int EXMARK_HALF = 12;                     // the mark is 24 x 24
constexpr int EXMARK_INSET = 14;                    // its centre's distance from the area's left

// Creates the interaction's mark object when it has a marked response.
void exmark_show(NodeId interaction);
void exmark_erase(NodeId interaction);
// Redraws the response's mark as matched (area: the response's area or null).
void exmark_note_match(NodeId response, const pf::RECT* area);

// The mark of a response with this area: its centre and its square.
pf::POINT exmark_point(const pf::RECT& area);
pf::RECT exmark_rect(const pf::RECT& area);
// The mark object's handler, and the kind it is registered as.
int32_t exmark_handler(uint8_t* record, int code, DisplayMessage* msg);
void exmark_register();
void exmark_unregister();
