// Check marks: a small symbol at the left of each marked click area that
// shows whether the response has been matched yet; one display object of
// the interaction draws them all.
#pragma once
#include "platform/gdi/gdi.h"
#include "store/nd.h"

// Creates the interaction's mark object when it has a marked response.
void exmark_show(NodeId interaction);
void exmark_erase(NodeId interaction);
// Redraws the response's mark as matched (area: the response's area or null).
void exmark_note_match(NodeId response, const pf::RECT* area);
